// The reads the first screen waits for (the start-up payload and the lock's
// state), sent by the page's first, small script while the rest of the page
// still loads, so that the program answers them while the browser compiles
// the application. Each answer is taken once, by the part that would
// otherwise have sent the same read when it mounted; a later read is sent
// anew. Outside the desktop program (the preview store) nothing is sent early.
import { invokeCommand, isDesktopRuntime } from '../api/invoke';

export const STARTUP_READS = ['bootstrap_get', 'security_status', 'biometric_status'] as const;
export type StartupRead = (typeof STARTUP_READS)[number];

const pending = new Map<StartupRead, Promise<unknown>>();

/** Sends every start-up read, in the desktop program only. */
export function sendStartupReads(): void {
  if (!isDesktopRuntime()) return;
  for (const name of STARTUP_READS) {
    const answer = invokeCommand(name);
    // A failure is seen by whoever takes the answer; none is left unhandled meanwhile.
    answer.catch(() => undefined);
    pending.set(name, answer);
  }
}

/** The early answer of `name`, once; undefined when none was sent or it was already taken. */
export function takeStartupRead<T>(name: StartupRead): Promise<T> | undefined {
  const answer = pending.get(name);
  pending.delete(name);
  return answer as Promise<T> | undefined;
}
