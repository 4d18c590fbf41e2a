import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { TOAST_EVENT } from '../lib/events';
import type { ToastDetail } from '../lib/toast';
import { translate } from '../i18n/catalog';
import { contactSyncTask } from './contactSyncPolling';
import { startPolling } from './polling';
import { CONTACT_SYNC_APPLIED_EVENT } from './windowEvents';

const commands = vi.hoisted(() => ({ runContactSync: vi.fn() }));
vi.mock('../screens/integrations/contactSyncCommands', async (original) => ({
  ...(await original<typeof import('../screens/integrations/contactSyncCommands')>()),
  ...commands,
}));

const t = (key: Parameters<typeof translate>[1]) => translate('en', key);
const result = (changes = {}) => ({ published: 0, applied: 0, archived: 0, deleted: 0, skipped: 0, completedAt: 1, ...changes });

let visible = true;
let toasts: ToastDetail[] = [];
let applied: unknown[] = [];
const onToast = (event: Event) => toasts.push((event as CustomEvent<ToastDetail>).detail);
const onApplied = (event: Event) => applied.push((event as CustomEvent).detail);

beforeEach(() => {
  vi.useFakeTimers();
  visible = true;
  toasts = [];
  applied = [];
  commands.runContactSync.mockReset();
  window.addEventListener(TOAST_EVENT, onToast);
  window.addEventListener(CONTACT_SYNC_APPLIED_EVENT, onApplied);
});
afterEach(() => {
  window.removeEventListener(TOAST_EVENT, onToast);
  window.removeEventListener(CONTACT_SYNC_APPLIED_EVENT, onApplied);
  vi.useRealTimers();
});

describe('the contact-sync poller', () => {
  it('runs an automatic pass at once and every 2 s, telling the lists only when contacts changed', async () => {
    commands.runContactSync
      .mockResolvedValueOnce(result({ published: 3 }))
      .mockResolvedValueOnce(result({ deleted: 1 }))
      .mockResolvedValue(result());
    const stop = startPolling(contactSyncTask('c1', t), { isVisible: () => visible });
    await vi.advanceTimersByTimeAsync(0);
    expect(commands.runContactSync).toHaveBeenCalledWith('c1', true);
    expect(applied).toEqual([]);
    await vi.advanceTimersByTimeAsync(2000);
    expect(applied).toEqual([result({ deleted: 1 })]);
    visible = false;
    await vi.advanceTimersByTimeAsync(10_000);
    expect(commands.runContactSync).toHaveBeenCalledTimes(2);
    visible = true;
    await vi.advanceTimersByTimeAsync(2000);
    expect(commands.runContactSync).toHaveBeenCalledTimes(3);
    stop();
  });

  it('never overlaps its runs', async () => {
    let finish: (value: unknown) => void = () => undefined;
    commands.runContactSync.mockImplementationOnce(() => new Promise((resolve) => (finish = resolve))).mockResolvedValue(result());
    const stop = startPolling(contactSyncTask('c1', t), { isVisible: () => visible });
    await vi.advanceTimersByTimeAsync(7000);
    expect(commands.runContactSync).toHaveBeenCalledTimes(1);
    finish(result());
    await vi.advanceTimersByTimeAsync(2000);
    expect(commands.runContactSync).toHaveBeenCalledTimes(2);
    stop();
  });

  it('toasts a repeated failure once, and again after a success', async () => {
    const failure = { code: 'file', message: 'A local file operation could not be completed.' };
    commands.runContactSync
      .mockRejectedValueOnce(failure)
      .mockRejectedValueOnce({ ...failure })
      .mockResolvedValueOnce(result())
      .mockRejectedValueOnce(failure)
      .mockRejectedValue(new Error(''));
    const stop = startPolling(contactSyncTask('c1', t), { isVisible: () => visible });
    await vi.advanceTimersByTimeAsync(6000);
    expect(toasts.map((toast) => toast.message)).toEqual([
      'A local file operation could not be completed.',
      'A local file operation could not be completed.',
    ]);
    await vi.advanceTimersByTimeAsync(2000);
    expect(toasts.at(-1)).toMatchObject({ kind: 'error', title: 'Action failed', message: 'Contacts could not be synchronized.' });
    stop();
  });
});
