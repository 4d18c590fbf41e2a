// The back-button hook that hosts with a system back button call. It answers
// true when the page handled the press, false when the host should apply its
// own default (leave the application).
import { ANDROID_BACK_EVENT } from './windowEvents';

export const BACK_HOOK_NAME = '__TALLOWEN_HANDLE_ANDROID_BACK__';

declare global {
  interface Window {
    __TALLOWEN_HANDLE_ANDROID_BACK__?: () => boolean;
  }
}

/** One back press: close a dialog or the drawer, else step back in history. */
export function handleBackPress(): boolean {
  const event = new Event(ANDROID_BACK_EVENT, { cancelable: true });
  if (!window.dispatchEvent(event)) return true;
  const hash = window.location.hash;
  if (hash !== '' && hash !== '#' && hash !== '#dashboard') {
    window.history.back();
    return true;
  }
  return false;
}

/** Installs the hook on `window`; the answered function removes it. */
export function installAndroidBackHandler(): () => void {
  window[BACK_HOOK_NAME] = handleBackPress;
  return () => {
    if (window[BACK_HOOK_NAME] === handleBackPress) delete window[BACK_HOOK_NAME];
  };
}
