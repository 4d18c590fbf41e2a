/* global document, window */
// Company screens in the browser, each run on a fresh data folder: a new user
// completes first-time setup in each interface language and lands on the
// dashboard; in English the user then edits the profile (autosave, fast
// typing), changes a number sequence, switches the colour mode and the
// application theme, creates a second company and switches back. What the
// page shows is checked against what the program stored. Screenshots go to
// test-results/.
import { join } from 'node:path';
import { answerUpdateChecksFromStore } from './shell.mjs';

function check(condition, message) {
  if (!condition) throw new Error(`company screens: ${message}`);
}

/** Calls a command through the page's bridge with the page's own session and answers its result. */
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

const stage = (page) => page.getAttribute('html', 'data-app-stage');

/** A one-pixel PNG picture for the logo field. */
const PIXEL_PNG = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==',
  'base64',
);

const LANGUAGES = [
  { code: 'en', locale: 'en-MY', title: 'Your business records, under your control.', dashboard: 'Dashboard', currency: 'MYR' },
  { code: 'zh-CN', locale: 'zh-CN', title: '您的业务记录，由您掌控。', dashboard: '仪表板', currency: 'SGD' },
  { code: 'ms-MY', locale: 'ms-MY', title: 'Rekod perniagaan anda, di bawah kawalan anda.', dashboard: 'Papan pemuka', currency: 'USD' },
];

/** Signs in on a fresh program and answers the page on the onboarding screen. */
export async function openFreshProgram(browser, startProgram, problems) {
  const program = await startProgram();
  const context = await browser.newContext({ viewport: { width: 1440, height: 900 } });
  await answerUpdateChecksFromStore(context);
  const page = await context.newPage();
  page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
  page.on('console', (message) => {
    if (message.type() === 'error') problems.push(`console error: ${message.text()}`);
  });
  await page.goto(await program.address);
  await page.waitForURL((url) => url.pathname === '/' && !url.search.includes('token'));
  await page.waitForSelector('html[data-app-stage="onboarding"]', { timeout: 20_000 });
  return { program, context, page };
}

/** First-time setup in one language, answering the created company's id. */
async function onboard(page, language, resultsDir) {
  // The language applies at once, before any company exists.
  await page.selectOption('.onboarding__language select', language.code);
  await page.waitForSelector(`html[lang="${language.code}"]`);
  await page.waitForFunction((title) => document.querySelector('.onboarding h1')?.textContent === title, language.title);
  check(
    await page.evaluate(() => document.activeElement?.getAttribute('name') === 'name'),
    'the company name field does not have the focus',
  );

  await page.fill('input[name="name"]', `Acme ${language.code} Trading`);
  await page.fill('input[name="registrationNumber"]', '202001234567');
  await page.selectOption('select[name="currencyCode"]', language.currency);
  await page.fill('input[name="email"]', 'billing@acme.example');
  await page.setInputFiles('input[name="logo"]', { name: 'logo.png', mimeType: 'image/png', buffer: PIXEL_PNG });
  await page.waitForSelector('.onboarding__logo-preview');
  await page.screenshot({ path: join(resultsDir, `onboarding-${language.code}-step1.png`), fullPage: true });
  await page.click('button[type="submit"]');

  await page.waitForSelector('select[name="taxMode"]');
  await page.selectOption('select[name="taxMode"]', 'custom');
  await page.fill('input[name="taxRate"]', '6');
  await page.fill('input[name="rounding"]', '0.05');
  await page.screenshot({ path: join(resultsDir, `onboarding-${language.code}-step2.png`), fullPage: true });
  await page.click('button[type="submit"]');

  await page.waitForSelector('html[data-app-stage="shell"]', { timeout: 20_000 });
  await page.waitForFunction(
    (title) => document.querySelector('.dashboard-page h1')?.textContent === title,
    language.dashboard,
  );
  // After "Create company" focus is in the shell, not on the page body, and the dashboard opens at its top.
  check(await page.evaluate(() => document.activeElement !== document.body && document.activeElement !== null), `${language.code}: focus fell to the page body`);
  check((await page.evaluate(() => window.scrollY)) === 0, `${language.code}: the dashboard did not open at its top`);
  await page.screenshot({ path: join(resultsDir, `dashboard-${language.code}.png`), fullPage: true });

  const payload = await command(page, 'bootstrap_get');
  check(payload.companies.length === 1, `${language.code}: expected one company, found ${payload.companies.length}`);
  const profile = await command(page, 'company_profile_get', { companyId: payload.activeCompanyId });
  check(profile.name === `Acme ${language.code} Trading`, `${language.code}: the name was stored as ${profile.name}`);
  check(profile.locale === language.locale, `${language.code}: the locale was stored as ${profile.locale}`);
  check(profile.currencyCode === language.currency, `${language.code}: the currency was stored as ${profile.currencyCode}`);
  check(profile.defaultRoundingMinor === 5, `${language.code}: the rounding was stored as ${profile.defaultRoundingMinor}`);
  check(profile.logoDataUrl?.startsWith('data:image/png;base64,'), `${language.code}: the logo was not stored`);
  check(payload.locale === language.code, `${language.code}: the language preference is ${payload.locale}`);
  return payload.activeCompanyId;
}

const statusText = (page) => page.textContent('.settings-autosave .autosave-status');

async function waitForSaved(page) {
  await page.waitForFunction(
    () => document.querySelector('.settings-autosave .autosave-status')?.classList.contains('autosave-status--saved'),
    undefined,
    { timeout: 15_000 },
  );
}

/** Profile autosave, number sequence, appearance and companies, in English. */
async function settingsWalk(page, companyId, resultsDir) {
  await page.evaluate(() => {
    window.location.hash = '#settings';
  });
  const name = page.getByRole('textbox', { name: 'Company name' });
  await name.waitFor();
  check((await statusText(page)) === 'Changes save automatically.', 'the autosave footer does not start idle');

  // Typing, then a pause: one save, and the header follows the new name.
  await name.click();
  await page.keyboard.press('End');
  await page.keyboard.type(' Sdn Bhd', { delay: 40 });
  await waitForSaved(page);
  let profile = await command(page, 'company_profile_get', { companyId });
  check(profile.name === 'Acme en Trading Sdn Bhd', `the autosaved name is ${profile.name}`);
  check(profile.revision === 2, `one pause should make one save; the revision is ${profile.revision}`);
  await page.waitForFunction(() => document.body.textContent?.includes('Acme en Trading Sdn Bhd'));

  // Fast typing across several fields, leaving each at once: nothing lost, no conflict.
  const phone = page.getByRole('textbox', { name: 'Phone' });
  await phone.click();
  await page.keyboard.type('+60 3-2181 4567', { delay: 5 });
  await page.keyboard.press('Tab');
  await page.keyboard.type('https://acme.example', { delay: 5 });
  await page.keyboard.press('Tab');
  const address = page.getByRole('textbox', { name: 'Business address' });
  await address.click();
  await page.keyboard.type('12 Jalan Ampang', { delay: 5 });
  await page.keyboard.press('Enter');
  await page.keyboard.type('50450 Kuala Lumpur', { delay: 5 });
  await page.getByRole('textbox', { name: 'Email' }).click();
  await waitForSaved(page);
  profile = await command(page, 'company_profile_get', { companyId });
  check(profile.phone === '+60 3-2181 4567', `the phone was stored as ${profile.phone}`);
  check(profile.website === 'https://acme.example', `the website was stored as ${profile.website}`);
  check(profile.businessAddress === '12 Jalan Ampang\n50450 Kuala Lumpur', `the address was stored as ${JSON.stringify(profile.businessAddress)}`);
  check((await page.locator('.page-error').count()) === 0, 'an error is shown after fast typing');
  await page.screenshot({ path: join(resultsDir, 'settings-company.png'), fullPage: true });

  // Document defaults: the shipping charge in the company's currency digits.
  await page.getByRole('tab', { name: 'Document Preference' }).click();
  const shipping = page.getByRole('spinbutton', { name: 'Default shipping / charges (MYR)' });
  await shipping.fill('12.5');
  await shipping.blur();
  await waitForSaved(page);
  profile = await command(page, 'company_profile_get', { companyId });
  check(profile.defaultShippingMinor === 1250, `the shipping default was stored as ${profile.defaultShippingMinor}`);

  // A number sequence: edited locally, saved with its button.
  await page.getByRole('tab', { name: 'Number sequences' }).click();
  const invoice = page.getByRole('form', { name: 'Invoice' });
  await invoice.getByRole('textbox', { name: 'Prefix' }).fill('INV{YYYY}');
  await invoice.getByRole('spinbutton', { name: 'Padding' }).fill('6');
  await invoice.getByRole('button', { name: 'Save changes' }).click();
  await page.getByText('Changes saved successfully.').waitFor();
  const sequences = await command(page, 'company_number_sequences_list', { companyId });
  const stored = sequences.find((entry) => entry.documentType === 'invoice');
  check(stored.prefix === 'INV{YYYY}' && stored.padding === 6, `the invoice sequence was stored as ${JSON.stringify(stored)}`);
  await page.screenshot({ path: join(resultsDir, 'settings-numbers.png'), fullPage: true });

  // Appearance applies at once.
  await page.getByRole('tab', { name: 'Appearance' }).click();
  await page.getByRole('button', { name: /^Dark/ }).click();
  await page.waitForSelector('html[data-theme="dark"]');
  await page.getByRole('button', { name: /^Classic/ }).click();
  await page.waitForSelector('html[data-app-theme="classic"]');
  await page.screenshot({ path: join(resultsDir, 'settings-appearance-dark-classic.png'), fullPage: true });
  const preferences = await command(page, 'bootstrap_get');
  check(preferences.theme === 'dark' && preferences.appTheme === 'classic', 'the appearance was not stored');

  // A second company, then back to the first.
  await page.evaluate(() => {
    window.location.hash = '#companies';
  });
  await page.getByRole('button', { name: 'Add company' }).click();
  const dialog = page.getByRole('dialog', { name: 'Create company' });
  await dialog.getByRole('textbox', { name: /Company name/ }).fill('Borneo Supplies');
  await dialog.getByRole('combobox', { name: 'Default currency' }).selectOption('EUR');
  await dialog.getByRole('button', { name: 'Create company' }).click();
  await dialog.waitFor({ state: 'detached' });
  await page.waitForFunction(() => document.activeElement !== document.body && document.activeElement !== null);
  let payload = await command(page, 'bootstrap_get');
  const second = payload.companies.find((entry) => entry.name === 'Borneo Supplies');
  check(second?.isActive === true && second.currencyCode === 'EUR', 'the new company is not active');
  await page.screenshot({ path: join(resultsDir, 'companies.png'), fullPage: true });

  await page.getByRole('button', { name: 'Switch company: Acme en Trading Sdn Bhd' }).click();
  await page.waitForFunction(
    () => document.querySelector('.company-card.is-active h2')?.textContent === 'Acme en Trading Sdn Bhd',
  );
  payload = await command(page, 'bootstrap_get');
  check(payload.activeCompanyId === companyId, 'switching back did not make the first company active');

  // Manage details of the other company: switch, then its settings.
  await page.getByRole('button', { name: 'Manage details: Borneo Supplies' }).click();
  await page.waitForFunction(() => window.location.hash === '#settings');
  await page.waitForFunction(
    () => document.querySelector('input[name="name"]')?.value === 'Borneo Supplies',
    undefined,
    { timeout: 15_000 },
  );
}

/**
 * Runs the checks. `startProgram` starts `tallowen --headless` on a fresh
 * data folder and answers { address, stop }.
 */
export async function runCompanyChecks({ browser, startProgram, resultsDir }) {
  for (const language of LANGUAGES) {
    const problems = [];
    const { program, context, page } = await openFreshProgram(browser, startProgram, problems);
    try {
      const companyId = await onboard(page, language, resultsDir);
      if (language.code === 'en') await settingsWalk(page, companyId, resultsDir);
      check((await stage(page)) === 'shell', `${language.code}: the page left the shell`);
      if (problems.length > 0) throw new Error(problems.join('\n'));
      console.log(`browser test: first-time setup in ${language.code} reached the dashboard${language.code === 'en' ? '; profile, numbers, appearance and companies work' : ''}`);
    } finally {
      await context.close();
      await program.stop();
    }
  }
}
