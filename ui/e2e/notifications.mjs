/* global window */
// The notification settings card of the Settings page in the browser, on a
// fresh program: in English, Chinese and Malay a user turns categories off
// and on and changes a window; each change saves by itself, is what the
// program stored, and is shown again after the page reloads. Screenshots go
// to test-results/.
import { join } from 'node:path';
import { command, walkCompany } from './documents.mjs';

function check(condition, message) {
  if (!condition) throw new Error(`notifications: ${message}`);
}

const LABELS = {
  en: { tab: 'Notifications', heading: 'Notifications', saved: 'Saved automatically', due: 'Invoices due soon', overdue: 'Overdue invoices', stock: 'Low stock', backup: 'Backup reminder' },
  'zh-CN': { tab: '通知', heading: '通知', saved: '已自动保存', due: '即将到期的发票', overdue: '逾期发票', stock: '库存不足', backup: '备份提醒' },
  'ms-MY': { tab: 'Pemberitahuan', heading: 'Pemberitahuan', saved: 'Disimpan secara automatik', due: 'Invois hampir matang', overdue: 'Invois tertunggak', stock: 'Stok rendah', backup: 'Peringatan sandaran' },
};

/** The record keys of the categories the walk turns, by their label key. */
const FIELDS = { due: 'invoiceDueSoon', overdue: 'invoiceOverdue', stock: 'lowStock', backup: 'backupReminders' };

const escaped = (text) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

/** A category's switch: its name is the label followed by the hint. */
const categorySwitch = (card, label) => card.getByRole('checkbox', { name: new RegExp(`^${escaped(label)}`) });

async function openCard(page, labels) {
  await page.evaluate(() => {
    window.location.hash = '#dashboard';
  });
  await page.evaluate(() => {
    window.location.hash = '#settings';
  });
  await page.getByRole('tab', { name: labels.tab, exact: true }).click();
  const card = page.locator('.notification-card:not([aria-busy="true"])');
  await card.getByRole('heading', { level: 2, name: labels.heading }).waitFor();
  return card;
}

async function stored(page, companyId) {
  return command(page, 'notification_settings_get', { companyId });
}

/** The switches the card shows, by label key, against what the program stored. */
async function checkShown(card, labels, settings, where) {
  for (const [key, field] of Object.entries(FIELDS)) {
    const shown = await categorySwitch(card, labels[key]).isChecked();
    check(shown === settings[field], `${where}: "${labels[key]}" shows ${shown}, stored ${settings[field]}`);
  }
}

/**
 * Sets the categories to the given states through the card, waits for the
 * autosave, and checks the stored record and the card after a reload.
 */
async function turn(page, companyId, locale, states, window) {
  const labels = LABELS[locale];
  let card = await openCard(page, labels);
  const before = await stored(page, companyId);
  for (const [key, on] of Object.entries(states)) await categorySwitch(card, labels[key]).setChecked(on);
  if (window !== undefined) {
    const days = card.getByRole('spinbutton', { name: labels.due, exact: true });
    await days.fill(String(window));
    await days.blur();
  }
  await card.getByRole('status').getByText(labels.saved, { exact: true }).waitFor();
  const after = await stored(page, companyId);
  for (const [key, on] of Object.entries(states)) check(after[FIELDS[key]] === on, `${locale}: ${FIELDS[key]} is stored as ${after[FIELDS[key]]}`);
  if (window !== undefined) check(after.dueSoonDays === window, `${locale}: the due window is stored as ${after.dueSoonDays}`);
  check(after.revision > before.revision, `${locale}: the revision stayed at ${after.revision}`);
  check(after.enabled === false, `${locale}: desktop notifications were switched on`);

  await page.reload();
  await page.waitForSelector('html[data-app-stage="shell"]', { timeout: 20_000 });
  card = await openCard(page, labels);
  await checkShown(card, labels, after, `${locale} after a reload`);
  if (window !== undefined) {
    const shown = await card.getByRole('spinbutton', { name: labels.due, exact: true }).inputValue();
    check(shown === String(window), `${locale}: the due window shows ${shown} after a reload`);
  }
  await page.screenshot({ path: join(page.resultsDir, `notifications-${locale}.png`), fullPage: true });
}

async function walk(page, companyId) {
  const first = await stored(page, companyId);
  check(Object.values(FIELDS).every((field) => first[field] === true), `a new company starts with ${JSON.stringify(first)}`);
  await checkShown(await openCard(page, LABELS.en), LABELS.en, first, 'en at first');

  await turn(page, companyId, 'en', { stock: false, backup: false }, 7);

  await command(page, 'preferences_update', { input: { locale: 'zh-CN' } });
  await page.reload();
  await turn(page, companyId, 'zh-CN', { stock: true, overdue: false });

  await command(page, 'preferences_update', { input: { locale: 'ms-MY' } });
  await page.reload();
  await turn(page, companyId, 'ms-MY', { overdue: true, due: false, backup: true });
}

/** Runs the walk on a fresh program (see walkCompany). */
export async function runNotificationChecks(options) {
  await walkCompany(options, 'Notification Check Trading', async () => {}, walk);
  console.log('browser test: notification categories turned off and on are saved and shown again after a reload, in en, zh-CN and ms-MY');
}
