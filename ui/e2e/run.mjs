/* global document */
// Browser test of the page served by the program: starts `tallowen --headless`
// on a temporary data folder, signs in through the printed address with the
// system's Chromium (driven by playwright-core; no browser is downloaded), and
// waits for the onboarding screen or the shell. A screenshot is kept in
// test-results/ as the test's artifact.
//
// Environment: TALLOWEN_BIN (default ../build/tallowen), CHROMIUM_PATH
// (default /usr/bin/chromium).
import { mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { chromium } from 'playwright-core';
import { runAccessibilityChecks } from './accessibility.mjs';
import { runAppLockChecks } from './appLock.mjs';
import { runBackupChecks } from './backup.mjs';
import { runCompanyChecks } from './company.mjs';
import { runContactChecks } from './contacts.mjs';
import { runContactSyncChecks } from './contactSync.mjs';
import { runCreditNoteChecks } from './creditNotes.mjs';
import { runCsvTransferChecks } from './csvTransfer.mjs';
import { runDesignChecks } from './designs.mjs';
import { runDocumentEditorChecks } from './documentEditor.mjs';
import { runDocumentChecks } from './documents.mjs';
import { runExpenseChecks } from './expenses.mjs';
import { runFaultChecks } from './faults.mjs';
import { runInventoryChecks } from './inventory.mjs';
import { runNotificationChecks } from './notifications.mjs';
import { runPreviewChecks } from './preview.mjs';
import { runEmailChecks } from './postlark.mjs';
import { runPaymentChecks } from './payments.mjs';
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
const picked = (name) => only.length === 0 || only.includes(name);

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
    if (stage === 'onboarding') {
      await runShellChecks(page, resultsDir);
      if (problems.length > 0) throw new Error(problems.join('\n'));
      console.log('browser test: walked the shell with the keyboard in both themes');
      passed += 1;
    }
    // Each walk by name; E2E_ONLY=name,name runs only those (the start-up
    // measure runs only when nothing is picked).
    const walks = [
      ['company', () => runCompanyChecks({ browser, startProgram: freshProgram, resultsDir })],
      ['tax', () => runTaxChecks({ browser, startProgram: freshProgram, resultsDir })],
      ['faults', () => runFaultChecks({ browser, startProgram: freshProgram, resultsDir })],
      ['contacts', () => runContactChecks({ browser, startProgram: freshProgram, resultsDir })],
      ['csvTransfer', () => runCsvTransferChecks({ browser, startProgram: freshProgram, resultsDir })],
      ['documents', () => runDocumentChecks({ browser, startProgram: freshProgram, resultsDir })],
      ['templates', () => runTemplateChecks({ browser, startProgram: freshProgram, resultsDir })],
      ['preview', () => runPreviewChecks({ browser, startProgram: freshProgram, resultsDir })],
      ['payments', () => runPaymentChecks({ browser, startProgram: freshProgram, resultsDir })],
      ['recurring', () => runRecurringChecks({ browser, startProgram: freshProgram, resultsDir })],
      ['notifications', () => runNotificationChecks({ browser, startProgram: freshProgram, resultsDir })],
      ['documentEditor', () => runDocumentEditorChecks({ browser, startProgram: freshProgram, resultsDir })],
      ['creditNotes', () => runCreditNoteChecks({ browser, startProgram: freshProgram, resultsDir })],
      ['projects', () => runProjectChecks({ browser, startProgram: freshProgram, resultsDir })],
      ['expenses', () => runExpenseChecks({ browser, startProgram: freshProgram, resultsDir })],
      ['appLock', () => runAppLockChecks({ browser, startProgram: freshProgram, resultsDir })],
      ['inventory', () => runInventoryChecks({ browser, startProgram: freshProgram, resultsDir })],
      ['reports', () => runReportChecks({ browser, startProgram: freshProgram, resultsDir })],
      ['postlark', () => runEmailChecks({ browser, resultsDir })],
      ['contactSync', () => runContactSyncChecks({ browser, resultsDir })],
      ['backup', () => runBackupChecks({ browser, resultsDir })],
      ['accessibility', () => runAccessibilityChecks({ browser, startProgram: freshProgram })],
      ['designs', () => runDesignChecks({ browser, resultsDir })],
    ];
    for (const [name, walk] of walks) {
      if (!picked(name)) continue;
      await walk();
      passed += 1;
    }
    if (only.length > 0) return;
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

main().then(
  () => console.log(`browser: ${passed} passed, 0 failed`),
  (error) => {
    console.error(`browser test failed: ${error instanceof Error ? error.message : error}`);
    console.log(`browser: ${passed} passed, 1 failed`);
    process.exit(1);
  },
);
