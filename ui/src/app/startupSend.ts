// The reads the first screen waits for (the start-up payload and the lock's
// state), sent by the page's first, small script while the rest of the page
// still loads, so that the program answers them while the browser compiles
// the application. Each answer is taken once, by the part that would
// otherwise have sent the same read when it mounted; a later read is sent
// anew. Outside the desktop program (the preview store) nothing is sent early.
// This module is part of the first script, so it holds the answers as they
// came; startupReads.ts hands them out read against the contract.
import { invokeCommand, isDesktopRuntime } from '../api/invoke';

export const STARTUP_READS = ['bootstrap_get', 'security_status', 'biometric_status'] as const;
export type StartupRead = (typeof STARTUP_READS)[number];

const pending = new Map<StartupRead, Promise<unknown>>();
/** The answers that have arrived, kept while their read is still pending. */
const arrived = new Map<StartupRead, unknown>();

/** Sends every start-up read, in the desktop program only. */
export function sendStartupReads(): void {
  if (!isDesktopRuntime()) return;
  for (const name of STARTUP_READS) {
    const answer = invokeCommand(name);
    // A failure is seen by whoever takes the answer; none is left unhandled meanwhile.
    answer.then(
      (value) => {
        if (pending.get(name) === answer) arrived.set(name, value);
      },
      () => undefined,
    );
    pending.set(name, answer);
  }
}

/**
 * Answers once every start-up read has settled, or after `limitMs`, whichever
 * comes first: the page renders its first screen from answers that have
 * arrived instead of a start-up screen, and never waits long for them.
 */
export function startupReadsSettled(limitMs: number): Promise<void> {
  if (pending.size === 0) return Promise.resolve();
  let timer: ReturnType<typeof setTimeout> | undefined;
  const late = new Promise<void>((resolve) => (timer = setTimeout(resolve, limitMs)));
  const settled = Promise.allSettled([...pending.values()]).then(() => undefined);
  return Promise.race([settled, late]).finally(() => clearTimeout(timer));
}

/** The answer of `name` as it came, when it has arrived and was not taken yet; undefined otherwise. */
export function arrivedAnswer(name: StartupRead): unknown {
  return pending.has(name) ? arrived.get(name) : undefined;
}

/** The early answer of `name` as it comes, once; undefined when none was sent or it was already taken. */
export function takeAnswer(name: StartupRead): Promise<unknown> | undefined {
  const answer = pending.get(name);
  pending.delete(name);
  arrived.delete(name);
  return answer;
}
