/* global document */
// Browser test of the page served by the program: starts `tallowen --headless`
// on a temporary data folder, signs in through the printed address with the
// system's Chromium (driven by playwright-core; no browser is downloaded), and
// waits for the onboarding screen or the shell. A screenshot is kept in
// test-results/ as the test's artifact.
//
// Environment: TALLOWEN_BIN (default ../build/tallowen), CHROMIUM_PATH
// (default /usr/bin/chromium).
import { spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { ACCESSIBILITY_PARTS, runAccessibilityChecks } from './accessibility.mjs';
import { runAppLockChecks } from './appLock.mjs';
import { runBackupChecks } from './backup.mjs';
import { runCompanyChecks } from './company.mjs';
import { runContactChecks } from './contacts.mjs';
import { runContactSyncChecks } from './contactSync.mjs';
import { runCreditNoteChecks } from './creditNotes.mjs';
import { runCsvTransferChecks } from './csvTransfer.mjs';
import { runDesignChecks } from './designs.mjs';
import { runDocumentEditorChecks } from './documentEditor.mjs';
import { runEditorEntryChecks } from './editorEntry.mjs';
import { runDocumentChecks } from './documents.mjs';
import { runExpenseChecks } from './expenses.mjs';
import { runFaultChecks } from './faults.mjs';
import { runInventoryChecks } from './inventory.mjs';
import { runNotificationChecks } from './notifications.mjs';
import { runPreviewChecks } from './preview.mjs';
import { runProductEditorChecks } from './productEditor.mjs';
import { runEmailChecks } from './postlark.mjs';
import { runPaymentChecks } from './payments.mjs';
import { runProductChecks } from './products.mjs';
import { runProductTransferChecks } from './productTransfer.mjs';
import { runRecurringChecks } from './recurring.mjs';
import { runReportChecks } from './reports.mjs';
import { runProjectChecks } from './projects.mjs';
import { startProgram } from './program.mjs';
import { runShellChecks } from './shell.mjs';
import { runStartupMeasure } from './startup.mjs';
import { runTaxChecks } from './tax.mjs';
import { runTemplateChecks } from './templates.mjs';

const uiRoot = resolve(new URL('..', import.meta.url).pathname);
const chromiumPath = process.env.CHROMIUM_PATH ?? '/usr/bin/chromium';
const resultsDir = join(uiRoot, 'test-results');
const only = (process.env.E2E_ONLY ?? '').split(',').filter(Boolean);
// A walk in parts is picked by its own name ("accessibility") or a part's ("accessibility:office-dark").
const picked = (name) => only.length === 0 || only.includes(name) || only.includes(name.split(':')[0]);

/**
 * A program on a fresh data folder of its own, for checks that start from
 * nothing; `env` as for startProgram.
 */
function freshProgram(env) {
  const dataDir = mkdtempSync(join(tmpdir(), 'tallowen-e2e-'));
  const program = startProgram(dataDir, env);
  return {
    address: program.address,
    stop: async () => {
      await program.stop();
      rmSync(dataDir, { recursive: true, force: true });
    },
  };
}

/** A data folder holding one company, for starts that open on the dashboard. */
async function dataFolderWithCompany(browser) {
  const dataDir = mkdtempSync(join(tmpdir(), 'tallowen-e2e-'));
  const program = startProgram(dataDir);
  const context = await browser.newContext();
  try {
    const page = await context.newPage();
    await page.goto(await program.address);
    await page.waitForSelector('html[data-app-stage="onboarding"]', { timeout: 20_000 });
    await page.evaluate(async () => {
      const response = await fetch('/ipc/company_create', {
        method: 'POST',
        headers: { 'Content-Type': 'application/json', 'X-Tallowen-Invoke': '1' },
        body: JSON.stringify({ input: { name: 'Start-up Timing Trading', currencyCode: 'MYR', locale: 'en-MY' } }),
      });
      if (!response.ok) throw new Error(`company_create: ${response.status}`);
    });
  } finally {
    await context.close();
    await program.stop();
  }
  return { start: () => startProgram(dataDir), remove: () => rmSync(dataDir, { recursive: true, force: true }) };
}

// Each walk by name; E2E_ONLY=name,name runs only those, and 'startup' the
// start-up measure (which runs after the walks when nothing is picked).
const WALKS = [
  ['company', (browser) => runCompanyChecks({ browser, startProgram: freshProgram, resultsDir })],
  ['tax', (browser) => runTaxChecks({ browser, startProgram: freshProgram, resultsDir })],
  ['faults', (browser) => runFaultChecks({ browser, startProgram: freshProgram, resultsDir })],
  ['contacts', (browser) => runContactChecks({ browser, startProgram: freshProgram, resultsDir })],
  ['csvTransfer', (browser) => runCsvTransferChecks({ browser, startProgram: freshProgram, resultsDir })],
  ['documents', (browser) => runDocumentChecks({ browser, startProgram: freshProgram, resultsDir })],
  ['templates', (browser) => runTemplateChecks({ browser, startProgram: freshProgram, resultsDir })],
  ['preview', (browser) => runPreviewChecks({ browser, startProgram: freshProgram, resultsDir })],
  ['payments', (browser) => runPaymentChecks({ browser, startProgram: freshProgram, resultsDir })],
  ['recurring', (browser) => runRecurringChecks({ browser, startProgram: freshProgram, resultsDir })],
  ['notifications', (browser) => runNotificationChecks({ browser, startProgram: freshProgram, resultsDir })],
  ['documentEditor', (browser) => runDocumentEditorChecks({ browser, startProgram: freshProgram, resultsDir })],
  ['editorEntry', (browser) => runEditorEntryChecks({ browser, startProgram: freshProgram, resultsDir })],
  ['creditNotes', (browser) => runCreditNoteChecks({ browser, startProgram: freshProgram, resultsDir })],
  ['projects', (browser) => runProjectChecks({ browser, startProgram: freshProgram, resultsDir })],
  ['expenses', (browser) => runExpenseChecks({ browser, startProgram: freshProgram, resultsDir })],
  ['appLock', (browser) => runAppLockChecks({ browser, startProgram: freshProgram, resultsDir })],
  ['inventory', (browser) => runInventoryChecks({ browser, startProgram: freshProgram, resultsDir })],
  ['reports', (browser) => runReportChecks({ browser, startProgram: freshProgram, resultsDir })],
  ['productEditor', (browser) => runProductEditorChecks({ browser, startProgram: freshProgram, resultsDir })],
  ['postlark', (browser) => runEmailChecks({ browser, resultsDir })],
  ['contactSync', (browser) => runContactSyncChecks({ browser, resultsDir })],
  ['backup', (browser) => runBackupChecks({ browser, resultsDir })],
  ['products', (browser) => runProductChecks({ browser, startProgram: freshProgram, resultsDir })],
  ['productTransfer', (browser) => runProductTransferChecks({ browser, resultsDir })],
  ...ACCESSIBILITY_PARTS.map((part) => [`accessibility:${part}`, (browser) => runAccessibilityChecks({ browser, startProgram: freshProgram, part })]),
  ['designs', (browser) => runDesignChecks({ browser, resultsDir })],
];
const WALK_NAMES = WALKS.map(([name]) => name);

let passed = 0;

async function main() {
  const dataDir = mkdtempSync(join(tmpdir(), 'tallowen-e2e-'));
  mkdirSync(resultsDir, { recursive: true });
  const program = startProgram(dataDir);
  let browser;
  try {
    const address = await program.address;
    browser = await chromium.launch({ executablePath: chromiumPath, args: ['--no-sandbox'] });
    const page = await browser.newPage({ viewport: { width: 1440, height: 900 } });
    const problems = [];
    page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
    page.on('console', (message) => {
      if (message.type() === 'error') problems.push(`console error: ${message.text()}`);
    });

    await page.goto(address);
    // Signing in redirects to "/" and drops the token from the address.
    await page.waitForURL((url) => url.pathname === '/' && !url.search.includes('token'));
    await page.waitForSelector('html[data-app-stage="onboarding"], html[data-app-stage="shell"]', { timeout: 20_000 });
    await page.waitForFunction(() => document.getElementById('root')?.childElementCount > 0);
    const stage = await page.getAttribute('html', 'data-app-stage');
    await page.screenshot({ path: join(resultsDir, `page-${stage}.png`), fullPage: true });
    if (problems.length > 0) throw new Error(problems.join('\n'));
    console.log(`browser test: signed in and reached the ${stage} screen`);
    passed += 1;
    if (stage === 'onboarding' && process.env.E2E_SKIP_SHELL !== '1') {
      await runShellChecks(page, resultsDir);
      if (problems.length > 0) throw new Error(problems.join('\n'));
      console.log('browser test: walked the shell with the keyboard in both themes');
      passed += 1;
    }
    for (const [name, walk] of WALKS) {
      if (!picked(name)) continue;
      const started = performance.now();
      await walk(browser);
      passed += 1;
      console.log(`browser test: the ${name} walk took ${((performance.now() - started) / 1000).toFixed(1)} s`);
    }
    if (only.length > 0 && !only.includes('startup')) return;
    const timed = await dataFolderWithCompany(browser);
    try {
      await runStartupMeasure({ browser, startProgram: timed.start });
    } finally {
      timed.remove();
    }
  } finally {
    await browser?.close();
    await program.stop();
    rmSync(dataDir, { recursive: true, force: true });
  }
}

/**
 * Runs the walks as `jobs` programs at once, each a copy of this driver with
 * its share of the walks, and then the start-up measure alone, so that its
 * figure is taken on a machine no other walk is loading.
 */
async function runInParallel(jobs) {
  const groups = Array.from({ length: jobs }, () => []);
  const loads = Array(jobs).fill(0);
  // Longest first, each to the least loaded program (the weights are the
  // walks' durations in seconds, one program on two cores).
  const weights = {
    // The accessibility check, 534 s whole, in its five parts of about equal length.
    'accessibility:office-light': 107,
    'accessibility:office-dark': 107,
    'accessibility:classic-light': 107,
    'accessibility:classic-dark': 107,
    'accessibility:onboarding-languages': 107,
    designs: 125,
    preview: 67,
    documentEditor: 61,
    productTransfer: 55,
    contacts: 49,
    productEditor: 44,
    appLock: 43,
    products: 42,
    company: 41,
    postlark: 32,
    creditNotes: 30,
    documents: 29,
    backup: 26,
    payments: 25,
  };
  const chosen = WALK_NAMES.filter(picked);
  const names = [...chosen].sort((a, b) => (weights[b] ?? 20) - (weights[a] ?? 20));
  for (const name of names) {
    const target = loads.indexOf(Math.min(...loads));
    groups[target].push(name);
    loads[target] += weights[name] ?? 20;
  }
  const runChild = (env, label) =>
    new Promise((resolveChild) => {
      const child = spawn(process.execPath, [fileURLToPath(import.meta.url)], {
        env: { ...process.env, E2E_JOBS: '1', ...env },
        stdio: ['ignore', 'pipe', 'pipe'],
      });
      let count = 0;
      const relay = (stream, out) =>
        createInterface({ input: stream }).on('line', (line) => {
          const summary = /^browser: (\d+) passed/.exec(line);
          if (summary) count = Number(summary[1]);
          else out.write(`[${label}] ${line}\n`);
        });
      relay(child.stdout, process.stdout);
      relay(child.stderr, process.stderr);
      child.once('exit', (code) => resolveChild({ code, count }));
    });
  const results = await Promise.all(
    groups.map((group, index) =>
      runChild({ E2E_ONLY: group.join(','), ...(index === 0 ? {} : { E2E_SKIP_SHELL: '1' }) }, `walks ${index + 1}`),
    ),
  );
  passed = results.reduce((sum, result) => sum + result.count, 0);
  if (results.some((result) => result.code !== 0)) throw new Error('a group of walks failed (see above)');
  if (only.length > 0 && !only.includes('startup')) return;
  const timed = await runChild({ E2E_ONLY: 'startup', E2E_SKIP_SHELL: '1' }, 'start-up');
  if (timed.code !== 0) throw new Error('the start-up measure failed (see above)');
}

// Three programs at once unless E2E_JOBS says otherwise; a pick of walks
// (E2E_ONLY) runs in one program unless E2E_JOBS is given too.
const jobs = Number(process.env.E2E_JOBS ?? (only.length === 0 ? 3 : 1));
(jobs > 1 ? runInParallel(jobs) : main()).then(
  () => console.log(`browser: ${passed} passed, 0 failed`),
  (error) => {
    console.error(`browser test failed: ${error instanceof Error ? error.message : error}`);
    console.log(`browser: ${passed} passed, 1 failed`);
    process.exit(1);
  },
);
