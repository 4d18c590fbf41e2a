/* global window */
// E-mail through Postlark in the browser, on a fresh program: a home folder
// of its own holds the Postlark stand-in (the test program built beside the
// program under test, never installed) as an installed Postlark. A user
// enables the integration in Settings, picks the sending account, opens an
// issued invoice and sends it with its PDF; the stand-in receives the PDF and
// the delivery is recorded in the company's audit log. Once in English and
// once in Malay; in English a payment's receipt is also sent once from its
// receipt dialog.
//
// Environment: TALLOWEN_BIN as for program.mjs; the stand-in is
// tallowen_postlark_standin in the same folder.
import { execFileSync } from 'node:child_process';
import { chmodSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { command } from './documents.mjs';
import { startProgram } from './program.mjs';
import { answerUpdateChecksFromStore } from './shell.mjs';

const uiRoot = resolve(new URL('..', import.meta.url).pathname);
const binary = process.env.TALLOWEN_BIN ?? resolve(uiRoot, '../build/tallowen');
// Absolute, since the link planted in the home folder is read from there.
const standIn = resolve(dirname(binary), 'tallowen_postlark_standin');

function check(condition, message) {
  if (!condition) throw new Error(`e-mail: ${message}`);
}

export const POSTLARK_ACCOUNTS = [
  { id: 1, name: 'Sales', fromEmail: 'sales@shop.example' },
  { id: 2, name: 'Billing', fromEmail: 'billing@shop.example' },
];

/**
 * A home folder where the stand-in is installed as Postlark, ready with two
 * accounts; `env` for the program, or null when no stand-in was built.
 */
export function postlarkHome() {
  if (!existsSync(standIn)) return null;
  const home = mkdtempSync(join(tmpdir(), 'tallowen-postlark-home-'));
  const bundle = join(home, 'Applications', 'Postlark.app', 'Contents', 'MacOS');
  mkdirSync(bundle, { recursive: true });
  symlinkSync(standIn, join(bundle, 'Postlark'));
  writeFileSync(join(bundle, 'scenario.json'), JSON.stringify({ appVersion: '9.4', accounts: POSTLARK_ACCOUNTS, selected: 1 }));
  const runtime = join(home, 'run');
  mkdirSync(runtime);
  chmodSync(runtime, 0o700);
  return {
    env: { HOME: home, XDG_RUNTIME_DIR: runtime },
    bundle,
    remove: () => rmSync(home, { recursive: true, force: true }),
  };
}

const LANGUAGES = [
  { code: 'en', integrations: 'Integrations', enable: 'Enable', ready: 'Ready', sendUsing: 'Send using', send: 'Send to Email', sent: '1 email message(s) sent successfully.' },
  { code: 'ms-MY', integrations: 'Integrasi', enable: 'Aktifkan', ready: 'Sedia', sendUsing: 'Hantar menggunakan', send: 'Hantar ke E-mel', sent: '1 mesej e-mel berjaya dihantar.' },
];

async function issuedInvoice(page, companyId, customerId) {
  const draft = await command(page, 'document_save_draft', {
    input: {
      companyId,
      kind: 'invoice',
      customerId,
      issueDate: '2026-12-01',
      dueDate: '2026-12-31',
      currencyCode: 'MYR',
      documentDiscountType: 'none',
      documentDiscountValue: 0,
      shippingMinor: 0,
      roundingMinor: 0,
      presentation: {},
      lines: [{ description: 'Consulting', quantityScaled: 1000, quantityScale: 1000, unitPriceMinor: 12000, discountBasisPoints: 0 }],
    },
  });
  return command(page, 'document_issue', { input: { companyId, kind: 'invoice', documentId: draft.id, revision: draft.revision } });
}

async function walk(page, language, invoice, postlark, resultsDir) {
  await page.evaluate(() => {
    window.location.hash = '#settings';
  });
  await page.getByRole('tab', { name: language.integrations }).click();
  const card = page.locator('.integration-provider');
  await card.locator('.integration-facts').waitFor({ timeout: 30_000 });
  const toggle = card.getByRole('switch');
  if (!(await toggle.isChecked())) {
    await card.getByRole('switch', { name: language.enable }).click();
  }
  await card.locator('.integration-ready', { hasText: language.ready }).waitFor({ timeout: 30_000 });
  const picker = card.getByRole('combobox', { name: language.sendUsing });
  await picker.selectOption({ label: 'Billing · billing@shop.example' });
  await card.locator('dd', { hasText: 'Billing · billing@shop.example' }).waitFor({ timeout: 30_000 });
  await page.screenshot({ path: join(resultsDir, `postlark-card-${language.code}.png`), fullPage: true });

  await page.evaluate(() => {
    window.location.hash = '#invoices';
  });
  await page.waitForSelector('.documents-page[data-route="invoices"] .documents-surface:not([aria-busy="true"]) .pagination');
  await page.getByRole('searchbox').fill(invoice.number);
  await page.getByRole('row', { name: new RegExp(invoice.number) }).getByRole('button', { name: invoice.number, exact: true }).click();
  const editor = page.locator('.document-editor');
  await editor.getByRole('heading', { name: invoice.number, level: 1 }).waitFor();
  await editor.getByRole('button', { name: language.send }).click();
  const dialog = page.locator('.email-dialog');
  await dialog.waitFor();
  await page.screenshot({ path: join(resultsDir, `postlark-dialog-${language.code}.png`) });
  await dialog.getByRole('button', { name: language.send }).click();
  await page.locator('.app-toast', { hasText: language.sent }).first().waitFor({ timeout: 120_000 });
  await dialog.waitFor({ state: 'detached' });

  const request = JSON.parse(readFileSync(join(postlark.bundle, 'last-send.json'), 'utf8'));
  check(request.smtpAccountId === 2, `the send used account ${request.smtpAccountId}`);
  const [message] = request.messages;
  check(message.sourceId === invoice.id && message.toEmail === 'ap@harbourfront.example', 'the message names another document or address');
  check(message.attachments[0].fileName === `${invoice.number}.pdf`, `the attachment is named ${message.attachments[0].fileName}`);
  const files = readFileSync(join(postlark.bundle, 'last-send-files.txt'), 'utf8');
  check(/ pdf\n$/.test(files), `the attachment Postlark read was not a PDF: ${files}`);
}

/** Opens a payment's receipt and sends it: one message with the receipt's PDF. */
async function sendReceipt(page, language, payment, postlark) {
  await page.evaluate(() => {
    window.location.hash = '#payments';
  });
  await page.locator('.payments-page .payments-table .table-link', { hasText: payment.paymentNumber }).click();
  const receipt = page.locator('.receipt-dialog');
  await receipt.locator('.payment-receipt').waitFor();
  await receipt.getByRole('button', { name: language.send }).click();
  const dialog = page.locator('.email-dialog');
  const subject = await dialog.getByRole('textbox', { name: 'Subject' }).inputValue();
  check(subject === `payment receipt ${payment.paymentNumber} from Mail Check Trading`, `the receipt's subject starts as ${subject}`);
  await dialog.getByRole('button', { name: language.send }).click();
  await page.locator('.app-toast', { hasText: language.sent }).first().waitFor({ timeout: 120_000 });
  await dialog.waitFor({ state: 'detached' });

  const request = JSON.parse(readFileSync(join(postlark.bundle, 'last-send.json'), 'utf8'));
  const [message] = request.messages;
  check(request.messages.length === 1 && message.sourceKind === 'payment_receipt' && message.sourceId === payment.id, `the receipt went as ${JSON.stringify(message)}`);
  check(message.toEmail === 'ap@harbourfront.example' && message.displayNumber === payment.paymentNumber, 'the receipt names another address or number');
  check(message.attachments[0].fileName === `${payment.paymentNumber}.pdf`, `the receipt's attachment is named ${message.attachments[0].fileName}`);
  const files = readFileSync(join(postlark.bundle, 'last-send-files.txt'), 'utf8');
  check(/ pdf\n$/.test(files), `the receipt Postlark read was not a PDF: ${files}`);
  await receipt.locator('[data-dialog-close]').first().click();
}

export async function runEmailChecks({ browser, resultsDir }) {
  const postlark = postlarkHome();
  if (postlark === null) {
    console.log('browser test: e-mail through Postlark skipped (no Postlark stand-in beside the program)');
    return;
  }
  const dataDir = mkdtempSync(join(tmpdir(), 'tallowen-e2e-'));
  const program = startProgram(dataDir, postlark.env);
  const context = await browser.newContext({ viewport: { width: 1440, height: 900 } });
  await answerUpdateChecksFromStore(context);
  const page = await context.newPage();
  const problems = [];
  page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
  try {
    await page.goto(await program.address);
    await page.waitForSelector('html[data-app-stage="onboarding"]', { timeout: 20_000 });
    await command(page, 'company_create', { input: { name: 'Mail Check Trading', currencyCode: 'MYR', locale: 'en-MY' } });
    const companyId = (await command(page, 'bootstrap_get')).activeCompanyId;
    const customer = await command(page, 'customer_create', {
      input: {
        companyId,
        customerType: 'company',
        firstName: 'Harbourfront',
        lastName: '',
        displayName: 'Harbourfront Supplies',
        displayNameCustom: true,
        email: 'ap@harbourfront.example',
        consentStatus: 'unknown',
        currencyCode: 'MYR',
        paymentTermsDays: 30,
        customFields: {},
      },
    });
    for (const language of LANGUAGES) {
      await command(page, 'preferences_update', { input: { locale: language.code } });
      const invoice = await issuedInvoice(page, companyId, customer.id);
      await page.reload();
      await page.waitForSelector('html[data-app-stage="shell"]', { timeout: 20_000 });
      await walk(page, language, invoice, postlark, resultsDir);
      if (language.code === 'en') {
        const payment = await command(page, 'payment_record', {
          input: { companyId, customerId: customer.id, paymentDate: '2026-12-02', method: 'cash', amountMinor: 2500, currencyCode: 'MYR', reference: 'Counter 3', allocations: [] },
        });
        await sendReceipt(page, language, payment, postlark);
      }
    }
    if (problems.length > 0) throw new Error(problems.join('\n'));
  } finally {
    await context.close();
    await program.stop();
  }
  const database = join(dataDir, 'tallowen.sqlite');
  const emailed = (entityType) =>
    execFileSync('sqlite3', [database, `SELECT COUNT(*) FROM audit_logs WHERE action = 'pdf_emailed' AND entity_type = '${entityType}'`], {
      encoding: 'utf8',
    }).trim();
  const recorded = emailed('invoice');
  const receipts = emailed('payment');
  rmSync(dataDir, { recursive: true, force: true });
  postlark.remove();
  check(recorded === '2', `${recorded} e-mail deliveries recorded`);
  check(receipts === '1', `${receipts} receipt e-mail deliveries recorded`);
  console.log('browser test: Postlark enabled in Settings, an account picked, and an invoice sent with its PDF from the editor, recorded, in en and ms-MY; a payment receipt sent from its receipt dialog');
}
