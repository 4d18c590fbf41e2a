import { act, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { LanguageCode } from '../../i18n/types';
import { TOAST_EVENT } from '../../lib/events';
import type { ToastDetail } from '../../lib/toast';
import type { UpdateStatus } from './updateClient';
import { STARTUP_UPDATE_CHECK_DELAY_MS, useStartupUpdateCheck } from './useStartupUpdateCheck';

const updates = vi.hoisted(() => ({ checkForUpdates: vi.fn() }));
vi.mock('./updateClient', () => updates);

let toasts: ToastDetail[] = [];
const onToast = (event: Event) => toasts.push((event as CustomEvent<ToastDetail>).detail);
const answer = (changes: Partial<UpdateStatus>) => Promise.resolve({ available: false, ignored: false, ...changes });

function mount(companyId: string | null, locale: LanguageCode = 'en') {
  return renderHook((props: { companyId: string | null; locale: LanguageCode }) => useStartupUpdateCheck(props.companyId, props.locale), {
    initialProps: { companyId, locale },
  });
}
const pass = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));

beforeEach(() => {
  vi.useFakeTimers();
  toasts = [];
  updates.checkForUpdates.mockReset();
  window.addEventListener(TOAST_EVENT, onToast);
});
afterEach(() => {
  window.removeEventListener(TOAST_EVENT, onToast);
  vi.useRealTimers();
});

describe('start-time update check', () => {
  it('checks automatically 15 s after a company becomes active, once', async () => {
    updates.checkForUpdates.mockReturnValue(answer({ available: true }));
    const hook = mount(null);
    await pass(60_000);
    expect(updates.checkForUpdates).not.toHaveBeenCalled();
    hook.rerender({ companyId: 'c1', locale: 'en' });
    await pass(STARTUP_UPDATE_CHECK_DELAY_MS - 1);
    expect(updates.checkForUpdates).not.toHaveBeenCalled();
    await pass(1);
    expect(updates.checkForUpdates).toHaveBeenCalledWith(false);
    await pass(120_000);
    expect(updates.checkForUpdates).toHaveBeenCalledTimes(1);
    expect(toasts).toEqual([{ kind: 'success', message: 'Update available', title: 'App version' }]);
  });

  it('re-arms on each change of company or language, leaving one pending check', async () => {
    updates.checkForUpdates.mockReturnValue(answer({ available: true }));
    const hook = mount('c1');
    await pass(10_000);
    hook.rerender({ companyId: 'c2', locale: 'en' });
    await pass(10_000);
    hook.rerender({ companyId: 'c2', locale: 'zh-CN' });
    await pass(14_999);
    expect(updates.checkForUpdates).not.toHaveBeenCalled();
    await pass(1);
    expect(updates.checkForUpdates).toHaveBeenCalledTimes(1);
    expect(toasts.map((toast) => [toast.message, toast.title])).toEqual([['有可用更新', '应用版本']]);
  });

  it.each([
    ['an ignored release', () => answer({ available: true, ignored: true })],
    ['no release', () => answer({ available: false })],
    ['a failure', () => Promise.reject({ code: 'update', message: 'offline' })],
  ])('stays silent for %s', async (_name, result) => {
    updates.checkForUpdates.mockImplementation(result);
    mount('c1');
    await pass(STARTUP_UPDATE_CHECK_DELAY_MS);
    expect(updates.checkForUpdates).toHaveBeenCalledTimes(1);
    expect(toasts).toEqual([]);
  });
});
