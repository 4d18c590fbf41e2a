/* global window */
// The reports screen in the browser, on a fresh program: two invoices (MYR
// and USD) are issued through the program's commands; the screen runs this
// year's sales by itself, then a user runs customer sales and the aging as of
// today, and exports the shown report as CSV and PDF (whose text names each
// currency's section); then in Malay the
// profit summary with its secondary total, exported both ways. Downloads are
// read back; what the page shows is checked against what the program
// answers. Screenshots go to test-results/.
import { execFileSync } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import { readFile } from 'node:fs/promises';
import { join } from 'node:path';
import { command, issue, saveDraft } from './documents.mjs';
import { answerUpdateChecksFromStore } from './shell.mjs';

function check(condition, message) {
  if (!condition) throw new Error(`reports: ${message}`);
}

const LABELS = {
  en: {
    heading: 'Reports',
    report: 'Report',
    run: 'Run now',
    asOf: 'As of',
    from: 'From',
    csv: 'Export CSV',
    pdf: 'Export PDF',
    total: 'Primary total',
    second: 'Secondary total',
    exported: 'Report exported successfully.',
  },
  'ms-MY': {
    heading: 'Laporan',
    report: 'Laporan',
    run: 'Jalankan sekarang',
    csv: 'Eksport CSV',
    pdf: 'Eksport PDF',
    total: 'Jumlah utama',
    second: 'Jumlah kedua',
    exported: 'Laporan berjaya dieksport.',
  },
};

async function openReports(page, labels) {
  await page.evaluate(() => {
    window.location.hash = '#dashboard';
  });
  await page.evaluate(() => {
    window.location.hash = '#reports';
  });
  await page.getByRole('heading', { level: 1, name: labels.heading }).waitFor();
  await page.waitForSelector('.reports-page .reports-result[aria-busy="false"] .reports-table');
}

/** Picks a kind and runs it; waits for the result of that kind. */
async function runKind(page, labels, kind, heading) {
  await page.getByLabel(labels.report, { exact: true }).selectOption(kind);
  await page.getByRole('button', { name: labels.run }).click();
  await page.getByRole('heading', { level: 2, name: heading }).waitFor();
  await page.waitForSelector('.reports-page .reports-result[aria-busy="false"]');
}

const tableRows = (page) =>
  page.locator('.reports-table tbody tr').evaluateAll((rows) => rows.map((row) => [...row.querySelectorAll('td')].map((cell) => cell.textContent)));

/** Exports through a button; answers the downloaded file's name and bytes once the toast shows. */
async function exportShown(page, labels, button) {
  const [download] = await Promise.all([page.waitForEvent('download'), page.getByRole('button', { name: button }).click()]);
  const bytes = await readFile(await download.path());
  await page.getByText(labels.exported).first().waitFor();
  return { name: download.suggestedFilename(), bytes };
}

/**
 * Runs the walk. `startProgram` starts `tallowen --headless` on a fresh data
 * folder and answers { address, stop }.
 */
export async function runReportChecks({ browser, startProgram, resultsDir }) {
  const program = await startProgram();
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
    await command(page, 'company_create', { input: { name: 'Report Walk Trading', currencyCode: 'MYR', locale: 'en-MY' } });
    const companyId = (await command(page, 'bootstrap_get')).activeCompanyId;
    const today = await page.evaluate(() => {
      const now = new Date();
      return `${now.getFullYear()}-${String(now.getMonth() + 1).padStart(2, '0')}-${String(now.getDate()).padStart(2, '0')}`;
    });
    const firstDay = `${today.slice(0, 4)}-01-01`;
    const ringgit = await saveDraft(page, companyId, 'invoice', { customerName: 'Walk-in Buyer', issueDate: firstDay, dueDate: firstDay, unitPriceMinor: 123450 });
    await issue(page, companyId, ringgit);
    const dollars = await command(page, 'document_save_draft', {
      input: {
        ...{ companyId, kind: 'invoice', customerName: 'Harbour Imports', issueDate: firstDay, dueDate: today, currencyCode: 'USD' },
        ...{ documentDiscountType: 'none', documentDiscountValue: 0, shippingMinor: 0, roundingMinor: 0, presentation: {} },
        lines: [{ description: 'Freight', quantityScaled: 1000, quantityScale: 1000, unitPriceMinor: 8000, discountBasisPoints: 0 }],
      },
    });
    await issue(page, companyId, dollars);
    await page.reload();
    await page.waitForSelector('html[data-app-stage="shell"]', { timeout: 20_000 });

    // English: this year's sales without a click, each currency on its own.
    const en = LABELS.en;
    await openReports(page, en);
    await page.getByRole('heading', { level: 2, name: 'Sales' }).waitFor();
    const sales = await command(page, 'report_run', { input: { companyId, kind: 'sales', startDate: firstDay, endDate: today } });
    check(JSON.stringify(await tableRows(page)) === JSON.stringify(sales.rows), `the sales table shows ${JSON.stringify(await tableRows(page))}`);
    check(
      JSON.stringify(sales.rows) === JSON.stringify([[firstDay, '1', 'MYR 1,234.50'], [firstDay, '1', 'USD 80.00']]),
      `the program answered the sales rows ${JSON.stringify(sales.rows)}`,
    );
    const totals = await page.locator('.reports-total').allTextContents();
    check(totals.length === 2 && totals[0].includes('1,234.50') && totals[1].includes('80.00'), `the totals read ${JSON.stringify(totals)}`);

    await runKind(page, en, 'customers', 'Customer sales');
    const customers = await tableRows(page);
    check(customers.length === 2 && customers[0][0] === 'Walk-in Buyer' && customers[1][0] === 'Harbour Imports', `customer sales show ${JSON.stringify(customers)}`);

    await page.getByLabel(en.report, { exact: true }).selectOption('aging');
    check((await page.getByLabel(en.from, { exact: true }).count()) === 0, 'aging still shows "From"');
    await page.getByLabel(en.asOf).fill(today);
    await page.getByRole('button', { name: en.run }).click();
    await page.getByRole('heading', { level: 2, name: 'AR aging' }).waitFor();
    await page.getByText(`${today} — ${today}`).waitFor();
    const aging = await command(page, 'report_run', { input: { companyId, kind: 'aging', startDate: today, endDate: today } });
    check(JSON.stringify(await tableRows(page)) === JSON.stringify(aging.rows), `the aging table shows ${JSON.stringify(await tableRows(page))}`);
    await page.screenshot({ path: join(resultsDir, 'reports-en.png'), fullPage: true });

    let file = await exportShown(page, en, en.csv);
    check(file.name === `accounts-receivable-aging-${today}-${today}.csv`, `the CSV is named ${file.name}`);
    const csv = file.bytes.toString('utf8');
    check(csv.startsWith('Age,Invoices,Balance\n') && csv.includes('"MYR 1,234.50"') && csv.includes('USD 80.00'), `the CSV holds ${JSON.stringify(csv)}`);
    file = await exportShown(page, en, en.pdf);
    check(file.name === `accounts-receivable-aging-${today}-${today}.pdf` && file.bytes.subarray(0, 5).toString('latin1') === '%PDF-', `the PDF ${file.name} is not one`);
    // The PDF names both currencies in its header and heads each currency's rows with it.
    const agingPdf = join(resultsDir, file.name);
    writeFileSync(agingPdf, file.bytes);
    const agingText = execFileSync('pdftotext', ['-layout', agingPdf, '-'], { encoding: 'utf8' });
    check(/Currency\s+MYR, USD/.test(agingText) && /^\s*Currency MYR\s*$/m.test(agingText) && /^\s*Currency USD\s*$/m.test(agingText), `the aging PDF reads ${agingText}`);

    // Malay: the profit summary with its secondary total, exported both ways.
    const ms = LABELS['ms-MY'];
    await command(page, 'preferences_update', { input: { locale: 'ms-MY' } });
    await page.reload();
    await openReports(page, ms);
    await runKind(page, ms, 'profit', 'Ringkasan keuntungan');
    const profit = await tableRows(page);
    check(profit[0][0] === 'Sales' && profit[2][0] === 'Estimated profit' && profit.length === 6, `the profit rows are ${JSON.stringify(profit)}`);
    const secondary = await page.locator('.reports-total').first().textContent();
    check(secondary.includes(ms.total) && secondary.includes(ms.second), `the profit totals read ${secondary}`);
    await page.screenshot({ path: join(resultsDir, 'reports-ms-MY.png'), fullPage: true });
    file = await exportShown(page, ms, ms.csv);
    check(file.name === `profit-summary-${firstDay}-${today}.csv` && file.bytes.toString('utf8').startsWith('Measure,Amount\nSales,'), `the Malay CSV is ${file.name}`);
    file = await exportShown(page, ms, ms.pdf);
    check(file.bytes.subarray(0, 5).toString('latin1') === '%PDF-', `the Malay PDF ${file.name} is not one`);
    if (problems.length > 0) throw new Error(problems.join('\n'));
    console.log('browser test: reports run by themselves and on demand (sales, customer sales, aging, profit), per currency, exported as CSV and PDF, in en and ms-MY');
  } finally {
    await context.close();
    await program.stop();
  }
}
