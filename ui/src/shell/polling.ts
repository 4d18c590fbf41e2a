// Background polling. The back end never sends events to the page, so the
// page asks on a period: each poller runs only while the page is visible, and
// an exclusive poller never starts a run while its previous run is still
// under way. A failing poller reports each distinct failure once, in an error
// toast, until a run succeeds again.
import { useEffect } from 'react';
import { toast } from '../lib/toast';

export interface PollingFailureReport {
  /** Toast text when the failure carries no message of its own. */
  fallback: string;
  /**
   * What makes two failures "the same", so that a run of identical failures
   * shows one toast. By default the error's code together with its message,
   * so that two different errors that happen to share a text both show.
   */
  identify?: (failure: unknown) => string;
  /** The toast's text; by default the failure's message, else the fallback. */
  message?: (failure: unknown) => string;
}

export interface PollingTask<T = unknown> {
  periodMs: number;
  /** Run once at start ("immediate") or first after one period. */
  firstRun: 'immediate' | 'after-period';
  /** Skip ticks while the previous run of this poller has not ended. */
  exclusive: boolean;
  run: () => Promise<T>;
  onSuccess?: (answer: T) => void;
  /** Without a report, failures are dropped silently. */
  failure?: PollingFailureReport;
}

export interface PollingEnvironment {
  isVisible: () => boolean;
}

const DOCUMENT_ENVIRONMENT: PollingEnvironment = {
  isVisible: () => typeof document === 'undefined' || document.visibilityState !== 'hidden',
};

/** A failure's identity: its code and message when it is an error object, else its text. */
export function failureIdentity(failure: unknown): string {
  if (typeof failure === 'object' && failure !== null) {
    const { code, message } = failure as { code?: unknown; message?: unknown };
    if (code !== undefined || message !== undefined) {
      return JSON.stringify([code === undefined ? null : String(code), message === undefined ? null : String(message)]);
    }
  }
  return JSON.stringify(['', String(failure)]);
}

/**
 * Starts one poller and answers the function that stops it. After the stop no
 * further run starts and the answers of runs still under way are dropped;
 * a fresh start begins with no remembered failure and no run in flight.
 */
export function startPolling<T>(task: PollingTask<T>, environment: PollingEnvironment = DOCUMENT_ENVIRONMENT): () => void {
  let stopped = false;
  let inFlight = false;
  let remembered: string | null = null;

  const tick = () => {
    if (stopped || !environment.isVisible()) return;
    if (task.exclusive && inFlight) return;
    inFlight = true;
    let request: Promise<T>;
    try {
      request = task.run();
    } catch (failure) {
      request = Promise.reject(failure);
    }
    request.then(
      (answer) => {
        inFlight = false;
        if (stopped) return;
        remembered = null;
        task.onSuccess?.(answer);
      },
      (failure: unknown) => {
        inFlight = false;
        if (stopped || task.failure === undefined) return;
        const report = task.failure;
        const identity = (report.identify ?? failureIdentity)(failure);
        if (identity === remembered) return;
        remembered = identity;
        if (report.message !== undefined) toast.error({ message: report.message(failure) }, report.fallback);
        else toast.error(failure, report.fallback);
      },
    );
  };

  const interval = setInterval(tick, task.periodMs);
  if (task.firstRun === 'immediate') tick();
  return () => {
    stopped = true;
    clearInterval(interval);
  };
}

/**
 * Keeps a poller running while the component is mounted and `task` is not
 * null. A new task object restarts it: memoise the task on exactly the values
 * whose change should restart it (the active company, the language).
 */
export function usePolling<T>(task: PollingTask<T> | null): void {
  useEffect(() => (task === null ? undefined : startPolling(task)), [task]);
}
