/* global window */
// The recurring and reminders screen in the browser, on a fresh program with
// one customer and one catalogue item: a user makes a monthly profile with
// two lines through the dialog (the first filled from the item), runs
// "Evaluate due work" and finds the issued invoice with both lines; adds a
// reminder rule, evaluates again, and shares the reminder (by the
// clipboard) so that it is marked delivered. Then, in Malay, the profile
// is edited (both lines kept), paused, archived and restored. What the page
// shows is checked against what the program stored. Screenshots go to
// test-results/.
import { join } from 'node:path';
import { command, walkCompany } from './documents.mjs';

function check(condition, message) {
  if (!condition) throw new Error(`recurring: ${message}`);
}

const LABELS = {
  en: {
    heading: 'Recurring & reminders',
    newProfile: 'New profile',
    newRule: 'New reminder',
    evaluate: 'Evaluate due work',
    remindersTab: 'Reminder rules',
    historyTab: 'Run history',
    archiveTab: 'Archive',
    name: 'Name',
    addLine: 'Add line',
    line: (number, field) => `Line ${number}: ${field}`,
    description: 'Invoice line description',
    item: 'Catalogue item',
    quantity: 'Quantity',
    price: 'Unit price (MYR)',
    autoIssue: 'Issue generated invoices automatically',
    offset: 'Days relative to due date',
    message: 'Message template',
    save: 'Save',
    share: 'Mark shared',
    copied: 'Reminder copied for sharing.',
  },
  'ms-MY': {
    heading: 'Berulang & peringatan',
    edit: 'Sunting',
    pause: 'Jeda',
    resume: 'Sambung',
    archive: 'Arkib',
    archiveTab: 'Arkib',
    profilesTab: 'Profil',
    restore: 'Pulihkan',
    line: (number, field) => `Baris ${number}: ${field}`,
    description: 'Keterangan baris invois',
    save: 'Simpan',
  },
};

async function openRecurring(page, labels) {
  await page.evaluate(() => {
    window.location.hash = '#recurring';
  });
  await page.getByRole('heading', { level: 1, name: labels.heading }).waitFor();
  await page.waitForSelector('.recurring-surface[aria-busy="false"]');
}

const toastText = (page, text) => page.locator('.app-toast-region').getByText(text, { exact: true }).first().waitFor();

async function walk(page, companyId) {
  const en = LABELS.en;
  const itemId = (await command(page, 'item_list', { input: { companyId, search: '', itemType: '', status: 'active', categoryId: '', sort: 'newest', limit: 10, offset: 0 } })).items[0].id;
  const today = new Date().toISOString().slice(0, 10);
  await page.context().grantPermissions(['clipboard-read', 'clipboard-write']);
  await openRecurring(page, en);

  // A monthly profile with two lines, issued automatically, starting today.
  await page.getByRole('button', { name: en.newProfile }).click();
  let dialog = page.getByRole('dialog', { name: en.newProfile });
  await dialog.getByRole('textbox', { name: en.name, exact: true }).fill('Monthly retainer');
  await dialog.locator('input[name="startDate"]').fill(today);
  // The first line from the catalogue: its name and price fill the line.
  await dialog.getByLabel(en.line(1, en.item)).selectOption({ label: 'Retainer' });
  check((await dialog.getByLabel(en.line(1, en.description)).inputValue()) === 'Retainer', 'the catalogue item did not fill the description');
  check((await dialog.getByLabel(`${en.line(1, 'Unit price')} (MYR)`).inputValue()) === '1500.00', 'the catalogue item did not fill the price');
  await dialog.getByRole('button', { name: en.addLine }).click();
  await dialog.getByLabel(en.line(2, en.description)).fill('Support hours');
  await dialog.getByLabel(en.line(2, en.quantity)).fill('2.5');
  await dialog.getByLabel(`${en.line(2, 'Unit price')} (MYR)`).fill('80.50');
  await dialog.getByLabel(en.autoIssue).check();
  await dialog.getByRole('button', { name: en.save }).click();
  await dialog.waitFor({ state: 'detached' });
  await page.getByRole('listitem').filter({ hasText: 'Monthly retainer' }).waitFor();
  let [profile] = await command(page, 'recurring_profile_list', { companyId, archived: false });
  let template = JSON.parse(profile.templateJson);
  check(
    template.lines.length === 2 && template.lines[0].itemId === itemId && template.lines[0].unitPriceMinor === 150000 && template.lines[1].quantityScaled === 2500 && template.lines[1].unitPriceMinor === 8050,
    `the template is stored as ${profile.templateJson}`,
  );
  check(profile.frequency === 'monthly' && profile.autoIssue === true && profile.nextRunDate === today, `the profile is stored as ${JSON.stringify(profile)}`);

  // Evaluate due work: one issued invoice with both lines.
  await page.getByRole('button', { name: en.evaluate }).click();
  await toastText(page, '1 invoice(s), 0 reminder(s)');
  const runs = await command(page, 'recurring_run_list', { companyId });
  check(runs.length === 1 && runs[0].status === 'created' && runs[0].invoiceId, `the runs are ${JSON.stringify(runs)}`);
  const invoice = await command(page, 'document_get', { companyId, kind: 'invoice', documentId: runs[0].invoiceId });
  check(invoice.status === 'issued' && invoice.lines.length === 2, `the generated invoice is ${invoice.status} with ${invoice.lines?.length} lines`);
  await page.getByRole('tab', { name: en.historyTab }).click();
  await page.getByRole('listitem').filter({ hasText: runs[0].invoiceNumber }).waitFor();

  // A rule on the issue date (30 days before due), a reminder from it, shared.
  await page.getByRole('tab', { name: en.remindersTab }).click();
  await page.getByRole('button', { name: en.newRule }).click();
  dialog = page.getByRole('dialog', { name: en.newRule });
  await dialog.getByRole('textbox', { name: en.name, exact: true }).fill('On issue');
  await dialog.getByLabel(en.offset).fill('-30');
  // The dialog says, before the rule is saved, which brace texts no reminder fills.
  await dialog.getByRole('textbox', { name: en.message, exact: true }).fill('Dear {customer_name}, {invoice_number} for {customer} is due on {due_date}; {balance} is open.');
  await dialog.getByText('Not filled, sent as written: {customer_name}, {balance}.', { exact: true }).waitFor();
  await dialog.getByRole('button', { name: en.save }).click();
  await dialog.waitFor({ state: 'detached' });
  await page.getByRole('button', { name: en.evaluate }).click();
  await toastText(page, '0 invoice(s), 1 reminder(s)');
  const reminder = page.getByRole('listitem').filter({ hasText: `${runs[0].invoiceNumber} ·` });
  await reminder.getByRole('button', { name: en.share }).click();
  await toastText(page, en.copied);
  await reminder.getByRole('button', { name: en.share }).and(page.locator(':disabled')).waitFor();
  const [entry] = await command(page, 'reminder_history_list', { companyId });
  check(entry.status === 'delivered' && entry.deliveryType === 'manual_share', `the reminder is ${entry.status} by ${entry.deliveryType}`);
  check(
    entry.messageSnapshot === `Dear {customer_name}, ${runs[0].invoiceNumber} for ${entry.customerName} is due on ${invoice.dueDate}; {balance} is open.`,
    `the reminder reads ${entry.messageSnapshot}`,
  );
  const copied = await page.evaluate(() => window.navigator.clipboard.readText());
  check(copied === entry.messageSnapshot, `the clipboard holds ${copied}`);
  await page.screenshot({ path: join(page.resultsDir, 'recurring-en.png'), fullPage: true });

  // Malay: edit keeps both lines; pause, archive, restore.
  const ms = LABELS['ms-MY'];
  await command(page, 'preferences_update', { input: { locale: 'ms-MY' } });
  await page.reload();
  await openRecurring(page, ms);
  await page.getByRole('button', { name: `${ms.edit} Monthly retainer` }).click();
  dialog = page.getByRole('dialog', { name: ms.edit });
  check((await dialog.getByLabel(ms.line(2, ms.description)).inputValue()) === 'Support hours', 'the second line is not shown when editing');
  await dialog.getByLabel(ms.line(1, ms.description)).fill('Retainer (monthly)');
  await dialog.getByRole('button', { name: ms.save }).click();
  await dialog.waitFor({ state: 'detached' });
  [profile] = await command(page, 'recurring_profile_list', { companyId, archived: false });
  template = JSON.parse(profile.templateJson);
  check(template.lines.length === 2 && template.lines[0].description === 'Retainer (monthly)' && template.dueDays === 30, `after the edit the template is ${profile.templateJson}`);

  await page.getByRole('button', { name: ms.pause, exact: true }).click();
  await page.getByRole('button', { name: ms.resume, exact: true }).waitFor();
  [profile] = await command(page, 'recurring_profile_list', { companyId, archived: false });
  check(profile.status === 'paused', `the paused profile is ${profile.status}`);
  await page.getByRole('button', { name: `${ms.archive} Monthly retainer` }).click();
  await page.getByRole('listitem').filter({ hasText: 'Monthly retainer' }).waitFor({ state: 'detached' });
  await page.getByRole('tab', { name: ms.archiveTab }).click();
  await page.getByRole('listitem').filter({ hasText: 'Monthly retainer' }).getByRole('button', { name: ms.restore }).click();
  await page.getByRole('listitem').filter({ hasText: 'Monthly retainer' }).waitFor({ state: 'detached' });
  await page.getByRole('tab', { name: ms.profilesTab }).click();
  await page.getByRole('listitem').filter({ hasText: 'Monthly retainer' }).waitFor();
  await page.screenshot({ path: join(page.resultsDir, 'recurring-ms-MY.png'), fullPage: true });
  const restored = await command(page, 'recurring_profile_list', { companyId, archived: false });
  check(restored.length === 1 && restored[0].status === 'paused', `the restored profile is ${JSON.stringify(restored[0])}`);
}

/** Runs the walk on a fresh program (see walkCompany). */
export async function runRecurringChecks(options) {
  await walkCompany(
    options,
    'Recurring Check Trading',
    async (page, companyId) => {
      await command(page, 'customer_create', {
        input: {
          companyId,
          customerType: 'company',
          firstName: 'Aina',
          lastName: 'Rahman',
          displayName: 'Harbour Lane Studio',
          displayNameCustom: true,
          email: 'accounts@harbourlane.example',
          consentStatus: 'unknown',
          currencyCode: 'MYR',
          paymentTermsDays: 30,
          customFields: {},
        },
      });
      await command(page, 'item_save', { input: { companyId, itemType: 'service', sku: 'SRV-RET', name: 'Retainer', sellingPriceMinor: 150000, currencyCode: 'MYR', isActive: true } });
    },
    walk,
  );
  console.log('browser test: a two-line monthly profile generates its invoice on "Evaluate due work", a rule\'s reminder is shared and marked, and the profile is edited whole, paused, archived and restored, in en and ms-MY');
}
