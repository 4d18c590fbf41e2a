import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { TOAST_EVENT } from '../lib/events';
import type { ToastDetail } from '../lib/toast';
import { failureIdentity, startPolling, type PollingTask } from './polling';

let visible = true;
const environment = { isVisible: () => visible };
let toasts: ToastDetail[] = [];
const onToast = (event: Event) => toasts.push((event as CustomEvent<ToastDetail>).detail);

beforeEach(() => {
  vi.useFakeTimers();
  visible = true;
  toasts = [];
  window.addEventListener(TOAST_EVENT, onToast);
});
afterEach(() => {
  window.removeEventListener(TOAST_EVENT, onToast);
  vi.useRealTimers();
});

function task(run: () => Promise<unknown>, changes: Partial<PollingTask> = {}): PollingTask {
  return {
    periodMs: 2000,
    firstRun: 'immediate',
    exclusive: true,
    run,
    failure: { fallback: 'Contacts could not be synchronized.' },
    ...changes,
  };
}

describe('startPolling', () => {
  it('runs at once or after one period, and only while the page is visible', async () => {
    const run = vi.fn(() => Promise.resolve());
    const stopLater = startPolling(task(run, { firstRun: 'after-period', periodMs: 300_000 }), environment);
    expect(run).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(300_000);
    expect(run).toHaveBeenCalledTimes(1);
    stopLater();

    run.mockClear();
    visible = false;
    const stop = startPolling(task(run), environment);
    await vi.advanceTimersByTimeAsync(600_000);
    expect(run).not.toHaveBeenCalled();
    visible = true;
    await vi.advanceTimersByTimeAsync(2000);
    expect(run).toHaveBeenCalledTimes(1);
    stop();
  });

  it('never overlaps runs of an exclusive poller', async () => {
    let finish!: () => void;
    const run = vi.fn(() => new Promise<void>((resolve) => (finish = resolve)));
    const stop = startPolling(task(run), environment);
    await vi.advanceTimersByTimeAsync(5000);
    expect(run).toHaveBeenCalledTimes(1);
    finish();
    await vi.advanceTimersByTimeAsync(999);
    expect(run).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(run).toHaveBeenCalledTimes(2);
    stop();
  });

  it('lets a non-exclusive poller start while a run is under way', async () => {
    const run = vi.fn(() => new Promise<void>(() => undefined));
    const stop = startPolling(task(run, { exclusive: false }), environment);
    await vi.advanceTimersByTimeAsync(4000);
    expect(run).toHaveBeenCalledTimes(3);
    stop();
  });

  it('shows one toast per distinct failure, comparing code and message, until a run succeeds', async () => {
    const outcomes: unknown[] = [
      { code: 'database', message: 'Tallowen could not complete that action.' },
      { code: 'database', message: 'Tallowen could not complete that action.' },
      { code: 'internal', message: 'Tallowen could not complete that action.' },
      'ok',
      { code: 'internal', message: 'Tallowen could not complete that action.' },
      { code: 'internal', message: '' },
    ];
    const run = vi.fn(() => {
      const outcome = outcomes.shift();
      return outcome === 'ok' ? Promise.resolve() : Promise.reject(outcome);
    });
    const stop = startPolling(task(run), environment);
    await vi.advanceTimersByTimeAsync(10_000);
    expect(run).toHaveBeenCalledTimes(6);
    expect(toasts.map((toast) => [toast.kind, toast.message, toast.title])).toEqual([
      ['error', 'Tallowen could not complete that action.', 'Action failed'],
      ['error', 'Tallowen could not complete that action.', 'Action failed'],
      ['error', 'Tallowen could not complete that action.', 'Action failed'],
      ['error', 'Contacts could not be synchronized.', 'Action failed'],
    ]);
    stop();
  });

  it('drops the answers of runs that end after the stop', async () => {
    let fail!: (reason: unknown) => void;
    const onSuccess = vi.fn();
    const stop = startPolling(
      task(() => new Promise((_resolve, reject) => (fail = reject)), { onSuccess }),
      environment,
    );
    stop();
    fail({ code: 'internal', message: 'Late failure.' });
    await vi.advanceTimersByTimeAsync(10_000);
    expect(toasts).toEqual([]);
  });

  it('reads failures by identity and message functions when given', async () => {
    const run = vi.fn(() => Promise.reject({ code: 'product_sync', message: 'raw', key: 'productSync.locked' }));
    const stop = startPolling(
      task(run, {
        failure: {
          fallback: 'unused',
          identify: (failure) => (failure as { key: string }).key,
          message: () => 'The product workspace is locked.',
        },
      }),
      environment,
    );
    await vi.advanceTimersByTimeAsync(6000);
    expect(toasts.map((toast) => toast.message)).toEqual(['The product workspace is locked.']);
    stop();
  });
});

describe('failureIdentity', () => {
  it('tells errors with the same text but another code apart', () => {
    expect(failureIdentity({ code: 'a', message: 'x' })).not.toBe(failureIdentity({ code: 'b', message: 'x' }));
    expect(failureIdentity({ code: 'a', message: 'x' })).toBe(failureIdentity({ code: 'a', message: 'x', field: 'f' }));
    expect(failureIdentity('Command contact_sync_run not found')).toBe(failureIdentity('Command contact_sync_run not found'));
    expect(failureIdentity('x')).not.toBe(failureIdentity({ message: 'x' }));
  });
});
