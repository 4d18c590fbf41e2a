/* global window */
// The documents list in the browser, on a fresh program: a company's invoices
// and quotes made through the program's commands are paged, searched, sorted
// and filtered; a user voids an issued invoice, duplicates it, issues a
// draft, accepts and converts a quote, archives two drafts, restores one and
// deletes the other; then the list in Chinese. What the page shows is checked
// against what the program stored. Screenshots go to test-results/.
import { join } from 'node:path';
import { answerUpdateChecksFromStore } from './shell.mjs';

function check(condition, message) {
  if (!condition) throw new Error(`documents: ${message}`);
}

export function command(page, name, args = {}) {
  return page.evaluate(
    async ({ name, args }) => {
      const response = await fetch(`/ipc/${encodeURIComponent(name)}`, {
        method: 'POST',
        headers: { 'Content-Type': 'application/json', 'X-Tallowen-Invoke': '1' },
        body: JSON.stringify(args),
      });
      const text = await response.text();
      if (!response.ok) throw new Error(`${name}: ${response.status} ${text}`);
      return text === '' ? null : JSON.parse(text);
    },
    { name, args },
  );
}

/** Saves a draft (one consulting line at the unit price unless lines are given); answers the stored document. */
export function saveDraft(page, companyId, kind, { customerId = null, customerName, issueDate, dueDate, unitPriceMinor, lines }) {
  return command(page, 'document_save_draft', {
    input: {
      companyId,
      kind,
      ...(customerId === null ? {} : { customerId }),
      customerName,
      issueDate,
      dueDate,
      currencyCode: 'MYR',
      documentDiscountType: 'none',
      documentDiscountValue: 0,
      shippingMinor: 0,
      roundingMinor: 0,
      presentation: {},
      lines: lines ?? [{ description: 'Consulting', quantityScaled: 1000, quantityScale: 1000, unitPriceMinor, discountBasisPoints: 0 }],
    },
  });
}

/** Issues a stored draft; answers the issued document. */
/**
 * Types into the customer field named `label` within `scope` (the page or a
 * part of it) and takes the option named `option` with the keyboard.
 */
export async function chooseCustomer(scope, label, typed, option) {
  const page = typeof scope.page === 'function' ? scope.page() : scope;
  const field = scope.getByRole('combobox', { name: label });
  await field.fill(typed);
  await page.getByRole('option', { name: option }).waitFor();
  const options = await page.getByRole('option').allTextContents();
  const index = options.findIndex((text) => text.includes(option));
  for (let step = 0; step <= index; step += 1) await field.press('ArrowDown');
  await field.press('Enter');
}

export function issue(page, companyId, document) {
  return command(page, 'document_issue', {
    input: { companyId, kind: document.kind, documentId: document.id, revision: document.revision },
  });
}

async function stored(page, companyId, kind, archived = false) {
  const answer = await command(page, 'document_list', {
    input: { companyId, kind, search: '', status: '', archived, sortBy: '', sortDirection: 'asc', limit: 100, offset: 0 },
  });
  return answer.items;
}

async function openRoute(page, route) {
  await page.evaluate((hash) => {
    window.location.hash = hash;
  }, `#${route}`);
  await page.waitForSelector(`.documents-page[data-route="${route}"] .documents-surface:not([aria-busy="true"]) .pagination`);
}

const footer = (page) => page.locator('.documents-page .pagination span').textContent();

async function pagingSearchAndSort(page, issued) {
  await openRoute(page, 'invoices');
  check((await footer(page)) === 'Showing 1–10 of 12', `the first page reads ${await footer(page)}`);
  await page.getByRole('button', { name: 'Next page' }).click();
  await page.getByText('Showing 11–12 of 12').waitFor();
  check(await page.getByRole('button', { name: 'Next page' }).isDisabled(), 'next page is enabled on the last page');

  await page.getByRole('searchbox').fill(issued.number);
  await page.getByText('Showing 1–1 of 1').waitFor();
  await page.getByRole('row', { name: new RegExp(issued.number) }).getByText('MYR 987.65').first().waitFor();
  await page.getByRole('searchbox').fill('');
  await page.getByText('Showing 1–10 of 12').waitFor();

  const total = page.getByRole('columnheader', { name: 'Total' });
  await total.getByRole('button').click();
  await page.waitForSelector('.documents-table th[aria-sort="ascending"]');
  await total.getByRole('button').click();
  await page.waitForSelector('.documents-table th[aria-sort="descending"]');
  const first = page.locator('.documents-table tbody tr').first();
  // The header shows the new order at once; the rows follow when the list has been read again.
  await first.filter({ hasText: 'MYR 987.65' }).waitFor().catch(() => {});
  check((await first.textContent()).includes('MYR 987.65'), 'the largest total is not first when sorted descending');

  await page.getByRole('combobox', { name: 'Status' }).selectOption('issued');
  await page.getByText('Showing 1–1 of 1').waitFor();
  await page.getByRole('combobox', { name: 'Status' }).selectOption('');
  await page.getByText('Showing 1–10 of 12').waitFor();
  await page.screenshot({ path: join(page.resultsDir, 'documents-invoices.png'), fullPage: true });
}

async function voidDuplicateAndIssue(page, companyId, issued) {
  await page.getByRole('searchbox').fill(issued.number);
  await page.getByText('Showing 1–1 of 1').waitFor();
  await page.getByRole('button', { name: `Void ${issued.number}` }).click();
  const confirm = page.getByRole('dialog', { name: `Void ${issued.number}` });
  await confirm.getByRole('button', { name: 'Void invoice' }).click();
  await confirm.waitFor({ state: 'detached' });
  await page.getByRole('row', { name: new RegExp(issued.number) }).locator('.status--void').waitFor();
  let invoices = await stored(page, companyId, 'invoice');
  check(invoices.find((row) => row.id === issued.id)?.status === 'void', 'the voided invoice is not stored as void');

  await page.getByRole('button', { name: `Duplicate ${issued.number}` }).click();
  await page.locator('.app-toast-region').getByText('Duplicate completed successfully.').waitFor();
  // The copy opens in the editor; closing it brings the list back.
  await page.locator('.document-editor .status--draft').waitFor();
  await page.getByRole('button', { name: 'Close editor' }).click();
  await page.getByRole('searchbox').waitFor();
  invoices = await stored(page, companyId, 'invoice');
  const copies = invoices.filter((row) => row.status === 'draft' && row.totalMinor === 98765);
  check(invoices.length === 13 && copies.length === 1, `duplicating left ${JSON.stringify(invoices.map((row) => [row.status, row.totalMinor]))}`);

  await page.getByRole('searchbox').fill('Copy Source');
  await page.getByText('Showing 1–2 of 2').waitFor();
  await page.getByRole('button', { name: 'Issue Draft' }).click();
  await page.locator('.documents-table .status--issued').waitFor();
  invoices = await stored(page, companyId, 'invoice');
  const issuedCopy = invoices.find((row) => row.id === copies[0].id);
  check(issuedCopy?.status === 'issued' && issuedCopy.number !== undefined, `the issued copy is ${JSON.stringify(issuedCopy)}`);
  await page.getByRole('row', { name: new RegExp(issuedCopy.number) }).waitFor();
  await page.getByRole('searchbox').fill('');
}

async function quoteDecisions(page, companyId, quote) {
  await openRoute(page, 'quotes');
  await page.getByRole('button', { name: `Accept ${quote.number}` }).click();
  await page.getByRole('row', { name: new RegExp(quote.number) }).locator('.status--accepted').waitFor();
  await page.getByRole('button', { name: `Convert ${quote.number} to an invoice` }).click();
  const dialog = page.getByRole('dialog', { name: `Convert ${quote.number} to an invoice` });
  await dialog.getByLabel('Invoice due date').fill('2027-01-31');
  await dialog.getByRole('button', { name: 'Convert to invoice' }).click();
  await dialog.waitFor({ state: 'detached' });
  await page.getByRole('row', { name: new RegExp(quote.number) }).locator('.status--converted').waitFor();
  const invoices = await stored(page, companyId, 'invoice');
  const converted = invoices.find((row) => row.customerName === 'Quote Buyer');
  check(converted?.status === 'draft' && converted.dueDate === '2027-01-31', `the converted invoice is ${JSON.stringify(converted)}`);
}

async function archiveRestoreDelete(page, companyId) {
  await openRoute(page, 'invoices');
  await page.getByRole('combobox', { name: 'Status' }).selectOption('draft');
  await page.getByRole('checkbox', { name: 'Select all documents on this page' }).waitFor();
  const active = await stored(page, companyId, 'invoice');
  const drafts = active.filter((row) => row.status === 'draft');
  await page.getByText(`Showing 1–${Math.min(10, drafts.length)} of ${drafts.length}`).waitFor();
  const boxes = page.getByRole('checkbox', { name: 'Select Draft' });
  await boxes.nth(0).check();
  await boxes.nth(1).check();
  const bar = page.getByRole('region', { name: 'Bulk document actions' });
  await bar.getByText('2 selected').waitFor();
  await bar.getByRole('button', { name: 'Archive selected' }).click();
  await page.locator('.app-toast-region').getByText('Archived 2 documents.').waitFor();
  check((await stored(page, companyId, 'invoice', true)).length === 2, 'two drafts are not in the archive');

  await page.getByRole('button', { name: 'Open archive' }).click();
  await page.waitForSelector('.documents-page[data-route="invoices-archive"] .documents-table');
  await page.getByText('Showing 1–2 of 2').waitFor();
  await page.getByRole('button', { name: 'Restore Draft' }).first().click();
  await page.getByText('Showing 1–1 of 1').waitFor();
  await page.getByRole('button', { name: 'Delete Draft' }).click();
  const confirm = page.getByRole('dialog', { name: 'Delete 1 document?' });
  await confirm.getByRole('button', { name: 'Confirm delete' }).click();
  await page.getByText('No archived documents').waitFor();
  await page.screenshot({ path: join(page.resultsDir, 'documents-archive.png'), fullPage: true });
  check((await stored(page, companyId, 'invoice', true)).length === 0, 'the archive is not empty after the delete');
  check((await stored(page, companyId, 'invoice')).length === active.length - 1, 'the restore did not bring the draft back');
  await page.getByRole('button', { name: 'Back to active' }).click();
  await page.waitForSelector('.documents-page[data-route="invoices"] .documents-table');
}

async function chineseWalk(page) {
  await command(page, 'preferences_update', { input: { locale: 'zh-CN' } });
  await page.reload();
  await page.getByRole('heading', { name: '发票', level: 1 }).waitFor();
  await page.getByPlaceholder('搜索编号或客户…').fill('Copy Source');
  await page.locator('.documents-table .status--issued').first().waitFor();
  await page.screenshot({ path: join(page.resultsDir, 'documents-zh-CN.png'), fullPage: true });
}

/**
 * Starts a fresh program, makes a company named `companyName`, lets
 * `prepare(page, companyId)` store what the walk starts from, reloads onto
 * the shell and runs `walk(page, companyId)`. Any page error or console error
 * (other than a refused command's 4xx answer, which the walk checks itself)
 * fails the walk. `startProgram` starts `tallowen --headless` on a fresh data
 * folder and answers { address, stop }.
 */
export async function walkCompany({ browser, startProgram, resultsDir }, companyName, prepare, walk) {
  const program = await startProgram();
  const context = await browser.newContext({ viewport: { width: 1440, height: 900 } });
  await answerUpdateChecksFromStore(context);
  const page = await context.newPage();
  page.resultsDir = resultsDir;
  const problems = [];
  page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
  page.on('console', (message) => {
    if (message.type() === 'error' && !message.text().includes('the server responded with a status of 4')) problems.push(`console error: ${message.text()}`);
  });
  try {
    await page.goto(await program.address);
    await page.waitForSelector('html[data-app-stage="onboarding"]', { timeout: 20_000 });
    await command(page, 'company_create', { input: { name: companyName, currencyCode: 'MYR', locale: 'en-MY' } });
    const companyId = (await command(page, 'bootstrap_get')).activeCompanyId;
    await prepare(page, companyId);
    await page.reload();
    await page.waitForSelector('html[data-app-stage="shell"]', { timeout: 20_000 });
    await walk(page, companyId);
    if (problems.length > 0) throw new Error(problems.join('\n'));
  } finally {
    await context.close();
    await program.stop();
  }
}

/** Runs the walk (see walkCompany). */
export async function runDocumentChecks(options) {
  await walkCompany(
    options,
    'Documents Check Trading',
    async (page, companyId) => {
      for (let index = 1; index <= 11; index += 1) {
        await saveDraft(page, companyId, 'invoice', { customerName: `Customer ${index}`, issueDate: '2026-12-01', dueDate: '2026-12-31', unitPriceMinor: 1000 * index });
      }
      const source = await saveDraft(page, companyId, 'invoice', { customerName: 'Copy Source', issueDate: '2026-12-01', dueDate: '2026-12-31', unitPriceMinor: 98765 });
      page.issued = await issue(page, companyId, source);
      const quoteDraft = await saveDraft(page, companyId, 'quote', { customerName: 'Quote Buyer', issueDate: '2026-12-01', dueDate: '2099-12-31', unitPriceMinor: 50000 });
      page.quote = await issue(page, companyId, quoteDraft);
    },
    async (page, companyId) => {
      await pagingSearchAndSort(page, page.issued);
      await voidDuplicateAndIssue(page, companyId, page.issued);
      await quoteDecisions(page, companyId, page.quote);
      await archiveRestoreDelete(page, companyId);
      await chineseWalk(page);
    },
  );
  console.log('browser test: the documents list pages, searches, sorts, filters, voids, duplicates, issues, converts, archives, restores and deletes in en and zh-CN');
}
