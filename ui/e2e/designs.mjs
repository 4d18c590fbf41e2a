/* global window */
// Layout of every built-in design in Chromium: Vite serves the page's own
// design modules to a harness page (designs.html), which renders each design
// with the hard cases and checks each page in an A4-wide frame. No program is
// needed.
import { join, resolve } from 'node:path';
import { createServer } from 'vite';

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
  } finally {
    await page.close();
    await server.close();
  }
}
