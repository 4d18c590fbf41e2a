/* global document, window */
// The product editor in the browser, on a fresh data folder: a plain item is
// created from the "new product" destination with a generated SKU, a price
// and opening stock, and what the program stored is read back through the
// product workspace. Then the same in Chinese. Screenshots go to
// test-results/.
import { join } from 'node:path';
import { command, openFreshProgram } from './company.mjs';

function check(condition, message) {
  if (!condition) throw new Error(`product editor: ${message}`);
}

const LANGUAGES = {
  en: { dialog: 'New item', name: /Name/, sku: /SKU/, generate: 'Generate SKU', price: 'Price (MYR)', stocks: 'Stocks', save: 'Save item' },
  'zh-CN': { dialog: '新建项目', name: /名称/, sku: /SKU/, generate: '生成 SKU', price: '价格 (MYR)', stocks: '库存', save: '保存项目' },
};

/** The workspace's product of the item whose name is given. */
async function storedProduct(page, companyId, name) {
  const list = await command(page, 'item_list', {
    input: { companyId, search: name, itemType: '', status: 'active', categoryId: '', sort: 'newest', limit: 10, offset: 0 },
  });
  const item = list.items.find((entry) => entry.name === name);
  check(item !== undefined, `${name} is not in the catalogue`);
  const answer = await command(page, 'product_workspace', { input: { companyId, action: 'get', itemId: item.id } });
  return { item, ...answer };
}

/** Creates a plain product from the new-product destination and answers what was stored. */
async function createPlainProduct(page, companyId, texts, name, resultsDir, shot) {
  await page.evaluate(() => {
    window.location.hash = '#product-new';
  });
  const dialog = page.getByRole('dialog', { name: texts.dialog });
  await dialog.waitFor();
  await dialog.getByRole('textbox', { name: texts.name }).first().fill(name);
  await dialog.getByRole('button', { name: texts.generate }).first().click();
  await page.waitForFunction(() => /^PROD-\d{6}$/.test(document.querySelector('.product-editor__sku input')?.value ?? ''));
  await dialog.getByRole('textbox', { name: texts.price }).fill('12.50');
  await dialog.getByRole('textbox', { name: texts.stocks }).fill('5');
  await page.screenshot({ path: join(resultsDir, `product-editor-${shot}.png`), fullPage: true });
  await dialog.getByRole('button', { name: texts.save }).click();
  await dialog.waitFor({ state: 'detached' });
  await page.waitForFunction(() => window.location.hash === '#products');
  return storedProduct(page, companyId, name);
}

export async function runProductEditorChecks({ browser, startProgram, resultsDir }) {
  const problems = [];
  const { program, context, page } = await openFreshProgram(browser, startProgram, problems);
  try {
    const payload = await command(page, 'company_create', { input: { name: 'Product Test Trading', currencyCode: 'MYR', locale: 'en-MY' } });
    const companyId = payload.activeCompanyId;
    await page.reload();
    await page.waitForSelector('html[data-app-stage="shell"] #main-content');

    const plain = await createPlainProduct(page, companyId, LANGUAGES.en, 'Jasmine tea', resultsDir, 'plain-en');
    const values = plain.product.standard.values;
    check(values.priceMinorUnits === 1250 && values.currencyCode === 'MYR', `the price was stored as ${JSON.stringify(values)}`);
    check(values.stocksScaled === 5000, `the opening stock was stored as ${values.stocksScaled}`);
    check(/^PROD-\d{6}$/.test(plain.product.standard.sku), `the SKU was stored as ${plain.product.standard.sku}`);

    await command(page, 'preferences_update', { input: { locale: 'zh-CN' } });
    await page.reload();
    await page.waitForSelector('html[lang="zh-CN"][data-app-stage="shell"]');
    const chinese = await createPlainProduct(page, companyId, LANGUAGES['zh-CN'], '乌龙茶', resultsDir, 'plain-zh-CN');
    check(chinese.product.standard.values.priceMinorUnits === 1250, 'the Chinese walk did not store its price');

    if (problems.length > 0) throw new Error(problems.join('\n'));
    console.log('browser test: the product editor creates a plain item with a generated SKU, a price and opening stock in English and Chinese');
  } finally {
    await context.close();
    await program.stop();
  }
}
