/* global window */
// The products screen in the browser, on a fresh program with catalogue items
// stored through the commands: a user adds a unit and a category in the units
// and categories dialog, finds an item by search, archives it
// from its row, finds it in the archive and restores it; archives two items
// at once from the bulk bar and restores them the same way; and deletes one
// through the page's own confirmation, from the keyboard. Then the same in
// Chinese and in Malay. What the page shows is checked against what the program stored.
// Screenshots go to test-results/.
import { join } from 'node:path';
import { command, walkCompany } from './documents.mjs';

function check(condition, message) {
  if (!condition) throw new Error(`products: ${message}`);
}

const LABELS = {
  en: {
    heading: 'Products & services',
    archivedHeading: 'Archived products & services',
    search: 'Search name, SKU, or description…',
    openArchived: 'Archived items',
    backToActive: 'Back to products',
    archive: (name) => `Archive ${name}`,
    restore: (name) => `Restore ${name}`,
    select: (name) => `Select ${name}`,
    remove: (name) => `Delete ${name}`,
    deleteTitle: (name) => `Delete ${name}?`,
    archived: (name) => `${name} archived successfully.`,
    restored: (name) => `${name} restored successfully.`,
    archiveSelected: 'Archive selected',
    restoreSelected: 'Restore selected',
    archivedSelected: (count) => `${count} items archived successfully.`,
    restoredSelected: (count) => `${count} items restored successfully.`,
    deleted: (name) => `${name} deleted successfully.`,
    manageCatalog: 'Units & categories',
    catalogTitle: 'Catalog settings',
    units: 'Units',
    categories: 'Categories',
    name: 'Name',
    symbol: 'Symbol',
    add: 'Add',
    saved: 'Changes saved successfully.',
    close: 'Cancel',
    category: 'Category',
  },
  'zh-CN': {
    heading: '产品与服务',
    archivedHeading: '已归档的产品与服务',
    search: '搜索名称、SKU 或描述…',
    openArchived: '已归档的项目',
    backToActive: '返回产品',
    archive: (name) => `归档${name}`,
    restore: (name) => `恢复${name}`,
    select: (name) => `选择${name}`,
    remove: (name) => `删除${name}`,
    deleteTitle: (name) => `删除${name}？`,
    archived: (name) => `${name}已成功归档。`,
    restored: (name) => `${name}已成功恢复。`,
    archiveSelected: '归档所选',
    restoreSelected: '恢复所选',
    archivedSelected: (count) => `已成功归档 ${count} 个项目。`,
    restoredSelected: (count) => `已成功恢复 ${count} 个项目。`,
    deleted: (name) => `${name}已成功删除。`,
    manageCatalog: '单位与类别',
    catalogTitle: '目录设置',
    units: '单位',
    categories: '类别',
    name: '名称',
    symbol: '符号',
    add: '添加',
    saved: '更改已成功保存。',
    close: '取消',
    category: '类别',
  },
};

LABELS['ms-MY'] = {
  heading: 'Produk & perkhidmatan',
  archivedHeading: 'Produk & perkhidmatan diarkibkan',
  search: 'Cari nama, SKU atau penerangan…',
  openArchived: 'Item diarkibkan',
  backToActive: 'Kembali ke produk',
  archive: (name) => `Arkibkan ${name}`,
  restore: (name) => `Pulihkan ${name}`,
  select: (name) => `Pilih ${name}`,
  remove: (name) => `Padam ${name}`,
  deleteTitle: (name) => `Padam ${name}?`,
  archived: (name) => `${name} berjaya diarkibkan.`,
  restored: (name) => `${name} berjaya dipulihkan.`,
  archiveSelected: 'Arkibkan yang dipilih',
  restoreSelected: 'Pulihkan yang dipilih',
  archivedSelected: (count) => `${count} item berjaya diarkibkan.`,
  restoredSelected: (count) => `${count} item berjaya dipulihkan.`,
  deleted: (name) => `${name} berjaya dipadam.`,
  manageCatalog: 'Unit & kategori',
  catalogTitle: 'Tetapan katalog',
  units: 'Unit',
  categories: 'Kategori',
  name: 'Nama',
  symbol: 'Simbol',
  add: 'Tambah',
  saved: 'Perubahan berjaya disimpan.',
  close: 'Batal',
  category: 'Kategori',
};

const LOOKUPS = {
  en: { unit: { name: 'Box', symbol: 'box' }, category: 'Marine hardware' },
  'zh-CN': { unit: { name: '公斤', symbol: 'kg' }, category: '五金配件' },
  'ms-MY': { unit: { name: 'Kotak', symbol: 'ktk' }, category: 'Perkakasan marin' },
};

/** Adds a unit and a category in the units and categories dialog; the list's category filter offers the new category. */
async function addLookups(page, companyId, language) {
  const labels = LABELS[language];
  const { unit, category } = LOOKUPS[language];
  await page.getByRole('button', { name: labels.manageCatalog }).click();
  const dialog = page.getByRole('dialog', { name: labels.catalogTitle });
  const units = dialog.getByRole('region', { name: labels.units });
  await units.getByRole('textbox', { name: labels.name }).fill(unit.name);
  await units.getByRole('textbox', { name: labels.symbol }).fill(unit.symbol);
  await units.getByRole('button', { name: labels.add, exact: true }).click();
  await units.getByText(unit.name, { exact: true }).waitFor();
  await toastText(page, labels.saved);
  check((await units.getByRole('textbox', { name: labels.name }).inputValue()) === '', 'the unit form keeps its values after the save');
  const categories = dialog.getByRole('region', { name: labels.categories });
  await categories.getByRole('textbox', { name: labels.name }).fill(category);
  await categories.getByRole('textbox', { name: labels.name }).press('Enter');
  await categories.getByText(category, { exact: true }).waitFor();
  const stored = await command(page, 'catalog_get', { companyId });
  check(stored.units.some((entry) => entry.name === unit.name && entry.symbol === unit.symbol), `the units are ${JSON.stringify(stored.units)}`);
  check(stored.categories.some((entry) => entry.name === category), `the categories are ${JSON.stringify(stored.categories)}`);
  await page.screenshot({ path: join(page.resultsDir, `products-catalog-${language}.png`), fullPage: true });
  await dialog.getByRole('button', { name: labels.close, exact: true }).click();
  await dialog.waitFor({ state: 'detached' });
  await page.getByRole('combobox', { name: labels.category }).locator('option', { hasText: category }).waitFor({ state: 'attached' });
}

const ITEMS = {
  en: [
    { name: 'Harbour anchor bolt', sku: 'BOLT-01' },
    { name: 'Deck cleat', sku: 'CLEAT-01' },
    { name: 'Mooring rope', sku: 'ROPE-01' },
  ],
  'zh-CN': [
    { name: '不锈钢螺丝', sku: 'SCREW-01' },
    { name: '铜垫圈', sku: 'WASHER-01' },
    { name: '尼龙扎带', sku: 'TIE-01' },
  ],
  'ms-MY': [
    { name: 'Bolt sauh pelabuhan', sku: 'SAUH-01' },
    { name: 'Kleat dek', sku: 'KLEAT-01' },
    { name: 'Tali tambatan', sku: 'TALI-01' },
  ],
};

const toastText = (page, text) => page.locator('.app-toast-region').getByText(text, { exact: true }).first().waitFor();

/** The names the list shows once it has settled. */
const shownNames = (page) =>
  page.evaluate(() => [...window.document.querySelectorAll('.products-surface[aria-busy="false"] .products-table tbody .product-cell strong')].map((node) => node.textContent));

async function waitForNames(page, expected) {
  await page.waitForFunction(
    (wanted) => {
      const shown = [...window.document.querySelectorAll('.products-surface[aria-busy="false"] .products-table tbody .product-cell strong')].map((node) => node.textContent);
      return shown.length === wanted.length && wanted.every((name) => shown.includes(name));
    },
    expected,
  );
}

async function openRoute(page, hash, heading) {
  await page.evaluate(() => {
    window.location.hash = '#dashboard';
  });
  await page.evaluate((target) => {
    window.location.hash = target;
  }, hash);
  await page.getByRole('heading', { level: 1, name: heading }).waitFor();
  await page.waitForSelector('.products-surface[aria-busy="false"] .pagination');
}

async function storedNames(page, companyId, status) {
  const answer = await command(page, 'item_list', { input: { companyId, status, limit: 100 } });
  return answer.items.map((item) => item.name).sort();
}

async function walkIn(page, companyId, language) {
  const labels = LABELS[language];
  const [found, second, third] = ITEMS[language];
  await openRoute(page, '#products', labels.heading);
  await addLookups(page, companyId, language);

  // Found by a part of its SKU, then archived from its row.
  await page.getByRole('searchbox', { name: labels.search }).fill(found.sku.slice(0, 4).toLowerCase());
  await waitForNames(page, [found.name]);
  await page.getByRole('button', { name: labels.archive(found.name), exact: true }).click();
  await toastText(page, labels.archived(found.name));
  await waitForNames(page, []);
  check((await storedNames(page, companyId, 'archived')).includes(found.name), `${found.name} is not stored as archived`);

  // In the archive, restored from its row; back in the active list.
  await page.getByRole('button', { name: labels.openArchived }).click();
  await page.getByRole('heading', { level: 1, name: labels.archivedHeading }).waitFor();
  await waitForNames(page, [found.name]);
  await page.getByRole('button', { name: labels.restore(found.name), exact: true }).click();
  await toastText(page, labels.restored(found.name));
  await waitForNames(page, []);
  await page.getByRole('button', { name: labels.backToActive }).click();
  await page.getByRole('heading', { level: 1, name: labels.heading }).waitFor();
  await waitForNames(page, ITEMS[language].map((item) => item.name));

  // Two at once from the bulk bar, and back.
  await page.getByRole('checkbox', { name: labels.select(second.name), exact: true }).check();
  await page.getByRole('checkbox', { name: labels.select(third.name), exact: true }).check();
  await page.getByRole('toolbar').getByRole('button', { name: labels.archiveSelected }).click();
  await toastText(page, labels.archivedSelected(2));
  await waitForNames(page, [found.name]);
  check(
    JSON.stringify(await storedNames(page, companyId, 'archived')) === JSON.stringify([second.name, third.name].sort()),
    `the archived items are ${JSON.stringify(await storedNames(page, companyId, 'archived'))}`,
  );
  await openRoute(page, '#products-archive', labels.archivedHeading);
  await waitForNames(page, [second.name, third.name]);
  await page.getByRole('checkbox', { name: labels.select(second.name), exact: true }).check();
  await page.getByRole('checkbox', { name: labels.select(third.name), exact: true }).check();
  await page.getByRole('toolbar').getByRole('button', { name: labels.restoreSelected }).click();
  await toastText(page, labels.restoredSelected(2));
  await waitForNames(page, []);
  await page.screenshot({ path: join(page.resultsDir, `products-archive-${language}.png`), fullPage: true });

  // Deleted through the page's confirmation, from the keyboard; gone from both lists.
  await openRoute(page, '#products', labels.heading);
  await waitForNames(page, ITEMS[language].map((item) => item.name));
  await page.screenshot({ path: join(page.resultsDir, `products-${language}.png`), fullPage: true });
  await page.getByRole('button', { name: labels.remove(third.name), exact: true }).focus();
  await page.keyboard.press('Enter');
  const dialog = page.getByRole('dialog', { name: labels.deleteTitle(third.name) });
  await dialog.waitFor();
  await page.keyboard.press('Enter');
  await dialog.waitFor({ state: 'detached' });
  await toastText(page, labels.deleted(third.name));
  await waitForNames(page, [found.name, second.name]);
  check(!(await storedNames(page, companyId, 'all')).includes(third.name), `${third.name} is still stored`);
  check((await shownNames(page)).length === 2, 'the list does not show the two remaining items');
}

const saveItems = async (page, companyId, items) => {
  for (const { name, sku } of items) {
    await command(page, 'item_save', {
      input: { id: null, companyId, itemType: 'product', sku, name, sellingPriceMinor: 1500, costMinor: null, currencyCode: 'MYR', isActive: true },
    });
  }
};

/** Runs the walk on a fresh program (see walkCompany). */
export async function runProductChecks(options) {
  await walkCompany(
    options,
    'Products Check Trading',
    (page, companyId) => saveItems(page, companyId, ITEMS.en),
    async (page, companyId) => {
      await walkIn(page, companyId, 'en');
      for (const language of ['zh-CN', 'ms-MY']) {
        // Each language's pass starts from its own items only.
        for (const item of (await command(page, 'item_list', { input: { companyId, status: 'all', limit: 100 } })).items) {
          await command(page, 'item_delete', { companyId, itemId: item.id });
        }
        await saveItems(page, companyId, ITEMS[language]);
        await command(page, 'preferences_update', { input: { locale: language } });
        await page.reload();
        await page.waitForSelector(`html[lang="${language}"][data-app-stage="shell"]`, { timeout: 20_000 });
        await walkIn(page, companyId, language);
      }
    },
  );
  console.log('browser test: catalogue items are found by search, archived and restored singly and in bulk, and deleted through the confirmation, and units and categories are added in their dialog, in en, zh-CN and ms-MY');
}
