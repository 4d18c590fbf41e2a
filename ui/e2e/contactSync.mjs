/* global window */
// Contact sync in the browser, on a fresh program whose home folder holds an
// installed Crateholm (an empty bundle: only its executable is looked for)
// and the exchange folder. A scripted Crateholm reads and writes its files
// there as the real application would. The user switches Crateholm on and
// chooses Live in Settings; a contact created in Tallowen reaches Crateholm's
// side of the folder, and a contact that Crateholm publishes appears in the
// open contacts list without a reload.
//
// Environment: TALLOWEN_BIN as for program.mjs.
import { mkdirSync, mkdtempSync, readFileSync, renameSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { randomUUID } from 'node:crypto';
import { command } from './documents.mjs';
import { startProgram } from './program.mjs';
import { answerUpdateChecksFromStore } from './shell.mjs';

function check(condition, message) {
  if (!condition) throw new Error(`contact sync: ${message}`);
}

/** Waits until `probe` answers something other than undefined; its answer. */
async function eventually(probe, what, timeoutMs = 30_000) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const value = probe();
    if (value !== undefined) return value;
    if (Date.now() > end) throw new Error(`contact sync: ${what} within ${timeoutMs} ms`);
    await new Promise((resolveWait) => setTimeout(resolveWait, 200));
  }
}

/** A home folder with Crateholm installed; the exchange folder lies below it. */
function crateholmHome() {
  const home = mkdtempSync(join(tmpdir(), 'tallowen-contact-sync-home-'));
  const bundle = join(home, 'Applications', 'Crateholm.app', 'Contents', 'MacOS');
  mkdirSync(bundle, { recursive: true });
  writeFileSync(join(bundle, 'crateholm'), '#!/bin/sh\n', { mode: 0o700 });
  const dataHome = join(home, '.local', 'share');
  return {
    env: { HOME: home, XDG_DATA_HOME: dataHome },
    exchange: join(dataHome, 'Quenmark', 'ContactSync', 'v1'),
    remove: () => rmSync(home, { recursive: true, force: true }),
  };
}

/** Crateholm as the walk scripts it: it keeps its own entries and reads Tallowen's. */
class ScriptedCrateholm {
  constructor(exchange) {
    this.exchange = exchange;
    this.entries = [];
  }

  tallowenEntries() {
    try {
      return JSON.parse(readFileSync(join(this.exchange, 'snapshots', 'tallowen.json'), 'utf8')).entries;
    } catch {
      return [];
    }
  }

  /** Adds a contact of its own and publishes its snapshot by replacing the file. */
  publish(contact) {
    this.entries.push({
      localId: `crateholm-${this.entries.length + 1}`,
      syncId: randomUUID(),
      sourceApp: 'crateholm',
      updatedAt: Date.now(),
      state: 'active',
      contact,
    });
    const folder = join(this.exchange, 'snapshots');
    mkdirSync(folder, { recursive: true, mode: 0o700 });
    const path = join(folder, 'crateholm.json');
    writeFileSync(`${path}.tmp`, JSON.stringify({ version: 1, appId: 'crateholm', entries: this.entries }), { mode: 0o600 });
    renameSync(`${path}.tmp`, path);
  }
}

const person = (firstName, lastName, email) => ({
  firstName,
  lastName,
  displayName: `${firstName} ${lastName}`,
  displayNameCustom: false,
  email,
  phone: '',
  address: '',
  postalCode: '',
  countryName: '',
  countryCode: '',
  company: '',
  jobTitle: '',
  birthday: '',
  language: '',
  languageCode: '',
  currencyCode: 'MYR',
  taxNumber: '',
  leadSource: '',
  consent: 'unknown',
  notes: '',
  telegramUsername: '',
  telegramUserId: '',
  contactType: 'individual',
  paymentTermsDays: 30,
  isIncomplete: false,
  variables: {},
});

export async function runContactSyncChecks({ browser, resultsDir }) {
  const home = crateholmHome();
  const dataDir = mkdtempSync(join(tmpdir(), 'tallowen-e2e-'));
  const program = startProgram(dataDir, home.env);
  const context = await browser.newContext({ viewport: { width: 1440, height: 900 } });
  await answerUpdateChecksFromStore(context);
  const page = await context.newPage();
  const problems = [];
  page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
  const crateholm = new ScriptedCrateholm(home.exchange);
  try {
    await page.goto(await program.address);
    await page.waitForSelector('html[data-app-stage="onboarding"]', { timeout: 20_000 });
    await command(page, 'company_create', { input: { name: 'Sync Check Trading', currencyCode: 'MYR', locale: 'en-MY' } });
    const companyId = (await command(page, 'bootstrap_get')).activeCompanyId;
    await page.reload();
    await page.waitForSelector('html[data-app-stage="shell"]', { timeout: 20_000 });

    // Settings: Crateholm on, then Live.
    await page.evaluate(() => {
      window.location.hash = '#settings';
    });
    await page.getByRole('tab', { name: 'Integrations' }).click();
    const card = page.locator('.contact-sync-card:not(.product-sync-card)');
    await card.getByRole('switch', { name: 'Crateholm' }).click();
    await page.locator('.app-toast', { hasText: 'Contact Sync settings saved.' }).first().waitFor({ timeout: 30_000 });
    check(await card.getByRole('switch', { name: 'Crateholm' }).isChecked(), 'Crateholm was not switched on');
    check(await card.getByRole('switch', { name: 'Relaykite' }).isDisabled(), 'a peer that is not installed can be switched on');
    await card.getByRole('radio', { name: /Live/ }).click();
    await card.locator('.contact-sync-mode.is-selected', { hasText: 'Live' }).waitFor({ timeout: 30_000 });
    await card.getByRole('button', { name: 'Sync now' }).click();
    await page.locator('.app-toast', { hasText: 'Contact Sync completed.' }).first().waitFor({ timeout: 30_000 });
    await card.getByText(/^Last synced /).waitFor();
    await page.screenshot({ path: join(resultsDir, 'contact-sync-card-en.png'), fullPage: true });
    const settings = JSON.parse(readFileSync(join(home.exchange, 'settings', 'tallowen.json'), 'utf8'));
    check(settings.mode === 'live' && settings.boundCompanyId === companyId, `settings ${JSON.stringify(settings)}`);

    // A contact created in Tallowen reaches Crateholm's side.
    await command(page, 'customer_create', {
      input: {
        companyId,
        customerType: 'individual',
        firstName: 'Aisha',
        lastName: 'Rahman',
        displayName: '',
        displayNameCustom: false,
        email: 'aisha@example.com',
        consentStatus: 'unknown',
        currencyCode: 'MYR',
        paymentTermsDays: 30,
        customFields: {},
      },
    });
    const published = await eventually(
      () => crateholm.tallowenEntries().find((entry) => entry.contact.email === 'aisha@example.com'),
      'the new contact did not reach the exchange folder',
    );
    check(published.sourceApp === 'tallowen' && published.state === 'active', `published as ${JSON.stringify(published)}`);

    // A contact that Crateholm publishes appears in the open list.
    await page.evaluate(() => {
      window.location.hash = '#customers';
    });
    await page.waitForSelector('.contacts-page .contacts-surface:not([aria-busy="true"])');
    await page.getByRole('row', { name: /Aisha Rahman/ }).waitFor();
    const navigations = await page.evaluate(() => window.performance.getEntriesByType('navigation').length);
    const marker = await page.evaluate(() => {
      window.contactSyncWalkMarker = Math.random();
      return window.contactSyncWalkMarker;
    });
    crateholm.publish(person('Bao', 'Nguyen', 'bao@example.com'));
    await page.getByRole('row', { name: /Bao Nguyen/ }).waitFor({ timeout: 30_000 });
    check((await page.evaluate(() => window.contactSyncWalkMarker)) === marker, 'the page was reloaded');
    check((await page.evaluate(() => window.performance.getEntriesByType('navigation').length)) === navigations, 'the page navigated');
    await page.screenshot({ path: join(resultsDir, 'contact-sync-list.png'), fullPage: true });
    const taken = crateholm.tallowenEntries().find((entry) => entry.contact.email === 'bao@example.com');
    check(taken?.sourceApp === 'crateholm', 'the received contact is not held with its source');
    if (problems.length > 0) throw new Error(problems.join('\n'));
  } finally {
    await context.close();
    await program.stop();
    rmSync(dataDir, { recursive: true, force: true });
    home.remove();
  }
  console.log('browser test: Crateholm switched on in Live, a new contact published to it, and its contact shown in the open list without a reload');
}
