import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { STARTUP_READS, sendStartupReads, startupReadsSettled } from '../../app/startupReads';
import { takeAnswer } from '../../app/startupSend';
import { PROGRAM_LOCKED_EVENT } from '../../lib/events';
import { answer, setDesktopRuntime } from '../../test/runtime';
import { AppContextHarness, bootstrapPayload, harnessActions, type HarnessActions } from '../../test/appContextHarness';
import { operationsApi } from '../../api/operations';
import { lookupText } from '../../i18n/texts';
import { SecurityTab } from '../settings/SecurityTab';
import { SETTINGS_TEXTS, type SettingsTextKey } from '../settings/settingsTexts';
import { useState } from 'react';
import { AppLock } from './AppLock';
import { SECURITY_CHANGED_EVENT, type BiometricStatus, type SecurityStatus } from './securityCommands';

const commands = vi.hoisted(() => ({
  loadSecurityStatus: vi.fn(),
  loadBiometricStatus: vi.fn(),
  unlockWithSecret: vi.fn(),
  unlockWithBiometrics: vi.fn(),
  lockProgram: vi.fn(),
}));
vi.mock('./securityCommands', async (original) => ({ ...(await original<typeof import('./securityCommands')>()), ...commands }));

const status = (changes: Partial<SecurityStatus> = {}): SecurityStatus => ({
  enabled: true,
  autoLockMinutes: 1,
  biometricEnabled: false,
  failedAttempts: 0,
  lockedUntil: null,
  ...changes,
});
const NO_BIOMETRICS: BiometricStatus = { isAvailable: false, strongBiometric: false, error: 'Biometric app lock is available on Android and iOS.' };
const INCORRECT = { code: 'validation', field: 'secret', message: 'The PIN or password is incorrect.' };
const LOCKED_OUT = { code: 'conflict', message: 'That change conflicts with the current record state.' };

let actions: HarnessActions;

async function renderLock(options: { locale?: 'en' | 'ms-MY' | 'zh-CN' } = {}) {
  actions = harnessActions();
  render(
    <AppContextHarness initial={bootstrapPayload({ locale: options.locale ?? 'en' })} actions={actions}>
      <AppLock>
        <p>Business data</p>
      </AppLock>
    </AppContextHarness>,
  );
  await act(async () => {});
}

const secretField = () => screen.getByLabelText('PIN or password');
const isLocked = () => screen.queryByRole('heading', { name: 'Tallowen is locked' }) !== null;

async function unlockWith(secret: string) {
  fireEvent.change(secretField(), { target: { value: secret } });
  fireEvent.click(screen.getByRole('button', { name: 'Unlock' }));
  await act(async () => {});
}

beforeEach(() => {
  for (const fn of Object.values(commands)) fn.mockReset();
  commands.loadSecurityStatus.mockResolvedValue(status());
  commands.loadBiometricStatus.mockResolvedValue(NO_BIOMETRICS);
  commands.lockProgram.mockResolvedValue(undefined);
  commands.unlockWithSecret.mockImplementation(async (secret: string) => {
    if (secret !== '2468') throw INCORRECT;
  });
});

afterEach(() => {
  vi.useRealTimers();
});

describe('the lock screen', () => {
  it('starts locked when a lock is set, tells the program, and shows nothing of the application', async () => {
    await renderLock();
    expect(isLocked()).toBe(true);
    expect(screen.queryByText('Business data')).toBeNull();
    expect(screen.getByRole('img', { name: 'Tallowen' })).toHaveAttribute('src', '/logo.png');
    expect(screen.getByText('Unlock to access business data stored on this device.')).toBeInTheDocument();
    const field = secretField();
    expect(field).toHaveAttribute('type', 'password');
    expect(field).toHaveAttribute('autocomplete', 'current-password');
    expect(field).toBeRequired();
    expect(field).toHaveFocus();
    expect(commands.lockProgram).toHaveBeenCalledTimes(1);
    expect(document.documentElement.getAttribute('data-app-lock')).toBe('locked');
    // No biometrics on this platform.
    expect(screen.queryByRole('button', { name: 'Use biometrics' })).toBeNull();
  });

  it('shows the refusals and stays locked, then opens with the right secret and reads the payload again', async () => {
    await renderLock();
    await unlockWith('1111');
    expect(screen.getByRole('alert')).toHaveTextContent('The PIN or password is incorrect.');
    expect(isLocked()).toBe(true);
    commands.unlockWithSecret.mockRejectedValueOnce(LOCKED_OUT);
    await unlockWith('2468');
    expect(screen.getByRole('alert')).toHaveTextContent('That change conflicts with the current record state.');
    commands.unlockWithSecret.mockRejectedValueOnce('plain refusal');
    await unlockWith('2468');
    expect(screen.getByRole('alert')).toHaveTextContent('The operation could not be completed.');

    await unlockWith('2468');
    expect(isLocked()).toBe(false);
    expect(screen.getByText('Business data')).toBeInTheDocument();
    expect(commands.unlockWithSecret).toHaveBeenLastCalledWith('2468');
    expect(actions.refresh).toHaveBeenCalledTimes(1);
    expect(document.documentElement.getAttribute('data-app-lock')).toBe('open');
  });

  it('opens at once when no lock is set', async () => {
    commands.loadSecurityStatus.mockResolvedValue(status({ enabled: false }));
    await renderLock();
    expect(screen.getByText('Business data')).toBeInTheDocument();
    expect(commands.lockProgram).not.toHaveBeenCalled();
  });

  it('takes the lock state that the first script asked for instead of asking again', async () => {
    setDesktopRuntime(true);
    const early: Record<string, unknown> = {
      '/ipc/security_status': status({ enabled: true, biometricEnabled: true }),
      '/ipc/biometric_status': { isAvailable: true, strongBiometric: true, error: null },
    };
    vi.stubGlobal('fetch', (url: string) => Promise.resolve(answer(200, JSON.stringify(early[url] ?? null), 'application/json')));
    try {
      sendStartupReads();
      await renderLock();
      expect(isLocked()).toBe(true);
      expect(screen.getByRole('button', { name: 'Use biometrics' })).toBeInTheDocument();
      expect(commands.loadSecurityStatus).not.toHaveBeenCalled();
      expect(commands.loadBiometricStatus).not.toHaveBeenCalled();
    } finally {
      for (const name of STARTUP_READS) takeAnswer(name);
      vi.unstubAllGlobals();
      setDesktopRuntime(false);
    }
  });

  it.each([
    { enabled: false, firstRender: 'Business data', locked: false },
    { enabled: true, firstRender: null, locked: true },
  ])('draws its first screen from a lock state that arrived before it (lock set: $enabled)', async ({ enabled, firstRender, locked }) => {
    setDesktopRuntime(true);
    const early: Record<string, unknown> = { '/ipc/security_status': status({ enabled }), '/ipc/biometric_status': NO_BIOMETRICS };
    vi.stubGlobal('fetch', (url: string) => Promise.resolve(answer(200, JSON.stringify(early[url] ?? null), 'application/json')));
    try {
      sendStartupReads();
      await startupReadsSettled(1_000);
      actions = harnessActions();
      render(
        <AppContextHarness initial={bootstrapPayload()} actions={actions}>
          <AppLock>
            <p>Business data</p>
          </AppLock>
        </AppContextHarness>,
      );
      // Before any answer is awaited: the application, or nothing of it while a set lock is read.
      expect(screen.queryByText('Business data')?.textContent ?? null).toBe(firstRender);
      await act(async () => {});
      expect(isLocked()).toBe(locked);
      expect(commands.lockProgram).toHaveBeenCalledTimes(locked ? 1 : 0);
      expect(commands.loadSecurityStatus).not.toHaveBeenCalled();
    } finally {
      for (const name of STARTUP_READS) takeAnswer(name);
      vi.unstubAllGlobals();
      setDesktopRuntime(false);
    }
  });

  it('stays locked and says why when the lock state cannot be read', async () => {
    commands.loadSecurityStatus.mockRejectedValue({ code: 'database', message: 'The local database could not complete the operation.' });
    await renderLock();
    expect(isLocked()).toBe(true);
    expect(screen.getByRole('alert')).toHaveTextContent('The local database could not complete the operation.');
  });

  it.each([
    { case: 'no enabled flag', early: { autoLockMinutes: 5, biometricEnabled: false, failedAttempts: 0, lockedUntil: null } },
    { case: 'the flag as text', early: { ...status(), enabled: 'false' } },
  ])('stays locked and says why when the early lock state has $case', async ({ early }) => {
    setDesktopRuntime(true);
    const answers: Record<string, unknown> = { '/ipc/security_status': early, '/ipc/biometric_status': NO_BIOMETRICS };
    vi.stubGlobal('fetch', (url: string) => Promise.resolve(answer(200, JSON.stringify(answers[url] ?? null), 'application/json')));
    try {
      sendStartupReads();
      await startupReadsSettled(1_000);
      await renderLock();
      expect(isLocked()).toBe(true);
      expect(screen.getByRole('alert')).toHaveTextContent('The answer of security_status is unreadable at $.enabled');
      expect(commands.loadSecurityStatus).not.toHaveBeenCalled();
    } finally {
      for (const name of STARTUP_READS) takeAnswer(name);
      vi.unstubAllGlobals();
      setDesktopRuntime(false);
    }
  });

  it('locks after the idle minutes at the next 30-second tick, and a key press counts as activity', async () => {
    vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval', 'Date'] });
    await renderLock();
    await unlockWith('2468');
    expect(isLocked()).toBe(false);

    await act(() => vi.advanceTimersByTimeAsync(50_000));
    fireEvent.keyDown(window, { key: 'a' });
    await act(() => vi.advanceTimersByTimeAsync(50_000));
    expect(isLocked()).toBe(false);
    await act(() => vi.advanceTimersByTimeAsync(40_000));
    expect(isLocked()).toBe(true);
    expect(commands.lockProgram).toHaveBeenCalledTimes(2);

    await unlockWith('2468');
    await act(() => vi.advanceTimersByTimeAsync(59_000));
    fireEvent.pointerDown(window);
    await act(() => vi.advanceTimersByTimeAsync(59_000));
    expect(isLocked()).toBe(false);
  });

  it('locks at once when the window comes back after being hidden longer than the idle minutes', async () => {
    vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval', 'Date'] });
    commands.loadSecurityStatus.mockResolvedValue(status({ autoLockMinutes: 5 }));
    await renderLock();
    await unlockWith('2468');
    let visibility: DocumentVisibilityState = 'hidden';
    const spy = vi.spyOn(document, 'visibilityState', 'get').mockImplementation(() => visibility);
    try {
      fireEvent(document, new Event('visibilitychange'));
      vi.setSystemTime(Date.now() + 4 * 60_000);
      visibility = 'visible';
      fireEvent(document, new Event('visibilitychange'));
      expect(isLocked()).toBe(false);
      visibility = 'hidden';
      fireEvent(document, new Event('visibilitychange'));
      vi.setSystemTime(Date.now() + 5 * 60_000);
      visibility = 'visible';
      await act(async () => fireEvent(document, new Event('visibilitychange')));
      expect(isLocked()).toBe(true);
    } finally {
      spy.mockRestore();
    }
  });

  it('follows the security-changed event and the program’s locked answer', async () => {
    commands.loadSecurityStatus.mockResolvedValue(status({ enabled: false }));
    await renderLock();
    await act(async () => {
      window.dispatchEvent(new CustomEvent(SECURITY_CHANGED_EVENT, { detail: status({ autoLockMinutes: 15 }) }));
    });
    expect(isLocked()).toBe(true);
    await unlockWith('2468');
    expect(isLocked()).toBe(false);
    await act(async () => {
      window.dispatchEvent(new CustomEvent(PROGRAM_LOCKED_EVENT));
    });
    expect(isLocked()).toBe(true);
    await act(async () => {
      window.dispatchEvent(new CustomEvent(SECURITY_CHANGED_EVENT, { detail: status({ enabled: false }) }));
    });
    expect(isLocked()).toBe(false);
  });

  it('follows a lock set, replaced or removed on the Security tab of the settings at once, idle timer included', async () => {
    vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval', 'Date'] });
    commands.loadSecurityStatus.mockResolvedValue(status({ enabled: false, autoLockMinutes: 15 }));
    const configure = vi.spyOn(operationsApi, 'configureSecurity');
    const disable = vi.spyOn(operationsApi, 'disableSecurity');
    // The settings' status is kept above the lock screen, which unmounts the application while locked.
    function Settings() {
      const [current, setCurrent] = useState(status({ enabled: false, autoLockMinutes: 15 }));
      return (
        <AppLock>
          <SecurityTab status={current} t={(key: SettingsTextKey) => lookupText(SETTINGS_TEXTS, 'en', key)} onSaved={setCurrent} onError={() => undefined} />
        </AppLock>
      );
    }
    actions = harnessActions();
    render(
      <AppContextHarness initial={bootstrapPayload()} actions={actions}>
        <Settings />
      </AppContextHarness>,
    );
    await act(async () => {});
    const submitForm = async (name: string, secret: string, minutes?: string) => {
      const form = screen.getByRole('form', { name });
      fireEvent.change(form.querySelector('input[type="password"]')!, { target: { value: secret } });
      if (minutes !== undefined) fireEvent.change(form.querySelector('input[type="number"]')!, { target: { value: minutes } });
      await act(async () => fireEvent.submit(form));
    };
    try {
      // Set with one minute: the page locks at once, and after the unlock its idle minute counts.
      configure.mockResolvedValueOnce(status({ autoLockMinutes: 1 }));
      await submitForm('Enable / update app lock', '2468', '1');
      expect(configure).toHaveBeenCalledWith('2468', 1, false);
      expect(isLocked()).toBe(true);
      await unlockWith('2468');
      await act(() => vi.advanceTimersByTimeAsync(50_000));
      expect(isLocked()).toBe(false);
      await act(() => vi.advanceTimersByTimeAsync(40_000));
      expect(isLocked()).toBe(true);

      // Replaced with three minutes: the timer runs with the new minutes.
      await unlockWith('2468');
      configure.mockResolvedValueOnce(status({ autoLockMinutes: 3 }));
      await submitForm('Enable / update app lock', '1357', '3');
      expect(isLocked()).toBe(true);
      commands.unlockWithSecret.mockResolvedValueOnce(undefined);
      await unlockWith('1357');
      await act(() => vi.advanceTimersByTimeAsync(150_000));
      expect(isLocked()).toBe(false);
      await act(() => vi.advanceTimersByTimeAsync(60_000));
      expect(isLocked()).toBe(true);

      // Removed: the page opens, and no idle time locks it again.
      commands.unlockWithSecret.mockResolvedValueOnce(undefined);
      await unlockWith('1357');
      disable.mockResolvedValueOnce(status({ enabled: false, autoLockMinutes: 3 }));
      await submitForm('Disable app lock', '1357');
      expect(disable).toHaveBeenCalledWith('1357');
      await act(() => vi.advanceTimersByTimeAsync(600_000));
      expect(isLocked()).toBe(false);
    } finally {
      configure.mockRestore();
      disable.mockRestore();
    }
  });

  it('offers biometrics only when the lock allows them and the device has them', async () => {
    commands.loadSecurityStatus.mockResolvedValue(status({ biometricEnabled: true }));
    commands.loadBiometricStatus.mockResolvedValue({ isAvailable: true, strongBiometric: true, error: null });
    commands.unlockWithBiometrics.mockRejectedValueOnce({ code: 'unsupported_platform', message: 'This operation is not supported on the current platform.' });
    await renderLock();
    fireEvent.click(screen.getByRole('button', { name: 'Use biometrics' }));
    await act(async () => {});
    expect(screen.getByRole('alert')).toHaveTextContent('This operation is not supported on the current platform.');
    expect(isLocked()).toBe(true);
  });

  it('speaks the payload’s language', async () => {
    await renderLock({ locale: 'ms-MY' });
    expect(screen.getByRole('heading', { name: 'Tallowen dikunci' })).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Buka kunci' })).toBeInTheDocument();
  });
  it.each([
    ['en', 'PIN or password', 'Unlock', 'The PIN or password is incorrect.', 'The app lock is held after too many incorrect attempts. Try again in 1 second.'],
    ['zh-CN', 'PIN 或密码', '解锁', 'PIN 或密码不正确。', '错误尝试次数过多，应用锁暂时无法解锁。请在 1 秒后重试。'],
    ['ms-MY', 'PIN atau kata laluan', 'Buka kunci', 'PIN atau kata laluan tidak betul.', 'Kunci aplikasi ditahan selepas terlalu banyak percubaan yang salah. Cuba lagi dalam 1 saat.'],
  ] as const)('in %s a wrong secret and the lock-out are refused in the language, the lock-out saying for how long', async (locale, field, button, wrong, lockedOut) => {
    await renderLock({ locale });
    const attempt = async () => {
      fireEvent.change(screen.getByLabelText(field), { target: { value: '1111' } });
      fireEvent.click(screen.getByRole('button', { name: button }));
      await act(async () => {});
    };
    await attempt();
    expect(screen.getByRole('alert')).toHaveTextContent(wrong);
    commands.unlockWithSecret.mockRejectedValueOnce({ code: 'conflict', message: 'The app lock is held after too many incorrect attempts. Try again in 1 second.' });
    await attempt();
    expect(screen.getByRole('alert')).toHaveTextContent(lockedOut);
    expect(screen.queryByText('Business data')).toBeNull();
  });
});
