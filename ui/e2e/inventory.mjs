/* global window */
// The inventory screen in the browser, on a fresh program: two products are
// made through the program's commands; a user switches tracking on with a
// reorder level, records an opening count, sees a refused adjustment stay in
// its dialog, sees an issued invoice take stock out, then switches to Chinese
// and records another adjustment. What the page shows is checked against what
// the program stored. Screenshots go to test-results/.
import { join } from 'node:path';
import { command } from './documents.mjs';
import { answerUpdateChecksFromStore } from './shell.mjs';

function check(condition, message) {
  if (!condition) throw new Error(`inventory: ${message}`);
}

const LABELS = {
  en: {
    heading: 'Inventory',
    tracking: 'Track inventory',
    adjust: 'Adjust stock',
    reorder: 'Reorder level',
    change: 'Quantity change',
    reason: 'Adjustment reason',
    save: 'Save',
    onHand: 'On hand',
    notTracked: 'Not tracked',
    low: 'Low stock',
  },
  'zh-CN': {
    heading: '库存',
    tracking: '跟踪库存',
    adjust: '调整库存',
    change: '数量变动',
    reason: '调整原因',
    save: '保存',
    onHand: '现有库存',
  },
};

async function openInventory(page, labels) {
  await page.evaluate(() => {
    window.location.hash = '#dashboard';
  });
  await page.evaluate(() => {
    window.location.hash = '#inventory';
  });
  await page.getByRole('heading', { level: 1, name: labels.heading }).waitFor();
  await page.waitForSelector('.inventory-page .inventory-surface[aria-busy="false"] .inventory-list');
}

const rowOf = (page, name) => page.locator('.inventory-row', { has: page.locator('strong', { hasText: name }) });

async function levelOf(page, companyId, itemId) {
  const levels = await command(page, 'inventory_list', { companyId });
  return levels.find((level) => level.itemId === itemId);
}

/** Adjusts through the dialog from the keyboard; answers the dialog. */
async function adjustThroughDialog(page, labels, itemName, quantity, reason) {
  await page.getByRole('button', { name: `${labels.adjust}: ${itemName}` }).click();
  const dialog = page.getByRole('dialog', { name: `${labels.adjust}: ${itemName}` });
  await dialog.getByLabel(labels.change).fill(quantity);
  await dialog.getByLabel(labels.reason).fill(reason);
  await dialog.getByRole('button', { name: labels.save }).focus();
  await page.keyboard.press('Enter');
  return dialog;
}

/**
 * Runs the walk. `startProgram` starts `tallowen --headless` on a fresh data
 * folder and answers { address, stop }.
 */
export async function runInventoryChecks({ browser, startProgram, resultsDir }) {
  const program = await startProgram();
  const context = await browser.newContext({ viewport: { width: 1440, height: 900 } });
  await answerUpdateChecksFromStore(context);
  const page = await context.newPage();
  const problems = [];
  page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
  page.on('console', (message) => {
    if (message.type() === 'error' && !message.text().includes('the server responded with a status of 4')) problems.push(`console error: ${message.text()}`);
  });
  try {
    await page.goto(await program.address);
    await page.waitForSelector('html[data-app-stage="onboarding"]', { timeout: 20_000 });
    await command(page, 'company_create', { input: { name: 'Stock Check Trading', currencyCode: 'MYR', locale: 'en-MY' } });
    const companyId = (await command(page, 'bootstrap_get')).activeCompanyId;
    const product = (name, sku) =>
      command(page, 'item_save', {
        input: { id: null, companyId, itemType: 'product', sku, name, sellingPriceMinor: 1200, costMinor: 650, currencyCode: 'MYR', isActive: true },
      });
    const folder = await product('Presentation folder', 'FOLDER-01');
    await product('Cable ties', 'CABLE-01');
    await page.reload();
    await page.waitForSelector('html[data-app-stage="shell"]', { timeout: 20_000 });

    // English: tracking on with a reorder level, from the keyboard.
    const en = LABELS.en;
    await openInventory(page, en);
    check((await rowOf(page, 'Cable ties').textContent()).includes(`CABLE-01 · ${en.notTracked}`), 'an untracked item does not say so');
    check(await page.getByRole('button', { name: `${en.adjust}: Presentation folder` }).isDisabled(), 'an untracked item can be adjusted');
    await page.getByText('No stock movements yet.').waitFor();
    await page.getByRole('button', { name: `${en.tracking}: Presentation folder` }).click();
    const configure = page.getByRole('dialog', { name: `${en.tracking}: Presentation folder` });
    await configure.getByRole('checkbox', { name: en.tracking }).check();
    await configure.getByLabel(en.reorder).fill('10');
    await configure.getByRole('button', { name: en.save }).focus();
    await page.keyboard.press('Enter');
    await configure.waitFor({ state: 'detached' });
    await page.getByText('Inventory changes saved successfully.').waitFor();
    let stored = await levelOf(page, companyId, folder.id);
    check(stored.trackInventory === true && stored.reorderLevelScaled === 10000, `the configuration is stored as ${JSON.stringify(stored)}`);
    // The list draws the tracked item anew after the toast: wait for its adjust button to be enabled.
    const adjustable = page.getByRole('button', { name: `${en.adjust}: Presentation folder`, disabled: false });
    check(await adjustable.waitFor().then(() => true, () => false), 'a tracked item cannot be adjusted');

    // The opening count, then a refused adjustment that stays in its dialog.
    let dialog = await adjustThroughDialog(page, en, 'Presentation folder', '8.5', 'Opening count');
    await dialog.waitFor({ state: 'detached' });
    await rowOf(page, 'Presentation folder').getByText(`${en.onHand}: 8.5`).waitFor();
    await rowOf(page, 'Presentation folder').getByRole('img', { name: en.low }).waitFor();
    await page.locator('.inventory-movement', { hasText: 'Opening count' }).getByText('+8.5').waitFor();
    stored = await levelOf(page, companyId, folder.id);
    check(stored.quantityScaled === 8500 && stored.isLowStock === true, `after the count the item is ${JSON.stringify(stored)}`);

    dialog = await adjustThroughDialog(page, en, 'Presentation folder', '-9', 'Breakage');
    await dialog.locator('.field-error', { hasText: 'This adjustment would make stock negative.' }).waitFor();
    check((await dialog.getByLabel(en.change).inputValue()) === '-9', 'the refused quantity left its field');
    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached' });
    check((await levelOf(page, companyId, folder.id)).quantityScaled === 8500, 'the refused adjustment changed the level');

    // An issued invoice takes stock out; the history shows it after a reload of the screen.
    const draft = await command(page, 'document_save_draft', {
      input: {
        companyId,
        kind: 'invoice',
        customerName: 'Walk-in Buyer',
        issueDate: '2026-12-01',
        dueDate: '2026-12-31',
        currencyCode: 'MYR',
        documentDiscountType: 'none',
        documentDiscountValue: 0,
        shippingMinor: 0,
        roundingMinor: 0,
        presentation: {},
        lines: [{ itemId: folder.id, description: 'Presentation folder', quantityScaled: 2000, quantityScale: 1000, unitPriceMinor: 1200, discountBasisPoints: 0 }],
      },
    });
    await command(page, 'document_issue', { input: { companyId, kind: 'invoice', documentId: draft.id, revision: draft.revision } });
    await openInventory(page, en);
    await rowOf(page, 'Presentation folder').getByText(`${en.onHand}: 6.5`).waitFor();
    await page.locator('.inventory-movement', { hasText: 'Stock reduced when invoice issued' }).getByText('-2').waitFor();
    await page.screenshot({ path: join(resultsDir, 'inventory-en.png'), fullPage: true });

    // Chinese: another adjustment, and the level and history it leaves.
    const zh = LABELS['zh-CN'];
    await command(page, 'preferences_update', { input: { locale: 'zh-CN' } });
    await page.reload();
    await openInventory(page, zh);
    dialog = await adjustThroughDialog(page, zh, 'Presentation folder', '3.5', '盘点补货');
    await dialog.waitFor({ state: 'detached' });
    await rowOf(page, 'Presentation folder').getByText(`${zh.onHand}: 10`).waitFor();
    await page.locator('.inventory-movement', { hasText: '盘点补货' }).getByText('+3.5').waitFor();
    const history = await command(page, 'inventory_history', { companyId, itemId: null });
    check(
      history.length === 3 && history[0].notes === '盘点补货' && history[0].quantityScaled === 3500 && history[0].movementType === 'adjustment',
      `the history is ${JSON.stringify(history.map((movement) => [movement.movementType, movement.quantityScaled, movement.notes]))}`,
    );
    stored = await levelOf(page, companyId, folder.id);
    check(stored.quantityScaled === 10000 && stored.isLowStock === true, `after the Chinese adjustment the item is ${JSON.stringify(stored)}`);
    await page.screenshot({ path: join(resultsDir, 'inventory-zh-CN.png'), fullPage: true });
    if (problems.length > 0) throw new Error(problems.join('\n'));
    console.log('browser test: inventory tracking, reorder level and adjustments through the dialogs, a refusal kept in its dialog, and an issued invoice in the history, in en and zh-CN');
  } finally {
    await context.close();
    await program.stop();
  }
}
