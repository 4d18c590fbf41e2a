import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { TOAST_EVENT } from '../../lib/events';
import type { ToastDetail } from '../../lib/toast';
import { lookupText } from '../../i18n/texts';
import type { LanguageCode } from '../../i18n/types';
import { AppContextHarness, bootstrapPayload, harnessActions } from '../../test/appContextHarness';
import type { SecurityStatus } from '../security/securityCommands';
import { SecurityTab } from './SecurityTab';
import { SETTINGS_TEXTS, type SettingsTextKey } from './settingsTexts';

const commands = vi.hoisted(() => ({ configureLock: vi.fn(), disableLock: vi.fn() }));
vi.mock('../security/securityCommands', async (original) => ({
  ...(await original<typeof import('../security/securityCommands')>()),
  ...commands,
}));

const status = (changes: Partial<SecurityStatus> = {}): SecurityStatus => ({
  enabled: false,
  autoLockMinutes: 15,
  biometricEnabled: false,
  failedAttempts: 0,
  lockedUntil: null,
  ...changes,
});

let pageError: string | null = null;
let toasts: ToastDetail[] = [];
const onToast = (event: Event) => toasts.push((event as CustomEvent<ToastDetail>).detail);

function Host({ initial, language = 'en' }: { initial: SecurityStatus; language?: LanguageCode }) {
  const [current, setCurrent] = useState(initial);
  return (
    <AppContextHarness initial={bootstrapPayload({ locale: language })} actions={harnessActions()}>
      <SecurityTab
        status={current}
        t={(key: SettingsTextKey) => lookupText(SETTINGS_TEXTS, language, key)}
        onSaved={setCurrent}
        onError={(message) => {
          pageError = message;
        }}
      />
    </AppContextHarness>
  );
}

const configureForm = () => screen.getByRole('form', { name: 'Enable / update app lock' });
const disableForm = () => screen.queryByRole('form', { name: 'Disable app lock' });

beforeEach(() => {
  pageError = 'earlier error';
  toasts = [];
  window.addEventListener(TOAST_EVENT, onToast);
  commands.configureLock.mockReset();
  commands.disableLock.mockReset();
});
afterEach(() => window.removeEventListener(TOAST_EVENT, onToast));

describe('the Security tab', () => {
  it('sets a lock with the typed secret and minutes, biometrics off, and shows the answered state', async () => {
    commands.configureLock.mockResolvedValue(status({ enabled: true, autoLockMinutes: 7 }));
    render(<Host initial={status()} />);
    expect(screen.getByRole('heading', { name: 'Security' })).toBeInTheDocument();
    expect(screen.getByRole('status')).toHaveTextContent('Disabled');
    expect(disableForm()).toBeNull();
    const form = configureForm();
    const minutes = within(form).getByRole('spinbutton', { name: 'Auto-lock minutes' });
    expect(minutes).toHaveValue(15);
    const secret = within(form).getByLabelText('PIN or password');
    expect(secret).toHaveAttribute('type', 'password');
    expect(secret).toHaveAttribute('minlength', '4');
    fireEvent.change(secret, { target: { value: ' 密码 🔒' } });
    fireEvent.change(minutes, { target: { value: '7' } });
    fireEvent.click(within(form).getByRole('button', { name: 'Enable / update app lock' }));
    await act(async () => {});

    expect(commands.configureLock).toHaveBeenCalledWith(' 密码 🔒', 7, false);
    expect(screen.getByRole('status')).toHaveTextContent('Enabled · 7 min');
    expect(secret).toHaveValue('');
    expect(pageError).toBeNull();
    expect(toasts).toEqual([expect.objectContaining({ kind: 'success', message: 'Changes saved successfully.', title: 'Security' })]);
    expect(disableForm()).not.toBeNull();
  });

  it('shows a refusal as the page error and a toast, with the fallback when it has no message', async () => {
    commands.configureLock.mockRejectedValueOnce({ code: 'validation', field: 'secret', message: 'Use a PIN or password between 4 and 128 characters.' });
    render(<Host initial={status()} />);
    fireEvent.change(within(configureForm()).getByLabelText('PIN or password'), { target: { value: '12345' } });
    fireEvent.submit(configureForm());
    await act(async () => {});
    expect(pageError).toBe('Use a PIN or password between 4 and 128 characters.');
    expect(toasts.at(-1)).toMatchObject({ kind: 'error', message: 'Use a PIN or password between 4 and 128 characters.' });

    commands.configureLock.mockRejectedValueOnce('plain refusal');
    fireEvent.submit(configureForm());
    await act(async () => {});
    expect(pageError).toBe('Security settings could not be saved.');
  });

  it('removes the lock with its secret', async () => {
    commands.disableLock.mockRejectedValueOnce({});
    commands.disableLock.mockResolvedValueOnce(status({ autoLockMinutes: 30 }));
    render(<Host initial={status({ enabled: true, autoLockMinutes: 30 })} />);
    expect(screen.getByRole('status')).toHaveTextContent('Enabled · 30 min');
    const form = disableForm()!;
    const secret = within(form).getByLabelText('PIN or password');
    expect(secret).toHaveAttribute('autocomplete', 'current-password');
    fireEvent.change(secret, { target: { value: '0000' } });
    fireEvent.click(within(form).getByRole('button', { name: 'Disable app lock' }));
    await act(async () => {});
    expect(pageError).toBe('Security could not be disabled.');

    fireEvent.change(secret, { target: { value: '2468' } });
    fireEvent.click(within(form).getByRole('button', { name: 'Disable app lock' }));
    await act(async () => {});
    expect(commands.disableLock).toHaveBeenLastCalledWith('2468');
    expect(screen.getByRole('status')).toHaveTextContent('Disabled');
    expect(disableForm()).toBeNull();
  });
  it.each<[LanguageCode, Record<string, string>]>([
    [
      'zh-CN',
      {
        heading: '安全',
        secret: 'PIN 或密码',
        minutes: '自动锁定（分钟）',
        configure: '启用 / 更新应用锁',
        disable: '停用应用锁',
        enabled: '已启用 · 5 分钟',
        disabled: '已停用',
        saved: '更改已成功保存。',
        wrong: 'PIN 或密码不正确。',
        lockedOut: '错误尝试次数过多，应用锁暂时无法解锁。请在 30 秒后重试。',
      },
    ],
    [
      'ms-MY',
      {
        heading: 'Keselamatan',
        secret: 'PIN atau kata laluan',
        minutes: 'Minit kunci automatik',
        configure: 'Dayakan / kemas kini kunci aplikasi',
        disable: 'Nyahdayakan kunci aplikasi',
        enabled: 'Didayakan · 5 min',
        disabled: 'Dinyahdayakan',
        saved: 'Perubahan berjaya disimpan.',
        wrong: 'PIN atau kata laluan tidak betul.',
        lockedOut: 'Kunci aplikasi ditahan selepas terlalu banyak percubaan yang salah. Cuba lagi dalam 30 saat.',
      },
    ],
  ])('in %s its labels, buttons, state, toasts and the lock’s refusals are in the language', async (language, text) => {
    commands.configureLock.mockResolvedValueOnce(status({ enabled: true, autoLockMinutes: 5 }));
    commands.disableLock
      .mockRejectedValueOnce({ code: 'validation', field: 'secret', message: 'The PIN or password is incorrect.' })
      .mockRejectedValueOnce({ code: 'conflict', message: 'The app lock is held after too many incorrect attempts. Try again in 30 seconds.' })
      .mockResolvedValueOnce(status({ autoLockMinutes: 5 }));
    render(<Host initial={status()} language={language} />);
    expect(screen.getByRole('heading', { name: text.heading })).toBeInTheDocument();
    expect(screen.getByRole('status')).toHaveTextContent(text.disabled!);
    const form = screen.getByRole('form', { name: text.configure });
    fireEvent.change(within(form).getByLabelText(text.secret!), { target: { value: '2468' } });
    fireEvent.change(within(form).getByRole('spinbutton', { name: text.minutes }), { target: { value: '5' } });
    fireEvent.click(within(form).getByRole('button', { name: text.configure }));
    await act(async () => {});
    expect(screen.getByRole('status')).toHaveTextContent(text.enabled!);
    expect(toasts.at(-1)).toMatchObject({ kind: 'success', message: text.saved, title: text.heading });

    const disable = screen.getByRole('form', { name: text.disable });
    fireEvent.change(within(disable).getByLabelText(text.secret!), { target: { value: '1357' } });
    for (const refusal of [text.wrong, text.lockedOut]) {
      fireEvent.click(within(disable).getByRole('button', { name: text.disable }));
      await act(async () => {});
      expect(pageError).toBe(refusal);
      expect(toasts.at(-1)).toMatchObject({ kind: 'error', message: refusal });
    }
  });
});
