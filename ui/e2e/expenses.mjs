/* global window */
// The expenses screen in the browser, on a fresh program with one expense
// already stored: a user adds a vendor through the nested dialog (which
// chooses it), records an expense with a receipt chosen in the file chooser,
// finds the expenses listed with the total of each currency and their payment
// methods named, searches down to the new one, and exports its saved receipt
// (a download, since the served page has no file dialogs) from the expense
// opened to edit; then the same in Chinese with a second receipt. What the page
// shows is checked against what the program stored, and the downloaded
// receipt against the chosen file. Screenshots go to test-results/.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { command, walkCompany } from './documents.mjs';

function check(condition, message) {
  if (!condition) throw new Error(`expenses: ${message}`);
}

const LABELS = {
  en: {
    heading: 'Expenses',
    newExpense: 'New expense',
    search: 'Search expenses…',
    description: 'Description',
    vendor: 'Vendor',
    amount: 'Amount',
    tax: 'Tax',
    addVendor: 'Add vendor',
    name: 'Name',
    chooseFile: 'Choose file',
    receipts: 'Saved receipts',
    receipt: 'Receipt',
    save: 'Save',
    edit: 'Edit',
    editTitle: 'Edit expense',
    card: 'Card',
    cash: 'Cash',
    total: 'Total expenses',
    saved: 'Expense saved successfully.',
    vendorSaved: 'Expense option saved successfully.',
    exported: 'Receipt exported successfully.',
  },
  'zh-CN': {
    heading: '费用',
    newExpense: '新建费用',
    search: '搜索费用…',
    description: '描述',
    vendor: '供应商',
    amount: '金额',
    tax: '税额',
    chooseFile: '选择文件',
    receipts: '已保存的收据',
    receipt: '收据',
    save: '保存',
    edit: '编辑',
    editTitle: '编辑费用',
    card: '银行卡',
    cash: '现金',
    total: '费用总额',
    saved: '费用已成功保存。',
    exported: '收据已成功导出。',
  },
};

const RECEIPTS = {
  en: { name: 'paper-receipt.txt', mimeType: 'text/plain', buffer: Buffer.from('Harbour Stationers\nA4 paper x 5\nRM 48.65\n') },
  'zh-CN': { name: '出租车收据.txt', mimeType: 'text/plain', buffer: Buffer.from('城市出租车\n车费 RM 32.00\n') },
};

async function openExpenses(page, labels) {
  await page.evaluate(() => {
    window.location.hash = '#dashboard';
  });
  await page.evaluate(() => {
    window.location.hash = '#expenses';
  });
  await page.getByRole('heading', { level: 1, name: labels.heading }).waitFor();
  await page.waitForSelector('.expenses-surface[aria-busy="false"] .expense-row');
}

const toastText = (page, text) => page.locator('.app-toast-region').getByText(text, { exact: true }).first().waitFor();

/** A field of the dialog by its label; the name of a control inside its label also holds the control's value. */
const field = (dialog, role, label) => dialog.getByRole(role, { name: new RegExp(`^${label}`) });

const rows = (page) => page.locator('.expenses-surface .expense-row');

async function storedExpenses(page, companyId, search = '') {
  return (await command(page, 'expense_list', { input: { companyId, search, limit: 25, offset: 0 } })).items;
}

/** Records an expense through the dialog with a receipt picked in the file chooser. */
async function recordExpense(page, labels, { description, vendor, amount, tax, receipt }) {
  await page.getByRole('button', { name: labels.newExpense }).click();
  const dialog = page.getByRole('dialog', { name: labels.newExpense });
  await field(dialog, 'textbox', labels.description).fill(description);
  if (vendor !== undefined) await field(dialog, 'combobox', labels.vendor).selectOption({ label: vendor });
  await field(dialog, 'spinbutton', labels.amount).fill(amount);
  await field(dialog, 'spinbutton', labels.tax).fill(tax);
  const [chooser] = await Promise.all([page.waitForEvent('filechooser'), dialog.getByText(labels.chooseFile, { exact: true }).click()]);
  await chooser.setFiles(receipt);
  // The field shows the chosen file's name in place of its hint.
  await dialog.getByText(receipt.name, { exact: true }).waitFor();
  await dialog.getByRole('button', { name: labels.save, exact: true }).click();
  await dialog.waitFor({ state: 'detached' });
  await toastText(page, labels.saved);
}

/** Types a search and waits until the list shows exactly the expected descriptions. */
async function searchFor(page, labels, text, expected) {
  await page.getByRole('searchbox', { name: labels.search }).fill(text);
  await page.waitForFunction(
    (wanted) => {
      const shown = [...window.document.querySelectorAll('.expenses-surface[aria-busy="false"] .expense-row__text strong')].map((node) => node.textContent);
      return shown.length === wanted.length && wanted.every((description) => shown.includes(description));
    },
    expected,
  );
}

/** Opens the expense's dialog, exports its saved receipt and answers the downloaded bytes. */
async function exportReceipt(page, labels, description, fileName) {
  const row = rows(page).filter({ hasText: description });
  await row.getByRole('button', { name: `${labels.edit} ${description}`, exact: true }).click();
  const dialog = page.getByRole('dialog', { name: labels.editTitle });
  await dialog.getByText(labels.receipts, { exact: true }).waitFor();
  const [download] = await Promise.all([page.waitForEvent('download'), dialog.getByRole('button', { name: fileName, exact: true }).click()]);
  await toastText(page, labels.exported);
  check(download.suggestedFilename() === fileName, `the receipt downloads as ${download.suggestedFilename()}`);
  const bytes = readFileSync(await download.path());
  await dialog.locator('[data-dialog-close]').click();
  await dialog.waitFor({ state: 'detached' });
  return bytes;
}

async function walk(page, companyId) {
  const en = LABELS.en;
  await openExpenses(page, en);

  // A vendor through the nested dialog, chosen in the expense dialog at once.
  await page.getByRole('button', { name: en.newExpense }).click();
  let dialog = page.getByRole('dialog', { name: en.newExpense });
  await dialog.getByRole('button', { name: en.addVendor }).click();
  const lookup = page.getByRole('dialog', { name: en.addVendor });
  await field(lookup, 'textbox', en.name).fill('  Harbour Stationers  ');
  await lookup.getByRole('button', { name: en.save, exact: true }).click();
  await lookup.waitFor({ state: 'detached' });
  await toastText(page, en.vendorSaved);
  await field(dialog, 'combobox', en.vendor).locator('option', { hasText: 'Harbour Stationers' }).waitFor({ state: 'attached' });
  const { vendors } = await command(page, 'expense_lookups', { companyId });
  check(vendors.length === 1 && vendors[0].name === 'Harbour Stationers', `the vendors are ${JSON.stringify(vendors)}`);
  check((await field(dialog, 'combobox', en.vendor).inputValue()) === vendors[0].id, 'the new vendor is not chosen in the expense dialog');
  await dialog.locator('[data-dialog-close]').click();
  await dialog.waitFor({ state: 'detached' });

  // An expense with its receipt, listed beside the stored one with the total of both.
  await recordExpense(page, en, { description: 'Printer paper', vendor: 'Harbour Stationers', amount: '45.90', tax: '2.75', receipt: RECEIPTS.en });
  let stored = await storedExpenses(page, companyId, 'paper');
  check(stored.length === 1, `searching the program for paper finds ${stored.length} expenses`);
  const paper = stored[0];
  check(
    paper.amountMinor === 4590 && paper.taxMinor === 275 && paper.currencyCode === 'MYR' && paper.vendorName === 'Harbour Stationers' && paper.paymentMethod === 'bank_transfer',
    `the expense is stored as ${JSON.stringify(paper)}`,
  );
  check(paper.attachments.length === 1 && paper.attachments[0].fileName === RECEIPTS.en.name, `the expense's attachments are ${JSON.stringify(paper.attachments)}`);
  await rows(page).filter({ hasText: 'Printer paper' }).waitFor();
  check((await rows(page).count()) === 2, `the list shows ${await rows(page).count()} rows`);
  const paperRow = rows(page).filter({ hasText: 'Printer paper' });
  check((await paperRow.textContent()).includes('Harbour Stationers'), 'the row does not show its vendor');
  check((await paperRow.textContent()).includes('48.65'), 'the row does not show the amount with its tax');
  check((await paperRow.textContent()).includes(`1 ${en.receipt}`), 'the row does not count its receipt');
  await page.locator('.expenses-total').getByText('MYR 168.65').waitFor();

  // An expense in another currency is totalled on its own beside the company's,
  // and each row names its payment method in the language.
  await command(page, 'expense_save', { input: { ...STORED_EXPENSE, companyId, description: 'Conference ticket', amountMinor: 2500, currencyCode: 'USD', paymentMethod: 'card' } });
  await page.reload();
  await openExpenses(page, en);
  await rows(page).filter({ hasText: 'Conference ticket' }).waitFor();
  await page.locator('.expenses-total').getByText('MYR 168.65').waitFor();
  await page.locator('.expenses-total').getByText('USD 25.00').waitFor();
  const ticketText = await rows(page).filter({ hasText: 'Conference ticket' }).textContent();
  check(ticketText.includes(en.card) && !ticketText.includes('card'), `the USD row reads ${JSON.stringify(ticketText)}`);
  check((await rows(page).filter({ hasText: 'Courier to Penang' }).textContent()).includes(en.cash), 'the cash row does not name its method');

  await searchFor(page, en, 'PAPER', ['Printer paper']);
  await page.locator('.expenses-total').getByText('MYR 48.65').waitFor();
  await searchFor(page, en, 'stationers', ['Printer paper']);
  await searchFor(page, en, 'nothing like this', []);
  await page.locator('.expenses-surface').getByText('No records yet').waitFor();
  await searchFor(page, en, '', ['Printer paper', 'Courier to Penang', 'Conference ticket']);

  const exported = await exportReceipt(page, en, 'Printer paper', RECEIPTS.en.name);
  check(exported.equals(RECEIPTS.en.buffer), `the exported receipt holds ${JSON.stringify(exported.toString())}`);
  await page.screenshot({ path: join(page.resultsDir, 'expenses-en.png'), fullPage: true });

  // Chinese: a second expense with a receipt, found by a Chinese search and exported.
  const zh = LABELS['zh-CN'];
  await command(page, 'preferences_update', { input: { locale: 'zh-CN' } });
  await page.reload();
  await openExpenses(page, zh);
  await recordExpense(page, zh, { description: '机场出租车', amount: '30', tax: '2', receipt: RECEIPTS['zh-CN'] });
  stored = await storedExpenses(page, companyId, '出租车');
  check(stored.length === 1 && stored[0].amountMinor === 3000 && stored[0].taxMinor === 200, `the Chinese expense is stored as ${JSON.stringify(stored)}`);
  check(stored[0].attachments.length === 1 && stored[0].attachments[0].fileName === RECEIPTS['zh-CN'].name, `its attachments are ${JSON.stringify(stored[0].attachments)}`);
  await searchFor(page, zh, '出租车', ['机场出租车']);
  const taxiRow = rows(page).filter({ hasText: '机场出租车' });
  check((await taxiRow.textContent()).includes(`1 ${zh.receipt}`), 'the Chinese row does not count its receipt');
  await page.locator('.expenses-toolbar').getByText(zh.total, { exact: false }).waitFor();
  const taxi = await exportReceipt(page, zh, '机场出租车', RECEIPTS['zh-CN'].name);
  check(taxi.equals(RECEIPTS['zh-CN'].buffer), `the exported Chinese receipt holds ${JSON.stringify(taxi.toString())}`);
  await page.getByRole('searchbox', { name: zh.search }).fill('');
  await page.waitForFunction(() => window.document.querySelectorAll('.expenses-surface[aria-busy="false"] .expense-row').length === 4);
  await page.locator('.expenses-total').getByText('200.65').waitFor();
  await page.locator('.expenses-total').getByText('25.00', { exact: false }).waitFor();
  check((await rows(page).filter({ hasText: 'Courier to Penang' }).textContent()).includes(zh.cash), 'the Chinese cash row does not name its method');
  await page.screenshot({ path: join(page.resultsDir, 'expenses-zh-CN.png'), fullPage: true });
}

/** The expense stored before the walk. */
const STORED_EXPENSE = {
  id: null,
  revision: null,
  vendorId: null,
  categoryId: null,
  customerId: null,
  projectId: null,
  expenseDate: '2026-12-01',
  description: 'Courier to Penang',
  amountMinor: 12000,
  taxMinor: 0,
  currencyCode: 'MYR',
  paymentMethod: 'cash',
  isBillable: false,
};

/** Runs the walk on a fresh program (see walkCompany). */
export async function runExpenseChecks(options) {
  await walkCompany(
    options,
    'Expenses Check Trading',
    async (page, companyId) => {
      await command(page, 'expense_save', { input: { ...STORED_EXPENSE, companyId } });
    },
    walk,
  );
  console.log('browser test: an expense is recorded with a vendor and a receipt from the file chooser, listed, searched and its receipt exported, in en and zh-CN');
}
