/* global window */
// The backup screen in the browser, on a data folder of its own that lives
// across a restart: a user finds its three cards, sets the app lock on the
// third (which locks the page at once), unlocks and removes the lock again,
// sets the automatic schedule, makes an encrypted
// backup and saves it (a download from the program, since the served page
// has no file dialogs), adds a customer, then in Chinese restores the backup
// through its own dialog, which asks for the file's password (confirmed once
// without it, which the dialog shows refused, and once cancelled); the file
// goes to the program as an upload, never as Base64 in a command. After a
// restart the customer is gone, the backup's data is back (its English
// language included), the screen says the restore was applied and the
// history holds it; in Malay the screen shows its three cards.
// The Settings page's Data & privacy tab leads to the screen. Screenshots go
// to test-results/.
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { command } from './documents.mjs';
import { startProgram } from './program.mjs';
import { answerUpdateChecksFromStore } from './shell.mjs';

function check(condition, message) {
  if (!condition) throw new Error(`backup: ${message}`);
}

const PASSWORD = 'harbour lights 2026';

const PIN = '2468';

const LABELS = {
  en: {
    heading: 'Backup & security',
    cards: ['Manual backup', 'Automatic local backup', 'App lock'],
    appLock: 'App lock',
    pin: 'PIN or password',
    autoLock: 'Auto-lock after',
    biometric: 'Allow device biometrics',
    enable: 'Enable app lock',
    disable: 'Disable app lock',
    protected: 'App lock is enabled',
    local: 'Stored and processed locally on this device.',
    password: 'Encryption password',
    create: 'Create backup',
    restore: /^Restore backup/,
    frequency: 'Frequency',
    retention: 'Copies to keep',
    save: 'Save',
    created: 'Backup created and verified.',
    settingsSaved: 'Backup settings saved successfully.',
    encrypted: 'Encrypted',
    restoreApplied: 'The restored backup is in use: Tallowen applied it when it started.',
  },
  'zh-CN': {
    heading: '备份与安全',
    cards: ['手动备份', '自动本地备份', '应用锁'],
    password: '加密密码',
    restore: /^恢复备份/,
    restoreTitle: '恢复备份',
    restorePassword: '备份密码',
    restoreWarning: '恢复会先经过验证并暂存。重新启动 Tallowen 后生效；当前数据库会保留一份安全副本。',
    cancel: '取消',
    restart: '恢复已验证。请重新启动 Tallowen 以应用。',
    encrypted: '已加密',
  },
  'ms-MY': {
    heading: 'Sandaran & keselamatan',
    cards: ['Sandaran manual', 'Sandaran setempat automatik', 'Kunci aplikasi'],
  },
};

/** Chooses the backup file to restore; the restore's confirmation, showing its warning. */
async function chooseRestore(page, labels, file) {
  await page.getByLabel(labels.restore).setInputFiles(file);
  const confirmation = page.getByRole('dialog', { name: labels.restoreTitle });
  await confirmation.getByText(labels.restoreWarning).waitFor();
  return confirmation;
}

/** The headings of the screen's cards, in their order. */
async function cardTitles(page, labels) {
  const titles = await page.locator('.backup-page .backup-grid > section h2').allTextContents();
  check(JSON.stringify(titles) === JSON.stringify(labels.cards), `the cards are ${JSON.stringify(titles)}`);
}

/**
 * The app lock set on the third card locks the page at once; the PIN opens
 * it on the same screen, where the lock is then removed again.
 */
async function setAndRemoveLock(page, labels) {
  const card = page.getByRole('region', { name: labels.appLock });
  await card.getByText(labels.local).waitFor();
  check(await card.getByRole('checkbox', { name: labels.biometric }).isDisabled(), 'biometrics can be chosen on this device');
  await card.getByLabel(labels.pin).fill(PIN);
  await card.getByLabel(labels.autoLock).selectOption('5');
  await card.getByRole('button', { name: labels.enable }).click();
  await page.waitForSelector('html[data-app-lock="locked"] .lock-screen input[name="secret"]');
  const stored = await command(page, 'security_status');
  check(stored.enabled && stored.autoLockMinutes === 5 && !stored.biometricEnabled, `the lock was stored as ${JSON.stringify(stored)}`);
  await page.fill('.lock-screen input[name="secret"]', PIN);
  await page.click('.lock-screen button[type="submit"]');
  await page.waitForSelector('html[data-app-lock="open"][data-app-stage="shell"] .backup-page .backup-settings');
  await card.getByText(labels.protected).waitFor();
  await card.getByLabel(labels.pin).fill(PIN);
  await card.getByRole('button', { name: labels.disable }).click();
  await card.getByText(labels.local).waitFor();
  check(!(await command(page, 'security_status')).enabled, 'the lock is still set after it was removed');
  check((await page.getAttribute('html', 'data-app-lock')) === 'open', 'removing the lock locked the page');
}

async function openBackup(page, labels) {
  await page.evaluate(() => {
    window.location.hash = '#dashboard';
  });
  await page.evaluate(() => {
    window.location.hash = '#backup';
  });
  await page.getByRole('heading', { level: 1, name: labels.heading }).waitFor();
  await page.waitForSelector('.backup-page .backup-settings');
}

async function customerNames(page, companyId) {
  const answer = await command(page, 'customer_list', {
    input: { companyId, search: '', customerType: null, currencyCode: null, includeArchived: false, archivedOnly: false, limit: 100, offset: 0, fieldFilters: {} },
  });
  return answer.items.map((customer) => customer.displayName).sort();
}

function addCustomer(page, companyId, displayName) {
  return command(page, 'customer_create', {
    input: { companyId, customerType: 'company', firstName: displayName.split(' ')[0], lastName: '', displayName, displayNameCustom: true, consentStatus: 'unknown', currencyCode: 'MYR', paymentTermsDays: 30, customFields: {} },
  });
}

/** Signs in on a started program and waits for the shell or the onboarding screen. */
async function signIn(browser, program) {
  const context = await browser.newContext({ viewport: { width: 1440, height: 900 }, acceptDownloads: true });
  await answerUpdateChecksFromStore(context);
  const page = await context.newPage();
  const problems = [];
  page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
  page.on('console', (message) => {
    if (message.type() === 'error' && !message.text().includes('the server responded with a status of 4')) problems.push(`console error: ${message.text()}`);
  });
  await page.goto(await program.address);
  await page.waitForSelector('html[data-app-stage="onboarding"], html[data-app-stage="shell"]', { timeout: 20_000 });
  return { context, page, problems };
}

/** Runs the walk on a data folder of its own. */
export async function runBackupChecks({ browser, resultsDir }) {
  const dataDir = mkdtempSync(join(tmpdir(), 'tallowen-e2e-'));
  let program = startProgram(dataDir);
  let session;
  try {
    session = await signIn(browser, program);
    let { page } = session;
    // How backups travel: the download and upload routes, never Base64 in a command.
    const transfers = [];
    page.on('request', (request) => {
      const url = new URL(request.url());
      if (url.pathname === '/ipc/shell%3Aupload') transfers.push(url.pathname);
      if (url.pathname === '/ipc/backup_restore' && (request.postData() ?? '').includes('bytesBase64')) transfers.push('restore with Base64');
    });
    await command(page, 'company_create', { input: { name: 'Harbour Backup Trading', currencyCode: 'MYR', locale: 'en-MY' } });
    const companyId = (await command(page, 'bootstrap_get')).activeCompanyId;
    await addCustomer(page, companyId, 'Kept Customer Sdn Bhd');
    await page.reload();
    await page.waitForSelector('html[data-app-stage="shell"]', { timeout: 20_000 });

    // English: the Data & privacy tab leads to the screen.
    const en = LABELS.en;
    await page.evaluate(() => {
      window.location.hash = '#settings';
    });
    await page.getByRole('tab', { name: 'Data & privacy' }).click();
    await page.getByRole('tabpanel').getByRole('button', { name: 'Backup & restore' }).click();
    await page.getByRole('heading', { level: 1, name: en.heading }).waitFor();
    await page.waitForSelector('.backup-page .backup-settings');
    await page.locator('.backup-history').getByText('No records yet').waitFor();
    await cardTitles(page, en);
    await page.screenshot({ path: join(resultsDir, 'backup-cards-en.png'), fullPage: true });
    await setAndRemoveLock(page, en);

    // The automatic schedule.
    await page.getByLabel(en.frequency).selectOption('daily');
    await page.getByLabel(en.retention).fill('3');
    await page.getByRole('button', { name: en.save, exact: true }).click();
    await page.getByText(en.settingsSaved).waitFor();
    const settings = await command(page, 'backup_settings_get', { companyId });
    check(settings.frequency === 'daily' && settings.retentionCount === 3, `the settings are stored as ${JSON.stringify(settings)}`);

    // An encrypted backup, saved as a download.
    await page.getByLabel(en.password).fill(PASSWORD);
    const downloading = page.waitForEvent('download');
    await page.getByRole('button', { name: en.create }).click();
    const download = await downloading;
    check(/^tallowen-backup-\d{8}-\d{6}\.tallowen$/.test(download.suggestedFilename()), `the file is named ${download.suggestedFilename()}`);
    check(new URL(download.url()).pathname.startsWith('/download/'), `the file came from ${download.url()}`);
    const saved = join(dataDir, '..', `${download.suggestedFilename()}-${process.pid}`);
    await download.saveAs(saved);
    await page.getByText(en.created).waitFor();
    check((await page.getByLabel(en.password).inputValue()) === '', 'the password stays after a backup');
    const envelope = JSON.parse(readFileSync(saved, 'utf8'));
    check(envelope.encrypted === true, 'the saved backup is not encrypted');
    const row = page.locator('.backup-row').first();
    await row.getByText(`${en.encrypted} · `).waitFor();
    await row.getByText('created', { exact: true }).waitFor();
    await page.screenshot({ path: join(resultsDir, 'backup-created-en.png'), fullPage: true });

    // Data changes after the backup.
    await addCustomer(page, companyId, 'Added After Backup Sdn Bhd');

    // Chinese: a restore without the password is refused, then one with it is staged.
    const zh = LABELS['zh-CN'];
    await command(page, 'preferences_update', { input: { locale: 'zh-CN' } });
    await page.reload();
    await page.waitForSelector('html[data-app-stage="shell"]', { timeout: 20_000 });
    await openBackup(page, zh);
    await cardTitles(page, zh);
    const historyBefore = await page.locator('.backup-row').count();
    // Cancelling the confirmation restores nothing.
    let confirmation = await chooseRestore(page, zh, saved);
    await confirmation.getByRole('button', { name: zh.cancel }).click();
    await confirmation.waitFor({ state: 'detached' });
    check((await page.locator('.backup-row').count()) === historyBefore, 'a cancelled restore changed the history');
    // The encrypted file's own dialog asks for its password; without it the
    // refusal is shown there, and the typed password restores.
    confirmation = await chooseRestore(page, zh, saved);
    const restorePassword = confirmation.getByLabel(zh.restorePassword);
    await restorePassword.waitFor();
    check((await page.getByLabel(zh.password).inputValue()) === '', 'the create card holds a password');
    await confirmation.getByRole('button', { name: zh.restoreTitle }).click();
    await confirmation.getByRole('alert').filter({ hasText: 'password' }).waitFor();
    check((await restorePassword.getAttribute('aria-invalid')) === 'true', 'the refused password is not marked');
    check((await page.locator('.backup-row').count()) === historyBefore, 'a refused restore changed the history');
    await page.screenshot({ path: join(resultsDir, 'backup-restore-password-zh.png'), fullPage: true });
    await restorePassword.fill(PASSWORD);
    await restorePassword.press('Enter');
    await confirmation.waitFor({ state: 'detached' });
    await page.getByText(zh.restart).waitFor();
    check(
      JSON.stringify(transfers) === JSON.stringify(['/ipc/shell%3Aupload', '/ipc/shell%3Aupload']),
      `the backup travelled as ${JSON.stringify(transfers)}`,
    );
    await page.screenshot({ path: join(resultsDir, 'backup-restored-zh.png'), fullPage: true });
    if (session.problems.length > 0) throw new Error(session.problems.join('\n'));
    await session.context.close();
    session = undefined;

    // The restart swaps the staged restore in.
    await program.stop();
    program = startProgram(dataDir);
    session = await signIn(browser, program);
    page = session.page;
    await page.waitForSelector('html[data-app-stage="shell"]', { timeout: 20_000 });
    const names = await customerNames(page, companyId);
    check(JSON.stringify(names) === JSON.stringify(['Kept Customer Sdn Bhd']), `after the restart the customers are ${JSON.stringify(names)}`);
    // The language was English when the backup was made, so it is again.
    check((await command(page, 'bootstrap_get')).locale === 'en', 'the restored data does not hold its own language');
    await openBackup(page, en);
    await page.getByRole('status').filter({ hasText: en.restoreApplied }).waitFor();
    const restoredRow = page.locator('.backup-row', { hasText: 'staged-restore.tallowen' });
    await restoredRow.getByText('restored', { exact: true }).waitFor();
    await restoredRow.getByText(`${en.encrypted} · `).waitFor();
    await page.screenshot({ path: join(resultsDir, 'backup-after-restart-en.png'), fullPage: true });

    // Malay: the same three cards.
    const ms = LABELS['ms-MY'];
    await command(page, 'preferences_update', { input: { locale: 'ms-MY' } });
    await page.reload();
    await page.waitForSelector('html[data-app-stage="shell"][lang="ms-MY"]', { timeout: 20_000 });
    await openBackup(page, ms);
    await cardTitles(page, ms);
    await page.screenshot({ path: join(resultsDir, 'backup-cards-ms-MY.png'), fullPage: true });
    if (session.problems.length > 0) throw new Error(session.problems.join('\n'));
    rmSync(saved, { force: true });
    console.log('backup: three cards in three languages, set and removed the app lock, scheduled, created and saved an encrypted backup, restored it in Chinese and found it applied after a restart');
  } finally {
    await session?.context.close();
    await program.stop();
    rmSync(dataDir, { recursive: true, force: true });
  }
}
