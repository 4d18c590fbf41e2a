/* global window */
// Product files and product sync in the browser, on a fresh program whose
// home folder holds an installed Crateholm and the product exchange folder.
// A product saved through the workspace is exported to CSV from the products
// screen's Import/Export dialog (a download: the headless program has no file
// dialogs), the file is previewed and imported back; then Crateholm is
// switched on in the product-sync card, a scripted Crateholm publishes a
// product of its own, and Sync now brings it into the products list.
//
// Environment: TALLOWEN_BIN as for program.mjs.
import { mkdirSync, mkdtempSync, readFileSync, renameSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { randomUUID } from 'node:crypto';
import { command } from './documents.mjs';
import { startProgram } from './program.mjs';
import { answerUpdateChecksFromStore } from './shell.mjs';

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

/** Crateholm as the walk scripts it: it publishes one snapshot of its own products. */
function publishCrateholmProducts(exchange, businessId, products) {
  const entries = products.map((product, index) => ({
    localId: `crateholm-${index + 1}`,
    syncId: randomUUID(),
    sourceApp: 'crateholm',
    updatedAt: Date.now(),
    state: 'active',
    product,
  }));
  const folder = join(exchange, 'snapshots');
  mkdirSync(folder, { recursive: true, mode: 0o700 });
  const path = join(folder, 'crateholm.json');
  const snapshot = { version: 2, appId: 'crateholm', businessId, businessName: 'Crateholm Stockroom', entries };
  writeFileSync(`${path}.tmp`, JSON.stringify(snapshot), { mode: 0o600 });
  renameSync(`${path}.tmp`, path);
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

export async function runProductTransferChecks({ browser, resultsDir }) {
  const home = crateholmHome();
  const dataDir = mkdtempSync(join(tmpdir(), 'tallowen-e2e-'));
  const program = startProgram(dataDir, home.env);
  const context = await browser.newContext({ viewport: { width: 1440, height: 900 }, acceptDownloads: true });
  await answerUpdateChecksFromStore(context);
  const page = await context.newPage();
  const problems = [];
  page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
  try {
    await page.goto(await program.address);
    await page.waitForSelector('html[data-app-stage="onboarding"]', { timeout: 20_000 });
    await command(page, 'company_create', { input: { name: 'Product Files Trading', currencyCode: 'MYR', locale: 'en-MY' } });
    const companyId = (await command(page, 'bootstrap_get')).activeCompanyId;
    await command(page, 'product_workspace', {
      input: { companyId, action: 'save', itemId: null, expectedRevision: null, product: product('Walk Teapot', 'WALK-TEAPOT-1', 4500) },
    });
    await page.reload();
    await page.waitForSelector('html[data-app-stage="shell"]', { timeout: 20_000 });

    // Export to CSV, then preview and import the same file back.
    await page.evaluate(() => {
      window.location.hash = '#products';
    });
    await page.getByRole('button', { name: 'Import/Export' }).click();
    const dialog = page.getByRole('dialog', { name: 'Import/Export' });
    await dialog.waitFor();
    const exported = await downloaded(page, () => dialog.getByRole('button', { name: 'Export products' }).click());
    check(exported.name === 'tallowen-products-export.csv', `exported as ${exported.name}`);
    check(exported.text.includes('WALK-TEAPOT-1'), 'the export lacks the product');
    await page.locator('.app-toast', { hasText: 'Downloaded tallowen-products-export.csv through the browser.' }).first().waitFor();
    await dialog.locator('input[type="file"]').setInputFiles({ name: 'products.csv', mimeType: 'text/csv', buffer: Buffer.from(exported.text, 'utf8') });
    await dialog.getByText('1 valid').waitFor({ timeout: 30_000 });
    await dialog.getByText('0 invalid').waitFor();
    await dialog.getByRole('button', { name: 'Import 1 products' }).click();
    await page.locator('.app-toast', { hasText: '1 products imported.' }).first().waitFor({ timeout: 30_000 });
    await page.screenshot({ path: join(resultsDir, 'product-transfer-dialog.png'), fullPage: true });
    await dialog.locator('button.button--secondary', { hasText: 'Cancel' }).click();
    await page.getByText('Walk Teapot').first().waitFor();

    // Product sync: Crateholm switched on, its product brought in by Sync now.
    await page.evaluate(() => {
      window.location.hash = '#settings';
    });
    await page.getByRole('tab', { name: 'Integrations' }).click();
    const card = page.locator('.product-sync-card');
    await card.getByRole('switch', { name: 'Crateholm' }).click();
    await page.locator('.app-toast', { hasText: 'Changes saved successfully.' }).first().waitFor({ timeout: 30_000 });
    const switchedOn = await card
      .getByRole('switch', { name: 'Crateholm', checked: true })
      .waitFor({ timeout: 15_000 })
      .then(() => true, () => false);
    check(switchedOn, 'Crateholm was not switched on');
    publishCrateholmProducts(home.exchange, 'crateholm-business', [product('Crateholm Kettle', 'CRATE-KETTLE-1', 8800)]);
    await card.getByText(/Product Sync ready/).waitFor({ timeout: 30_000 }).catch(() => undefined);
    await card.getByRole('button', { name: 'Sync now' }).click();
    await page.locator('.app-toast', { hasText: 'Product Sync completed' }).first().waitFor({ timeout: 30_000 });
    await card.getByText(/^Last synced /).waitFor();
    await page.screenshot({ path: join(resultsDir, 'product-sync-card-en.png'), fullPage: true });
    await page.evaluate(() => {
      window.location.hash = '#products';
    });
    await page.getByText('Crateholm Kettle').first().waitFor({ timeout: 30_000 });
    const own = JSON.parse(readFileSync(join(home.exchange, 'snapshots', 'tallowen.json'), 'utf8'));
    check(own.businessId === companyId, `own snapshot bound to ${own.businessId}`);
    if (problems.length > 0) throw new Error(problems.join('\n'));
  } finally {
    await context.close();
    await program.stop();
    rmSync(dataDir, { recursive: true, force: true });
    home.remove();
  }
  console.log('browser test: products exported to CSV and imported back; Crateholm switched on and its product shown in the list after Sync now');
}
