/* global document */
// The CSV transfer panel in the browser, on a fresh program: a user previews
// a customers file with an invalid row, imports it with "update" (the stored
// contact of the same e-mail changes), exports the contacts and downloads the
// template (downloads, as the headless program has no file dialogs); then the
// panel in Chinese. What the page shows is checked against what the program
// stored. Screenshots go to test-results/.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { answerUpdateChecksFromStore } from './shell.mjs';

function check(condition, message) {
  if (!condition) throw new Error(`csv transfer: ${message}`);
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

const FILE = 'first_name,last_name,email,phone\nAnn,Lee-Tan,ann@example.com,+60 12-345 6789\nBo,Chen,bo@example.com,\nCy,,not-an-email,\n';

async function openPanel(page, buttonName) {
  await page.evaluate(() => {
    document.location.hash = '#customers';
  });
  await page.getByRole('button', { name: buttonName }).first().click();
  const dialog = page.getByRole('dialog', { name: buttonName });
  await dialog.waitFor();
  return dialog;
}

async function choose(dialog, name, text) {
  await dialog.locator('input[type="file"]').setInputFiles({ name, mimeType: 'text/csv', buffer: Buffer.from(text, 'utf8') });
}

async function downloaded(page, click) {
  const [download] = await Promise.all([page.waitForEvent('download'), click()]);
  const path = await download.path();
  return { name: download.suggestedFilename(), text: readFileSync(path, 'utf8') };
}

export async function runCsvTransferChecks({ browser, startProgram, resultsDir }) {
  const program = await startProgram();
  const context = await browser.newContext({ viewport: { width: 1440, height: 900 }, acceptDownloads: true });
  await answerUpdateChecksFromStore(context);
  const page = await context.newPage();
  const problems = [];
  page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
  try {
    await page.goto(await program.address);
    await page.waitForSelector('html[data-app-stage="onboarding"]', { timeout: 20_000 });
    await command(page, 'company_create', { input: { name: 'CSV Check Trading', currencyCode: 'MYR', locale: 'en-MY' } });
    const companyId = (await command(page, 'bootstrap_get')).activeCompanyId;
    await command(page, 'customer_create', {
      input: { companyId, customerType: 'individual', firstName: 'Ann', lastName: 'Old', displayName: '', displayNameCustom: false, email: 'ann@example.com', consentStatus: 'unknown', currencyCode: 'MYR', paymentTermsDays: 30 },
    });
    await page.reload();
    await page.waitForSelector('html[data-app-stage="shell"]', { timeout: 20_000 });

    const dialog = await openPanel(page, 'Import / export');
    await choose(dialog, 'people.csv', FILE);
    await dialog.getByText('2 valid').waitFor();
    await dialog.getByText('1 invalid').waitFor();
    await dialog.getByRole('cell', { name: 'email must be valid' }).waitFor();
    await page.screenshot({ path: join(resultsDir, 'csv-preview.png'), fullPage: true });
    const importButton = dialog.getByRole('button', { name: 'Import 2 rows' });
    check(await importButton.isDisabled(), 'the import waits for the continue choice');
    await dialog.getByLabel('When email or phone matches').selectOption('update');
    await dialog.getByRole('checkbox', { name: /Continue, import recoverable contacts/ }).check();
    await importButton.click();
    await page.getByText('Imported 2 rows successfully.').waitFor();
    const stored = await command(page, 'customer_list', {
      input: { companyId, search: '', customerType: null, currencyCode: null, includeArchived: false, archivedOnly: false, limit: 100, offset: 0, fieldFilters: {} },
    });
    const names = stored.items.map((c) => `${c.firstName} ${c.lastName}`).sort();
    check(JSON.stringify(names) === JSON.stringify(['Ann Lee-Tan', 'Bo Chen']), `stored contacts: ${names.join(', ')}`);

    const exported = await downloaded(page, () => dialog.getByRole('button', { name: 'Export contacts' }).click());
    check(exported.name === 'tallowen-customers.csv', `export name ${exported.name}`);
    check(exported.text.startsWith('\uFEFFcustomer_type,first_name'), 'the export starts with its mark and header');
    check(exported.text.includes("'+60123456789"), 'the phone is guarded');
    await page.getByText('Exported 2 rows.').waitFor();
    const template = await downloaded(page, () => dialog.getByRole('button', { name: 'Download template' }).click());
    check(template.name === 'tallowen-customers-template.csv', `template name ${template.name}`);
    check(template.text.includes('"+60123456789"'), 'the template has its example row');
    await dialog.getByRole('button', { name: 'Cancel' }).click();

    await command(page, 'preferences_update', { input: { locale: 'zh-CN' } });
    await page.reload();
    await page.waitForSelector('html[data-app-stage="shell"]', { timeout: 20_000 });
    const chinese = await openPanel(page, '导入 / 导出');
    await choose(chinese, '联系人.csv', '\uFEFFfirst_name,last_name,email\n小明,陈,xiaoming@example.com\n');
    await chinese.getByText('1 行有效').waitFor();
    await chinese.getByRole('button', { name: '导入 1 行' }).click();
    await page.getByText('已成功导入 1 行。').waitFor();
    await page.screenshot({ path: join(resultsDir, 'csv-zh.png'), fullPage: true });
    if (problems.length > 0) throw new Error(problems.join('\n'));
    console.log('browser test: the CSV transfer panel previews, imports with update, exports and downloads the template in en and zh-CN');
  } finally {
    await context.close();
    await program.stop();
  }
}
