import { afterEach, describe, expect, it, vi } from 'vitest';
import { UnreadableAnswer } from '../api/answers';
import { bootstrapPayload } from '../test/appContextHarness';
import { answer, setDesktopRuntime } from '../test/runtime';
import { STARTUP_READS, arrivedStartupRead, sendStartupReads, startupReadsSettled, takeStartupRead } from './startupReads';
import { takeAnswer } from './startupSend';

/** What the program answers to each start-up read, by its address. */
const ANSWERS: Record<string, unknown> = {
  '/ipc/bootstrap_get': bootstrapPayload(),
  '/ipc/security_status': { enabled: true, autoLockMinutes: 5, biometricEnabled: false, failedAttempts: 0, lockedUntil: null },
  '/ipc/biometric_status': { isAvailable: false, strongBiometric: false, error: null },
};
const answering = (answers: Record<string, unknown>) => (url: string) =>
  Promise.resolve(answer(200, JSON.stringify(answers[url] ?? null), 'application/json'));

afterEach(() => {
  for (const name of STARTUP_READS) takeAnswer(name);
  vi.unstubAllGlobals();
  setDesktopRuntime(false);
});

describe('start-up reads', () => {
  it('sends nothing outside the desktop program', () => {
    const fetchMock = vi.fn();
    vi.stubGlobal('fetch', fetchMock);
    sendStartupReads();
    expect(fetchMock).not.toHaveBeenCalled();
    for (const name of STARTUP_READS) expect(takeStartupRead(name)).toBeUndefined();
  });

  it('sends every read at once and hands each answer out once', async () => {
    setDesktopRuntime(true);
    const fetchMock = vi.fn(answering(ANSWERS));
    vi.stubGlobal('fetch', fetchMock);
    sendStartupReads();
    expect(fetchMock.mock.calls.map(([url]) => url)).toEqual(['/ipc/bootstrap_get', '/ipc/security_status', '/ipc/biometric_status']);
    await expect(takeStartupRead('security_status')).resolves.toEqual(ANSWERS['/ipc/security_status']);
    expect(takeStartupRead('security_status')).toBeUndefined();
    await expect(takeStartupRead('bootstrap_get')).resolves.toEqual(ANSWERS['/ipc/bootstrap_get']);
    expect(fetchMock).toHaveBeenCalledTimes(3);
  });

  it('keeps a failed read for the part that takes it', async () => {
    setDesktopRuntime(true);
    const unhandled = vi.fn();
    window.addEventListener('unhandledrejection', unhandled);
    try {
      const refusal = { code: 'locked', message: 'Tallowen is locked. Unlock it to continue.' };
      vi.stubGlobal('fetch', vi.fn(() => Promise.resolve(answer(423, JSON.stringify(refusal), 'application/json'))));
      sendStartupReads();
      await new Promise((resolve) => setTimeout(resolve, 0));
      await expect(takeStartupRead('bootstrap_get')).rejects.toEqual(refusal);
      expect(unhandled).not.toHaveBeenCalled();
    } finally {
      window.removeEventListener('unhandledrejection', unhandled);
    }
  });

  it('shows an arrived answer without taking it, until it is taken', async () => {
    setDesktopRuntime(true);
    vi.stubGlobal('fetch', answering(ANSWERS));
    sendStartupReads();
    expect(arrivedStartupRead('bootstrap_get')).toBeUndefined();
    await startupReadsSettled(1_000);
    expect(arrivedStartupRead('bootstrap_get')).toEqual(ANSWERS['/ipc/bootstrap_get']);
    expect(arrivedStartupRead('bootstrap_get')).toEqual(ANSWERS['/ipc/bootstrap_get']);
    await expect(takeStartupRead('bootstrap_get')).resolves.toEqual(ANSWERS['/ipc/bootstrap_get']);
    expect(arrivedStartupRead('bootstrap_get')).toBeUndefined();
  });

  it('reads each answer against the contract: one that does not fit never arrives and fails whoever takes it', async () => {
    setDesktopRuntime(true);
    const withoutFlag: Record<string, unknown> = { ...(ANSWERS['/ipc/security_status'] as Record<string, unknown>) };
    delete withoutFlag.enabled;
    vi.stubGlobal('fetch', answering({ ...ANSWERS, '/ipc/security_status': withoutFlag }));
    sendStartupReads();
    await startupReadsSettled(1_000);
    expect(arrivedStartupRead('security_status')).toBeUndefined();
    expect(arrivedStartupRead('biometric_status')).toEqual(ANSWERS['/ipc/biometric_status']);
    const failure = await takeStartupRead('security_status')?.catch((error: unknown) => error);
    expect(failure).toBeInstanceOf(UnreadableAnswer);
    expect(failure).toMatchObject({ command: 'security_status', path: '$.enabled' });
  });

  it('waits for the reads no longer than the limit, and keeps a failure out of the arrived answers', async () => {
    setDesktopRuntime(true);
    vi.useFakeTimers();
    try {
      const refusal = { code: 'locked', message: 'Tallowen is locked. Unlock it to continue.' };
      vi.stubGlobal('fetch', (url: string) =>
        url === '/ipc/security_status'
          ? Promise.resolve(answer(423, JSON.stringify(refusal), 'application/json'))
          : new Promise(() => undefined),
      );
      sendStartupReads();
      let settled = false;
      void startupReadsSettled(150).then(() => (settled = true));
      await vi.advanceTimersByTimeAsync(149);
      expect(settled).toBe(false);
      await vi.advanceTimersByTimeAsync(1);
      expect(settled).toBe(true);
      expect(arrivedStartupRead('security_status')).toBeUndefined();
      await expect(takeStartupRead('security_status')).rejects.toEqual(refusal);
    } finally {
      vi.useRealTimers();
    }
  });

  it('answers at once when no read was sent', async () => {
    await expect(startupReadsSettled(60_000)).resolves.toBeUndefined();
  });
});
