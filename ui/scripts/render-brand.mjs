/* global document */
// Renders the brand images (brand/*.svg) to the PNG files that the page and
// the program use (public/icon.png, public/logo.png). Run by hand after the
// drawings change: `node scripts/render-brand.mjs`. Uses playwright-core with
// the system's Chromium (CHROMIUM_PATH, default /usr/bin/chromium).
import { readFileSync, writeFileSync } from 'node:fs';
import { chromium } from 'playwright-core';

const root = new URL('..', import.meta.url);
const font = readFileSync(
  new URL('node_modules/@fontsource-variable/inter/files/inter-latin-wght-normal.woff2', root),
).toString('base64');

const images = [
  { source: 'brand/icon.svg', target: 'public/icon.png', width: 512, height: 512 },
  { source: 'brand/logo.svg', target: 'public/logo.png', width: 520, height: 160 },
];

const browser = await chromium.launch({ executablePath: process.env.CHROMIUM_PATH ?? '/usr/bin/chromium' });
try {
  const page = await browser.newPage({ deviceScaleFactor: 1 });
  for (const image of images) {
    const svg = readFileSync(new URL(image.source, root), 'utf8');
    await page.setViewportSize({ width: image.width, height: image.height });
    await page.setContent(
      `<style>@font-face{font-family:'Inter Variable';src:url(data:font/woff2;base64,${font}) format('woff2');font-weight:100 900}` +
        `html,body{margin:0;background:transparent}svg{display:block}</style>${svg}`,
    );
    await page.evaluate(() => document.fonts.ready);
    const png = await page.locator('svg').screenshot({ omitBackground: true });
    writeFileSync(new URL(image.target, root), png);
    console.log(`${image.target}: ${png.length} bytes`);
  }
} finally {
  await browser.close();
}
