/* global document, window */
// The Tax tab of the settings screen in the browser, on a fresh data folder:
// a company made with a default tax; the user adds a tax as the new default,
// is told beside the field about a bad rate and a taken name, edits a tax,
// moves the default and clears it with "No tax", and deletes a tax after
// confirming. What the page shows is checked against what the program
// stored. Then the tab is read in Chinese and in Malay. Screenshots go to
// test-results/.
import { join } from 'node:path';
import { command, openFreshProgram } from './company.mjs';

function check(condition, message) {
  if (!condition) throw new Error(`tax tab: ${message}`);
}

/** The company's taxes as the program answers them, by name. */
async function storedTaxes(page, companyId) {
  const lookups = await command(page, 'catalog_get', { companyId });
  return Object.fromEntries(lookups.taxes.map((tax) => [tax.name, tax]));
}

/** Whether the list marks the tax of that name as the stored default (null: no tax is). */
function defaultBadgeOn(name) {
  const row = document.querySelector('.tax-table .tax-default-badge')?.closest('tr');
  return name === null ? row === undefined || row === null : (row?.textContent?.includes(name) ?? false);
}

async function openTaxTab(page, tabLabel) {
  await page.evaluate(() => {
    window.location.hash = '#settings';
  });
  await page.getByRole('tab', { name: tabLabel }).click();
  await page.locator('.tax-table').waitFor();
}

/** The text of the error beside a field of the tax form. */
async function errorBeside(page, label) {
  const field = page.getByRole('form', { name: 'Add a tax' }).getByRole('textbox', { name: label });
  await page.waitForFunction(
    (id) => document.getElementById(id)?.getAttribute('aria-invalid') === 'true',
    await field.getAttribute('id'),
  );
  const describedBy = await field.getAttribute('aria-describedby');
  return page.evaluate(
    (ids) => ids.split(' ').map((id) => document.getElementById(id)?.textContent ?? '').join(' '),
    describedBy ?? '',
  );
}

async function englishWalk(page, companyId, resultsDir) {
  await openTaxTab(page, 'Tax');
  check(await page.getByRole('radio', { name: 'Make SST the default tax' }).isChecked(), 'the company’s first tax is not shown as the default');

  // A new tax that becomes the default.
  let form = page.getByRole('form', { name: 'Add a tax' });
  await form.getByRole('textbox', { name: 'Tax name' }).fill('  Service tax ');
  await form.getByRole('textbox', { name: 'Rate (%)' }).fill('6.5');
  await form.getByRole('combobox', { name: 'Calculation' }).selectOption('inclusive');
  await form.getByRole('combobox', { name: 'Tax category' }).selectOption('zero_rated');
  await form.getByRole('checkbox', { name: 'Use as the default tax' }).check();
  await form.getByRole('button', { name: 'Add tax' }).click();
  await page.waitForFunction(defaultBadgeOn, 'Service tax');
  let taxes = await storedTaxes(page, companyId);
  const service = taxes['Service tax'];
  check(
    service?.rateBasisPoints === 650 && service.calculationType === 'inclusive' && service.taxCategory === 'zero_rated' && service.isDefault,
    `the new tax was stored as ${JSON.stringify(service)}`,
  );
  check(taxes.SST?.isDefault === false, 'the previous default kept its flag');

  // Errors beside their fields, and nothing stored.
  await form.getByRole('textbox', { name: 'Tax name' }).fill('Bad rate');
  await form.getByRole('textbox', { name: 'Rate (%)' }).fill('6.555');
  await form.getByRole('button', { name: 'Add tax' }).click();
  check(
    (await errorBeside(page, 'Rate (%)')).includes('Use a rate between 0% and 1000% with up to two decimals.'),
    'a rate with three decimals is not refused beside the field',
  );
  await form.getByRole('textbox', { name: 'Tax name' }).fill('sst');
  await form.getByRole('textbox', { name: 'Rate (%)' }).fill('5');
  await form.getByRole('button', { name: 'Add tax' }).click();
  check((await errorBeside(page, 'Tax name')).includes('Another tax already has this name.'), 'a taken name is not shown beside the field');
  await page.screenshot({ path: join(resultsDir, 'settings-tax-errors.png'), fullPage: true });
  taxes = await storedTaxes(page, companyId);
  check(Object.keys(taxes).length === 2, `refused taxes were stored: ${Object.keys(taxes).join(', ')}`);

  // Editing a tax.
  await page.getByRole('button', { name: 'Edit SST' }).click();
  form = page.getByRole('form', { name: 'Edit tax' });
  check((await form.getByRole('textbox', { name: 'Rate (%)' }).inputValue()) === '8', 'the edit form does not show the rate');
  await form.getByRole('textbox', { name: 'Rate (%)' }).fill('10');
  await form.getByRole('button', { name: 'Save tax' }).click();
  await page.getByRole('form', { name: 'Add a tax' }).waitFor();
  taxes = await storedTaxes(page, companyId);
  check(taxes.SST?.rateBasisPoints === 1000 && taxes.SST.isDefault === false, `the edited tax was stored as ${JSON.stringify(taxes.SST)}`);

  // The default moves back, then "No tax" clears it.
  await page.getByRole('radio', { name: 'Make SST the default tax' }).click();
  await page.waitForFunction(defaultBadgeOn, 'SST');
  taxes = await storedTaxes(page, companyId);
  check(taxes.SST?.isDefault && !taxes['Service tax']?.isDefault, 'the default did not move to SST');
  await page.getByRole('radio', { name: 'Use no default tax' }).click();
  await page.waitForFunction(defaultBadgeOn, null);
  taxes = await storedTaxes(page, companyId);
  check(Object.values(taxes).every((tax) => !tax.isDefault), 'a default tax is left after choosing No tax');

  // Deleting after the confirmation.
  await page.getByRole('button', { name: 'Delete Service tax' }).click();
  const dialog = page.getByRole('dialog', { name: 'Delete tax' });
  await dialog.waitFor();
  await page.screenshot({ path: join(resultsDir, 'settings-tax-delete.png'), fullPage: true });
  await dialog.getByRole('button', { name: 'Delete' }).click();
  await dialog.waitFor({ state: 'detached' });
  await page.getByRole('button', { name: 'Delete Service tax' }).waitFor({ state: 'detached' });
  taxes = await storedTaxes(page, companyId);
  check(Object.keys(taxes).join(',') === 'SST', `after the deletion the taxes are ${Object.keys(taxes).join(', ')}`);
  await page.screenshot({ path: join(resultsDir, 'settings-tax.png'), fullPage: true });
}

const OTHER_LANGUAGES = [
  { code: 'zh-CN', tab: '税务', heading: '税率', add: '添加税率' },
  { code: 'ms-MY', tab: 'Cukai', heading: 'Kadar cukai', add: 'Tambah cukai' },
];

/**
 * Runs the checks. `startProgram` starts `tallowen --headless` on a fresh
 * data folder and answers { address, stop }.
 */
export async function runTaxChecks({ browser, startProgram, resultsDir }) {
  const problems = [];
  const { program, context, page } = await openFreshProgram(browser, startProgram, problems);
  try {
    const payload = await command(page, 'company_create', {
      input: {
        name: 'Tax Test Trading',
        currencyCode: 'MYR',
        locale: 'en-MY',
        defaultTax: { name: 'SST', rateBasisPoints: 800, calculationType: 'exclusive' },
      },
    });
    await page.reload();
    await page.waitForSelector('html[data-app-stage="shell"] #main-content');
    await englishWalk(page, payload.activeCompanyId, resultsDir);

    for (const language of OTHER_LANGUAGES) {
      await command(page, 'preferences_update', { input: { locale: language.code } });
      await page.reload();
      await page.waitForSelector(`html[lang="${language.code}"][data-app-stage="shell"]`);
      await openTaxTab(page, language.tab);
      check(
        (await page.getByRole('heading', { level: 2, name: language.heading }).count()) === 1,
        `${language.code}: the tab's heading is missing`,
      );
      check((await page.getByRole('button', { name: language.add }).count()) === 1, `${language.code}: the add button is missing`);
      await page.screenshot({ path: join(resultsDir, `settings-tax-${language.code}.png`), fullPage: true });
    }
    // The refused name clash is the one failed request the browser reports.
    const refusal = problems.findIndex((problem) => /Failed to load resource: .* status of 4\d\d/.test(problem));
    if (refusal >= 0) problems.splice(refusal, 1);
    if (problems.length > 0) throw new Error(problems.join('\n'));
    console.log('browser test: the Tax tab lists, adds, edits, moves and clears the default, and deletes taxes in three languages');
  } finally {
    await context.close();
    await program.stop();
  }
}
