/* global document */
// Page benchmark of the batch PDF export: 100 draft invoices of one customer
// made into PDF files by the documents list's "Create PDFs" action in the
// system's Chromium against `tallowen --headless` on a temporary data folder.
// The list shows 10 rows a page and selects within a page, so the run selects
// all rows of each page in turn and creates its PDFs through the batch dialog
// (downloaded, as the headless program has no folder dialog). Prints the wall
// time, documents per second, and the page's peak memory: the JavaScript heap
// sampled every 250 ms through the DevTools protocol, and the peak resident
// memory of the browser's page processes.
//
// Run from ui/: `node bench/page_batch_export.mjs`. Environment: TALLOWEN_BIN
// (default ../build/tallowen), CHROMIUM_PATH (default /usr/bin/chromium).
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { chromium } from 'playwright-core';
import { saveInvoiceDraft, seedCompany } from './benchCompany.mjs';
import { startProgram } from '../e2e/program.mjs';
import { answerUpdateChecksFromStore } from '../e2e/shell.mjs';

const chromiumPath = process.env.CHROMIUM_PATH ?? '/usr/bin/chromium';
const DOCUMENTS = 100;
const PAGE_SIZE = 10;

async function seed(page) {
  const company = await seedCompany(page, 'Batch Bench Trading');
  const line = (index) => ({ description: `Line item ${index}`, quantityScaled: 1000 * index, quantityScale: 1000, unitPriceMinor: 2500 + index, discountBasisPoints: 0 });
  for (let index = 0; index < DOCUMENTS; index += 1) await saveInvoiceDraft(page, company, [1, 2, 3, 4, 5].map(line));
}

/** Samples the page's JavaScript heap and the page processes' resident memory every 250 ms. */
async function memorySampler(browser, page) {
  const pageSession = await page.context().newCDPSession(page);
  await pageSession.send('Performance.enable');
  const browserSession = await browser.newBrowserCDPSession();
  const peak = { heapBytes: 0, rssKiB: 0, hwmKiB: 0 };
  const renderers = async () => (await browserSession.send('SystemInfo.getProcessInfo')).processInfo.filter((entry) => entry.type === 'renderer');
  const sample = async () => {
    const { metrics } = await pageSession.send('Performance.getMetrics');
    peak.heapBytes = Math.max(peak.heapBytes, metrics.find((metric) => metric.name === 'JSHeapUsedSize')?.value ?? 0);
    for (const process of await renderers()) {
      try {
        const status = readFileSync(`/proc/${process.id}/status`, 'utf8');
        peak.rssKiB = Math.max(peak.rssKiB, Number(/VmRSS:\s+(\d+)/.exec(status)?.[1] ?? 0));
        peak.hwmKiB = Math.max(peak.hwmKiB, Number(/VmHWM:\s+(\d+)/.exec(status)?.[1] ?? 0));
      } catch {
        // The process has ended.
      }
    }
  };
  let running = Promise.resolve();
  const timer = setInterval(() => {
    running = running.then(sample).catch(() => undefined);
  }, 250);
  return {
    peak,
    stop: async () => {
      clearInterval(timer);
      await running;
      await sample();
      await pageSession.detach();
      await browserSession.detach();
    },
  };
}

/** Selects every row of the shown page and creates their PDFs; answers once all are downloaded. */
async function exportShownPage(page, downloads, expected) {
  await page.getByRole('checkbox', { name: 'Select all' }).check();
  await page.getByRole('button', { name: 'Create PDFs' }).click();
  const dialog = page.getByRole('dialog', { name: `Create ${PAGE_SIZE} PDF files` });
  await dialog.getByRole('button', { name: 'Invoice template Default' }).waitFor();
  await page.waitForFunction(() => !document.querySelector('.bulk-pdf-dialog .template-field-button')?.disabled);
  await dialog.getByRole('button', { name: `Create ${PAGE_SIZE} PDFs` }).click();
  await dialog.waitFor({ state: 'detached', timeout: 300_000 });
  await downloads.reach(expected);
}

/** Counts the downloads and checks each is a PDF; `reach` waits for a count. */
function downloadCounter(page) {
  let count = 0;
  let waiting = [];
  const failures = [];
  page.on('download', async (download) => {
    const path = await download.path();
    if (readFileSync(path).subarray(0, 5).toString('latin1') !== '%PDF-') failures.push(download.suggestedFilename());
    count += 1;
    waiting = waiting.filter(({ target, resolveReach }) => (count >= target ? (resolveReach(), false) : true));
  });
  return {
    failures,
    count: () => count,
    reach: (target) => (count >= target ? Promise.resolve() : new Promise((resolveReach) => waiting.push({ target, resolveReach }))),
  };
}

async function main() {
  const dataDir = mkdtempSync(join(tmpdir(), 'tallowen-bench-'));
  const program = startProgram(dataDir);
  let browser;
  try {
    const address = await program.address;
    browser = await chromium.launch({ executablePath: chromiumPath, args: ['--no-sandbox'] });
    const context = await browser.newContext({ viewport: { width: 1440, height: 900 }, acceptDownloads: true });
    await answerUpdateChecksFromStore(context);
    const page = await context.newPage();
    const problems = [];
    page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
    await page.goto(address);
    await page.waitForSelector('html[data-app-stage="onboarding"]', { timeout: 20_000 });
    await seed(page);
    await page.reload();
    await page.waitForSelector('html[data-app-stage="shell"]', { timeout: 20_000 });
    await page.evaluate(() => {
      document.location.hash = '#invoices';
    });
    await page.waitForSelector('.documents-page[data-route="invoices"] .documents-surface:not([aria-busy="true"]) .pagination');

    const downloads = downloadCounter(page);
    const sampler = await memorySampler(browser, page);
    const started = performance.now();
    let exporting = 0;
    for (let shown = 0; shown < DOCUMENTS; shown += PAGE_SIZE) {
      await page.getByText(`Showing ${shown + 1}–${shown + PAGE_SIZE} of ${DOCUMENTS}`).waitFor();
      await page.waitForSelector('.documents-surface:not([aria-busy="true"])');
      const batchStarted = performance.now();
      await exportShownPage(page, downloads, shown + PAGE_SIZE);
      exporting += performance.now() - batchStarted;
      if (shown + PAGE_SIZE < DOCUMENTS) await page.getByRole('button', { name: 'Next page' }).click();
    }
    const seconds = (performance.now() - started) / 1000;
    await sampler.stop();
    if (downloads.count() !== DOCUMENTS) throw new Error(`${downloads.count()} files were made, not ${DOCUMENTS}`);
    if (downloads.failures.length > 0) throw new Error(`not PDFs: ${downloads.failures.join(', ')}`);
    if (problems.length > 0) throw new Error(problems.join('\n'));
    const { heapBytes, rssKiB, hwmKiB } = sampler.peak;
    console.log(
      `page batch export: ${DOCUMENTS} draft invoices (5 lines each) as PDF files in ${seconds.toFixed(1)} s wall ` +
        `(${(DOCUMENTS / seconds).toFixed(1)} documents/s; ${(exporting / 1000).toFixed(1)} s inside the ${DOCUMENTS / PAGE_SIZE} batch dialogs, ` +
        `${((DOCUMENTS * 1000) / exporting).toFixed(1)} documents/s)`,
    );
    console.log(
      `page batch export: peak JS heap ${(heapBytes / 2 ** 20).toFixed(1)} MiB; page process peak resident memory ` +
        `${(rssKiB / 1024).toFixed(0)} MiB sampled, ${(hwmKiB / 1024).toFixed(0)} MiB high-water mark`,
    );
  } finally {
    await browser?.close();
    await program.stop();
    rmSync(dataDir, { recursive: true, force: true });
  }
}

main().catch((error) => {
  console.error(`page batch export bench failed: ${error instanceof Error ? error.message : error}`);
  process.exit(1);
});
