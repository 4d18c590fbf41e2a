/* global document, window */
// The application lock in the browser, on a fresh data folder, in English,
// Malay and Chinese: the user sets a PIN with one minute of auto-lock on the
// Security tab of the settings screen, which speaks the user's language; the
// page locks at once and, once opened, again after its idle minute on the
// page's (faked) clock; the next start of the page is locked and the PIN
// opens it; then the clock moves past the idle time again and the lock screen
// covers the application while the program refuses business commands; a wrong PIN is refused on the
// screen in the language and the right one opens the application again. Last,
// five wrong PINs hold the lock, and the next try says for how long.
// Screenshots go to test-results/.
import { join } from 'node:path';
import { command, openFreshProgram } from './company.mjs';

function check(condition, message) {
  if (!condition) throw new Error(`app lock: ${message}`);
}

const LANGUAGES = [
  {
    code: 'en',
    locale: 'en-MY',
    security: 'Security',
    configure: 'Enable / update app lock',
    secret: 'PIN or password',
    minutes: 'Auto-lock minutes',
    enabled: 'Enabled · 1 min',
    title: 'Tallowen is locked',
    unlock: 'Unlock',
    wrong: 'The PIN or password is incorrect.',
    lockedOut: /^The app lock is held after too many incorrect attempts\. Try again in \d+ seconds?\.$/,
  },
  {
    code: 'ms-MY',
    locale: 'ms-MY',
    security: 'Keselamatan',
    configure: 'Dayakan / kemas kini kunci aplikasi',
    secret: 'PIN atau kata laluan',
    minutes: 'Minit kunci automatik',
    enabled: 'Didayakan · 1 min',
    title: 'Tallowen dikunci',
    unlock: 'Buka kunci',
    wrong: 'PIN atau kata laluan tidak betul.',
    lockedOut: /^Kunci aplikasi ditahan selepas terlalu banyak percubaan yang salah\. Cuba lagi dalam \d+ saat\.$/,
  },
  {
    code: 'zh-CN',
    locale: 'zh-CN',
    security: '安全',
    configure: '启用 / 更新应用锁',
    secret: 'PIN 或密码',
    minutes: '自动锁定（分钟）',
    enabled: '已启用 · 1 分钟',
    title: 'Tallowen 已锁定',
    unlock: '解锁',
    wrong: 'PIN 或密码不正确。',
    lockedOut: /^错误尝试次数过多，应用锁暂时无法解锁。请在 \d+ 秒后重试。$/,
  },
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
  const field = page.getByLabel(language.secret);
  await field.fill(secret);
  await page.getByRole('button', { name: language.unlock }).click();
}

/** Waits for the lock screen, in the language, with nothing of the application under it. */
async function lockScreenShown(page, language) {
  await page.waitForSelector('html[data-app-lock="locked"] .lock-screen');
  check((await page.getByRole('heading', { level: 1 }).textContent()) === language.title, 'the lock screen is not in the language');
  check((await page.locator('#main-content').count()) === 0, 'the application is still rendered under the lock screen');
}

async function walk(page, language, resultsDir) {
  // A PIN with one minute of auto-lock, set on the Security tab: the lock
  // holds at once, without a restart.
  await page.evaluate(() => {
    window.location.hash = '#settings';
  });
  const securityTab = page.getByRole('tab', { name: language.security, exact: true });
  await securityTab.click();
  const form = page.getByRole('form', { name: language.configure });
  await form.getByLabel(language.secret).fill('2468');
  await form.getByRole('spinbutton', { name: language.minutes }).fill('1');
  await form.getByRole('button', { name: language.configure }).click();
  await lockScreenShown(page, language);
  const stored = await command(page, 'security_status');
  check(stored.enabled && stored.autoLockMinutes === 1, `the lock was stored as ${JSON.stringify(stored)}`);
  await unlock(page, language, '2468');
  await page.waitForSelector(`html[data-app-lock="open"][data-app-stage="shell"] #main-content`);
  await securityTab.click();
  await page.waitForFunction((enabled) => document.querySelector('.security-state')?.textContent === enabled, language.enabled);
  await page.screenshot({ path: join(resultsDir, `app-lock-${language.code}-settings.png`), fullPage: true });

  // The idle timer follows the lock set in settings: less than its minute
  // keeps the page open, past it the next 30-second tick locks.
  await page.clock.fastForward('00:45');
  check((await lockState(page)) === 'open', 'the lock set in settings locked before its idle minute');
  await page.clock.fastForward('00:46');
  await lockScreenShown(page, language);
  await unlock(page, language, '2468');
  await page.waitForSelector(`html[data-app-lock="open"][data-app-stage="shell"] #main-content`);

  // The lock also holds when the page next starts.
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
  await lockScreenShown(page, language);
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
  await page.waitForFunction((wrong) => document.querySelector('.lock-error')?.textContent === wrong, language.wrong);
  check((await lockState(page)) === 'locked', 'a wrong PIN opened the page');
  check((await command(page, 'security_status')).failedAttempts === 1, 'the wrong PIN was not counted');
  await page.screenshot({ path: join(resultsDir, `app-lock-${language.code}-wrong.png`), fullPage: true });

  // The right one opens the application and the program answers again.
  await unlock(page, language, '2468');
  await page.waitForSelector('html[data-app-lock="open"][data-app-stage="shell"] #main-content');
  check((await commandStatus(page, 'bootstrap_get')) === 200, 'the program still refuses after the unlock');
  check((await command(page, 'security_status')).failedAttempts === 0, 'the right PIN did not clear the count');

  // Idle again; five wrong PINs hold the lock, and the sixth try, even the
  // right PIN, is told in the language that the lock is held and for how long.
  await page.clock.fastForward('01:31');
  await page.waitForSelector('html[data-app-lock="locked"] .lock-screen');
  for (let attempt = 1; attempt <= 5; attempt += 1) {
    await unlock(page, language, '1357');
    await page.waitForFunction(async (count) => {
      const response = await fetch('/ipc/security_status', {
        method: 'POST',
        headers: { 'Content-Type': 'application/json', 'X-Tallowen-Invoke': '1' },
        body: '{}',
      });
      return (await response.json()).failedAttempts === count;
    }, attempt);
    await page.waitForFunction(() => !document.querySelector('.lock-screen button[type="submit"]')?.disabled);
    check((await page.textContent('.lock-error')) === language.wrong, `wrong PIN ${attempt} was not refused in the language`);
  }
  await unlock(page, language, '2468');
  const held = await page.waitForFunction(
    (wrong) => {
      const text = document.querySelector('.lock-error')?.textContent ?? '';
      return text !== '' && text !== wrong ? text : null;
    },
    language.wrong,
  );
  const heldText = await held.jsonValue();
  check(language.lockedOut.test(heldText), `the lock-out reads ${JSON.stringify(heldText)}`);
  check((await lockState(page)) === 'locked', 'the right PIN opened a held lock');
  check((await command(page, 'security_status')).failedAttempts === 5, 'the held lock counted the try');
  await page.screenshot({ path: join(resultsDir, `app-lock-${language.code}-held.png`), fullPage: true });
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
      // The console shows each command the locked program refused (423), the
      // wrong PIN's refusal (422) and the held lock's (409); nothing else may
      // appear there.
      const unexpected = problems.filter((problem) => !/status of (42[23]|409) /.test(problem));
      check(unexpected.length === 0, unexpected.join('\n'));
      console.log(`browser test: app lock set, idled into the lock screen, refused a wrong PIN, unlocked and was held after five wrong PINs (${language.code})`);
    } finally {
      await context.close();
      await program.stop();
    }
  }
}
