import { afterEach, describe, expect, it, vi } from 'vitest';
import { BACK_HOOK_NAME, installAndroidBackHandler } from './backButton';
import { ANDROID_BACK_EVENT } from './windowEvents';

afterEach(() => {
  window.history.replaceState(null, '', '/');
  vi.restoreAllMocks();
});

describe('back-button hook', () => {
  it.each([
    ['', false],
    ['#dashboard', false],
    ['#invoices', true],
    ['#settings', true],
  ])('with fragment %j and nothing open it answers %s', (hash, handled) => {
    window.history.replaceState(null, '', `/${hash}`);
    const back = vi.spyOn(window.history, 'back').mockImplementation(() => undefined);
    const remove = installAndroidBackHandler();
    expect(window[BACK_HOOK_NAME]?.()).toBe(handled);
    expect(back).toHaveBeenCalledTimes(handled ? 1 : 0);
    remove();
    expect(window[BACK_HOOK_NAME]).toBeUndefined();
  });

  it('answers true without stepping back when a listener handled the press', () => {
    window.history.replaceState(null, '', '/#invoices');
    const back = vi.spyOn(window.history, 'back').mockImplementation(() => undefined);
    const handler = (event: Event) => event.preventDefault();
    window.addEventListener(ANDROID_BACK_EVENT, handler);
    const remove = installAndroidBackHandler();
    expect(window[BACK_HOOK_NAME]?.()).toBe(true);
    expect(back).not.toHaveBeenCalled();
    remove();
    window.removeEventListener(ANDROID_BACK_EVENT, handler);
  });
});
