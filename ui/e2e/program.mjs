// Starting the program under test: `tallowen --headless` on a data folder,
// its sign-in address read from the first line it prints, and a stop that
// ends it. Shared by the browser tests and the page benchmarks.
//
// Environment: TALLOWEN_BIN (default ../build/tallowen, from ui/).
import { spawn } from 'node:child_process';
import { resolve } from 'node:path';
import { createInterface } from 'node:readline';

const uiRoot = resolve(new URL('..', import.meta.url).pathname);
const binary = process.env.TALLOWEN_BIN ?? resolve(uiRoot, '../build/tallowen');
const READY = /^Tallowen is ready at (http:\/\/127\.0\.0\.1:\d+\/\?token=\S+)$/;

/**
 * Starts the program and answers the sign-in address from its first line of
 * output, the time that line arrived (milliseconds since the epoch), and a
 * stop that ends the program and waits for its exit. `env`, when given, holds
 * variables that replace those of this process for the program.
 */
export function startProgram(dataDir, env) {
  const child = spawn(binary, ['--headless', '--data-dir', dataDir], {
    stdio: ['ignore', 'pipe', 'inherit'],
    env: env === undefined ? process.env : { ...process.env, ...env },
  });
  const exited = new Promise((resolveExit) => child.once('exit', resolveExit));
  let readyAt = Number.NaN;
  const address = new Promise((resolveAddress, rejectAddress) => {
    const timer = setTimeout(() => rejectAddress(new Error('the program printed no address within 60 s')), 60_000);
    child.once('error', (error) => rejectAddress(error));
    child.once('exit', (code) => rejectAddress(new Error(`the program ended early (exit ${code})`)));
    createInterface({ input: child.stdout }).once('line', (line) => {
      readyAt = performance.timeOrigin + performance.now();
      clearTimeout(timer);
      const match = READY.exec(line.trim());
      if (match) resolveAddress(match[1]);
      else rejectAddress(new Error(`unexpected first line: ${line}`));
    });
  });
  const stop = async () => {
    if (child.exitCode !== null || child.signalCode !== null) return;
    child.kill('SIGTERM');
    let timer;
    const late = new Promise((resolveLate) => (timer = setTimeout(() => resolveLate('late'), 10_000)));
    const outcome = await Promise.race([exited, late]);
    clearTimeout(timer);
    if (outcome === 'late') {
      child.kill('SIGKILL');
      throw new Error('the program did not end within 10 s of SIGTERM');
    }
  };
  return { child, address, readyAt: () => readyAt, stop };
}
