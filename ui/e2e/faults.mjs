/* global document, window, DataTransfer, ClipboardEvent, getComputedStyle */
// Faults once found on the first screens, each walked as it was found, on a
// fresh program: a name of spaces on onboarding step 1; pasted markup that
// covered the settings page (and a picture that fetched the program's own
// address); values that snapped back while the page said they were saved;
// the office drawer and the search at 390 px; focus rings on the coral header.
import { join } from 'node:path';
import { answerUpdateChecksFromStore } from './shell.mjs';

function check(condition, message) {
  if (!condition) throw new Error(`faults: ${message}`);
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

const OVERLAY = '<p style="position:fixed;top:0;left:0;width:100%;height:100%;background:red">x</p>';

/** The accessible description of a field: the texts its aria-describedby names. */
const description = (locator) =>
  locator.evaluate((element) =>
    (element.getAttribute('aria-describedby') ?? '')
      .split(' ')
      .map((id) => document.getElementById(id)?.textContent ?? '')
      .join(' ')
      .trim(),
  );

async function onboardingName(page) {
  const name = page.locator('.onboarding input[name="name"]');
  await name.fill('    ');
  await page.click('.onboarding button[type="submit"]');
  await page.waitForSelector('.onboarding input[name="name"][aria-invalid="true"]');
  check((await description(name)) === 'Enter at least 2 characters.', 'a name of four spaces is not refused beside the field');
  check((await page.locator('select[name="taxMode"]').count()) === 0, 'a name of four spaces reached step 2');
  await name.fill('Fault Check Trading');
  await page.click('.onboarding button[type="submit"]');
  await page.waitForSelector('select[name="taxMode"]');
  await page.click('.onboarding button[type="submit"]');
  await page.waitForSelector('html[data-app-stage="shell"] .dashboard-page h1', { timeout: 20_000 });
}

async function openSettings(page) {
  await page.evaluate(() => {
    window.location.hash = '#settings';
  });
  await page.getByRole('textbox', { name: 'Company name' }).waitFor();
}

async function waitForSaved(page) {
  await page.waitForFunction(
    () => document.querySelector('.settings-autosave .autosave-status')?.classList.contains('autosave-status--saved'),
    undefined,
    { timeout: 15_000 },
  );
}

/**
 * Whatever the pasted or stored HTML says, the page outside the editors stays
 * the page: its heading, its tabs and the header are what a click there hits.
 */
async function checkNothingCovers(page, when) {
  const covering = await page.evaluate(() => {
    const centre = (selector) => {
      const box = document.querySelector(selector)?.getBoundingClientRect();
      return box === undefined ? null : [box.left + box.width / 2, box.top + box.height / 2];
    };
    const points = [centre('.settings-page h1'), centre('.settings-tabs'), [5, 5]].filter((point) => point !== null);
    const hits = points.map(([x, y]) => document.elementFromPoint(x, y)?.closest('.user-html') ?? null);
    const positioned = [...document.querySelectorAll('.user-html *')].some((element) =>
      ['fixed', 'absolute', 'sticky'].includes(getComputedStyle(element).position),
    );
    return { covered: hits.some((hit) => hit !== null), positioned };
  });
  check(!covering.positioned, `${when}: pasted markup keeps its own position`);
  check(!covering.covered, `${when}: the pasted paragraph covers the page`);
}

async function pastedMarkup(page, companyId, resultsDir) {
  const requested = [];
  page.on('request', (request) => {
    if (new URL(request.url()).pathname === '/x') requested.push(request.url());
  });
  await openSettings(page);
  const footer = page.getByRole('textbox', { name: 'Invoice footer' });
  await footer.click();
  await footer.evaluate((area, html) => {
    const data = new DataTransfer();
    data.setData('text/html', html);
    data.setData('text/plain', 'x');
    area.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
  }, `${OVERLAY}<p>a<img src="x">b</p>`);
  await checkNothingCovers(page, 'while pasting');
  await page.getByRole('textbox', { name: 'Email' }).click();
  await waitForSaved(page);
  const stored = await command(page, 'company_profile_get', { companyId });
  check(!/position|<img/i.test(stored.invoiceFooterHtml ?? ''), `the footer was stored as ${stored.invoiceFooterHtml}`);
  check((stored.invoiceFooter ?? '').includes('x'), 'the pasted text was lost');
  await checkNothingCovers(page, 'after leaving the field');
  await page.screenshot({ path: join(resultsDir, 'fault-pasted-overlay.png') });

  // HTML stored as written elsewhere (an older page, another device) is shown contained.
  await command(page, 'company_profile_update', {
    input: { ...stored, companyId, invoiceFooterHtml: `${OVERLAY}<img src="x">` },
  });
  await page.reload();
  await page.getByRole('textbox', { name: 'Invoice footer' }).waitFor();
  await checkNothingCovers(page, 'after a restart with the overlay stored');
  check(requested.length === 0, `a pasted picture fetched ${requested.join(', ')}`);
}

async function refusedValues(page, companyId) {
  let revision = (await command(page, 'company_profile_get', { companyId })).revision;
  const refused = [
    { tab: null, name: 'Default payment terms (days)', text: '99999999999999999999', message: 'Enter a whole number from 0 to 3650.' },
    { tab: 'Document Preference', name: 'Default shipping / charges (MYR)', text: '-5', message: 'Enter an amount of 0 or more, such as 12.50.' },
    { tab: 'Document Preference', name: 'Default shipping / charges (MYR)', text: '1e20', message: 'Enter an amount such as 12.50.' },
    { tab: 'Document Preference', name: 'Default shipping / charges (MYR)', text: '12.345', message: 'Enter an amount such as 12.50.' },
  ];
  for (const value of refused) {
    await page.getByRole('tab', { name: value.tab ?? 'Company preferences' }).click();
    const field = page.getByRole('spinbutton', { name: value.name });
    await field.fill(value.text);
    await field.blur();
    await page.waitForFunction(
      () => document.querySelector('.settings-autosave .autosave-status')?.textContent === 'Not saved: correct the marked fields',
    );
    check((await field.inputValue()) === value.text, `${value.name}: ${value.text} was replaced by ${await field.inputValue()}`);
    check((await description(field)) === value.message, `${value.name}: ${value.text} is refused with "${await description(field)}"`);
    const unchanged = await command(page, 'company_profile_get', { companyId });
    check(unchanged.revision === revision, `${value.name}: ${value.text} was saved`);
    await field.fill(value.tab === null ? '45' : '7.5');
    await field.blur();
    await waitForSaved(page);
    revision = (await command(page, 'company_profile_get', { companyId })).revision;
  }
  const after = await command(page, 'company_profile_get', { companyId });
  check(after.defaultPaymentTermsDays === 45 && after.defaultShippingMinor === 750, 'the corrected values were not saved');

  await page.getByRole('tab', { name: 'Number sequences' }).click();
  const invoice = page.getByRole('form', { name: 'Invoice' });
  const prefix = invoice.getByRole('textbox', { name: 'Prefix' });
  const longPrefix = 'P'.repeat(10_000);
  await prefix.fill(longPrefix);
  await invoice.getByRole('button', { name: 'Save changes' }).click();
  await page.waitForSelector('.sequence-block input[name="prefix"][aria-invalid="true"]');
  check((await prefix.inputValue()) === longPrefix, 'the long prefix was cut');
  check((await description(prefix)) === 'Use 40 characters or fewer.', 'the long prefix is not refused beside the field');
  check((await page.getByText('Changes saved successfully.').count()) === 0, 'the long prefix was reported saved');
  const sequences = await command(page, 'company_number_sequences_list', { companyId });
  check(sequences.find((entry) => entry.documentType === 'invoice')?.prefix !== longPrefix.slice(0, 40), 'a cut prefix was stored');
}

/** The focused element, or the nearest box that draws its focus, has a visible ring. */
const focusRing = (page) =>
  page.evaluate(() => {
    let element = document.activeElement;
    for (let depth = 0; element !== null && depth < 2; depth += 1, element = element.parentElement) {
      const style = getComputedStyle(element);
      if (style.outlineStyle !== 'none' && Number.parseFloat(style.outlineWidth) >= 2) {
        return { drawn: true, color: style.outlineColor, what: document.activeElement?.className || document.activeElement?.tagName };
      }
    }
    return { drawn: false, what: document.activeElement?.className || document.activeElement?.tagName };
  });

async function officeHeaderFocus(page) {
  await command(page, 'preferences_update', { input: { appTheme: 'office', theme: 'light' } });
  await page.setViewportSize({ width: 1440, height: 900 });
  await page.reload();
  await page.waitForSelector('html[data-app-stage="shell"] #main-content');
  await page.evaluate(() => document.querySelector('.skip-link')?.focus());
  for (let press = 0; press < 6; press += 1) {
    await page.keyboard.press('Tab');
    const inHeader = await page.evaluate(() => document.activeElement?.closest('.app-header') !== null);
    if (!inHeader) continue;
    const ring = await focusRing(page);
    check(ring.drawn, `focus on ${ring.what} in the office header draws no ring`);
    check(ring.color === 'rgb(255, 255, 255)', `focus on ${ring.what} in the office header is drawn in ${ring.color}`);
  }
}

async function narrowWindow(page, resultsDir) {
  for (const appTheme of ['office', 'classic']) {
    await command(page, 'preferences_update', { input: { appTheme, theme: 'light' } });
    await page.setViewportSize({ width: 390, height: 800 });
    await page.evaluate(() => {
      window.location.hash = '#dashboard';
    });
    await page.reload();
    await page.waitForSelector('html[data-app-stage="shell"] .dashboard-page h1');

    await page.click('.mobile-menu-button');
    await page.waitForSelector('#app-sidebar.is-open');
    await page.waitForFunction(() => {
      const box = document.getElementById('app-sidebar')?.getBoundingClientRect();
      return box !== undefined && box.left >= 0 && box.right <= window.innerWidth && box.width > 200;
    });
    const focus = await page.evaluate(() => {
      const box = document.activeElement?.getBoundingClientRect();
      return { inSidebar: document.activeElement?.closest('#app-sidebar') !== null, onScreen: box !== undefined && box.left >= 0 && box.right <= window.innerWidth };
    });
    check(focus.inSidebar && focus.onScreen, `${appTheme} 390: focus is not on an entry of the visible drawer`);
    await page.screenshot({ path: join(resultsDir, `fault-drawer-${appTheme}-390.png`) });
    await page.keyboard.press('Escape');
    await page.waitForSelector('#app-sidebar:not(.is-open)');

    await page.keyboard.press('Control+k');
    // The focused search spreads over the header (after the layout's transition).
    await page
      .waitForFunction(() => (document.getElementById('global-search-input')?.getBoundingClientRect().width ?? 0) > 250)
      .catch(() => undefined);
    const search = await page.evaluate(() => {
      const input = document.activeElement;
      const box = input?.getBoundingClientRect();
      return {
        focused: input?.id === 'global-search-input',
        width: box?.width ?? 0,
        controls: document.getElementById(input?.getAttribute('aria-controls') ?? '') !== null,
      };
    });
    check(search.focused, `${appTheme} 390: Ctrl+K does not reach the search`);
    check(search.width > 250, `${appTheme} 390: the focused search is ${search.width} px wide`);
    check(search.controls, `${appTheme} 390: the search's aria-controls names no element`);
    await page.keyboard.type('Fault');
    // The search ran (what it finds depends on which lists the program offers).
    await page.waitForFunction(() => {
      const status = document.querySelector('.global-search-status')?.textContent ?? '';
      return status !== '' && !status.startsWith('Searching') && !status.startsWith('Enter at least');
    });
    await page.screenshot({ path: join(resultsDir, `fault-search-${appTheme}-390.png`) });
    await page.keyboard.press('Escape');
  }
}

/** The whole walk on a fresh program. `startProgram` answers { address, stop }. */
export async function runFaultChecks({ browser, startProgram, resultsDir }) {
  const program = await startProgram();
  const context = await browser.newContext({ viewport: { width: 1440, height: 900 }, reducedMotion: 'reduce' });
  await answerUpdateChecksFromStore(context);
  const page = await context.newPage();
  const problems = [];
  page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
  try {
    await page.goto(await program.address);
    await page.waitForSelector('html[data-app-stage="onboarding"]', { timeout: 20_000 });
    await onboardingName(page);
    const companyId = (await command(page, 'bootstrap_get')).activeCompanyId;
    await pastedMarkup(page, companyId, resultsDir);
    await refusedValues(page, companyId);
    await officeHeaderFocus(page);
    await narrowWindow(page, resultsDir);
    check(problems.length === 0, problems.join('\n'));
  } catch (error) {
    await page.screenshot({ path: join(resultsDir, 'fault-failed.png'), fullPage: true }).catch(() => undefined);
    throw error;
  } finally {
    await context.close();
    await program.stop();
  }
  console.log('browser test: a spaced name, pasted markup, refused values, the office header focus and the 390 px drawer and search behave');
}
