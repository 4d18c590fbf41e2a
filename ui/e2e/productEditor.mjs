/* global document, window */
// The product editor in the browser, on a fresh data folder: a plain item is
// created from the "new product" destination with a generated SKU, a price
// and opening stock; then a product with two variants priced in two price
// lists (one per currency), a cover image and opening stock, read back
// through the product workspace and reopened in the editor; then the product
// is found by a variant's SKU and put on an invoice line through the price
// choice. The same in Chinese and in Malay.
// Screenshots go to test-results/.
import { join } from 'node:path';
import { command, openFreshProgram } from './company.mjs';

function check(condition, message) {
  if (!condition) throw new Error(`product editor: ${message}`);
}

/** A one-pixel PNG picture. */
const PIXEL = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==', 'base64');

const LANGUAGES = {
  en: {
    dialog: 'New item',
    edit: 'Edit item',
    editNamed: (name) => `Edit ${name}`,
    name: /^Name/,
    sku: /^SKU/,
    generate: 'Generate SKU',
    price: (currency) => `Price (${currency})`,
    stocks: 'Stocks',
    save: 'Save item',
    haveVariants: 'Have variants',
    addVariant: 'Add variant',
    variant: (number) => `Variant ${number}`,
    variantName: /^Variant name/,
    currency: 'Currency (three-letter code)',
    cover: /Product cover/,
    invoice: 'New invoice',
    item: 'Catalog item, line 1',
    description: 'Description, line 1',
    unitPrice: 'Unit price, line 1',
    chooser: 'Choose product / variant price',
    usePrice: 'Use this price',
  },
  'zh-CN': {
    dialog: '新建项目',
    edit: '编辑项目',
    editNamed: (name) => `编辑${name}`,
    name: /^名称/,
    sku: /^SKU/,
    generate: '生成 SKU',
    price: (currency) => `价格 (${currency})`,
    stocks: '库存',
    save: '保存项目',
    haveVariants: '包含变体',
    addVariant: '添加变体',
    variant: (number) => `变体 ${number}`,
    variantName: /^变体名称/,
    currency: '币种（三位字母代码）',
    cover: /产品封面/,
    invoice: '新建发票',
    item: '目录项目，第 1 行',
    description: '描述，第 1 行',
    unitPrice: '单价，第 1 行',
    chooser: '选择产品 / 变体价格',
    usePrice: '使用此价格',
  },
  'ms-MY': {
    dialog: 'Item baharu',
    edit: 'Sunting item',
    editNamed: (name) => `Sunting ${name}`,
    // The product's name comes first in the dialog; each variant's "Nama varian" follows it.
    name: /^Nama/,
    sku: /^SKU/,
    generate: 'Jana SKU',
    price: (currency) => `Harga (${currency})`,
    stocks: 'Stok',
    save: 'Simpan item',
    haveVariants: 'Ada varian',
    addVariant: 'Tambah varian',
    variant: (number) => `Varian ${number}`,
    variantName: /^Nama varian/,
    currency: 'Mata wang (kod tiga huruf)',
    cover: /Imej utama produk/,
    invoice: 'Invois baharu',
    item: 'Item katalog, baris 1',
    description: 'Penerangan, baris 1',
    unitPrice: 'Harga seunit, baris 1',
    chooser: 'Pilih harga produk / varian',
    usePrice: 'Guna harga ini',
  },
};

/** The names each language's pass gives its plain product and its product with variants. */
const PRODUCT_NAMES = {
  'zh-CN': { plain: '乌龙茶', variants: '茶具' },
  'ms-MY': { plain: 'Teh melati', variants: 'Set teh' },
};

/** The catalogue item of the given name. */
async function itemNamed(page, companyId, name) {
  const list = await command(page, 'item_list', {
    input: { companyId, search: name, itemType: '', status: 'active', categoryId: '', sort: 'newest', limit: 50, offset: 0 },
  });
  const item = list.items.find((entry) => entry.name === name);
  check(item !== undefined, `${name} is not in the catalogue`);
  return item;
}

/** The workspace's product of the item whose name is given. */
async function storedProduct(page, companyId, name) {
  const item = await itemNamed(page, companyId, name);
  const answer = await command(page, 'product_workspace', { input: { companyId, action: 'get', itemId: item.id } });
  return { item, ...answer };
}

async function openNewProduct(page, texts) {
  await page.evaluate(() => {
    window.location.hash = '#product-new';
  });
  const dialog = page.getByRole('dialog', { name: texts.dialog });
  await dialog.waitFor();
  return dialog;
}

async function saveAndLeave(page, dialog, texts) {
  await dialog.getByRole('button', { name: texts.save }).click();
  await dialog.waitFor({ state: 'detached' });
  await page.waitForFunction(() => window.location.hash === '#products');
}

/** Creates a plain product from the new-product destination and answers what was stored. */
async function createPlainProduct(page, companyId, texts, name, resultsDir, shot) {
  const dialog = await openNewProduct(page, texts);
  await dialog.getByRole('textbox', { name: texts.name }).first().fill(name);
  await dialog.getByRole('button', { name: texts.generate }).first().click();
  await page.waitForFunction(() => /^PROD-\d{6}$/.test(document.querySelector('.product-editor__sku input')?.value ?? ''));
  await dialog.getByRole('textbox', { name: texts.price('MYR') }).fill('12.50');
  await dialog.getByRole('textbox', { name: texts.stocks }).fill('5');
  await page.screenshot({ path: join(resultsDir, `product-editor-${shot}.png`), fullPage: true });
  await saveAndLeave(page, dialog, texts);
  return storedProduct(page, companyId, name);
}

/** Fills one variant card: its name, a generated SKU, the currency, price and opening stock. */
async function fillVariant(page, dialog, texts, number, { name, currency, price, stocks }) {
  const card = dialog.getByRole('article', { name: texts.variant(number) });
  await card.getByRole('textbox', { name: texts.variantName }).fill(name);
  await card.getByRole('button', { name: texts.generate }).click();
  await page.waitForFunction(
    (at) => /-V\d{3}$/.test(document.querySelectorAll('.product-editor__variant')[at]?.querySelector('.product-editor__sku input')?.value ?? ''),
    number - 1,
  );
  if (currency !== 'MYR') await card.getByRole('textbox', { name: texts.currency }).fill(currency);
  await card.getByRole('textbox', { name: texts.price(currency) }).fill(price);
  await card.getByRole('textbox', { name: texts.stocks }).fill(stocks);
}

/** A product with two variants in two price lists, a cover and opening stock; answers what was stored. */
async function createVariantProduct(page, companyId, texts, name, resultsDir, shot) {
  const dialog = await openNewProduct(page, texts);
  await dialog.getByRole('textbox', { name: texts.name }).first().fill(name);
  await dialog.getByRole('button', { name: texts.generate }).first().click();
  await page.waitForFunction(() => /^PROD-\d{6}$/.test(document.querySelector('.product-editor__sku input')?.value ?? ''));
  await dialog.getByRole('switch', { name: texts.haveVariants }).check();
  await dialog.getByRole('button', { name: texts.addVariant }).click();
  await fillVariant(page, dialog, texts, 1, { name: 'Green', currency: 'MYR', price: '12.50', stocks: '10' });
  await fillVariant(page, dialog, texts, 2, { name: 'White', currency: 'USD', price: '20.00', stocks: '3' });
  await dialog.getByLabel(texts.cover).setInputFiles({ name: 'cover.png', mimeType: 'image/png', buffer: PIXEL });
  await dialog.getByRole('img', { name: 'cover.png' }).waitFor();
  await page.screenshot({ path: join(resultsDir, `product-editor-${shot}.png`), fullPage: true });
  await saveAndLeave(page, dialog, texts);
  return storedProduct(page, companyId, name);
}

function checkVariantProduct(stored, language) {
  const standard = stored.product.standard;
  check(standard.haveVariants && standard.variants.length === 2, `${language}: the variants were stored as ${JSON.stringify(standard.variants)}`);
  const [green, white] = standard.variants;
  check(green.name === 'Green' && green.values.priceMinorUnits === 1250 && green.values.stocksScaled === 10_000, `${language}: the first variant was stored as ${JSON.stringify(green)}`);
  check(
    white.name === 'White' && white.values.currencyCode === 'USD' && white.values.priceMinorUnits === 2000 && white.values.stocksScaled === 3000,
    `${language}: the second variant was stored as ${JSON.stringify(white)}`,
  );
  const lists = stored.product.priceLists.map((list) => list.currencyCode).sort();
  check(JSON.stringify(lists) === '["MYR","USD"]', `${language}: the price lists were stored as ${JSON.stringify(stored.product.priceLists)}`);
  check(stored.product.images.length === 1 && standard.coverIndex === 0, `${language}: the cover was stored as ${JSON.stringify(standard.coverIndex)}`);
}

/** Opens the product again from its row of the products list and reads the editor's fields. */
async function reopen(page, texts, name, stored) {
  await page.evaluate(() => {
    window.location.hash = '#products';
  });
  const edit = page.getByRole('button', { name: texts.editNamed(name), exact: true });
  await edit.first().waitFor();
  await edit.first().click();
  const dialog = page.getByRole('dialog', { name: texts.edit });
  await dialog.getByRole('article', { name: texts.variant(2) }).waitFor();
  check((await dialog.getByRole('textbox', { name: texts.name }).first().inputValue()) === name, 'the reopened editor lost the name');
  check((await dialog.getByRole('textbox', { name: texts.sku }).first().inputValue()) === stored.product.standard.sku, 'the reopened editor lost the SKU');
  const white = dialog.getByRole('article', { name: texts.variant(2) });
  check((await white.getByRole('textbox', { name: texts.price('USD') }).inputValue()) === '20.00', 'the reopened editor lost the second price');
  await dialog.getByRole('img', { name: 'cover.png' }).waitFor();
  await dialog.getByRole('button', { name: texts.save }).click();
  await dialog.waitFor({ state: 'detached' });
}

/**
 * A new invoice whose first line, given the first variant's SKU, is offered
 * that variant, whose one price in MYR goes on the line without a choice.
 */
async function invoiceLine(page, texts, stored, resultsDir, shot) {
  const variant = stored.product.standard.variants[0];
  await page.evaluate(() => {
    window.location.hash = '#invoice-new';
  });
  const itemBox = page.getByRole('combobox', { name: texts.item });
  await itemBox.waitFor();
  await itemBox.fill(variant.sku);
  const option = page.getByRole('option', { name: new RegExp(variant.sku) });
  await option.waitFor();
  check((await option.count()) === 1, `the SKU ${variant.sku} is offered ${await option.count()} times`);
  const offered = (await option.textContent()) ?? '';
  check(offered.includes(`— ${variant.name}`), `the SKU ${variant.sku} offers ${offered} instead of its variant`);
  await option.click();
  const price = page.getByLabel(texts.unitPrice, { exact: true });
  await page.waitForFunction(() => window.document.querySelector('[data-line="0"][data-column="price"]')?.value === '12.50');
  check((await page.getByRole('dialog', { name: texts.chooser }).count()) === 0, 'the price choice opened for the one MYR price of the variant');
  await page.screenshot({ path: join(resultsDir, `product-price-choice-${shot}.png`), fullPage: true });
  const description = await page.getByLabel(texts.description, { exact: true }).inputValue();
  check(description.endsWith(' — Green'), `the variant's price gave the line the description ${description}`);
  check((await price.inputValue()) === '12.50', `the variant's price gave the line the price ${await price.inputValue()}`);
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

    const teaSet = await createVariantProduct(page, companyId, LANGUAGES.en, 'Tea set', resultsDir, 'variants-en');
    checkVariantProduct(teaSet, 'en');
    await reopen(page, LANGUAGES.en, 'Tea set', teaSet);
    await invoiceLine(page, LANGUAGES.en, teaSet, resultsDir, 'en');

    for (const language of ['zh-CN', 'ms-MY']) {
      const texts = LANGUAGES[language];
      const names = PRODUCT_NAMES[language];
      await command(page, 'preferences_update', { input: { locale: language } });
      await page.reload();
      await page.waitForSelector(`html[lang="${language}"][data-app-stage="shell"]`);
      const translated = await createPlainProduct(page, companyId, texts, names.plain, resultsDir, `plain-${language}`);
      check(translated.product.standard.values.priceMinorUnits === 1250, `the ${language} walk did not store its price`);
      const set = await createVariantProduct(page, companyId, texts, names.variants, resultsDir, `variants-${language}`);
      checkVariantProduct(set, language);
      await reopen(page, texts, names.variants, set);
      await invoiceLine(page, texts, set, resultsDir, language);
    }

    if (problems.length > 0) throw new Error(problems.join('\n'));
    console.log(
      'browser test: the product editor creates a plain item and a product with two variants in two price lists, a cover and opening stock, and a variant’s SKU puts it on an invoice line through the price choice, in English, Chinese and Malay',
    );
  } finally {
    await context.close();
    await program.stop();
  }
}
