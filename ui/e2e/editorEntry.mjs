/* global window */
// Writing invoices as a keyboard user and on a phone, on a fresh program: a
// due date that follows the customer's 7 days' terms moves with the issue
// date until it is typed by hand; a line typed by keyboard alone (description,
// Tab, 2, Tab, 38.00) lands in its own columns, and each date field is one
// stop with its calendar button ringed; "New invoice" from the header and the
// ribbon replaces an open draft (asking first while it cannot be saved) and
// an issued invoice; in a 390 px window every field of every line shows
// without sideways scrolling; and the classic look at 1280 px keeps the
// invoice list's row actions inside the table. Screenshots go to
// test-results/.
import { join } from 'node:path';
import { chooseCustomer, command, issue, saveDraft, walkCompany } from './documents.mjs';

function check(condition, message) {
  if (!condition) throw new Error(`editor entry: ${message}`);
}

const editor = (page) => page.locator('.document-editor');
const cell = (page, field, line = 1) => page.getByLabel(`${field}, line ${line}`, { exact: true });
const focusedName = (page) => page.evaluate(() => window.document.activeElement?.getAttribute('name') ?? window.document.activeElement?.getAttribute('aria-label') ?? '');

/** The date `days` after an ISO date. */
function addDays(isoDate, days) {
  const date = new Date(`${isoDate}T12:00:00Z`);
  date.setUTCDate(date.getUTCDate() + days);
  return date.toISOString().slice(0, 10);
}

async function storedDraft(page, companyId, customer) {
  const answer = await command(page, 'document_list', {
    input: { companyId, kind: 'invoice', search: customer, status: 'draft', archived: false, sortBy: '', sortDirection: 'asc', limit: 100, offset: 0 },
  });
  check(answer.items.length === 1, `one draft for ${customer} expected, found ${answer.items.length}`);
  return command(page, 'document_get', { companyId, kind: 'invoice', documentId: answer.items[0].id });
}

async function newInvoiceFromHeader(page) {
  await page.locator('.app-header .header-new').click();
}

async function freshDraftShown(page) {
  await editor(page).getByRole('heading', { name: 'New invoice', level: 1 }).waitFor();
  await page.waitForFunction(() => window.document.querySelector('[data-line="0"][data-column="description"]')?.value === '');
  check(!(await cell(page, 'Description').isDisabled()), 'the new draft is not editable');
  check((await page.evaluate(() => window.location.hash)) === '#invoice-new', 'the new draft is not on its route');
}

/**
 * A customer on 7 days' terms: the due date is the issue date and 7 days,
 * and follows a new issue date (one a century back included) until the due
 * date is typed by hand.
 */
async function dueDateWalk(page) {
  await newInvoiceFromHeader(page);
  await freshDraftShown(page);
  await chooseCustomer(editor(page), 'Customer', 'Net Sev', 'Net Seven Trading');
  const issueDate = page.getByLabel('Issue date', { exact: true });
  const dueDate = page.getByLabel('Due date', { exact: true });
  const today = await issueDate.inputValue();
  check((await dueDate.inputValue()) === addDays(today, 7), `the due date ${await dueDate.inputValue()} is not 7 days after ${today}`);
  await issueDate.fill('1925-12-18');
  check((await dueDate.inputValue()) === '1925-12-25', `a new issue date left the due date at ${await dueDate.inputValue()}`);
  await dueDate.fill('1926-01-10');
  await issueDate.fill('1925-12-20');
  check((await dueDate.inputValue()) === '1926-01-10', `a typed due date moved to ${await dueDate.inputValue()}`);
}

/**
 * The line typed by keyboard alone, into the draft of the due-date walk: its
 * figures land in their columns; each date field is one Tab stop, its
 * calendar button ringed while it has the focus.
 */
async function keyboardWalk(page, companyId) {
  await cell(page, 'Description').click();
  await page.keyboard.type('Tea set');
  await page.keyboard.press('Tab');
  await page.keyboard.type('2');
  await page.keyboard.press('Tab');
  await page.keyboard.type('38.00');
  await page.keyboard.press('Tab');
  check((await focusedName(page)) === 'Discount (%), line 1', `Tab after the price reached ${await focusedName(page)}`);
  await editor(page).getByText('Saved locally', { exact: true }).waitFor({ timeout: 15_000 });
  const draft = await storedDraft(page, companyId, 'Net Seven');
  const [line] = draft.lines;
  check(
    draft.lines.length === 1 && line.description === 'Tea set' && line.quantityScaled === 2000 && line.quantityScale === 1000 && line.unitPriceMinor === 3800,
    `the typed line is stored as ${JSON.stringify(draft.lines)}`,
  );
  check(draft.issueDate === '1925-12-20' && draft.dueDate === '1926-01-10', `the draft is dated ${draft.issueDate}, due ${draft.dueDate}`);

  // One Tab from each date field to the next field, and back.
  await page.getByLabel('Customer reference / PO', { exact: true }).focus();
  await page.keyboard.press('Shift+Tab');
  check((await focusedName(page)) === 'dueDate', `Shift+Tab from the reference reached ${await focusedName(page)}`);
  await page.keyboard.press('Shift+Tab');
  check((await focusedName(page)) === 'issueDate', `Shift+Tab from the due date reached ${await focusedName(page)}`);
  await page.keyboard.press('Tab');
  check((await focusedName(page)) === 'dueDate', `Tab from the issue date reached ${await focusedName(page)}`);
  // The calendar button at the field's end is ringed while the field has the keyboard's focus.
  const field = page.getByLabel('Due date', { exact: true });
  const box = await field.boundingBox();
  const button = { x: box.x + box.width - 30, y: box.y + 3, width: 27, height: box.height - 6 };
  const focused = await page.screenshot({ clip: button });
  await page.keyboard.press('Tab');
  const unfocused = await page.screenshot({ clip: button });
  check(!focused.equals(unfocused), 'the date field’s calendar button shows no ring while the field has the focus');
}

/**
 * "New invoice" replaces the draft shown: while the draft holds a price that
 * cannot be saved it asks first (staying keeps the price); an issued invoice
 * gives way at once. The header's button and the ribbon's do the same.
 */
async function newInvoiceWalk(page) {
  const price = cell(page, 'Unit price');
  await price.fill('1,50');
  await editor(page).getByText('Check the marked fields to save this draft.').waitFor();
  await newInvoiceFromHeader(page);
  const question = page.getByRole('dialog', { name: 'Leave this document?' });
  await question.waitFor();
  await question.getByRole('button', { name: 'Stay' }).click();
  await question.waitFor({ state: 'detached' });
  check((await price.inputValue()) === '1,50', 'staying lost the typed price');
  await page.locator('.office-ribbon').getByRole('button', { name: 'New invoice' }).click();
  await question.waitFor();
  await question.getByRole('button', { name: 'Leave' }).click();
  await freshDraftShown(page);

  await chooseCustomer(editor(page), 'Customer', 'Net Sev', 'Net Seven Trading');
  await cell(page, 'Description').fill('Gift wrapping');
  await cell(page, 'Unit price').fill('5.00');
  await editor(page).getByText('Saved locally', { exact: true }).waitFor({ timeout: 15_000 });
  await editor(page).getByRole('button', { name: 'Issue', exact: true }).click();
  await editor(page).locator('.status--issued').waitFor();
  await newInvoiceFromHeader(page);
  await freshDraftShown(page);
  check((await page.getByRole('dialog').count()) === 0, 'a question was asked over an issued invoice');
}

/** In a 390 px window every field of every line shows inside the line box, which does not scroll sideways. */
async function narrowLinesWalk(page) {
  const viewport = page.viewportSize();
  await page.setViewportSize({ width: 390, height: 844 });
  try {
    await cell(page, 'Description').fill('Hand-thrown teapot with a long description');
    await page.getByRole('button', { name: 'Add line item' }).click();
    await cell(page, 'Description', 2).waitFor();
    const layout = await editor(page).locator('.editor-lines').evaluate((box) => {
      const frame = box.getBoundingClientRect();
      const fields = [...box.querySelectorAll('tbody.editor-line')].flatMap((line, index) =>
        ['Catalog item', 'Description', 'Qty', 'Unit price', 'Discount (%)', 'Tax', 'Remove line'].map((field) => {
          const control =
            field === 'Remove line' ? line.querySelector(`[aria-label="Remove line ${index + 1}"]`) : line.querySelector(`[aria-label="${field}, line ${index + 1}"]`);
          return { field: `${field} ${index + 1}`, rect: control?.getBoundingClientRect() ?? null };
        }).concat([{ field: `Amount ${index + 1}`, rect: line.querySelector('[data-line-amount]').getBoundingClientRect() }]),
      );
      const hidden = fields.filter(({ rect }) => rect === null || rect.width === 0 || rect.left < frame.left - 1 || rect.right > frame.right + 1).map(({ field }) => field);
      return { hidden, scroll: box.scrollWidth, width: box.clientWidth, page: window.document.documentElement.scrollWidth };
    });
    check(layout.hidden.length === 0, `at 390 px these line fields are out of sight: ${layout.hidden.join(', ')}`);
    check(layout.scroll <= layout.width, `the lines scroll sideways: ${layout.scroll} px in a ${layout.width} px box`);
    check(layout.page <= 390, `the page is ${layout.page} px wide at 390 px`);
    await page.screenshot({ path: join(page.resultsDir, 'editor-entry-390-lines.png'), fullPage: true });
  } finally {
    await page.setViewportSize(viewport);
  }
}

/** The classic look at 1280 px: the invoice list's row actions lie inside the table's box, which needs no sideways scrolling. */
async function classicListWalk(page) {
  await command(page, 'preferences_update', { input: { appTheme: 'classic' } });
  const viewport = page.viewportSize();
  await page.setViewportSize({ width: 1280, height: 800 });
  try {
    await page.reload();
    await page.waitForSelector('html[data-app-stage="shell"]', { timeout: 20_000 });
    await page.evaluate(() => {
      window.location.hash = '#invoices';
    });
    await page.waitForSelector('.documents-page[data-route="invoices"] .documents-table tbody tr');
    const layout = await page.locator('.documents-table').evaluate((table) => {
      const box = table.parentElement;
      const frame = box.getBoundingClientRect();
      const outside = [...table.querySelectorAll('tbody .row-actions button')].filter((button) => {
        const rect = button.getBoundingClientRect();
        return rect.left < frame.left || rect.right > frame.right;
      });
      return { outside: outside.map((button) => button.getAttribute('aria-label')), scroll: box.scrollWidth, width: box.clientWidth };
    });
    check(layout.outside.length === 0, `row actions beyond the table's box: ${layout.outside.join(', ')}`);
    check(layout.scroll <= layout.width, `the invoice list scrolls sideways: ${layout.scroll} px in a ${layout.width} px box`);
    await page.screenshot({ path: join(page.resultsDir, 'editor-entry-classic-list-1280.png') });
  } finally {
    await page.setViewportSize(viewport);
    await command(page, 'preferences_update', { input: { appTheme: 'office' } });
  }
}

/** Runs the walk (see walkCompany). */
export async function runEditorEntryChecks(options) {
  await walkCompany(
    options,
    'Entry Check Trading',
    async (page, companyId) => {
      await command(page, 'customer_create', {
        input: { companyId, customerType: 'company', firstName: 'Net', lastName: '', displayName: 'Net Seven Trading', displayNameCustom: true, consentStatus: 'unknown', currencyCode: 'MYR', paymentTermsDays: 7, customFields: {} },
      });
      // Invoices with long customer names and sums of a busy shop, issued and not.
      for (let index = 1; index <= 3; index += 1) {
        const draft = await saveDraft(page, companyId, 'invoice', { customerName: `Kedai Runcit Ah Seng ${index} Sdn Bhd`, issueDate: '2026-12-01', dueDate: '2026-12-31', unitPriceMinor: 1_060_000 * index });
        if (index > 1) await issue(page, companyId, draft);
      }
    },
    async (page, companyId) => {
      await dueDateWalk(page);
      await keyboardWalk(page, companyId);
      await newInvoiceWalk(page);
      await narrowLinesWalk(page);
      await classicListWalk(page);
    },
  );
  console.log('browser test: invoices are written by keyboard and at 390 px, a due date follows its terms, New invoice replaces an open invoice, and the classic list keeps its actions in view');
}
