/* global document, window */
// The contacts screens in the browser, on a fresh program: a user defines a
// contact field of each type, adds a company contact and a person (country
// and language from the suggestions, every custom field filled), sees a
// refused e-mail beside its field, filters the list by a custom field,
// bulk-edits two contacts, makes a group of them, archives and restores one, keeps and then clears
// the value of an archived field, deletes a contact without history and is
// refused for one with a document; then the screen in Chinese. What the page
// shows is checked against what the program stored. Screenshots go to
// test-results/.
import { join } from 'node:path';
import { answerUpdateChecksFromStore } from './shell.mjs';

function check(condition, message) {
  if (!condition) throw new Error(`contacts: ${message}`);
}

function command(page, name, args = {}) {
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

/** The accessible description of a field: the texts its aria-describedby names. */
const description = (locator) =>
  locator.evaluate((element) =>
    (element.getAttribute('aria-describedby') ?? '')
      .split(' ')
      .map((id) => document.getElementById(id)?.textContent ?? '')
      .join(' ')
      .trim(),
  );

async function storedContacts(page, companyId, archivedOnly = false) {
  const answer = await command(page, 'customer_list', {
    input: { companyId, search: '', customerType: null, currencyCode: null, includeArchived: false, archivedOnly, limit: 100, offset: 0, fieldFilters: {} },
  });
  return answer.items;
}

const VARIABLES = [
  { label: 'Account manager', key: 'account_manager', type: 'text' },
  { label: 'Seats', key: 'seats', type: 'number' },
  { label: 'VIP', key: 'vip', type: 'boolean' },
  { label: 'Renewal date', key: 'renewal_date', type: 'date' },
  { label: 'Region', key: 'region', type: 'single_select', options: 'North\nSouth' },
  { label: 'Channels', key: 'channels', type: 'multi_select', options: 'Email\n  \nPhone\nPost' },
];

async function openContacts(page) {
  await page.evaluate(() => {
    window.location.hash = '#customers';
  });
  await page.waitForSelector('.contacts-page .contacts-surface:not([aria-busy="true"])');
}

async function addVariables(page) {
  await page.getByRole('button', { name: 'Manage Variable' }).click();
  const dialog = page.getByRole('dialog', { name: 'Manage Variable' });
  await dialog.getByText('No active Variables.').waitFor();
  for (const variable of VARIABLES) {
    await dialog.getByRole('textbox', { name: /Label/ }).fill(variable.label);
    check((await dialog.getByRole('textbox', { name: /Key/ }).inputValue()) === variable.key, `the key of ${variable.label} is not ${variable.key}`);
    await dialog.getByRole('combobox', { name: 'Type' }).selectOption(variable.type);
    if (variable.options) await dialog.getByRole('textbox', { name: /Options/ }).fill(variable.options);
    await dialog.getByRole('button', { name: 'Save' }).click();
    await dialog.getByRole('list', { name: 'Variables' }).getByText(variable.label, { exact: true }).waitFor();
  }
  await page.screenshot({ path: join(page.resultsDir, 'contacts-variables.png'), fullPage: true });
  await page.keyboard.press('Escape');
  await dialog.waitFor({ state: 'detached' });
}

async function addCompanyContact(page, companyId) {
  await page.getByRole('button', { name: 'New contact' }).first().click();
  const dialog = page.getByRole('dialog', { name: 'New contact' });
  await dialog.getByRole('textbox', { name: 'First Name' }).fill('Aina');
  await dialog.getByRole('textbox', { name: 'Last Name' }).fill('Rahman');
  const display = dialog.getByRole('textbox', { name: 'Display name' });
  check((await display.inputValue()) === 'Aina Rahman', 'the display name does not follow the names');
  await display.fill('Harbour Lane Studio');
  await dialog.getByRole('textbox', { name: 'Email' }).fill('Accounts@HarbourLane.example');
  await dialog.getByRole('button', { name: 'More fields' }).click();

  // Country by typing and the keyboard; language by a click.
  const country = dialog.getByRole('combobox', { name: 'Country' });
  await country.fill('malays');
  await dialog.getByRole('option', { name: /Malaysia/ }).waitFor();
  await country.press('ArrowDown');
  await country.press('Enter');
  check((await country.inputValue()) === 'Malaysia', `the country reads ${await country.inputValue()}`);
  check((await description(country)).includes('Malaysia (MY)'), 'the chosen country does not show its code');
  const language = dialog.getByRole('combobox', { name: 'Language' });
  await language.fill('mala');
  await dialog.getByRole('option', { name: /^Malay\b/ }).click();

  await dialog.getByRole('textbox', { name: 'Account manager' }).fill('Lee');
  await dialog.getByRole('spinbutton', { name: 'Seats' }).fill('12');
  await dialog.getByRole('combobox', { name: 'VIP' }).selectOption('true');
  await dialog.getByLabel('Renewal date').fill('2027-01-31');
  await dialog.getByRole('combobox', { name: 'Region' }).selectOption('North');
  await dialog.getByRole('listbox', { name: 'Channels' }).selectOption(['Email', 'Post']);
  await page.screenshot({ path: join(page.resultsDir, 'contacts-editor.png'), fullPage: true });
  await dialog.getByRole('button', { name: 'Save' }).click();
  await dialog.waitFor({ state: 'detached' });
  await page.getByText('Contact created successfully.').waitFor();

  const [stored] = await storedContacts(page, companyId);
  check(stored.displayName === 'Harbour Lane Studio' && stored.displayNameCustom === true, `the display name was stored as ${stored.displayName}`);
  check(stored.email === 'accounts@harbourlane.example', `the e-mail was stored as ${stored.email}`);
  check(stored.countryName === 'Malaysia' && stored.countryCode === 'MY', `the country was stored as ${stored.countryName} ${stored.countryCode}`);
  check(stored.preferredLanguage === 'Malay' && stored.languageCode === 'ms', `the language was stored as ${stored.preferredLanguage} ${stored.languageCode}`);
  const expected = { account_manager: 'Lee', channels: '["Email","Post"]', region: 'North', renewal_date: '2027-01-31', seats: '12', vip: 'true' };
  const sorted = Object.fromEntries(Object.entries(stored.customFields).sort(([left], [right]) => left.localeCompare(right)));
  check(JSON.stringify(sorted) === JSON.stringify(expected), `the custom fields were stored as ${JSON.stringify(stored.customFields)}`);
  return stored.id;
}

async function addPerson(page) {
  await page.getByRole('button', { name: 'New contact' }).first().click();
  const dialog = page.getByRole('dialog', { name: 'New contact' });
  await dialog.getByRole('combobox', { name: 'Contact type' }).selectOption('individual');
  await dialog.getByRole('textbox', { name: 'First Name' }).fill('Daniel');
  await dialog.getByRole('textbox', { name: 'Last Name' }).fill('Tan');

  // A refused e-mail: beside its field and in a toast; nothing typed is lost.
  const email = dialog.getByRole('textbox', { name: 'Email' });
  await email.fill('daniel@');
  await dialog.getByRole('button', { name: 'Save' }).click();
  await page.waitForSelector('.contact-editor-dialog input[name="email"][aria-invalid="true"]');
  check((await description(email)) === 'Enter a valid email address.', `the e-mail refusal reads ${await description(email)}`);
  check((await email.inputValue()) === 'daniel@', 'the refused e-mail was not kept');
  await page.locator('.app-toast-region').getByText('Enter a valid email address.').waitFor();
  await email.fill('daniel.tan@example.com');
  await dialog.getByRole('button', { name: 'Save' }).click();
  await dialog.waitFor({ state: 'detached' });
  await page.getByRole('row', { name: /Daniel Tan/ }).waitFor();
}

async function filterByCustomField(page) {
  await page.getByRole('button', { name: 'Table & filters' }).click();
  const dialog = page.getByRole('dialog', { name: 'Table & filters' });
  await dialog.getByRole('checkbox', { name: 'Show Region' }).check();
  await dialog.getByRole('textbox', { name: 'Filter Region' }).fill('North');
  await dialog.getByRole('button', { name: 'Apply view' }).click();
  await dialog.waitFor({ state: 'detached' });
  await page.waitForFunction(() => document.querySelectorAll('.contacts-table tbody tr').length === 1);
  await page.getByRole('row', { name: /Harbour Lane Studio/ }).getByText('Region: North').waitFor();
  check((await page.locator('.pagination').textContent()).includes('Showing 1–1 of 1'), 'the filtered list does not count one contact');

  await page.getByRole('button', { name: 'Table & filters' }).click();
  await dialog.getByRole('button', { name: 'Clear filters' }).click();
  await dialog.getByRole('button', { name: 'Apply view' }).click();
  await page.waitForFunction(() => document.querySelectorAll('.contacts-table tbody tr').length === 2);
}

async function bulkEdit(page, companyId) {
  await page.getByRole('checkbox', { name: 'Select all contacts on this page' }).check();
  const bar = page.getByRole('region', { name: 'Bulk contact actions' });
  await bar.getByText('2 selected').waitFor();
  await bar.getByRole('button', { name: 'Edit selected' }).click();
  const dialog = page.getByRole('dialog', { name: 'Edit 2 contacts' });
  const apply = dialog.getByRole('button', { name: 'Apply to selected' });
  await dialog.getByRole('textbox', { name: 'Currency' }).fill('sg');
  check(await apply.isDisabled(), 'Apply is enabled with a two-letter currency and no type');
  await dialog.getByRole('textbox', { name: 'Currency' }).fill('sgd');
  await apply.click();
  await dialog.waitFor({ state: 'detached' });
  await page.getByText('2 contacts updated successfully.').waitFor();
  const stored = await storedContacts(page, companyId);
  check(stored.every((contact) => contact.currencyCode === 'SGD'), 'the bulk edit did not store SGD for both');
  // The list is read again after the message shows; the selection ends with it.
  await bar.waitFor({ state: 'detached' }).catch(() => {});
  check((await bar.count()) === 0, 'the selection outlived the reload');
}

async function makeGroup(page, companyId) {
  await page.getByRole('button', { name: 'Contact groups' }).click();
  const dialog = page.getByRole('dialog', { name: 'Contact groups' });
  await dialog.getByText('No contact groups yet').waitFor();
  await dialog.getByRole('button', { name: 'Create group' }).click();
  await dialog.getByRole('textbox', { name: /Group name/ }).fill('Retainers');
  const save = dialog.getByRole('button', { name: 'Save' });
  check(await save.isDisabled(), 'a group without members can be saved');
  await dialog.getByRole('searchbox').fill('harbour');
  await dialog.getByRole('checkbox', { name: /Harbour Lane Studio/ }).check();
  await dialog.getByRole('searchbox').fill('');
  await dialog.getByRole('checkbox', { name: /Daniel Tan/ }).check();
  await dialog.getByText('2 contacts selected').waitFor();
  await save.click();
  await page.getByText('Contact group created successfully.').waitFor();
  await dialog.getByText('2 contacts', { exact: true }).waitFor();
  const [group] = await command(page, 'contact_group_list', { companyId });
  check(group.name === 'Retainers' && group.customerIds.length === 2, `the group was stored as ${JSON.stringify(group)}`);
  await page.screenshot({ path: join(page.resultsDir, 'contacts-groups.png'), fullPage: true });
  await page.keyboard.press('Escape');
  await dialog.waitFor({ state: 'detached' });
}

async function archiveAndRestore(page, companyId) {
  await page.getByRole('button', { name: 'Archive Daniel Tan' }).click();
  const confirm = page.getByRole('dialog', { name: 'Archive contact' });
  await confirm.getByRole('button', { name: 'Archive' }).click();
  await page.getByText('Daniel Tan archived successfully.').waitFor();
  await page.waitForFunction(() => document.querySelectorAll('.contacts-table tbody tr').length === 1);

  await page.getByRole('button', { name: 'Archived contacts' }).click();
  await page.getByRole('heading', { name: 'Archived contacts', level: 1 }).waitFor();
  await page.getByRole('button', { name: 'Restore Daniel Tan' }).click();
  await page.getByText('Daniel Tan restored successfully.').waitFor();
  await page.getByText('No archived contacts').waitFor();
  check((await storedContacts(page, companyId, true)).length === 0, 'the restored contact is still archived');
  await page.getByRole('button', { name: 'Back to contacts' }).click();
  await page.getByRole('heading', { name: 'Contacts', level: 1 }).waitFor();
  await page.waitForFunction(() => document.querySelectorAll('.contacts-table tbody tr').length === 2);
}

/** An archived field's value shows read-only, survives a save and goes when cleared. */
async function archivedFieldValue(page, companyId, contactId) {
  const variables = await command(page, 'contact_variable_list', { companyId, includeArchived: false });
  const manager = variables.find((variable) => variable.variableKey === 'account_manager');
  await command(page, 'contact_variable_set_archived', { companyId, variableId: manager.id, archived: true });
  await page.reload();
  await page.waitForSelector('.contacts-page .contacts-table');

  const edit = async () => {
    await page.getByRole('button', { name: 'Edit Harbour Lane Studio' }).click();
    return page.getByRole('dialog', { name: 'Edit contact' });
  };
  let dialog = await edit();
  const kept = dialog.getByRole('status', { name: 'Account manager' });
  check((await kept.textContent()) === 'Lee', 'the archived field’s value is not shown');
  check((await dialog.getByRole('textbox', { name: 'Account manager' }).count()) === 0, 'the archived field can be typed in');
  await dialog.getByRole('textbox', { name: 'Job title' }).fill('Owner');
  await dialog.getByRole('button', { name: 'Save' }).click();
  await dialog.waitFor({ state: 'detached' });
  let stored = (await storedContacts(page, companyId)).find((contact) => contact.id === contactId);
  check(stored.customFields.account_manager === 'Lee' && stored.jobTitle === 'Owner', `the save lost the archived value: ${JSON.stringify(stored.customFields)}`);

  dialog = await edit();
  await dialog.getByRole('button', { name: 'Clear Account manager' }).click();
  await dialog.getByText('Removed when you save.').waitFor();
  await dialog.getByRole('button', { name: 'Save' }).click();
  await dialog.waitFor({ state: 'detached' });
  stored = (await storedContacts(page, companyId)).find((contact) => contact.id === contactId);
  check(stored.customFields.account_manager === undefined, 'the cleared archived value is still stored');
}

async function deleteFlows(page, companyId, contactId) {
  await command(page, 'document_save_draft', {
    input: {
      companyId,
      kind: 'invoice',
      customerId: contactId,
      issueDate: '2026-03-01',
      dueDate: '2026-03-31',
      currencyCode: 'SGD',
      documentDiscountType: 'none',
      documentDiscountValue: 0,
      shippingMinor: 0,
      roundingMinor: 0,
      presentation: {},
      lines: [{ description: 'Consulting', quantityScaled: 1000, quantityScale: 1000, unitPriceMinor: 15000, discountBasisPoints: 0 }],
    },
  });

  await page.getByRole('button', { name: 'Delete Harbour Lane Studio' }).click();
  let confirm = page.getByRole('dialog', { name: 'Delete 1 contacts?' });
  await confirm.getByRole('button', { name: 'Confirm delete' }).click();
  await page.locator('.app-toast-region').getByText('This contact has business history and cannot be deleted. Archive it instead.').waitFor();
  check(await confirm.isVisible(), 'the refused delete closed its dialog');
  await confirm.getByRole('button', { name: 'Cancel' }).click();

  await page.getByRole('button', { name: 'Delete Daniel Tan' }).click();
  confirm = page.getByRole('dialog', { name: 'Delete 1 contacts?' });
  await confirm.getByRole('button', { name: 'Confirm delete' }).click();
  await page.getByText('Daniel Tan deleted successfully.').waitFor();
  await page.waitForFunction(() => document.querySelectorAll('.contacts-table tbody tr').length === 1);
  const stored = await storedContacts(page, companyId);
  check(stored.length === 1 && stored[0].id === contactId, 'the wrong contact was deleted');
}

/** A contact chosen in the global search opens on the contacts screen, loaded afresh. */
async function openFromGlobalSearch(page) {
  await page.evaluate(() => {
    window.location.hash = '#dashboard';
  });
  await page.reload();
  await page.waitForSelector('.dashboard-page h1');
  await page.keyboard.press('Control+k');
  await page.keyboard.type('harbour');
  await page.getByRole('option', { name: /^Harbour Lane Studio/ }).click();
  const dialog = page.getByRole('dialog', { name: 'Edit contact' });
  await dialog.waitFor();
  check((await dialog.getByRole('textbox', { name: 'Display name' }).inputValue()) === 'Harbour Lane Studio', 'the search opened another contact');
  check((await page.locator('.contacts-toolbar input[type="search"]').inputValue()) === 'harbour', 'the search text did not reach the list');
  await dialog.getByRole('button', { name: 'Cancel' }).click();
  await dialog.waitFor({ state: 'detached' });
}

/** The screen in Chinese: a new contact through the Chinese labels. */
async function chineseWalk(page, companyId) {
  await command(page, 'preferences_update', { input: { locale: 'zh-CN' } });
  await page.reload();
  await page.getByRole('heading', { name: '联系人', level: 1 }).waitFor();
  await page.getByRole('button', { name: '新建联系人' }).first().click();
  const dialog = page.getByRole('dialog', { name: '新建联系人' });
  await dialog.getByRole('textbox', { name: '名字' }).fill('小明');
  await dialog.getByRole('button', { name: '更多字段' }).click();
  const country = dialog.getByRole('combobox', { name: '国家/地区' });
  await country.fill('singapore');
  await country.press('ArrowDown');
  await country.press('Enter');
  await dialog.getByRole('button', { name: '保存' }).click();
  await dialog.waitFor({ state: 'detached' });
  await page.getByRole('row', { name: /小明/ }).waitFor();
  await page.screenshot({ path: join(page.resultsDir, 'contacts-zh-CN.png'), fullPage: true });
  const stored = (await storedContacts(page, companyId)).find((contact) => contact.displayName === '小明');
  check(stored?.countryCode === 'SG', `the Chinese walk stored ${JSON.stringify(stored)}`);
}

/**
 * Runs the walk. `startProgram` starts `tallowen --headless` on a fresh data
 * folder and answers { address, stop }.
 */
export async function runContactChecks({ browser, startProgram, resultsDir }) {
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
    await command(page, 'company_create', { input: { name: 'Contacts Check Trading', currencyCode: 'MYR', locale: 'en-MY' } });
    const companyId = (await command(page, 'bootstrap_get')).activeCompanyId;
    await page.reload();
    await page.waitForSelector('html[data-app-stage="shell"]', { timeout: 20_000 });
    await openContacts(page);
    await page.getByText('No contacts yet').waitFor();

    await addVariables(page);
    const contactId = await addCompanyContact(page, companyId);
    await addPerson(page);
    await page.screenshot({ path: join(resultsDir, 'contacts-list.png'), fullPage: true });
    await filterByCustomField(page);
    await bulkEdit(page, companyId);
    await makeGroup(page, companyId);
    await archiveAndRestore(page, companyId);
    await archivedFieldValue(page, companyId, contactId);
    await deleteFlows(page, companyId, contactId);

    await page.setViewportSize({ width: 390, height: 800 });
    await page.getByRole('button', { name: 'Edit Harbour Lane Studio' }).waitFor();
    await page.screenshot({ path: join(resultsDir, 'contacts-390.png'), fullPage: true });
    await page.setViewportSize({ width: 1440, height: 900 });

    await openFromGlobalSearch(page);
    await chineseWalk(page, companyId);
    if (problems.length > 0) throw new Error(problems.join('\n'));
    console.log('browser test: contacts, their fields of each type, filters, bulk edit, groups, archive, restore and delete work in en and zh-CN');
  } finally {
    await context.close();
    await program.stop();
  }
}
