/* global document, getComputedStyle */
// Document preview and PDF files in the browser, on a fresh program: a user
// opens an issued invoice's preview, exports its PDF (downloaded, as the
// headless program has no file dialogs) and finds the invoice number in the
// file's text, then exports it on Letter paper; exports three drafts of one
// name in one batch and gets three distinct files; prints the invoice, which
// writes its PDF into the program's cache folder and hands it to `xdg-open`
// (a stand-in found first on the program's PATH records the path, so nothing
// opens on the machine); previews an invoice with a Chinese customer in a
// design picked from the template picker; finds the preview's side panel
// drawn alike from the editor, the list and a receipt. Then the PDF
// of a 200-line invoice is made and its time and the page's peak memory are
// printed (measured, not asserted); before it, with the interface in Chinese,
// the Chinese customer's invoice is printed from its preview. Files and
// screenshots go to test-results/.
import { execFileSync } from 'node:child_process';
import { chmodSync, existsSync, mkdtempSync, readFileSync, realpathSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, sep } from 'node:path';
import { command, issue, saveDraft } from './documents.mjs';
import { answerUpdateChecksFromStore } from './shell.mjs';

function check(condition, message) {
  if (!condition) throw new Error(`preview: ${message}`);
}

function line(index) {
  return { description: `Line item ${index}`, quantityScaled: 1000, quantityScale: 1000, unitPriceMinor: 1000 + index, discountBasisPoints: 0 };
}

function saveInvoice(page, companyId, customerName, lineCount, roundingMinor = 0) {
  return command(page, 'document_save_draft', {
    input: {
      companyId,
      kind: 'invoice',
      customerName,
      issueDate: '2026-12-01',
      dueDate: '2026-12-31',
      currencyCode: 'MYR',
      documentDiscountType: 'none',
      documentDiscountValue: 0,
      shippingMinor: 0,
      roundingMinor,
      presentation: {},
      lines: Array.from({ length: lineCount }, (_, index) => line(index + 1)),
    },
  });
}

async function openInvoices(page, search) {
  await page.evaluate(() => {
    document.location.hash = '#invoices';
  });
  await page.waitForSelector('.documents-page[data-route="invoices"] .documents-surface:not([aria-busy="true"]) .pagination');
  await page.getByRole('searchbox').fill(search);
}

/** Opens a row's preview and waits for its PDF; answers the dialog. */
async function openPreview(page, number) {
  await page.getByRole('button', { name: `Preview ${number}` }).first().click();
  const dialog = page.getByRole('dialog', { name: 'Document preview' });
  await dialog.locator('.preview-page-count', { hasText: /page\(s\)/ }).waitFor({ timeout: 60_000 });
  return dialog;
}

function pdfText(path) {
  return execFileSync('pdftotext', ['-layout', path, '-'], { encoding: 'utf8' });
}

function pdfPages(path) {
  const info = execFileSync('pdfinfo', [path], { encoding: 'utf8' });
  return Number(/Pages:\s+(\d+)/.exec(info)?.[1]);
}

async function exportInvoice(page, resultsDir, invoice) {
  await openInvoices(page, invoice.number);
  const dialog = await openPreview(page, invoice.number);
  const frame = page.frameLocator('.preview-dialog iframe');
  await frame.getByText(invoice.number).first().waitFor();
  await page.screenshot({ path: join(resultsDir, 'preview-invoice.png') });
  const [download] = await Promise.all([page.waitForEvent('download'), dialog.getByRole('button', { name: 'Export PDF' }).click()]);
  check(download.suggestedFilename() === `${invoice.number}.pdf`, `the file is named ${download.suggestedFilename()}`);
  const path = join(resultsDir, download.suggestedFilename());
  await download.saveAs(path);
  check(readFileSync(path).subarray(0, 5).toString('latin1') === '%PDF-', 'the exported file is no PDF');
  check(pdfText(path).includes(invoice.number), 'pdftotext does not find the invoice number');
  await page.locator('.app-toast-region').getByText('PDF exported successfully.').waitFor();

  await dialog.getByRole('combobox', { name: 'Paper size' }).selectOption('letter');
  await dialog.locator('.preview-page-count', { hasText: /page\(s\)/ }).waitFor();
  const [letter] = await Promise.all([page.waitForEvent('download'), dialog.getByRole('button', { name: 'Export PDF' }).click()]);
  const letterPath = join(resultsDir, 'letter.pdf');
  await letter.saveAs(letterPath);
  const size = /Page size:\s+([\d.]+) x ([\d.]+)/.exec(execFileSync('pdfinfo', [letterPath], { encoding: 'utf8' }));
  check(size?.[1] === '612' && size?.[2] === '792', `the Letter PDF's page is ${size?.[0]}`);
  await dialog.getByRole('button', { name: 'Close document preview' }).click();
  await dialog.waitFor({ state: 'detached' });
}

/** How the preview's side panel draws its paper choice and that choice's label. */
function panelLooks(dialog) {
  return dialog.locator('.preview-controls').evaluate((panel) => {
    const select = getComputedStyle(panel.querySelector('select'));
    const label = getComputedStyle(panel.querySelector('.field > span'));
    return JSON.stringify({
      select: [select.minHeight, select.borderRadius, select.paddingLeft, select.fontSize, select.borderTopColor],
      label: [label.color, label.fontSize, label.fontWeight],
    });
  });
}

/**
 * The preview's side panel looks the same opened from the invoice editor, from
 * the invoices list and from a payment's receipt.
 */
async function previewPanelEverywhere(page, companyId) {
  const customer = await command(page, 'customer_create', {
    input: { companyId, customerType: 'company', firstName: 'Panel', lastName: '', displayName: 'Panel Buyer', displayNameCustom: true, consentStatus: 'unknown', currencyCode: 'MYR', paymentTermsDays: 30, customFields: {} },
  });
  const invoice = await issue(page, companyId, await saveDraft(page, companyId, 'invoice', { customerId: customer.id, customerName: 'Panel Buyer', issueDate: '2026-12-01', dueDate: '2026-12-31', unitPriceMinor: 9000 }));
  await command(page, 'payment_record', {
    input: { companyId, customerId: customer.id, paymentDate: '2026-12-02', method: 'cash', amountMinor: 500, currencyCode: 'MYR', reference: 'Panel', allocations: [{ invoiceId: invoice.id, amountMinor: 500 }] },
  });
  const looks = {};
  await openInvoices(page, invoice.number);
  await page.getByRole('button', { name: invoice.number, exact: true }).click();
  await page.locator('.document-editor').getByRole('button', { name: 'Document preview' }).click();
  let dialog = page.getByRole('dialog', { name: 'Document preview' });
  await dialog.locator('.preview-page-count', { hasText: /page\(s\)/ }).waitFor({ timeout: 60_000 });
  looks.editor = await panelLooks(dialog);
  await dialog.getByRole('button', { name: 'Close document preview' }).click();
  await dialog.waitFor({ state: 'detached' });
  await page.getByRole('button', { name: 'Close editor' }).click();

  await openInvoices(page, invoice.number);
  dialog = await openPreview(page, invoice.number);
  looks.list = await panelLooks(dialog);
  await dialog.getByRole('button', { name: 'Close document preview' }).click();
  await dialog.waitFor({ state: 'detached' });

  await page.evaluate(() => {
    document.location.hash = '#payments';
  });
  await page.locator('.payments-table .table-link').first().click();
  await page.locator('.receipt-dialog').getByRole('button', { name: 'Document preview' }).click();
  dialog = page.getByRole('dialog', { name: 'Document preview' });
  await dialog.locator('.preview-page-count', { hasText: /page\(s\)/ }).waitFor({ timeout: 60_000 });
  looks.receipt = await panelLooks(dialog);
  await dialog.getByRole('button', { name: 'Close document preview' }).click();
  await dialog.waitFor({ state: 'detached' });
  await page.keyboard.press('Escape');
  check(looks.list === looks.editor && looks.receipt === looks.editor, `the preview's side panel differs: ${JSON.stringify(looks)}`);
}

/**
 * A folder holding an executable `xdg-open` that appends its argument to
 * opened.txt beside it, and a cache folder for the program; `env` puts both
 * before the program.
 */
function openerStandIn() {
  const folder = mkdtempSync(join(tmpdir(), 'tallowen-opener-'));
  const log = join(folder, 'opened.txt');
  const script = join(folder, 'xdg-open');
  writeFileSync(script, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${log}'\n`);
  chmodSync(script, 0o755);
  const cache = join(folder, 'cache');
  return {
    env: { PATH: `${folder}:${process.env.PATH ?? '/usr/bin:/bin'}`, XDG_CACHE_HOME: cache },
    generated: join(cache, 'com.tallowen.app', 'generated'),
    opened: () => (existsSync(log) ? readFileSync(log, 'utf8').split('\n').filter(Boolean) : []),
    remove: () => rmSync(folder, { recursive: true, force: true }),
  };
}

async function printInvoice(page, invoice, opener) {
  await openInvoices(page, invoice.number);
  const dialog = await openPreview(page, invoice.number);
  await dialog.getByRole('button', { name: 'Print' }).click();
  await page.locator('.app-toast-region').getByText('PDF opened in the platform print flow.').waitFor({ timeout: 30_000 });
  const deadline = Date.now() + 10_000;
  while (opener.opened().length === 0 && Date.now() < deadline) await new Promise((resolve) => setTimeout(resolve, 100));
  const opened = opener.opened();
  check(opened.length === 1, `the opener was called ${opened.length} times`);
  const [path] = opened;
  check(existsSync(path), `the printed file ${path} does not exist`);
  check(readFileSync(path).subarray(0, 5).toString('latin1') === '%PDF-', 'the printed file is no PDF');
  check(realpathSync(path).startsWith(realpathSync(opener.generated) + sep), `the printed file ${path} lies outside ${opener.generated}`);
  check(pdfText(path).includes(invoice.number), 'pdftotext does not find the invoice number in the printed file');
  await dialog.getByRole('button', { name: 'Close document preview' }).click();
  await dialog.waitFor({ state: 'detached' });
}

async function batchOfDrafts(page, resultsDir) {
  await openInvoices(page, 'Same Name Buyer');
  await page.getByText('Showing 1–3 of 3').waitFor();
  await page.getByRole('checkbox', { name: 'Select all' }).check();
  await page.getByRole('button', { name: 'Create PDFs' }).click();
  const dialog = page.getByRole('dialog', { name: 'Create 3 PDF files' });
  const start = dialog.getByRole('button', { name: 'Create 3 PDFs' });
  await start.waitFor();
  await dialog.getByRole('button', { name: 'Invoice template Default' }).waitFor();
  await page.waitForFunction(() => !document.querySelector('.bulk-pdf-dialog .template-field-button')?.disabled);
  const names = [];
  const saved = new Promise((resolve) => {
    page.on('download', async function onDownload(download) {
      const path = join(resultsDir, `batch-${download.suggestedFilename()}`);
      await download.saveAs(path);
      names.push(download.suggestedFilename());
      check(readFileSync(path).subarray(0, 5).toString('latin1') === '%PDF-', `${path} is no PDF`);
      if (names.length === 3) {
        page.off('download', onDownload);
        resolve();
      }
    });
  });
  await start.click();
  await saved;
  await page.locator('.app-toast-region').getByText('Created 3 PDF files successfully.').waitFor({ timeout: 60_000 });
  await dialog.waitFor({ state: 'detached' });
  check(JSON.stringify(names.sort()) === JSON.stringify(['Draft (2).pdf', 'Draft (3).pdf', 'Draft.pdf']), `the batch wrote ${names}`);
}

async function chinesePreview(page, resultsDir, invoice) {
  await openInvoices(page, invoice.number);
  const dialog = await openPreview(page, invoice.number);
  await page.frameLocator('.preview-dialog iframe').getByText('上海星河贸易有限公司').first().waitFor();
  await dialog.getByRole('button', { name: /^PDF export style / }).click();
  const picker = page.getByRole('dialog', { name: /^Select .* template$/ });
  await picker.getByRole('button', { name: /^Classic/ }).first().click();
  await picker.waitFor({ state: 'detached' });
  await dialog.getByRole('button', { name: 'PDF export style Classic' }).waitFor();
  await dialog.locator('.preview-page-count', { hasText: /page\(s\)/ }).waitFor();
  check((await dialog.locator('.dialog-heading p').textContent()).endsWith(' · Classic'), 'the heading does not name the picked design');
  await page.screenshot({ path: join(resultsDir, 'preview-chinese.png') });
  const [download] = await Promise.all([page.waitForEvent('download'), dialog.getByRole('button', { name: 'Export PDF' }).click()]);
  await download.saveAs(join(resultsDir, 'chinese-invoice.pdf'));
  // The file's text holds the Chinese name and the negative rounding as printed.
  const text = pdfText(join(resultsDir, 'chinese-invoice.pdf'));
  check(text.includes('上海星河贸易有限公司'), 'pdftotext does not find the Chinese customer name');
  check(/MYR\s+\u22120\.03/.test(text), 'pdftotext does not find the rounding of MYR \u22120.03');
  await dialog.getByRole('button', { name: 'Close document preview' }).click();
}

/**
 * An invoice printed with the interface in Chinese: the preview and its
 * controls speak Chinese, the file keeps the invoice's own texts (the Chinese
 * customer name, the number, the amounts), and the sales design prints its
 * labels as the design has them ("INVOICE", "Bill to:"), which are the same
 * in every language.
 */
async function chineseInterfaceInvoice(page, resultsDir, invoice) {
  await command(page, 'preferences_update', { input: { locale: 'zh-CN' } });
  await page.reload();
  await page.waitForSelector('html[data-app-stage="shell"][lang="zh-CN"]', { timeout: 20_000 });
  await openInvoices(page, invoice.number);
  await page.getByRole('button', { name: `预览${invoice.number}` }).first().click();
  const dialog = page.getByRole('dialog', { name: '单据预览' });
  await dialog.locator('.preview-page-count', { hasText: /\d+ 页/ }).waitFor({ timeout: 60_000 });
  await page.frameLocator('.preview-dialog iframe').getByText('上海星河贸易有限公司').first().waitFor();
  await page.screenshot({ path: join(resultsDir, 'preview-invoice-zh-CN.png') });
  const [download] = await Promise.all([page.waitForEvent('download'), dialog.getByRole('button', { name: '导出 PDF' }).click()]);
  const path = join(resultsDir, 'invoice-zh-CN.pdf');
  await download.saveAs(path);
  const text = pdfText(path);
  check(text.includes('上海星河贸易有限公司') && text.includes(invoice.number), 'the invoice printed in Chinese lacks its customer or number');
  check(text.includes('INVOICE') && text.includes('Bill to:'), 'the invoice printed in Chinese lost its design\'s labels');
  check(/MYR\s+\u22120\.03/.test(text), 'the invoice printed in Chinese lacks its rounding as printed');
  // Back to English for the rest of the walk.
  await command(page, 'preferences_update', { input: { locale: 'en' } });
  await page.reload();
  await page.waitForSelector('html[data-app-stage="shell"][lang="en"]', { timeout: 20_000 });
}

/** The highest resident memory of the browser's page processes so far, in MiB. */
async function rendererPeakMiB(browser) {
  const session = await browser.newBrowserCDPSession();
  const { processInfo } = await session.send('SystemInfo.getProcessInfo');
  await session.detach();
  let peak = 0;
  for (const process of processInfo.filter((entry) => entry.type === 'renderer')) {
    try {
      const status = readFileSync(`/proc/${process.id}/status`, 'utf8');
      peak = Math.max(peak, Number(/VmHWM:\s+(\d+)/.exec(status)?.[1] ?? 0) / 1024);
    } catch {
      // The process has ended.
    }
  }
  return peak;
}

async function measureLongInvoice(page, browser, resultsDir, invoice) {
  await openInvoices(page, invoice.number);
  const before = await rendererPeakMiB(browser);
  const started = Date.now();
  const dialog = await openPreview(page, invoice.number);
  const seconds = (Date.now() - started) / 1000;
  const peak = await rendererPeakMiB(browser);
  const [download] = await Promise.all([page.waitForEvent('download'), dialog.getByRole('button', { name: 'Export PDF' }).click()]);
  const path = join(resultsDir, 'invoice-200-lines.pdf');
  await download.saveAs(path);
  const pages = pdfPages(path);
  const text = pdfText(path);
  check(pages > 1 && text.includes('Line item 200') && text.includes(invoice.number), `the 200-line PDF has ${pages} pages and lacks its last line`);
  await dialog.getByRole('button', { name: 'Close document preview' }).click();
  console.log(
    `browser measure: a 200-line invoice previewed as a ${pages}-page PDF (${Math.round(readFileSync(path).length / 1024)} KiB) in ${seconds.toFixed(1)} s; ` +
      `page process peak resident memory ${Math.round(peak)} MiB (before: ${Math.round(before)} MiB)`,
  );
}

export async function runPreviewChecks({ browser, startProgram, resultsDir }) {
  const opener = openerStandIn();
  const program = await startProgram(opener.env);
  const context = await browser.newContext({ viewport: { width: 1440, height: 900 }, acceptDownloads: true });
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
    await command(page, 'company_create', { input: { name: 'Preview Check Trading', currencyCode: 'MYR', locale: 'en-MY' } });
    const companyId = (await command(page, 'bootstrap_get')).activeCompanyId;
    const invoice = await issue(page, companyId, await saveInvoice(page, companyId, 'Preview Buyer', 3));
    for (let index = 0; index < 3; index += 1) await saveInvoice(page, companyId, 'Same Name Buyer', 1);
    const chinese = await issue(page, companyId, await saveInvoice(page, companyId, '上海星河贸易有限公司', 2, -3));
    const long = await issue(page, companyId, await saveInvoice(page, companyId, 'Long Invoice Buyer', 200));
    await page.reload();
    await page.waitForSelector('html[data-app-stage="shell"]', { timeout: 20_000 });

    await exportInvoice(page, resultsDir, invoice);
    await previewPanelEverywhere(page, companyId);
    await batchOfDrafts(page, resultsDir);
    await printInvoice(page, invoice, opener);
    await chinesePreview(page, resultsDir, chinese);
    await chineseInterfaceInvoice(page, resultsDir, chinese);
    await measureLongInvoice(page, browser, resultsDir, long);
    if (problems.length > 0) throw new Error(problems.join('\n'));
    console.log(
      'browser test: an invoice previewed and exported as a PDF with its number as text; printed through the system opener from the cache folder; three drafts of one name exported as three files; an invoice printed with the interface in Chinese',
    );
  } finally {
    await context.close();
    await program.stop();
    opener.remove();
  }
}
