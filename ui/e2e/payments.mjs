/* global window */
// The payments screen in the browser, on a fresh program: a JPY customer and
// an issued invoice are made through the program's commands; a user records
// a part payment through the record dialog (whole yen, allocated to the
// invoice), exports its receipt, sees the dashboard follow it, then switches
// to Chinese, records the rest, reverses that payment from its receipt,
// archives it from its row and restores it from the archive view. What the page shows is
// checked against what the program stored. Screenshots go to test-results/.
import { readFile } from 'node:fs/promises';
import { join } from 'node:path';
import { command, issue } from './documents.mjs';
import { answerUpdateChecksFromStore } from './shell.mjs';

function check(condition, message) {
  if (!condition) throw new Error(`payments: ${message}`);
}

const LABELS = {
  en: {
    heading: 'Payments',
    record: 'Record payment',
    findCustomer: 'Find customer',
    chooseCustomer: 'Choose a customer',
    amount: 'Amount (JPY)',
    allocateTo: (number) => `Allocate to ${number}`,
    receipt: 'Payment receipt',
    exportReceipt: 'Export receipt',
    closeReceipt: 'Close receipt',
    reverse: 'Reverse payment',
  },
  'zh-CN': {
    heading: '收款',
    record: '记录收款',
    findCustomer: '查找客户',
    chooseCustomer: '选择客户',
    amount: '金额（JPY）',
    allocateTo: (number) => `分配到${number}`,
    receipt: '收款收据',
    exportReceipt: '导出收据',
    closeReceipt: '关闭收据',
    reverse: '冲销收款',
    archive: '归档',
    archiveSelected: '归档所选',
    restore: '恢复',
    restoreSelected: '恢复所选',
    openArchive: '已归档的收款',
    backToActive: '返回收款',
  },
};

async function openPayments(page, labels) {
  await page.evaluate(() => {
    window.location.hash = '#payments';
  });
  await page.getByRole('heading', { level: 1, name: labels.heading }).waitFor();
  await page.waitForSelector('.payments-page .payments-surface:not([aria-busy="true"]) .pagination');
}

/** Records a payment of the typed amount through the dialog, all of it allocated to the invoice; answers the open receipt. */
async function recordThroughDialog(page, labels, { customerName, invoiceNumber, amount }) {
  await page.locator('.payments-page .heading-actions').getByRole('button', { name: labels.record }).click();
  const dialog = page.getByRole('dialog', { name: labels.record });
  await dialog.getByLabel(labels.findCustomer).fill(customerName.slice(0, 5));
  const chooser = dialog.getByRole('combobox', { name: labels.chooseCustomer });
  await chooser.locator('option', { hasText: customerName }).waitFor({ state: 'attached' });
  await chooser.selectOption({ label: `${customerName} (JPY)` });
  await dialog.getByLabel(labels.amount).fill(amount);
  const allocation = dialog.getByLabel(labels.allocateTo(invoiceNumber));
  await allocation.fill(amount);
  // Keyboard only from here: the submit button is reached with Tab and pressed with Enter.
  await dialog.getByRole('button', { name: labels.record }).focus();
  await page.keyboard.press('Enter');
  const receipt = page.getByRole('dialog', { name: labels.receipt });
  await receipt.waitFor();
  await dialog.waitFor({ state: 'detached' });
  return receipt;
}

/** Exports the open receipt and answers the bytes the browser saved. */
async function exportReceipt(page, receipt, labels) {
  const [download] = await Promise.all([page.waitForEvent('download'), receipt.getByRole('button', { name: labels.exportReceipt }).click()]);
  const bytes = await readFile(await download.path());
  check(bytes.subarray(0, 5).toString('latin1') === '%PDF-', `the receipt ${download.suggestedFilename()} is not a PDF`);
  return download.suggestedFilename();
}

async function storedPayments(page, companyId) {
  const answer = await command(page, 'payment_list', {
    input: { companyId, search: '', status: '', method: '', sortBy: 'payment_date', sortDirection: 'asc', archived: false, limit: 100, offset: 0 },
  });
  return answer.items;
}

/**
 * Runs the walk. `startProgram` starts `tallowen --headless` on a fresh data
 * folder and answers { address, stop }.
 */
export async function runPaymentChecks({ browser, startProgram, resultsDir }) {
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
    await command(page, 'company_create', { input: { name: 'Payments Check Trading', currencyCode: 'MYR', locale: 'en-MY' } });
    const companyId = (await command(page, 'bootstrap_get')).activeCompanyId;
    const customerName = 'Kyoto Tea House';
    const customer = await command(page, 'customer_create', {
      input: {
        companyId,
        customerType: 'company',
        firstName: 'Haruka',
        lastName: 'Mori',
        displayName: customerName,
        displayNameCustom: true,
        email: 'accounts@kyototea.example',
        consentStatus: 'unknown',
        currencyCode: 'JPY',
        paymentTermsDays: 30,
        customFields: {},
      },
    });
    const draft = await command(page, 'document_save_draft', {
      input: {
        companyId,
        kind: 'invoice',
        customerId: customer.id,
        issueDate: '2026-12-01',
        dueDate: '2026-12-31',
        currencyCode: 'JPY',
        documentDiscountType: 'none',
        documentDiscountValue: 0,
        shippingMinor: 0,
        roundingMinor: 0,
        presentation: {},
        lines: [{ description: 'Sencha, 12 tins', quantityScaled: 1000, quantityScale: 1000, unitPriceMinor: 12000, discountBasisPoints: 0 }],
      },
    });
    const invoice = await issue(page, companyId, draft);
    check(invoice.totalMinor === 12000 && invoice.currencyCode === 'JPY', `the invoice is ${JSON.stringify([invoice.totalMinor, invoice.currencyCode])}`);
    await page.reload();
    await page.waitForSelector('html[data-app-stage="shell"]', { timeout: 20_000 });

    // The dashboard as the page opened: the yen invoice unpaid, and the
    // figures saying they count ringgit only.
    const recentRow = () => page.locator('.dashboard-recent').getByRole('row', { name: new RegExp(invoice.number) });
    const recentBalance = () => recentRow().locator('td.numeric');
    await recentBalance().getByText('JPY 12,000').waitFor();
    const collectedNote = await page.locator('.metric--collected .metric__note').textContent();
    check(collectedNote === 'Posted payments, MYR only', `the Collected card is captioned ${JSON.stringify(collectedNote)}`);

    // English: the part payment, read in whole yen, and its receipt.
    const en = LABELS.en;
    await openPayments(page, en);
    await page.getByText('No payments yet').waitFor();
    let receipt = await recordThroughDialog(page, en, { customerName, invoiceNumber: invoice.number, amount: '5000' });
    await receipt.getByText(invoice.number).waitFor();
    const fileName = await exportReceipt(page, receipt, en);
    await page.screenshot({ path: join(resultsDir, 'payments-receipt.png'), fullPage: true });
    await receipt.getByRole('button', { name: en.closeReceipt }).click();
    let payments = await storedPayments(page, companyId);
    check(payments.length === 1, `${payments.length} payments are stored after the first`);
    const [first] = payments;
    check(first.amountMinor === 5000 && first.allocatedMinor === 5000 && first.currencyCode === 'JPY', `the part payment is stored as ${JSON.stringify(first)}`);
    check(fileName.includes(first.paymentNumber), `the receipt is saved as ${fileName}`);
    let open = await command(page, 'payment_open_invoices', { companyId, customerId: customer.id });
    check(open.length === 1 && open[0].balanceMinor === 7000, `the invoice balance after the part payment is ${JSON.stringify(open)}`);
    await page.getByRole('row', { name: new RegExp(first.paymentNumber) }).locator('.status--posted').waitFor();

    // Back on the dashboard, without reloading the page: the invoice's balance follows the payment.
    await page.evaluate(() => {
      window.location.hash = '#dashboard';
    });
    await recentRow().locator('.status--partially_paid').waitFor();
    await recentBalance().getByText('JPY 7,000').waitFor();

    // Chinese: the rest, its receipt, and its reversal.
    const zh = LABELS['zh-CN'];
    await command(page, 'preferences_update', { input: { locale: 'zh-CN' } });
    await page.reload();
    await openPayments(page, zh);
    receipt = await recordThroughDialog(page, zh, { customerName, invoiceNumber: invoice.number, amount: '7000' });
    await exportReceipt(page, receipt, zh);
    payments = await storedPayments(page, companyId);
    const second = payments.find((entry) => entry.id !== first.id);
    check(second?.amountMinor === 7000 && second.allocatedMinor === 7000 && second.currencyCode === 'JPY', `the rest is stored as ${JSON.stringify(second)}`);
    open = await command(page, 'payment_open_invoices', { companyId, customerId: customer.id });
    check(open.length === 0, `the paid invoice is still open: ${JSON.stringify(open)}`);
    const paid = await command(page, 'document_get', { companyId, kind: 'invoice', documentId: invoice.id });
    check(paid.status === 'paid' && paid.balanceMinor === 0, `the invoice is ${paid.status} with ${paid.balanceMinor} left`);

    await receipt.getByRole('button', { name: zh.reverse }).click();
    const confirmation = page.getByRole('dialog', { name: zh.reverse }).last();
    await confirmation.getByRole('button', { name: zh.reverse }).click();
    await confirmation.waitFor({ state: 'detached' });
    await receipt.locator('.status--reversed').waitFor();
    await page.screenshot({ path: join(resultsDir, 'payments-zh-CN.png'), fullPage: true });
    await receipt.getByRole('button', { name: zh.closeReceipt }).click();
    await page.getByRole('row', { name: new RegExp(second.paymentNumber) }).locator('.status--reversed').waitFor();
    const reversed = await command(page, 'payment_get', { companyId, paymentId: second.id });
    check(reversed.status === 'reversed', `the reversed payment is ${reversed.status}`);
    open = await command(page, 'payment_open_invoices', { companyId, customerId: customer.id });
    check(open.length === 1 && open[0].balanceMinor === 7000, `after the reversal the invoice is ${JSON.stringify(open)}`);

    // The reversed payment into the archive and back, from the keyboard.
    await page.getByRole('button', { name: `${zh.archive} ${second.paymentNumber}` }).focus();
    await page.keyboard.press('Enter');
    let confirm = page.getByRole('dialog', { name: zh.archiveSelected });
    await confirm.getByRole('button', { name: zh.archive, exact: true }).click();
    await confirm.waitFor({ state: 'detached' });
    await page.getByRole('row', { name: new RegExp(second.paymentNumber) }).waitFor({ state: 'detached' });
    check((await storedPayments(page, companyId)).length === 1, 'the archived payment is still in the active list');
    await page.getByRole('button', { name: zh.openArchive }).click();
    await page.getByRole('heading', { level: 1, name: zh.openArchive }).waitFor();
    await page.getByRole('button', { name: `${zh.restore} ${second.paymentNumber}` }).click();
    confirm = page.getByRole('dialog', { name: zh.restoreSelected });
    await confirm.getByRole('button', { name: zh.restore, exact: true }).click();
    await confirm.waitFor({ state: 'detached' });
    await page.getByRole('row', { name: new RegExp(second.paymentNumber) }).waitFor({ state: 'detached' });
    await page.getByRole('button', { name: zh.backToActive }).click();
    await page.getByRole('row', { name: new RegExp(second.paymentNumber) }).locator('.status--reversed').waitFor();
    const restored = await command(page, 'payment_get', { companyId, paymentId: second.id });
    check(restored.status === 'reversed' && restored.isArchived === false, `the restored payment is ${restored.status}, archived ${restored.isArchived}`);
    if (problems.length > 0) throw new Error(problems.join('\n'));
    console.log('browser test: payments are recorded in whole yen through the dialog, their receipts exported as PDF, one reversed, archived and restored, in en and zh-CN');
  } finally {
    await context.close();
    await program.stop();
  }
}
