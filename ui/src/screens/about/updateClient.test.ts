import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { UnreadableAnswer } from '../../api/answers';
import { without } from '../../test/records';
import { answer, setDesktopRuntime } from '../../test/runtime';
import {
  checkForUpdates,
  clearIgnoredUpdate,
  getUpdateStatus,
  ignoreUpdate,
  messageOrFallback,
  openExternalLink,
  PREVIEW_UPDATE_STATUS,
  resetPreviewUpdateStatus,
} from './updateClient';
import { badgeKey, messageKey } from './updateStatusText';

afterEach(() => {
  setDesktopRuntime(false);
  vi.restoreAllMocks();
});

describe('update client in the browser preview', () => {
  beforeEach(() => resetPreviewUpdateStatus());

  it('starts from the preview status and never hands out its own object', async () => {
    const first = await getUpdateStatus();
    expect(first).toEqual(PREVIEW_UPDATE_STATUS);
    first.available = true;
    expect((await getUpdateStatus()).available).toBe(false);
    expect(badgeKey(first)).toBe('about.updateAvailable');
    expect(badgeKey(await getUpdateStatus())).toBe('about.notChecked');
  });

  it('records a check, then ignores and shows a release again', async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date('2026-05-04T03:02:01.123Z'));
    const checked = await checkForUpdates();
    vi.useRealTimers();
    expect(checked).toMatchObject({ lastCheckedAt: '2026-05-04T03:02:01.123Z', lastSuccessAt: '2026-05-04T03:02:01.123Z' });
    expect(badgeKey(checked)).toBe('about.upToDate');
    expect(messageKey(checked)).toBe('about.upToDate');

    const ignored = await ignoreUpdate('9.9.9');
    expect(ignored).toMatchObject({ available: false, ignored: true, ignoredVersion: '9.9.9' });
    const cleared = await clearIgnoredUpdate();
    expect(cleared).toMatchObject({ ignored: false, ignoredVersion: null, lastSuccessAt: '2026-05-04T03:02:01.123Z' });
  });

  it('opens links in a new tab without the opener', async () => {
    const open = vi.spyOn(window, 'open').mockImplementation(() => null);
    await openExternalLink('https://tallowen.example/guide');
    expect(open).toHaveBeenCalledWith('https://tallowen.example/guide', '_blank', 'noopener,noreferrer');
  });
});

describe('update client in the program', () => {
  it.each([
    ['update_status', () => getUpdateStatus(), {}, PREVIEW_UPDATE_STATUS],
    ['update_check', () => checkForUpdates(false), { manual: false }, PREVIEW_UPDATE_STATUS],
    ['update_ignore', () => ignoreUpdate('1.2.0'), { version: '1.2.0' }, PREVIEW_UPDATE_STATUS],
    ['update_clear_ignored', () => clearIgnoredUpdate(), {}, PREVIEW_UPDATE_STATUS],
    ['about_open_url', () => openExternalLink('https://tallowen.example/'), { url: 'https://tallowen.example/' }, null],
  ])('%s goes through the command bridge', async (command, call, args, answered) => {
    setDesktopRuntime(true);
    const fetch = vi.spyOn(globalThis, 'fetch').mockResolvedValue(answer(200, JSON.stringify(answered), 'application/json'));
    await expect(call()).resolves.toEqual(answered ?? undefined);
    expect(fetch).toHaveBeenCalledWith(`/ipc/${command}`, expect.objectContaining({ body: JSON.stringify(args) }));
  });

  it.each([
    ['a status without its notes', without(PREVIEW_UPDATE_STATUS, 'notes'), '$.notes'],
    ['a status whose availability is text', { ...PREVIEW_UPDATE_STATUS, available: 'no' }, '$.available'],
  ])('refuses %s instead of reading it as given', async (_case, answered, path) => {
    setDesktopRuntime(true);
    vi.spyOn(globalThis, 'fetch').mockResolvedValue(answer(200, JSON.stringify(answered), 'application/json'));
    const read = checkForUpdates();
    await expect(read).rejects.toBeInstanceOf(UnreadableAnswer);
    await expect(read).rejects.toMatchObject({ command: 'update_check', path });
  });

  it('rejects with the command’s error object', async () => {
    setDesktopRuntime(true);
    const failure = { code: 'update', message: 'Tallowen could not reach the update service.' };
    vi.spyOn(globalThis, 'fetch').mockResolvedValue(answer(502, JSON.stringify(failure), 'application/json'));
    await expect(checkForUpdates()).rejects.toEqual(failure);
  });
});

describe('messageOrFallback', () => {
  it.each([
    [{ message: '  Offline.  ' }, 'Offline.'],
    [{ message: '' }, 'Fallback'],
    [{ message: 404 }, '404'],
    ['plain text', 'Fallback'],
    [null, 'Fallback'],
  ])('%j gives %s', (error, expected) => {
    expect(messageOrFallback(error, 'Fallback')).toBe(expected);
  });
});
