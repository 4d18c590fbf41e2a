/* global document, window */
// The application lock in the browser, on a fresh data folder, in English and
// in Malay: the user sets a PIN with one minute of auto-lock on the Security
// tab of the settings screen; the next start of the page is locked and the
// PIN opens it; then the page's clock (faked) moves past the idle time and
// the lock screen covers the application while the program refuses business
// commands; a wrong PIN is refused on the screen and the right one opens the
// application again. Screenshots go to test-results/.
import { join } from 'node:path';
import { command, openFreshProgram } from './company.mjs';

function check(condition, message) {
  if (!condition) throw new Error(`app lock: ${message}`);
}

const LANGUAGES = [
  { code: 'en', locale: 'en-MY', security: 'Security', title: 'Tallowen is locked', unlock: 'Unlock' },
  { code: 'ms-MY', locale: 'ms-MY', security: 'Keselamatan', title: 'Tallowen dikunci', unlock: 'Buka kunci' },
];

/** The HTTP status of a command call (200 when it was answered). */
function commandStatus(page, name, args = {}) {
  return page.evaluate(
    async ({ name, args }) => {
      const response = await fetch(`/ipc/${encodeURIComponent(name)}`, {
        method: 'POST',
        headers: { 'Content-Type': 'application/json', 'X-Tallowen-Invoke': '1' },
        body: JSON.stringify(args),
      });
      return response.status;
    },
    { name, args },
  );
}

const lockState = (page) => page.getAttribute('html', 'data-app-lock');

async function unlock(page, language, secret) {
  const field = page.getByLabel(language.code === 'en' ? 'PIN or password' : 'PIN atau kata laluan');
  await field.fill(secret);
  await page.getByRole('button', { name: language.unlock }).click();
}

async function walk(page, language, resultsDir) {
  // A PIN with one minute of auto-lock, set on the Security tab.
  await page.evaluate(() => {
    window.location.hash = '#settings';
  });
  await page.getByRole('tab', { name: language.security }).click();
  const form = page.getByRole('form', { name: 'Enable / update app lock' });
  await form.getByLabel('PIN or password').fill('2468');
  await form.getByRole('spinbutton', { name: 'Auto-lock minutes' }).fill('1');
  await form.getByRole('button', { name: 'Enable / update app lock' }).click();
  await page.waitForFunction(() => document.querySelector('.security-state')?.textContent === 'Enabled · 1 min');
  const stored = await command(page, 'security_status');
  check(stored.enabled && stored.autoLockMinutes === 1, `the lock was stored as ${JSON.stringify(stored)}`);
  check((await lockState(page)) === 'open', 'setting the lock in settings locked the page');
  await page.screenshot({ path: join(resultsDir, `app-lock-${language.code}-settings.png`), fullPage: true });

  // A lock set in settings reaches the lock screen when the page next starts.
  await page.reload();
  await page.waitForSelector('html[data-app-lock="locked"] .lock-screen');
  check((await commandStatus(page, 'bootstrap_get')) === 423, 'the program answers while the reloaded page is locked');
  check((await commandStatus(page, 'security_status')) === 200, 'the lock screen cannot read the lock');
  await page.fill('.lock-screen input[name="secret"]', '2468');
  await page.click('.lock-screen button[type="submit"]');
  await page.waitForSelector(`html[data-app-lock="open"][data-app-stage="shell"][lang="${language.code}"] #main-content`);

  // Less than a minute of idle time keeps it open; past it, the next tick locks.
  await page.clock.fastForward('00:45');
  check((await lockState(page)) === 'open', 'the page locked before its idle minute');
  await page.clock.fastForward('00:46');
  await page.waitForSelector('html[data-app-lock="locked"] .lock-screen');
  check((await page.getByRole('heading', { level: 1 }).textContent()) === language.title, 'the lock screen is not in the language');
  check((await page.locator('#main-content').count()) === 0, 'the application is still rendered under the lock screen');
  check(await page.evaluate(() => document.activeElement?.getAttribute('name') === 'secret'), 'the secret field has no focus');
  // The page told the program, which now refuses business commands.
  await page.waitForFunction(async () => {
    const response = await fetch('/ipc/bootstrap_get', {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', 'X-Tallowen-Invoke': '1' },
      body: '{}',
    });
    return response.status === 423;
  });

  // A wrong PIN is refused and the page stays locked.
  await unlock(page, language, '1357');
  await page.waitForFunction(() => document.querySelector('.lock-error')?.textContent === 'The PIN or password is incorrect.');
  check((await lockState(page)) === 'locked', 'a wrong PIN opened the page');
  check((await command(page, 'security_status')).failedAttempts === 1, 'the wrong PIN was not counted');
  await page.screenshot({ path: join(resultsDir, `app-lock-${language.code}-wrong.png`), fullPage: true });

  // The right one opens the application and the program answers again.
  await unlock(page, language, '2468');
  await page.waitForSelector('html[data-app-lock="open"][data-app-stage="shell"] #main-content');
  check((await commandStatus(page, 'bootstrap_get')) === 200, 'the program still refuses after the unlock');
  check((await command(page, 'security_status')).failedAttempts === 0, 'the right PIN did not clear the count');
}

/** The walk in each language, each on a fresh program. */
export async function runAppLockChecks({ browser, startProgram, resultsDir }) {
  for (const language of LANGUAGES) {
    const problems = [];
    const { program, context, page } = await openFreshProgram(browser, startProgram, problems);
    try {
      await command(page, 'company_create', { input: { name: `Lock ${language.code} Trading`, currencyCode: 'MYR', locale: language.locale } });
      await command(page, 'preferences_update', { input: { locale: language.code } });
      // The page's clock is faked from the next load on; it runs on by itself
      // and is moved past the idle time without waiting.
      await context.clock.install();
      await page.reload();
      await page.waitForSelector('html[data-app-lock="open"][data-app-stage="shell"] #main-content');
      await walk(page, language, resultsDir);
      // The console shows each command the locked program refused (423) and the
      // wrong PIN's refusal (422); nothing else may appear there.
      const unexpected = problems.filter((problem) => !/status of 42[23] /.test(problem));
      check(unexpected.length === 0, unexpected.join('\n'));
      console.log(`browser test: app lock set, idled into the lock screen, refused a wrong PIN and unlocked (${language.code})`);
    } finally {
      await context.close();
      await program.stop();
    }
  }
}
