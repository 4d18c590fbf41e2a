/* global window */
// Credit notes in the browser, on a fresh program. In English: an invoice with
// a document discount is credited in full from the create dialog (found by
// searching), its draft's figures reading down to its total, issued, the whole credit applied back to it, after which the
// program holds the invoice with nothing left to pay; its PDF is downloaded,
// its preview shown, and it is archived and restored. In Chinese: another
// invoice, in Kuwaiti dinars (three decimals), is credited in part by editing
// the draft's quantity and removing a line, the totals shown following each
// edit and the issued note holding them, part of it refunded and the refund
// reversed.
// Every step is checked against what the program stored. Screenshots go to
// test-results/.
import { readFile } from 'node:fs/promises';
import { join } from 'node:path';
import { command } from './documents.mjs';
import { answerUpdateChecksFromStore } from './shell.mjs';

function check(condition, message) {
  if (!condition) throw new Error(`credit notes: ${message}`);
}

async function customer(page, companyId, displayName, currencyCode) {
  const created = await command(page, 'customer_create', {
    input: { companyId, customerType: 'company', firstName: displayName.split(' ')[0], lastName: '', displayName, displayNameCustom: true, consentStatus: 'unknown', currencyCode, paymentTermsDays: 30, customFields: {} },
  });
  return created.id;
}

/** An issued two-line invoice of the customer; answers the stored invoice. */
async function issuedInvoice(page, companyId, { customerId, customerName, currencyCode, discount }) {
  const line = (description, quantityScaled, unitPriceMinor) => ({ description, quantityScaled, quantityScale: 1000, unitPriceMinor, discountBasisPoints: 0 });
  const draft = await command(page, 'document_save_draft', {
    input: {
      companyId,
      kind: 'invoice',
      customerId,
      customerName,
      issueDate: '2026-12-01',
      dueDate: '2026-12-31',
      currencyCode,
      documentDiscountType: discount === undefined ? 'none' : 'percentage',
      documentDiscountValue: discount ?? 0,
      shippingMinor: 0,
      roundingMinor: 0,
      presentation: {},
      lines: [line('Teak chair', 2000, 12345), line('Cushion', 3000, 2500)],
    },
  });
  return command(page, 'document_issue', { input: { companyId, kind: 'invoice', documentId: draft.id, revision: draft.revision } });
}

const invoiceNow = (page, companyId, id) => command(page, 'document_get', { companyId, kind: 'invoice', documentId: id });
const creditNotes = async (page, companyId) =>
  (await command(page, 'credit_note_list', { input: { companyId, limit: 100 } })).items;

async function openList(page) {
  await page.evaluate(() => {
    window.location.hash = '#credit-notes';
  });
  await page.waitForSelector('.credit-notes-page[data-route="credit-notes"] .documents-surface:not([aria-busy="true"]) .pagination');
}

/** Opens the create dialog, finds the invoice by typing its number, and creates the draft; answers the draft dialog. */
async function createFromInvoice(page, invoice, texts) {
  await page.getByRole('button', { name: texts.create }).first().click();
  const dialog = page.getByRole('dialog', { name: texts.create });
  await dialog.getByRole('searchbox').fill(invoice.number);
  const choice = dialog.locator('select[name="invoiceId"]');
  await choice.locator('option', { hasText: invoice.number }).waitFor({ state: 'attached' });
  await choice.selectOption(invoice.id);
  await dialog.getByRole('button', { name: texts.createDraft }).click();
  await dialog.waitFor({ state: 'detached' });
  const draft = page.getByRole('dialog', { name: texts.draft });
  await draft.waitFor();
  return draft;
}

/** The amount of a shown money text ("MYR 1,234.56", "− MYR 40.24") in minor units. */
const shownMinor = (text) => Math.round(Number(text.replace(/[^0-9.]/g, '')) * 100) * (text.includes('−') ? -1 : 1);

/**
 * The draft's figures read down to its total: the line amounts (each less its
 * shown discount) make the subtotal, the subtotal and the added tax rows the
 * total; answers the total in minor units.
 */
async function draftRowsAddUp(draft) {
  const lines = await draft.locator('[data-line-amount]').allTextContents();
  const discounts = await draft.locator('[data-line-discount]').allTextContents();
  const [subtotal] = await draft.locator('[data-total="subtotal"]').allTextContents();
  const taxes = await draft.locator('[data-total="tax"]').allTextContents();
  const [total] = await draft.locator('[data-total="total"]').allTextContents();
  const sum = (texts) => texts.reduce((acc, text) => acc + shownMinor(text), 0);
  check(discounts.length === lines.length && sum(discounts) < 0, `the lines' discounts are shown as ${JSON.stringify(discounts)}`);
  check(sum(lines) === shownMinor(subtotal), `the line amounts ${JSON.stringify(lines)} do not make the subtotal ${subtotal}`);
  check(shownMinor(subtotal) + sum(taxes) === shownMinor(total), `${subtotal} and the taxes ${JSON.stringify(taxes)} do not make the total ${total}`);
  return shownMinor(total);
}

async function creditInFullAndApply(page, companyId, invoice) {
  await openList(page);
  const draft = await createFromInvoice(page, invoice, { create: 'Create credit note', createDraft: 'Create draft', draft: 'Credit-note draft' });
  await draft.getByText(`For invoice ${invoice.number}`).waitFor();
  // The lines are described, not named as catalogue items, and the figures add up to the invoice's total.
  await draft.getByLabel('Description, line 1').waitFor();
  check((await draft.getByLabel(/^Catalog item/).count()) === 0, 'a description is labelled as a catalogue item');
  const draftTotal = await draftRowsAddUp(draft);
  check(draftTotal === invoice.totalMinor, `the draft's total ${draftTotal} is not the invoice's ${invoice.totalMinor}`);
  await draft.getByRole('button', { name: 'Issue credit note' }).click();
  await page.locator('.app-toast-region').getByText('Issue credit note completed successfully.').waitFor();
  const [note] = await creditNotes(page, companyId);
  check(note.status === 'issued' && note.totalMinor === invoice.totalMinor, `the issued note is ${JSON.stringify(note)}, the invoice total ${invoice.totalMinor}`);
  const workspace = page.getByRole('dialog', { name: note.creditNoteNumber });

  const apply = workspace.getByRole('form', { name: 'Apply to an open invoice' });
  await apply.getByLabel('Invoice').selectOption(invoice.id);
  const amount = apply.getByLabel('Amount');
  check((await amount.getAttribute('placeholder')) === (invoice.totalMinor / 100).toFixed(2), 'the amount placeholder is not the available credit');
  await amount.fill((invoice.totalMinor / 100).toFixed(2));
  await apply.getByRole('button', { name: 'Apply credit' }).click();
  await workspace.getByText(`Applied to ${invoice.number}`).waitFor();
  await workspace.locator('.status--applied').waitFor();
  await page.screenshot({ path: join(page.resultsDir, 'credit-notes-applied.png'), fullPage: true });

  const after = await invoiceNow(page, companyId, invoice.id);
  check(after.balanceMinor === 0 && after.creditMinor === invoice.totalMinor && after.status === 'paid', `the credited invoice is ${JSON.stringify({ balance: after.balanceMinor, credit: after.creditMinor, status: after.status })}`);
  const stored = await command(page, 'credit_note_get', { companyId, creditNoteId: note.id });
  check(stored.status === 'applied' && stored.availableMinor === 0 && stored.allocations.length === 1, `the applied note is ${JSON.stringify(stored)}`);
  const [download] = await Promise.all([page.waitForEvent('download'), workspace.getByRole('button', { name: 'Export PDF' }).click()]);
  check(download.suggestedFilename() === `${note.creditNoteNumber}.pdf`, `the PDF is named ${download.suggestedFilename()}`);
  const bytes = await readFile(await download.path());
  check(bytes.subarray(0, 5).toString() === '%PDF-', 'the downloaded file is not a PDF');
  await workspace.getByRole('button', { name: 'Document preview' }).click();
  const preview = page.getByRole('dialog', { name: 'Document preview' });
  await page.frameLocator('.preview-dialog iframe').getByText(note.creditNoteNumber).first().waitFor({ timeout: 60_000 });
  await page.keyboard.press('Escape');
  await preview.waitFor({ state: 'detached' });
  await workspace.getByRole('button', { name: 'Cancel' }).last().click();
  await workspace.waitFor({ state: 'detached' });
  await page.getByRole('row', { name: new RegExp(note.creditNoteNumber) }).locator('.status--applied').waitFor();

  // Archived by selection after a confirmation, then restored from the archive view by its row button.
  await page.getByRole('checkbox', { name: `Select ${note.creditNoteNumber}` }).check();
  await page.getByRole('region', { name: 'Bulk credit-note actions' }).getByRole('button', { name: 'Archive selected' }).click();
  await page.getByRole('dialog', { name: 'Archive selected' }).getByRole('button', { name: 'Archive' }).click();
  await page.locator('.app-toast-region').getByText('1 credit note archived.').waitFor();
  const archived = (await command(page, 'credit_note_list', { input: { companyId, archived: true } })).items;
  check(archived.length === 1 && archived[0].id === note.id && archived[0].status === 'applied', `the archive holds ${JSON.stringify(archived)}`);
  await page.getByRole('button', { name: 'Archived credit notes' }).click();
  await page.waitForSelector('.credit-notes-page[data-route="credit-notes-archive"] .credit-notes-table');
  await page.getByRole('button', { name: `Restore ${note.creditNoteNumber}` }).click();
  await page.getByText('No archived credit notes').waitFor();
  await page.getByRole('button', { name: 'Back to credit notes' }).click();
  await page.getByRole('row', { name: new RegExp(note.creditNoteNumber) }).waitFor();
}

async function creditInPartRefundAndReverse(page, companyId, invoice) {
  await command(page, 'preferences_update', { input: { locale: 'zh-CN' } });
  await page.reload();
  await page.waitForSelector('html[data-app-stage="shell"]', { timeout: 20_000 });
  await openList(page);
  await page.getByRole('heading', { name: '贷项通知单', level: 1 }).waitFor();
  const draft = await createFromInvoice(page, invoice, { create: '创建贷项通知单', createDraft: '创建草稿', draft: '贷项通知单草稿' });
  // Credit one of the two chairs: the first line's quantity 2 becomes 1.
  const quantity = draft.getByLabel('数量，第 1 行');
  check((await quantity.inputValue()) === '2', `the first line's quantity reads ${await quantity.inputValue()}`);
  await quantity.fill('1');
  check((await draft.getByLabel('单价，第 1 行').inputValue()) === '12.345', 'the KWD price is not shown with three decimals');
  // The totals follow what is typed: one chair and three cushions, then the cushions' line removed.
  const total = draft.locator('[data-total="total"]');
  await total.getByText(/19\.845/).waitFor({ timeout: 15_000 });
  await draft.getByRole('button', { name: '删除第 2 行' }).click();
  await total.getByText(/12\.345/).waitFor({ timeout: 15_000 });
  check(await draft.getByRole('button', { name: '删除第 1 行' }).isDisabled(), 'the last line can be removed');
  await draft.getByRole('button', { name: '开具贷项通知单' }).click();
  await page.locator('.app-toast-region').getByText('开具贷项通知单已成功完成。').waitFor();
  const [issued] = (await creditNotes(page, companyId)).filter((note) => note.status !== 'applied');
  check(issued !== undefined, 'no second credit note is listed');
  const workspace = page.getByRole('dialog', { name: issued.creditNoteNumber });
  await workspace.waitFor();
  const stored = await command(page, 'credit_note_get', { companyId, creditNoteId: issued.id });
  check(
    stored.status === 'issued' && stored.lines.length === 1 && stored.lines[0].quantityScaled === 1000 && stored.totalMinor === 12345,
    `the partial note issued is not the one shown (one chair, KWD 12.345): ${JSON.stringify(stored)}`,
  );

  const refund = workspace.getByRole('form', { name: '记录退款' });
  await refund.getByLabel('金额').fill('1.250');
  await refund.getByLabel('参考号').fill('  ');
  await refund.getByRole('button', { name: '记录退款' }).click();
  await workspace.locator('.status--posted').waitFor();
  let now = await command(page, 'credit_note_get', { companyId, creditNoteId: issued.id });
  check(now.refundedMinor === 1250 && now.refunds[0]?.reference === null && now.refunds[0]?.method === 'cash', `the refunded note is ${JSON.stringify(now)}`);

  await workspace.getByRole('button', { name: /^冲销/ }).click();
  const confirm = page.getByRole('dialog', { name: '冲销' });
  await confirm.getByRole('button', { name: '冲销' }).click();
  await confirm.waitFor({ state: 'detached' });
  await workspace.locator('.status--reversed').waitFor();
  now = await command(page, 'credit_note_get', { companyId, creditNoteId: issued.id });
  check(now.refundedMinor === 0 && now.availableMinor === now.totalMinor && now.status === 'issued' && now.refunds[0]?.status === 'reversed', `the note after the reversal is ${JSON.stringify(now)}`);
  await page.screenshot({ path: join(page.resultsDir, 'credit-notes-zh-CN.png'), fullPage: true });
}

/**
 * Runs the walk. `startProgram` starts `tallowen --headless` on a fresh data
 * folder and answers { address, stop }.
 */
export async function runCreditNoteChecks({ browser, startProgram, resultsDir }) {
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
    await command(page, 'company_create', { input: { name: 'Credit Check Trading', currencyCode: 'MYR', locale: 'en-MY' } });
    const companyId = (await command(page, 'bootstrap_get')).activeCompanyId;
    const harbour = await customer(page, companyId, 'Harbour Lane Studio', 'MYR');
    const gulf = await customer(page, companyId, 'Gulf Pearl Trading', 'KWD');
    // Other invoices of the customer, so the one to credit is found by searching.
    for (let index = 0; index < 3; index += 1) await issuedInvoice(page, companyId, { customerId: harbour, customerName: 'Harbour Lane Studio', currencyCode: 'MYR' });
    const discounted = await issuedInvoice(page, companyId, { customerId: harbour, customerName: 'Harbour Lane Studio', currencyCode: 'MYR', discount: 1250 });
    check(discounted.documentDiscountMinor > 0, 'the invoice carries no document discount');
    const dinars = await issuedInvoice(page, companyId, { customerId: gulf, customerName: 'Gulf Pearl Trading', currencyCode: 'KWD' });
    await page.reload();
    await page.waitForSelector('html[data-app-stage="shell"]', { timeout: 20_000 });

    await creditInFullAndApply(page, companyId, discounted);
    await creditInPartRefundAndReverse(page, companyId, dinars);
    if (problems.length > 0) throw new Error(problems.join('\n'));
    console.log('browser test: credit notes are created from a searched invoice, issued, applied in full, exported, previewed, archived and restored, credited in part, refunded and the refund reversed, in en and zh-CN');
  } finally {
    await context.close();
    await program.stop();
  }
}
