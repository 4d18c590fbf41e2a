/* global window */
// The document editor in the browser, on a fresh program: a user writes a new
// invoice with the keyboard (a customer created by typing its name, three
// lines with a line discount, a tax, a document discount and shipping),
// compares the totals shown with what the program stored, issues it, finds
// it in the list, voids and duplicates it; then writes a quote for the same
// customer (no second customer), issues, accepts and converts it; an invoice
// that follows its customer's currency and terms, a date of 1899 refused
// beside its field and never saved, and a refused price that says why and
// asks before it is left; a new invoice in a 390 px window whose parties and
// notes keep to their boxes and which takes the focus; then a shorter walk in
// Chinese. Screenshots go to test-results/.
import { join } from 'node:path';
import { chooseCustomer, command, walkCompany } from './documents.mjs';

function check(condition, message) {
  if (!condition) throw new Error(`document editor: ${message}`);
}

/** An amount of sen as the page shows it in en-MY: "MYR 1,234.56". */
function ringgit(minor) {
  const sign = minor < 0 ? '-' : '';
  const abs = Math.abs(minor);
  const whole = String(Math.trunc(abs / 100)).replace(/\B(?=(\d{3})+(?!\d))/g, ',');
  return `${sign}MYR ${whole}.${String(abs % 100).padStart(2, '0')}`;
}

async function stored(page, companyId, kind, search = '') {
  const answer = await command(page, 'document_list', {
    input: { companyId, kind, search, status: '', archived: false, sortBy: '', sortDirection: 'asc', limit: 100, offset: 0 },
  });
  return answer.items;
}

async function customersNamed(page, companyId, name) {
  const answer = await command(page, 'customer_list', {
    input: { companyId, search: name, customerType: null, currencyCode: null, includeArchived: false, archivedOnly: false, limit: 100, offset: 0, fieldFilters: {} },
  });
  return answer.items.filter((customer) => customer.displayName === name);
}

async function openRoute(page, route) {
  await page.evaluate((hash) => {
    window.location.hash = hash;
  }, `#${route}`);
  await page.waitForSelector(`.documents-page[data-route="${route}"] .documents-surface:not([aria-busy="true"])`);
}

const editor = (page) => page.locator('.document-editor');
const totalShown = (page, name) => editor(page).locator(`[data-total="${name}"] dd`).textContent();

/** Fills line `index` (0-based) cell by cell, moving with Tab as a keyboard user does. */
async function fillLine(page, index, { description, quantity, price, discount, tax }, labels) {
  const line = index + 1;
  const cell = (field) => page.getByLabel(`${field}, line ${line}`, { exact: true });
  await cell(labels.description).fill(description);
  await cell(labels.quantity).fill(quantity);
  await cell(labels.price).fill(price);
  if (discount !== undefined) await cell(labels.discount).fill(discount);
  if (tax !== undefined) await cell(labels.tax).selectOption({ label: tax });
}

const EN = { description: 'Description', quantity: 'Qty', price: 'Unit price', discount: 'Discount (%)', tax: 'Tax' };

async function writeInvoice(page, companyId) {
  await openRoute(page, 'invoices');
  await page.getByRole('button', { name: 'New invoice' }).first().click();
  await editor(page).getByRole('heading', { name: 'New invoice', level: 1 }).waitFor();
  await editor(page).getByText('Ready', { exact: true }).waitFor();

  await chooseCustomer(page, 'Customer', 'Editor Buyer Sdn Bhd', 'Create customer “Editor Buyer Sdn Bhd”');

  await fillLine(page, 0, { description: 'Design work', quantity: '2', price: '150.00', discount: '10', tax: 'SST (6%)' }, EN);
  // Enter in a cell of the last line adds a line and moves to the same cell of it.
  await page.getByLabel('Unit price, line 1', { exact: true }).press('Enter');
  const price2 = page.getByLabel('Unit price, line 2', { exact: true });
  await price2.waitFor();
  check(await price2.evaluate((element) => element === window.document.activeElement), 'Enter did not move to the new line');
  // A catalogue item found by typing fills the line's description, price and
  // tax: its one price in ringgit goes on the line without a choice.
  const itemBox = page.getByRole('combobox', { name: 'Catalog item, line 2' });
  await itemBox.fill('hosting');
  await page.getByRole('option', { name: /Managed hosting/ }).waitFor();
  await itemBox.press('ArrowDown');
  await itemBox.press('Enter');
  await page.waitForFunction(() => window.document.querySelector('[data-line="1"][data-column="price"]')?.value === '40.00');
  check((await page.getByRole('dialog', { name: 'Choose product / variant price' }).count()) === 0, 'the price chooser opened for an item with one price');
  check((await page.getByLabel('Description, line 2', { exact: true }).inputValue()) === 'Managed hosting', `the item filled the description as ${await page.getByLabel('Description, line 2', { exact: true }).inputValue()}`);
  check((await page.getByLabel('Unit price, line 2', { exact: true }).inputValue()) === '40.00', 'the item did not fill the price');
  check((await page.getByLabel('Tax, line 2', { exact: true }).inputValue()) !== '', 'the item did not fill its tax');
  await page.getByLabel('Qty, line 2', { exact: true }).fill('1.5');
  await page.getByRole('button', { name: 'Add line item' }).click();
  await fillLine(page, 2, { description: 'Support hours', quantity: '3', price: '25.50', tax: 'No tax' }, EN);

  await page.getByLabel('Document discount type').selectOption('percentage');
  await page.getByLabel('Discount value').fill('5');
  await page.getByRole('textbox', { name: 'Shipping / charges' }).fill('12.00');

  await editor(page).getByText('Saved locally', { exact: true }).waitFor({ timeout: 15_000 });
  const drafts = await stored(page, companyId, 'invoice', 'Editor Buyer');
  check(drafts.length === 1, `one draft expected, found ${drafts.length}`);
  const document = await command(page, 'document_get', { companyId, kind: 'invoice', documentId: drafts[0].id });
  check(document.lines.length === 3, `the stored draft has ${document.lines.length} lines`);
  check(document.lines[1].quantityScaled === 1500 && document.lines[1].quantityScale === 1000, 'the quantity 1.5 is not stored as 1500/1000');
  check(document.lines[1].itemId !== null && document.lines[1].taxName === 'SST', `the catalogue line is stored as ${JSON.stringify(document.lines[1])}`);
  check(document.lines[0].discountBasisPoints === 1000 && document.documentDiscountType === 'percentage', 'the discounts are not stored');
  check(document.taxMinor > 0 && document.shippingMinor === 1200, `tax ${document.taxMinor}, shipping ${document.shippingMinor}`);
  // The figures shown are the stored ones, reading down to the total: each
  // line's amount less its own discount, their subtotal, the document
  // discount, the one added tax, shipping, the total.
  await editor(page).locator('[data-total="total"] dd').getByText(ringgit(document.totalMinor)).waitFor();
  for (const [name, expected, sign] of [
    ['subtotal', document.subtotalMinor - document.lineDiscountMinor, ''],
    ['documentDiscount', document.documentDiscountMinor, '− '],
    ['tax', document.taxMinor, ''],
    ['shipping', document.shippingMinor, ''],
    ['total', document.totalMinor, ''],
  ]) {
    const shown = await totalShown(page, name);
    check(shown === `${sign}${ringgit(expected)}`, `${name} shows ${shown}, stored ${expected}`);
  }
  for (const [index, line] of document.lines.entries()) {
    const shown = await editor(page).locator(`[data-line-amount="${index}"]`).textContent();
    const amount = line.subtotalMinor - line.lineDiscountMinor;
    check(shown === ringgit(amount), `line ${index + 1} shows ${shown}, stored ${amount}`);
  }
  check((await customersNamed(page, companyId, 'Editor Buyer Sdn Bhd')).length === 1, 'the typed customer was not created exactly once');
  await page.screenshot({ path: join(page.resultsDir, 'document-editor-draft.png'), fullPage: true });

  // In a 1280 px window the line table, with its discount and tax columns, fits its box.
  const viewport = page.viewportSize();
  await page.setViewportSize({ width: 1280, height: 800 });
  const [tableWidth, boxWidth] = await editor(page).locator('.editor-lines').evaluate((box) => [box.scrollWidth, box.clientWidth]);
  check(tableWidth <= boxWidth, `the line table is ${tableWidth} px wide in its ${boxWidth} px box at 1280 px`);
  await page.setViewportSize(viewport);

  // Ctrl+Enter issues.
  await page.getByLabel('Customer-facing notes').fill('Thank you for your business.');
  await page.getByLabel('Customer-facing notes').press('Control+Enter');
  await editor(page).locator('.status--issued').waitFor();
  const issued = await command(page, 'document_get', { companyId, kind: 'invoice', documentId: drafts[0].id });
  check(issued.status === 'issued' && typeof issued.number === 'string', `the invoice is ${issued.status}`);
  check(issued.customerNotes === 'Thank you for your business.', 'the notes typed just before issuing were not saved first');
  await editor(page).getByRole('heading', { name: issued.number, level: 1 }).waitFor();
  // Focus, on the notes when Ctrl+Enter issued, moves to the first heading action, not the page body.
  await page.waitForFunction(() => window.document.activeElement?.closest('.document-editor .heading-actions') != null);
  check(await page.getByLabel('Description, line 1', { exact: true }).isDisabled(), 'the issued invoice is still editable');

  // The preview shows the stored invoice with its number.
  await editor(page).getByRole('button', { name: 'Document preview' }).click();
  const preview = page.getByRole('dialog', { name: 'Document preview' });
  await preview.locator('.preview-page-count', { hasText: /page\(s\)/ }).waitFor({ timeout: 60_000 });
  await page.frameLocator('.preview-dialog iframe').getByText(issued.number).first().waitFor();
  await preview.getByRole('button', { name: 'Close document preview' }).click();
  await preview.waitFor({ state: 'detached' });
  await page.screenshot({ path: join(page.resultsDir, 'document-editor-issued.png'), fullPage: true });
  return issued;
}

async function findVoidDuplicate(page, companyId, issued) {
  await page.getByRole('button', { name: 'Close editor' }).click();
  await page.getByRole('searchbox').fill(issued.number);
  await page.getByText('Showing 1–1 of 1').waitFor();
  await page.getByRole('row', { name: new RegExp(issued.number) }).getByRole('button', { name: issued.number, exact: true }).click();
  await editor(page).getByRole('heading', { name: issued.number, level: 1 }).waitFor();
  await page.getByRole('button', { name: 'Close editor' }).click();

  // The global search opens the invoice in the editor from another screen.
  await page.evaluate(() => {
    window.location.hash = '#customers';
  });
  const search = page.locator('#global-search-input');
  await search.fill(issued.number);
  await page.getByRole('option', { name: new RegExp(issued.number) }).waitFor();
  await search.press('Enter');
  await editor(page).getByRole('heading', { name: issued.number, level: 1 }).waitFor();
  check((await page.evaluate(() => window.location.hash)) === '#invoices', 'the global search did not open the invoices route');

  await editor(page).getByRole('button', { name: 'Void invoice' }).click();
  const confirm = page.getByRole('dialog', { name: 'Void invoice' });
  await confirm.getByRole('button', { name: 'Void invoice' }).click();
  await editor(page).locator('.status--void').waitFor();
  const voided = await command(page, 'document_get', { companyId, kind: 'invoice', documentId: issued.id });
  check(voided.status === 'void', `the voided invoice is ${voided.status}`);

  await editor(page).getByRole('button', { name: 'Duplicate' }).click();
  await page.locator('.app-toast-region').getByText('Duplicate completed successfully.').waitFor();
  await editor(page).locator('.status--draft').waitFor();
  const invoices = await stored(page, companyId, 'invoice', 'Editor Buyer');
  const copy = invoices.find((row) => row.id !== issued.id);
  check(invoices.length === 2 && copy?.status === 'draft' && copy.totalMinor === issued.totalMinor, `after duplicating: ${JSON.stringify(invoices)}`);
  check(!(await page.getByLabel('Description, line 1', { exact: true }).isDisabled()), 'the copy is not editable');
}

async function quoteWalk(page, companyId) {
  await openRoute(page, 'quotes');
  await page.getByRole('button', { name: 'New quote' }).first().click();
  await editor(page).getByRole('heading', { name: 'New quote', level: 1 }).waitFor();
  await chooseCustomer(page, 'Customer', 'Editor Buy', 'Editor Buyer Sdn Bhd');
  await fillLine(page, 0, { description: 'Retainer', quantity: '1', price: '800.00' }, EN);
  // The status chop names the answer the customer gave; the matching action applies it once the quote is issued.
  await page.getByLabel('Status chop').fill('ACCEPTED');
  // The template button opens the quote designs with their previews; the pick is saved with the draft.
  await editor(page).getByRole('button', { name: /^Template / }).click();
  const picker = page.getByRole('dialog', { name: 'Select quote template' });
  await picker.getByRole('button', { name: /^Modern Proposal/ }).click();
  await picker.waitFor({ state: 'detached' });
  await editor(page).getByRole('button', { name: 'Template Modern Proposal' }).waitFor();
  await editor(page).getByText('Saved locally', { exact: true }).waitFor({ timeout: 15_000 });
  check((await editor(page).getByRole('button', { name: 'Apply matching document status' }).count()) === 0, 'a draft offers to accept');
  await editor(page).getByRole('button', { name: 'Issue', exact: true }).click();
  await editor(page).locator('.status--issued').waitFor();
  await editor(page).getByRole('button', { name: 'Apply matching document status' }).click();
  await editor(page).locator('.status--accepted').waitFor();
  await editor(page).getByRole('button', { name: 'Convert to invoice' }).click();
  await editor(page).getByText('Created from an accepted quote').waitFor();
  const [quote] = await stored(page, companyId, 'quote', 'Editor Buyer');
  check(quote?.status === 'converted', `the quote is ${quote?.status}`);
  const storedQuote = await command(page, 'document_get', { companyId, kind: 'quote', documentId: quote.id });
  check(storedQuote.invoiceTemplateId !== null && JSON.parse(storedQuote.presentationJson).chopLabel === 'ACCEPTED', 'the chosen template and chop label were not saved');
  const invoices = await stored(page, companyId, 'invoice', 'Editor Buyer');
  const converted = invoices.find((row) => row.totalMinor === 80000);
  check(converted?.status === 'draft', `the converted invoice is ${JSON.stringify(converted)}`);
  check((await customersNamed(page, companyId, 'Editor Buyer Sdn Bhd')).length === 1, 'choosing the customer for the quote created another one');
}

async function groupWalk(page, companyId) {
  await openRoute(page, 'invoices');
  await page.getByRole('button', { name: 'New invoice' }).first().click();
  await editor(page).getByRole('radio', { name: 'Contact group' }).check();
  await editor(page).getByRole('combobox', { name: 'Contact group' }).selectOption({ label: 'Retainer clients (2)' });
  await fillLine(page, 0, { description: 'Monthly retainer', quantity: '1', price: '500.00' }, EN);
  check(!(await editor(page).getByRole('button', { name: 'Save draft' }).isVisible()), 'group mode still offers Save draft');
  await editor(page).getByRole('button', { name: 'Issue group' }).click();
  await page.locator('.app-toast-region').getByText('2 group documents issued successfully.').waitFor();
  await page.locator('.documents-page[data-route="invoices"]').waitFor();
  const issued = (await stored(page, companyId, 'invoice', 'Group Member')).filter((row) => row.status === 'issued' && row.totalMinor === 50000);
  check(issued.length === 2, `the group issued ${JSON.stringify(issued)}`);
}

/** The date `days` after an ISO date. */
function addDays(isoDate, days) {
  const date = new Date(`${isoDate}T12:00:00Z`);
  date.setUTCDate(date.getUTCDate() + days);
  return date.toISOString().slice(0, 10);
}

/**
 * An invoice follows its customer: choosing a customer who pays in USD on 14
 * days' terms takes both; a catalogue item priced in ringgit says so beside
 * its line; a currency typed by hand that the customer does not pay in is
 * named beside the field and refused by the program on issue, then issued in
 * the customer's currency. A refused price says why; leaving with it asks
 * first, and the question is answered by keyboard.
 */
async function currencyWalk(page, companyId) {
  await openRoute(page, 'invoices');
  await page.getByRole('button', { name: 'New invoice' }).first().click();
  await editor(page).getByRole('heading', { name: 'New invoice', level: 1 }).waitFor();
  await chooseCustomer(page, 'Customer', 'Dollar Bu', 'Dollar Buyer Inc');
  const currency = page.getByRole('textbox', { name: 'Currency' });
  check((await currency.inputValue()) === 'USD', `the invoice took ${await currency.inputValue()} from a customer who pays in USD`);
  const issueDate = await page.getByLabel('Issue date', { exact: true }).inputValue();
  const dueDate = await page.getByLabel('Due date', { exact: true }).inputValue();
  check(dueDate === addDays(issueDate, 14), `the due date ${dueDate} is not 14 days after ${issueDate}`);

  const itemBox = page.getByRole('combobox', { name: 'Catalog item, line 1' });
  await itemBox.fill('hosting');
  await page.getByRole('option', { name: /Managed hosting/ }).waitFor();
  await itemBox.press('ArrowDown');
  await itemBox.press('Enter');
  await dismissPriceChoice(page);
  await editor(page).getByText('The catalogue price is in MYR; check this price for USD.').waitFor();
  await page.getByLabel('Unit price, line 1', { exact: true }).fill('10.00');
  check((await editor(page).getByText('The catalogue price is in MYR; check this price for USD.').count()) === 0, 'the note stays after the price was typed');

  await currency.fill('EUR');
  check((await page.getByLabel('Description, line 1', { exact: true }).inputValue()) === 'Managed hosting', 'the currency change emptied the line');
  await editor(page).getByText('Dollar Buyer Inc pays in USD; an invoice in EUR could not take their payments.').waitFor();
  await editor(page).getByText('Saved locally', { exact: true }).waitFor({ timeout: 15_000 });
  await editor(page).getByRole('button', { name: 'Issue', exact: true }).click();
  await editor(page).getByRole('alert').getByText(/The invoice is in EUR but Dollar Buyer Inc pays in USD/).waitFor();
  const [refused] = await stored(page, companyId, 'invoice', 'Dollar Buyer');
  check(refused?.status === 'draft' && refused.currencyCode === 'EUR', `the refused invoice is ${JSON.stringify(refused)}`);
  await currency.fill('USD');
  await editor(page).getByText('Saved locally', { exact: true }).waitFor({ timeout: 15_000 });
  await editor(page).getByRole('button', { name: 'Issue', exact: true }).click();
  await editor(page).locator('.status--issued').waitFor();
  const issued = await command(page, 'document_get', { companyId, kind: 'invoice', documentId: refused.id });
  check(issued.currencyCode === 'USD' && issued.dueDate === dueDate && issued.totalMinor === 1060, `the issued invoice is ${JSON.stringify({ currency: issued.currencyCode, due: issued.dueDate, total: issued.totalMinor })}`);
  await page.getByRole('button', { name: 'Close editor' }).click();

  // A date of a year nobody means is refused beside its field and nothing is saved;
  // a refused price says why, and leaving with it asks first.
  await page.locator('.documents-page[data-route="invoices"] .documents-surface').waitFor();
  await page.getByRole('button', { name: 'New invoice' }).first().click();
  await chooseCustomer(page, 'Customer', 'Dollar Bu', 'Dollar Buyer Inc');
  await page.getByLabel('Description, line 1', { exact: true }).fill('Consulting');
  const dateField = page.getByLabel('Issue date', { exact: true });
  const today = await dateField.inputValue();
  await dateField.fill('1899-03-01');
  const yearRefusal = editor(page).getByText('Use a date between 1900 and 2999.');
  await yearRefusal.waitFor();
  check((await dateField.getAttribute('aria-describedby')) === (await yearRefusal.getAttribute('id')), 'the refused date is not described by its reason');
  await editor(page).getByText('Check the marked fields to save this draft.').waitFor();
  const dated = (await stored(page, companyId, 'invoice', 'Dollar Buyer')).map((invoice) => invoice.issueDate);
  check(!dated.some((date) => date.startsWith('1899')), `a draft dated 1899 was saved: ${JSON.stringify(dated)}`);
  const price = page.getByLabel('Unit price, line 1', { exact: true });
  await price.fill('1,50');
  await dateField.fill(today);
  await yearRefusal.waitFor({ state: 'detached' });
  check((await dateField.getAttribute('aria-invalid')) === null, 'the fixed date is still marked');
  await editor(page).getByText('Enter an amount such as 12.50.').waitFor();
  check((await price.getAttribute('aria-invalid')) === 'true', 'the refused price is not marked');
  await editor(page).getByText('Check the marked fields to save this draft.').waitFor();
  check(await editor(page).getByRole('button', { name: 'Save draft' }).isDisabled(), 'Save draft is offered for a refused price');
  await page.screenshot({ path: join(page.resultsDir, 'document-editor-refused-price.png'), fullPage: true });
  await page.getByRole('button', { name: 'Close editor' }).click();
  const question = page.getByRole('dialog', { name: 'Leave this document?' });
  await question.waitFor();
  await page.keyboard.press('Escape');
  await question.waitFor({ state: 'detached' });
  check((await price.inputValue()) === '1,50', 'staying lost the typed price');
  await page.getByRole('button', { name: 'Close editor' }).click();
  await question.waitFor();
  check(await question.getByRole('button', { name: 'Leave' }).evaluate((element) => element === window.document.activeElement), 'the question does not take the focus');
  await page.keyboard.press('Enter');
  await page.locator('.documents-page[data-route="invoices"] .documents-surface').waitFor();
}

/**
 * A catalogue item chosen in the program offers its product's prices; closing
 * the choice keeps the line as the item filled it.
 */
/**
 * A new invoice in a 390 px window, opened with the keyboard from the list:
 * focus lands on the editor, not the page body; the company's long address
 * and e-mail wrap inside their column, the parties stand one above the
 * other, and the notes take the canvas's width, not what the totals leave.
 */
async function narrowWalk(page, companyId) {
  const profile = await command(page, 'company_profile_get', { companyId });
  await command(page, 'company_profile_update', {
    input: {
      ...profile,
      companyId,
      businessAddress: 'Lot 12, Jalan Perindustrian Bukit Minyak 7, Kawasan Perindustrian Bukit Minyak, 14100 Simpang Ampat',
      email: 'accounts.receivable.department@editor-check-trading.example.com',
      website: 'https://www.editor-check-trading.example.com/billing',
    },
  });
  const viewport = page.viewportSize();
  await page.setViewportSize({ width: 390, height: 844 });
  try {
    await openRoute(page, 'invoices');
    const button = page.getByRole('button', { name: 'New invoice' }).first();
    await button.focus();
    await button.press('Enter');
    await editor(page).getByRole('heading', { name: 'New invoice', level: 1 }).waitFor();
    await page.waitForFunction(() => window.document.activeElement !== window.document.body && window.document.activeElement?.closest('.document-editor') != null);
    // The editor draws its heading before the company's profile has loaded: measure once the long details show.
    await editor(page).locator('.canvas-party', { hasText: 'accounts.receivable.department@' }).waitFor();
    const layout = await editor(page).evaluate((root) => {
      const box = (selector) => root.querySelector(selector).getBoundingClientRect();
      const from = root.querySelector('.canvas-party');
      const overflowing = [...from.querySelectorAll('*')].filter((element) => element.getBoundingClientRect().right > from.getBoundingClientRect().right + 1);
      const billFrom = box('.canvas-party');
      const billTo = box('fieldset.canvas-party');
      return {
        overflowing: overflowing.map((element) => element.textContent.slice(0, 40)),
        apart: billFrom.bottom <= billTo.top || billFrom.right <= billTo.left,
        notes: box('textarea[name="customerNotes"], .canvas-notes textarea').width,
        canvas: root.querySelector('.document-canvas').clientWidth,
      };
    });
    check(layout.overflowing.length === 0, `the company's details reach past their column: ${layout.overflowing.join(' | ')}`);
    check(layout.apart, 'the company details and the customer fields overlap');
    check(layout.notes >= layout.canvas * 0.7, `the notes are ${layout.notes} px wide in a ${layout.canvas} px canvas`);
    await page.screenshot({ path: join(page.resultsDir, 'document-editor-390.png'), fullPage: true });
    await page.getByRole('button', { name: 'Close editor' }).click();
  } finally {
    await page.setViewportSize(viewport);
  }
}

async function dismissPriceChoice(page) {
  const chooser = page.getByRole('dialog', { name: 'Choose product / variant price' });
  await chooser.waitFor();
  await chooser.getByRole('button', { name: 'Cancel' }).click();
  await chooser.waitFor({ state: 'detached' });
}

async function chineseWalk(page, companyId) {
  await command(page, 'preferences_update', { input: { locale: 'zh-CN' } });
  await page.reload();
  await page.waitForSelector('html[data-app-stage="shell"]', { timeout: 20_000 });
  await openRoute(page, 'invoices');
  await page.getByRole('button', { name: '新建发票' }).first().click();
  await editor(page).getByRole('heading', { name: '新建发票', level: 1 }).waitFor();
  await chooseCustomer(page, '客户', '林氏贸易', '创建客户“林氏贸易”');
  const cell = (field) => page.getByLabel(`${field}，第 1 行`, { exact: true });
  await cell('描述').fill('咨询服务');
  await cell('数量').fill('2.5');
  await cell('单价').fill('100.00');
  await cell('税额').selectOption({ label: 'SST (6%)' });
  await editor(page).getByText('已保存到本地', { exact: true }).waitFor({ timeout: 15_000 });
  const [draft] = await stored(page, companyId, 'invoice', '林氏贸易');
  const document = await command(page, 'document_get', { companyId, kind: 'invoice', documentId: draft.id });
  check(document.subtotalMinor === 25000 && document.taxMinor === 1500, `the Chinese draft stored ${document.subtotalMinor} + ${document.taxMinor}`);
  await editor(page).locator('[data-total="total"] dd').getByText(/265\.00/).waitFor();
  await editor(page).getByRole('button', { name: '开具' }).click();
  await editor(page).locator('.status--issued').getByText('已开具').waitFor();
  await page.screenshot({ path: join(page.resultsDir, 'document-editor-zh-CN.png'), fullPage: true });
}

/** Runs the walk (see walkCompany). */
export async function runDocumentEditorChecks(options) {
  await walkCompany(
    options,
    'Editor Check Trading',
    async (page, companyId) => {
      const lookups = await command(page, 'tax_save', {
        input: { companyId, name: 'SST', rateBasisPoints: 600, calculationType: 'exclusive', taxCategory: 'standard', isDefault: false },
      });
      const sst = lookups.taxes.find((tax) => tax.name === 'SST');
      const customerIds = [];
      for (const displayName of ['Group Member One', 'Group Member Two']) {
        const customer = await command(page, 'customer_create', {
          input: { companyId, customerType: 'company', firstName: displayName, lastName: '', displayName, displayNameCustom: true, consentStatus: 'unknown', currencyCode: 'MYR', paymentTermsDays: 30, customFields: {} },
        });
        customerIds.push(customer.id);
      }
      await command(page, 'contact_group_save', { input: { companyId, name: 'Retainer clients', customerIds } });
      await command(page, 'customer_create', {
        input: { companyId, customerType: 'company', firstName: 'Dollar', lastName: '', displayName: 'Dollar Buyer Inc', displayNameCustom: true, consentStatus: 'unknown', currencyCode: 'USD', paymentTermsDays: 14, customFields: {} },
      });
      await command(page, 'item_save', {
        input: { companyId, itemType: 'service', sku: 'SRV-HOST', name: 'Managed hosting', sellingPriceMinor: 4000, currencyCode: 'MYR', defaultTaxId: sst.id, isActive: true },
      });
    },
    async (page, companyId) => {
      const issued = await writeInvoice(page, companyId);
      await findVoidDuplicate(page, companyId, issued);
      await quoteWalk(page, companyId);
      await groupWalk(page, companyId);
      await currencyWalk(page, companyId);
      await narrowWalk(page, companyId);
      await chineseWalk(page, companyId);
    },
  );
  console.log('browser test: the document editor creates a customer by typing, calculates, saves, issues, voids, duplicates and converts in en and zh-CN');
}
