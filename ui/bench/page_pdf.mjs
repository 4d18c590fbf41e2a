/* global document, window, requestAnimationFrame */
// Page benchmark of the page's own PDF: an issued invoice of 100 lines and
// one of 1,000 lines previewed in the documents list's preview dialog, whose
// PDF the page makes itself, in the system's Chromium against `tallowen
// --headless` on a temporary data folder. For each it prints the seconds from
// opening the preview to the PDF's page count, the pages, and how the page
// kept up meanwhile: its longest task on the main thread, the tasks longer
// than 200 ms, and the longest gap between two painted frames. Also prints
// the machine's load average, which the figures depend on.
//
// Run from ui/: `node bench/page_pdf.mjs`. Environment: TALLOWEN_BIN
// (default ../build/tallowen), CHROMIUM_PATH (default /usr/bin/chromium).
import { mkdtempSync, rmSync } from 'node:fs';
import { cpus, loadavg, tmpdir } from 'node:os';
import { join } from 'node:path';
import { chromium } from 'playwright-core';
import { command } from '../e2e/documents.mjs';
import { saveInvoiceDraft, seedCompany } from './benchCompany.mjs';
import { startProgram } from '../e2e/program.mjs';
import { answerUpdateChecksFromStore } from '../e2e/shell.mjs';

const chromiumPath = process.env.CHROMIUM_PATH ?? '/usr/bin/chromium';
const SIZES = [100, 1000];

async function seed(page) {
  const company = await seedCompany(page, 'PDF Bench Trading');
  const numbers = {};
  for (const lines of SIZES) {
    const draft = await saveInvoiceDraft(
      page,
      company,
      Array.from({ length: lines }, (_, index) => ({
        description: `Line item ${index + 1}`,
        quantityScaled: 1000 * ((index % 5) + 1),
        quantityScale: 1000,
        unitPriceMinor: 2500 + index,
        discountBasisPoints: 0,
      })),
    );
    const issued = await command(page, 'document_issue', { input: { companyId: company.companyId, kind: 'invoice', documentId: draft.id, revision: draft.revision } });
    numbers[lines] = issued.number;
  }
  return numbers;
}

/** Starts watching the main thread: long tasks and the gaps between painted frames. */
function watchMainThread(page) {
  return page.evaluate(() => {
    const watch = { tasks: [], longestFrameGap: 0, running: true };
    window.__pdfBenchWatch = watch;
    watch.observer = new PerformanceObserver((list) => {
      for (const entry of list.getEntries()) watch.tasks.push(entry.duration);
    });
    watch.observer.observe({ type: 'longtask', buffered: false });
    let last = performance.now();
    const frame = (now) => {
      watch.longestFrameGap = Math.max(watch.longestFrameGap, now - last);
      last = now;
      if (watch.running) requestAnimationFrame(frame);
    };
    requestAnimationFrame(frame);
  });
}

function stopWatching(page) {
  return page.evaluate(() => {
    const watch = window.__pdfBenchWatch;
    watch.running = false;
    watch.observer.disconnect();
    return { tasks: watch.tasks, longestFrameGap: watch.longestFrameGap };
  });
}

async function measure(page, number) {
  await page.evaluate(() => {
    document.location.hash = '#invoices';
  });
  await page.waitForSelector('.documents-page[data-route="invoices"] .documents-surface:not([aria-busy="true"]) .pagination');
  await page.getByRole('searchbox').fill(number);
  await page.getByText('Showing 1–1 of 1').waitFor();
  await watchMainThread(page);
  const started = performance.now();
  await page.getByRole('button', { name: `Preview ${number}` }).click();
  const dialog = page.getByRole('dialog', { name: 'Document preview' });
  const count = dialog.locator('.preview-page-count', { hasText: /page\(s\)/ });
  await count.waitFor({ timeout: 600_000 });
  const seconds = (performance.now() - started) / 1000;
  const watched = await stopWatching(page);
  const pages = Number(/(\d+)/.exec(await count.textContent())?.[1]);
  if (await dialog.locator('.preview-fallback').count()) throw new Error(`the PDF of ${number} came from the program, not the page`);
  await dialog.getByRole('button', { name: 'Close document preview' }).click();
  await dialog.waitFor({ state: 'detached' });
  return { seconds, pages, ...watched };
}

async function main() {
  const dataDir = mkdtempSync(join(tmpdir(), 'tallowen-bench-'));
  const program = startProgram(dataDir);
  let browser;
  try {
    const address = await program.address;
    browser = await chromium.launch({ executablePath: chromiumPath, args: ['--no-sandbox'] });
    const context = await browser.newContext({ viewport: { width: 1440, height: 900 } });
    await answerUpdateChecksFromStore(context);
    const page = await context.newPage();
    const problems = [];
    page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
    await page.goto(address);
    await page.waitForSelector('html[data-app-stage="onboarding"]', { timeout: 20_000 });
    const numbers = await seed(page);
    await page.reload();
    await page.waitForSelector('html[data-app-stage="shell"]', { timeout: 20_000 });
    // A first, unmeasured PDF loads the painter, the PDF writer and the workers.
    await measure(page, numbers[SIZES[0]]);
    for (const lines of SIZES) {
      const load = loadavg()[0];
      const result = await measure(page, numbers[lines]);
      const over = result.tasks.filter((duration) => duration > 200).length;
      const longest = result.tasks.length === 0 ? 0 : Math.max(...result.tasks);
      console.log(
        `page PDF: a ${lines}-line invoice as a ${result.pages}-page PDF in ${result.seconds.toFixed(2)} s; ` +
          `longest main-thread task ${Math.round(longest)} ms, ${over} tasks over 200 ms, longest gap between frames ${Math.round(result.longestFrameGap)} ms ` +
          `(load average ${load.toFixed(1)} on ${cpus().length} cores)`,
      );
    }
    if (problems.length > 0) throw new Error(problems.join('\n'));
  } finally {
    await browser?.close();
    await program.stop();
    rmSync(dataDir, { recursive: true, force: true });
  }
}

main().catch((error) => {
  console.error(`page PDF bench failed: ${error instanceof Error ? error.message : error}`);
  process.exit(1);
});
