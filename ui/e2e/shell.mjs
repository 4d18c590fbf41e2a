/* global document, window */
// Keyboard-only walk through the application shell, run by run.mjs once the
// page has signed in: creates a company through the command bridge, then
// reaches every part of the shell without the mouse and keeps screenshots at
// three widths in test-results/.
import { join } from 'node:path';

const WIDTHS = [1440, 820, 360];

function check(condition, message) {
  if (!condition) throw new Error(`shell: ${message}`);
}

/** Calls a command through the page's bridge with the page's own session. */
async function command(page, name, args) {
  await page.evaluate(
    async ({ name, args }) => {
      const response = await fetch(`/ipc/${encodeURIComponent(name)}`, {
        method: 'POST',
        headers: { 'Content-Type': 'application/json', 'X-Tallowen-Invoke': '1' },
        body: JSON.stringify(args),
      });
      if (!response.ok) throw new Error(`${name}: ${response.status} ${await response.text()}`);
    },
    { name, args },
  );
}

async function reloadShell(page) {
  await page.reload();
  await page.waitForSelector('html[data-app-stage="shell"] #main-content');
}

const focused = (page) =>
  page.evaluate(() => {
    const element = document.activeElement;
    return {
      id: element?.id ?? '',
      className: element?.className ?? '',
      text: element?.textContent?.trim() ?? '',
      inSidebar: element?.closest('#app-sidebar') !== null,
      inRibbon: element?.closest('.office-ribbon') !== null,
    };
  });

/** Presses Tab until `matches` holds for the focused element; fails after `limit` presses. */
async function tabTo(page, matches, what, limit = 60) {
  for (let press = 0; press < limit; press += 1) {
    await page.keyboard.press('Tab');
    if (matches(await focused(page))) return;
  }
  throw new Error(`shell: Tab never reached ${what}`);
}

const hash = (page) => page.evaluate(() => window.location.hash);

async function classicWalk(page, resultsDir) {
  await command(page, 'preferences_update', { input: { appTheme: 'classic', theme: 'light' } });
  await page.setViewportSize({ width: 1440, height: 900 });
  await reloadShell(page);

  // The skip link is the first stop and moves focus to the main region without changing the route.
  await page.keyboard.press('Tab');
  check((await focused(page)).className.includes('skip-link'), 'the first Tab does not reach the skip link');
  await page.keyboard.press('Enter');
  check((await focused(page)).id === 'main-content', 'the skip link does not focus the main region');
  check((await hash(page)) === '', 'the skip link changed the route');

  // A sidebar entry by keyboard: the route changes and focus lands in the main region.
  await tabTo(page, (element) => element.inSidebar && element.text === 'Payments', 'the Payments entry');
  await page.keyboard.press('Enter');
  check((await hash(page)) === '#payments', 'Enter on Payments did not open #payments');
  check((await focused(page)).id === 'main-content', 'focus did not move to the main region after navigating');
  check(
    (await page.getAttribute('#app-sidebar button[aria-current="page"]', 'class'))?.includes('is-active'),
    'the Payments entry is not marked',
  );

  // Ctrl+K reaches the search from anywhere; Escape leaves it with its text.
  await page.keyboard.press('Control+k');
  check((await focused(page)).id === 'global-search-input', 'Ctrl+K does not focus the search');
  await page.keyboard.press('Escape');
  check((await focused(page)).id !== 'global-search-input', 'Escape does not leave the search');

  await page.goBack();
  await page.waitForFunction(() => window.location.hash === '');
  check((await page.textContent('#main-content h1'))?.trim() === 'Dashboard', 'going back does not show the dashboard');

  for (const width of WIDTHS) {
    await page.setViewportSize({ width, height: 900 });
    await page.screenshot({ path: join(resultsDir, `shell-classic-${width}.png`) });
  }
}

async function drawerWalk(page, resultsDir) {
  await page.setViewportSize({ width: 390, height: 800 });
  // Start from the top of the page, whatever the current screen holds.
  await page.evaluate(() => document.querySelector('.skip-link')?.focus());
  await tabTo(page, (element) => element.className.includes('mobile-menu-button'), 'the menu button', 10);
  await page.keyboard.press('Enter');
  await page.waitForSelector('#app-sidebar.is-open');
  check((await focused(page)).inSidebar, 'opening the drawer does not move focus into it');
  await page.screenshot({ path: join(resultsDir, 'shell-drawer-390.png') });
  await page.keyboard.press('Escape');
  await page.waitForSelector('#app-sidebar:not(.is-open)');
  check((await focused(page)).className.includes('mobile-menu-button'), 'closing the drawer does not return focus to the menu button');

  // The closed drawer stays out of the keyboard order.
  for (let press = 0; press < 8; press += 1) {
    await page.keyboard.press('Tab');
    check(!(await focused(page)).inSidebar, 'Tab reaches the closed drawer');
  }
}

async function officeWalk(page, resultsDir) {
  await command(page, 'preferences_update', { input: { appTheme: 'office', theme: 'light' } });
  await page.setViewportSize({ width: 1440, height: 900 });
  await reloadShell(page);
  await tabTo(page, (element) => element.inRibbon && element.text === 'Home', 'the ribbon tabs');
  await page.keyboard.press('ArrowRight');
  await page.keyboard.press('ArrowRight');
  check((await focused(page)).text === 'Business', 'the arrow keys do not move between ribbon tabs');
  await tabTo(page, (element) => element.inRibbon && element.text === 'Reports', 'the Reports ribbon button', 10);
  await page.keyboard.press('Enter');
  check((await hash(page)) === '#reports', 'the ribbon button did not open #reports');

  await page.keyboard.press('Control+k');
  check((await focused(page)).id === 'global-search-input', 'Ctrl+K does not focus the search in the office theme');
  await page.keyboard.press('Escape');

  // About, through the Manage tab.
  await tabTo(page, (element) => element.inRibbon && element.text === 'Business', 'the selected ribbon tab');
  await page.keyboard.press('ArrowRight');
  await tabTo(page, (element) => element.inRibbon && element.text === 'About', 'the About ribbon button', 10);
  await page.keyboard.press('Enter');
  await page.waitForSelector('.about-page .about-version-card');
  await page.screenshot({ path: join(resultsDir, 'about-office-1440.png'), fullPage: true });
  await page.setViewportSize({ width: 360, height: 800 });
  await page.screenshot({ path: join(resultsDir, 'about-office-360.png'), fullPage: true });
  await page.goBack();
  await page.waitForFunction(() => window.location.hash === '#reports');

  for (const width of WIDTHS) {
    await page.setViewportSize({ width, height: 900 });
    await page.screenshot({ path: join(resultsDir, `shell-office-${width}.png`) });
  }
  await command(page, 'preferences_update', { input: { theme: 'dark' } });
  await reloadShell(page);
  await page.setViewportSize({ width: 1180, height: 900 });
  await page.screenshot({ path: join(resultsDir, 'shell-office-dark-1180.png') });
}

/**
 * The start-time update check (15 s after the shell appears) must not reach
 * the network from a test: it is answered with the stored update state.
 * `target` is a page or a browser context.
 */
export async function answerUpdateChecksFromStore(target) {
  await target.route('**/ipc/update_check', async (route) => {
    const stored = await route.fetch({ url: route.request().url().replace(/update_check$/, 'update_status'), postData: '{}' });
    await route.fulfill({ response: stored });
  });
}

/** The whole walk; `page` is signed in on the onboarding screen of an empty data folder. */
export async function runShellChecks(page, resultsDir) {
  // Screenshots show the settled layout, not the drawer's slide.
  await page.emulateMedia({ reducedMotion: 'reduce' });
  await answerUpdateChecksFromStore(page);
  await command(page, 'company_create', { input: { name: 'Keyboard Test Trading', currencyCode: 'MYR', locale: 'en-MY' } });
  await classicWalk(page, resultsDir);
  await drawerWalk(page, resultsDir);
  await officeWalk(page, resultsDir);
}
