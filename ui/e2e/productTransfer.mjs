/* global window */
// Product files and product sync in the browser, on a fresh program whose
// home folder holds an installed Crateholm and the product exchange folder.
// A product saved through the workspace is exported to CSV from the products
// screen's Import/Export dialog (a download: the headless program has no file
// dialogs), the file is previewed and imported back; then Crateholm is
// switched on in the product-sync card, a scripted Crateholm publishes a
// product of its own, and Sync now brings it into the products list. The
// same again in Chinese and in Malay, each with a product of its own and one
// more published by Crateholm.
//
// Environment: TALLOWEN_BIN as for program.mjs.
import { mkdirSync, mkdtempSync, readFileSync, renameSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { randomUUID } from 'node:crypto';
import { command } from './documents.mjs';
import { startProgram } from './program.mjs';
import { answerUpdateChecksFromStore } from './shell.mjs';

const LABELS = {
  en: {
    transfer: 'Import/Export',
    export: 'Export products',
    downloaded: (file) => `Downloaded ${file} through the browser.`,
    valid: (count) => `${count} valid`,
    invalid: (count) => `${count} invalid`,
    import: (count) => `Import ${count} products`,
    imported: (count) => `${count} products imported.`,
    cancel: 'Cancel',
    integrations: 'Integrations',
    saved: 'Changes saved successfully.',
    ready: /Product Sync ready/,
    syncNow: 'Sync now',
    completed: /Product Sync completed: \d+ published; \d+ incoming changes applied;/,
    lastSynced: /^Last synced /,
  },
  'zh-CN': {
    transfer: '导入/导出',
    export: '导出产品',
    downloaded: (file) => `已通过浏览器下载 ${file}。`,
    valid: (count) => `${count} 行有效`,
    invalid: (count) => `${count} 行无效`,
    import: (count) => `导入 ${count} 个产品`,
    imported: (count) => `已导入 ${count} 个产品。`,
    cancel: '取消',
    integrations: '集成',
    saved: '更改已成功保存。',
    ready: /产品同步已就绪/,
    syncNow: '立即同步',
    completed: /产品同步完成：发布 \d+ 项；应用 \d+ 项；/,
    lastSynced: /^上次同步：/,
  },
  'ms-MY': {
    transfer: 'Import/Eksport',
    export: 'Eksport produk',
    downloaded: (file) => `${file} dimuat turun melalui pelayar.`,
    valid: (count) => `${count} sah`,
    invalid: (count) => `${count} tidak sah`,
    import: (count) => `Import ${count} produk`,
    imported: (count) => `${count} produk diimport.`,
    cancel: 'Batal',
    integrations: 'Integrasi',
    saved: 'Perubahan berjaya disimpan.',
    ready: /Penyegerakan Produk sedia/,
    syncNow: 'Segerak sekarang',
    completed: /Selesai: \d+ diterbitkan; \d+ diterima;/,
    lastSynced: /^Terakhir disegerak /,
  },
};

/** Each pass's own product, saved through the workspace, and the one Crateholm publishes for it. */
const PRODUCTS = {
  en: { own: ['Walk Teapot', 'WALK-TEAPOT-1', 4500], crateholm: ['Crateholm Kettle', 'CRATE-KETTLE-1', 8800] },
  'zh-CN': { own: ['紫砂茶壶', 'WALK-TEAPOT-2', 6800], crateholm: ['铸铁水壶', 'CRATE-KETTLE-2', 9900] },
  'ms-MY': { own: ['Teko tanah liat', 'WALK-TEAPOT-3', 5200], crateholm: ['Cerek keluli', 'CRATE-KETTLE-3', 7600] },
};

function check(condition, message) {
  if (!condition) throw new Error(`product transfer: ${message}`);
}

/** A home folder with Crateholm installed; the product exchange folder lies below it. */
function crateholmHome() {
  const home = mkdtempSync(join(tmpdir(), 'tallowen-product-sync-home-'));
  const bundle = join(home, 'Applications', 'Crateholm.app', 'Contents', 'MacOS');
  mkdirSync(bundle, { recursive: true });
  writeFileSync(join(bundle, 'crateholm'), '#!/bin/sh\n', { mode: 0o700 });
  const dataHome = join(home, '.local', 'share');
  return {
    env: { HOME: home, XDG_DATA_HOME: dataHome },
    exchange: join(dataHome, 'Quenmark', 'ProductSync', 'v2'),
    remove: () => rmSync(home, { recursive: true, force: true }),
  };
}

/**
 * Crateholm as the walk scripts it: each publish adds one product of its own
 * to the ones it published before and writes its whole snapshot again.
 */
function crateholmPublisher(exchange, businessId) {
  const entries = [];
  return (product) => {
    entries.push({
      localId: `crateholm-${entries.length + 1}`,
      syncId: randomUUID(),
      sourceApp: 'crateholm',
      updatedAt: Date.now(),
      state: 'active',
      product,
    });
    const folder = join(exchange, 'snapshots');
    mkdirSync(folder, { recursive: true, mode: 0o700 });
    const path = join(folder, 'crateholm.json');
    const snapshot = { version: 2, appId: 'crateholm', businessId, businessName: 'Crateholm Stockroom', entries };
    writeFileSync(`${path}.tmp`, JSON.stringify(snapshot), { mode: 0o600 });
    renameSync(`${path}.tmp`, path);
  };
}

const product = (name, sku, priceMinorUnits) => ({
  standard: { sku, values: { currencyCode: 'MYR', priceMinorUnits } },
  name,
  productType: 'physical',
  currencyCode: 'MYR',
});

async function downloaded(page, click) {
  const [download] = await Promise.all([page.waitForEvent('download'), click()]);
  return { name: download.suggestedFilename(), text: readFileSync(await download.path(), 'utf8') };
}

/** The count of the company's products. */
async function productCount(page, companyId) {
  const answer = await command(page, 'item_list', { input: { companyId, status: 'all', limit: 100 } });
  return answer.items.length;
}

/** Exports every product to CSV from the Import/Export dialog, then previews and imports the same file back. */
async function exportAndImport(page, companyId, labels, sku, language, resultsDir) {
  const count = await productCount(page, companyId);
  await page.evaluate(() => {
    window.location.hash = '#products';
  });
  await page.getByRole('button', { name: labels.transfer }).click();
  const dialog = page.getByRole('dialog', { name: labels.transfer });
  await dialog.waitFor();
  const exported = await downloaded(page, () => dialog.getByRole('button', { name: labels.export }).click());
  check(exported.name === 'tallowen-products-export.csv', `${language}: exported as ${exported.name}`);
  check(exported.text.includes(sku), `${language}: the export lacks ${sku}`);
  await page.locator('.app-toast', { hasText: labels.downloaded('tallowen-products-export.csv') }).first().waitFor();
  await dialog.locator('input[type="file"]').setInputFiles({ name: 'products.csv', mimeType: 'text/csv', buffer: Buffer.from(exported.text, 'utf8') });
  await dialog.getByText(labels.valid(count), { exact: true }).waitFor({ timeout: 30_000 });
  await dialog.getByText(labels.invalid(0), { exact: true }).waitFor();
  await dialog.getByRole('button', { name: labels.import(count) }).click();
  await page.locator('.app-toast', { hasText: labels.imported(count) }).first().waitFor({ timeout: 30_000 });
  await page.screenshot({ path: join(resultsDir, `product-transfer-dialog-${language}.png`), fullPage: true });
  await dialog.locator('button.button--secondary', { hasText: labels.cancel }).click();
  await dialog.waitFor({ state: 'detached' });
  check((await productCount(page, companyId)) === count, `${language}: importing the export back changed the count of products`);
}

/** Opens the product-sync card of the settings' Integrations tab. */
async function openSyncCard(page, labels) {
  await page.evaluate(() => {
    window.location.hash = '#settings';
  });
  await page.getByRole('tab', { name: labels.integrations }).click();
  return page.locator('.product-sync-card');
}

/** Sync now brings in what Crateholm published; its product shows in the products list. */
async function syncNow(page, card, labels, name, language, resultsDir) {
  await card.getByText(labels.ready).first().waitFor({ timeout: 30_000 }).catch(() => undefined);
  await card.getByRole('button', { name: labels.syncNow }).click();
  await page.locator('.app-toast', { hasText: labels.completed }).first().waitFor({ timeout: 30_000 });
  await card.getByText(labels.lastSynced).waitFor();
  await page.screenshot({ path: join(resultsDir, `product-sync-card-${language}.png`), fullPage: true });
  await page.evaluate(() => {
    window.location.hash = '#products';
  });
  await page.getByText(name, { exact: true }).first().waitFor({ timeout: 30_000 });
}

export async function runProductTransferChecks({ browser, resultsDir }) {
  const home = crateholmHome();
  const dataDir = mkdtempSync(join(tmpdir(), 'tallowen-e2e-'));
  const program = startProgram(dataDir, home.env);
  const context = await browser.newContext({ viewport: { width: 1440, height: 900 }, acceptDownloads: true });
  await answerUpdateChecksFromStore(context);
  const page = await context.newPage();
  const problems = [];
  page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
  const publish = crateholmPublisher(home.exchange, 'crateholm-business');
  try {
    await page.goto(await program.address);
    await page.waitForSelector('html[data-app-stage="onboarding"]', { timeout: 20_000 });
    await command(page, 'company_create', { input: { name: 'Product Files Trading', currencyCode: 'MYR', locale: 'en-MY' } });
    const companyId = (await command(page, 'bootstrap_get')).activeCompanyId;

    for (const language of ['en', 'zh-CN', 'ms-MY']) {
      const labels = LABELS[language];
      const { own, crateholm } = PRODUCTS[language];
      await command(page, 'product_workspace', {
        input: { companyId, action: 'save', itemId: null, expectedRevision: null, product: product(...own) },
      });
      await command(page, 'preferences_update', { input: { locale: language } });
      await page.reload();
      await page.waitForSelector(`html[lang="${language}"][data-app-stage="shell"]`, { timeout: 20_000 });

      await exportAndImport(page, companyId, labels, own[1], language, resultsDir);
      await page.getByText(own[0], { exact: true }).first().waitFor();

      // Product sync: Crateholm switched on (once), its product brought in by Sync now.
      const card = await openSyncCard(page, labels);
      if (language === 'en') {
        await card.getByRole('switch', { name: 'Crateholm' }).click();
        await page.locator('.app-toast', { hasText: labels.saved }).first().waitFor({ timeout: 30_000 });
      }
      const switchedOn = await card
        .getByRole('switch', { name: 'Crateholm', checked: true })
        .waitFor({ timeout: 15_000 })
        .then(() => true, () => false);
      check(switchedOn, `${language}: Crateholm is not switched on`);
      publish(product(...crateholm));
      await syncNow(page, card, labels, crateholm[0], language, resultsDir);
    }
    const snapshot = JSON.parse(readFileSync(join(home.exchange, 'snapshots', 'tallowen.json'), 'utf8'));
    check(snapshot.businessId === companyId, `own snapshot bound to ${snapshot.businessId}`);
    if (problems.length > 0) throw new Error(problems.join('\n'));
  } finally {
    await context.close();
    await program.stop();
    rmSync(dataDir, { recursive: true, force: true });
    home.remove();
  }
  console.log(
    'browser test: products exported to CSV and imported back; Crateholm switched on and its products shown in the list after Sync now, in en, zh-CN and ms-MY',
  );
}
