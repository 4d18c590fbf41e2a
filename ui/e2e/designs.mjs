/* global window */
// Layout of every built-in design in Chromium: Vite serves the page's own
// design modules to a harness page (designs.html), which renders each design
// with the hard cases and checks each page in an A4-wide frame. Then a long
// document in every built-in design (100 lines of a quote or invoice, 100
// allocations of a receipt, 100 lines of a credit note) is made into a PDF by
// the page's engine and read back with poppler: every row's text is in the
// PDF's text, on one page, and no page break (read from the heights of the
// pages' pictures) falls inside a table row. No program is needed.
import { execFileSync } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { createServer } from 'vite';

/** Canvas rows of a full A4 page at the engine's width of 1,800 rows. */
const A4_PAGE_ROWS = 2545;

/** The canvas rows of each page's picture, in page order (pdfimages -list). */
function pagePictureRows(path) {
  const listing = execFileSync('pdfimages', ['-list', path], { encoding: 'utf8' });
  return listing
    .split('\n')
    .slice(2)
    .map((line) => line.trim().split(/\s+/))
    .filter((columns) => columns.length > 4 && columns[2] === 'image')
    .map((columns) => Number(columns[4]));
}

/** The rows of `item` that a break between two pages cuts, and its rows whose text is missing or split. */
function pageBreakFaults(item, path) {
  const faults = [];
  const heights = pagePictureRows(path);
  // A break moves up to the nearest row's top, never far: every page but the last is more than half full.
  heights.slice(0, -1).forEach((rows, index) => {
    if (rows < A4_PAGE_ROWS / 2) faults.push(`page ${index + 1} holds only ${rows} canvas rows`);
  });
  const breaks = heights.slice(0, -1).map((_height, index) => heights.slice(0, index + 1).reduce((sum, rows) => sum + rows, 0));
  for (const at of breaks) {
    // One canvas row either way is rounding, not a cut.
    const cut = item.rows.find((row) => at > row.top + 1 && at < row.bottom - 1);
    if (cut !== undefined) faults.push(`the break at canvas row ${at} cuts the row from ${cut.top} to ${cut.bottom}`);
  }
  const pages = execFileSync('pdftotext', ['-layout', path, '-'], { encoding: 'utf8' }).split('\f');
  for (const text of item.rowTexts) {
    // The texts are words of letters, digits and hyphens ("Line item 12"), not followed by another digit.
    const pattern = new RegExp(`${text.split(' ').join('\\s+')}(?!\\d)`);
    const holding = pages.filter((page) => pattern.test(page)).length;
    if (holding !== 1) faults.push(`"${text}" is on ${holding} pages of the text`);
  }
  return faults;
}

async function checkPageBreaks(page, resultsDir) {
  const names = await page.evaluate(() => window.pageBreakCaseNames());
  const faults = [];
  let pages = 0;
  for (let index = 0; index < names.length; index += 1) {
    const item = await page.evaluate((at) => window.makePageBreakCase(at), index);
    const path = join(resultsDir, `page-breaks-${item.name.replace(/[^\w-]+/g, '-')}.pdf`);
    writeFileSync(path, Buffer.from(item.pdfBase64, 'base64'));
    pages += pagePictureRows(path).length;
    faults.push(...pageBreakFaults(item, path).map((fault) => `${item.name}: ${fault}`));
  }
  if (faults.length > 0) throw new Error(`designs: ${faults.length} page-break faults\n${faults.slice(0, 40).join('\n')}`);
  console.log(`browser test: ${names.length} long documents (${pages} PDF pages) broken between rows, every row's text in the PDF`);
}

export async function runDesignChecks({ browser, resultsDir }) {
  const root = resolve(new URL('..', import.meta.url).pathname);
  const server = await createServer({
    root,
    configFile: join(root, 'vite.config.ts'),
    logLevel: 'error',
    server: { host: '127.0.0.1', port: 0, strictPort: false, hmr: false },
  });
  await server.listen();
  const page = await browser.newPage({ viewport: { width: 1000, height: 1200 } });
  try {
    const errors = [];
    page.on('pageerror', (error) => errors.push(error.message));
    const address = server.resolvedUrls?.local[0];
    if (!address) throw new Error('designs: the design server has no address');
    await page.goto(new URL('e2e/designs.html', address).href);
    await page.waitForFunction(() => typeof window.runDesignChecks === 'function', null, { timeout: 120_000 });
    const started = Date.now();
    const result = await page.evaluate(() => window.runDesignChecks());
    await page.screenshot({ path: join(resultsDir, 'designs-last-page.png') });
    if (errors.length > 0) throw new Error(`designs: ${errors.join('\n')}`);
    if (result.faults.length > 0) {
      throw new Error(`designs: ${result.faults.length} layout faults\n${result.faults.slice(0, 40).join('\n')}`);
    }
    console.log(`browser test: ${result.pages} design pages laid out without overflow or overlap (${Date.now() - started} ms)`);
    await page.waitForFunction(() => typeof window.makePageBreakCase === 'function', null, { timeout: 120_000 });
    await checkPageBreaks(page, resultsDir);
    if (errors.length > 0) throw new Error(`designs: ${errors.join('\n')}`);
  } finally {
    await page.close();
    await server.close();
  }
}
