/* global document, window, MutationObserver */
// Time from the program's ready line to the first interactive screen, printed
// with where it goes (no figure is asserted here; speed goals are measured,
// not tested). A company exists, so the first screen is the dashboard. Each
// start is a new program with a new browser context, as every start of the
// program serves under a new port: nothing is cached from the start before.

const RUNS = 3;

/** Records, in the page, when the first screen is drawn and can be used. */
function markInteractive() {
  const done = () => {
    const stage = document.documentElement.getAttribute('data-app-stage');
    return (stage === 'shell' && document.querySelector('#main-content h1') !== null) || stage === 'onboarding';
  };
  const observer = new MutationObserver(() => {
    if (window.__tallowenInteractiveAt === undefined && done()) {
      window.__tallowenInteractiveAt = performance.timeOrigin + performance.now();
      observer.disconnect();
    }
  });
  observer.observe(document, { subtree: true, childList: true, attributes: true });
}

/** One start: the ready line's time, then the page's own timings. */
async function measureStart(browser, startProgram) {
  const context = await browser.newContext({ viewport: { width: 1440, height: 900 } });
  await context.addInitScript(markInteractive);
  const page = await context.newPage();
  const program = startProgram();
  try {
    const address = await program.address;
    const readyAt = program.readyAt();
    await page.goto(address);
    await page.waitForFunction(() => window.__tallowenInteractiveAt !== undefined, undefined, { timeout: 20_000 });
    const timings = await page.evaluate(() => {
      const [navigation] = performance.getEntriesByType('navigation');
      const resources = performance.getEntriesByType('resource');
      const scripts = resources.filter((entry) => /\.js$/.test(new URL(entry.name).pathname));
      const styles = resources.filter((entry) => /\.css$/.test(new URL(entry.name).pathname));
      const bootstrap = resources.find((entry) => entry.name.endsWith('/ipc/bootstrap_get'));
      const end = (entries) => Math.max(0, ...entries.map((entry) => entry.responseEnd));
      return {
        origin: performance.timeOrigin,
        signedIn: navigation?.responseEnd ?? 0,
        scriptsLoaded: end(scripts),
        stylesLoaded: end(styles),
        scriptBytes: scripts.reduce((sum, entry) => sum + entry.encodedBodySize, 0),
        bootstrapStart: bootstrap?.startTime ?? 0,
        bootstrapEnd: bootstrap?.responseEnd ?? 0,
        interactive: window.__tallowenInteractiveAt - performance.timeOrigin,
      };
    });
    const navigationStart = timings.origin - readyAt;
    return { total: navigationStart + timings.interactive, navigationStart, ...timings };
  } finally {
    await context.close();
    await program.stop();
  }
}

const ms = (value) => `${Math.round(value)} ms`;

/**
 * Prints the median of a few starts. `startProgram` starts the program on a
 * data folder that holds a company and answers { address, readyAt, stop }.
 */
export async function runStartupMeasure({ browser, startProgram }) {
  const runs = [];
  for (let run = 0; run < RUNS; run += 1) runs.push(await measureStart(browser, startProgram));
  runs.sort((a, b) => a.total - b.total);
  const median = runs[Math.floor(runs.length / 2)];
  console.log(
    `start-up: ready line to interactive dashboard ${ms(median.total)} (median of ${RUNS}: ${runs.map((run) => ms(run.total)).join(', ')}); ` +
      `to navigation ${ms(median.navigationStart)}, signed in and page loaded +${ms(median.signedIn)}, ` +
      `scripts ${Math.round(median.scriptBytes / 1024)} KiB by +${ms(median.scriptsLoaded)}, styles by +${ms(median.stylesLoaded)}, ` +
      `start-up payload +${ms(median.bootstrapStart)} to +${ms(median.bootstrapEnd)}, interactive +${ms(median.interactive)}`,
  );
}
