// The modal layer's focus trap: keeps keyboard focus inside the topmost open
// dialog, closes that dialog on Escape and on the back button, and gives focus
// back to where it was once the last dialog has closed.
//
// Dialogs of every screen carry role "dialog" and aria-modal "true"; their
// close control carries data-dialog-close, or is the last icon button of their
// heading, or is the secondary button of their actions.
import { useEffect } from 'react';
import { ANDROID_BACK_EVENT } from './windowEvents';

export const MODAL_OPEN_CLASS = 'has-modal-open';

const DIALOG_SELECTOR = '[role="dialog"][aria-modal="true"]';
const FOCUSABLE_SELECTOR = [
  'button:not([disabled])',
  '[href]',
  'input:not([disabled])',
  'select:not([disabled])',
  'textarea:not([disabled])',
  "[tabindex]:not([tabindex='-1'])",
].join(', ');
const DISMISS_SELECTOR = [
  '[data-dialog-close]',
  '.dialog-heading .icon-button:last-child',
  ".dialog-actions button[type='button'].button--secondary",
].join(', ');

/** The last modal dialog in document order, or null. */
export function topmostDialog(root: ParentNode = document): HTMLElement | null {
  const dialogs = root.querySelectorAll<HTMLElement>(DIALOG_SELECTOR);
  return dialogs.length > 0 ? (dialogs[dialogs.length - 1] ?? null) : null;
}

/** Focusable elements inside `container`, in document order, leaving out hidden ones. */
export function focusableElements(container: HTMLElement): HTMLElement[] {
  return Array.from(container.querySelectorAll<HTMLElement>(FOCUSABLE_SELECTOR)).filter(
    (element) => element.closest('[hidden], [aria-hidden="true"]') === null,
  );
}

/** The dialog's dismiss control: the first match of the convention, or null. */
export function dismissControl(dialog: HTMLElement): HTMLElement | null {
  return dialog.querySelector<HTMLElement>(DISMISS_SELECTOR);
}

const focusQuietly = (element: HTMLElement) => element.focus({ preventScroll: true });

/**
 * Installs the trap on `doc` and answers the function that removes it. The
 * hook below is the usual way in; this is exported for the places and tests
 * that need the trap outside React.
 */
export function installModalFocusTrap(doc: Document = document): () => void {
  const view = doc.defaultView ?? window;
  let current: HTMLElement | null = null;
  let returnFocusTo: HTMLElement | null = null;
  let lastFocusOutside: HTMLElement | null = null;
  let frame = 0;

  const insideAnyDialog = (element: Element) => element.closest(DIALOG_SELECTOR) !== null;

  // Where focus was outside every dialog: a screen may focus an element of its
  // new dialog while rendering it, before the trap sees the dialog.
  const onFocusIn = (event: FocusEvent) => {
    const target = event.target;
    if (target instanceof HTMLElement && !insideAnyDialog(target)) lastFocusOutside = target;
  };

  const focusInto = (dialog: HTMLElement) => {
    view.cancelAnimationFrame(frame);
    frame = view.requestAnimationFrame(() => {
      if (current !== dialog) return;
      const preferred = dialog.querySelector<HTMLElement>('[autofocus]');
      if (preferred !== null) return focusQuietly(preferred);
      if (dialog.contains(doc.activeElement)) return;
      focusQuietly(focusableElements(dialog)[0] ?? dialog);
    });
  };

  const update = () => {
    const next = topmostDialog(doc);
    if (next === current) return;
    const previous = current;
    current = next;
    if (next === null) {
      doc.body.classList.remove(MODAL_OPEN_CLASS);
      const target = returnFocusTo;
      returnFocusTo = null;
      if (target !== null && target.isConnected) focusQuietly(target);
      return;
    }
    if (previous === null) {
      const active = doc.activeElement;
      returnFocusTo = active instanceof HTMLElement && !next.contains(active) && active !== doc.body ? active : lastFocusOutside;
    }
    doc.body.classList.add(MODAL_OPEN_CLASS);
    if (!next.hasAttribute('tabindex')) next.tabIndex = -1;
    focusInto(next);
  };

  const dismissTopmost = (): boolean => {
    if (current === null) return false;
    const control = dismissControl(current);
    if (control === null) return false;
    control.click();
    return true;
  };

  const onKeyDown = (event: KeyboardEvent) => {
    const dialog = current;
    if (dialog === null) return;
    if (event.key === 'Escape') {
      if (dismissTopmost()) {
        event.preventDefault();
        event.stopPropagation();
      }
      return;
    }
    if (event.key !== 'Tab') return;
    const focusable = focusableElements(dialog);
    const first = focusable[0];
    const last = focusable[focusable.length - 1];
    if (first === undefined || last === undefined) {
      event.preventDefault();
      focusQuietly(dialog);
      return;
    }
    const active = doc.activeElement;
    const outside = !(active instanceof Node) || !dialog.contains(active);
    if (event.shiftKey && (active === first || outside || active === dialog)) {
      event.preventDefault();
      focusQuietly(last);
    } else if (!event.shiftKey && (active === last || outside)) {
      event.preventDefault();
      focusQuietly(first);
    }
  };

  const onBack = (event: Event) => {
    if (dismissTopmost()) event.preventDefault();
  };

  const observer = new MutationObserver(update);
  observer.observe(doc.body, { childList: true, subtree: true });
  doc.addEventListener('keydown', onKeyDown, true);
  doc.addEventListener('focusin', onFocusIn, true);
  view.addEventListener(ANDROID_BACK_EVENT, onBack);
  update();

  return () => {
    observer.disconnect();
    view.cancelAnimationFrame(frame);
    doc.removeEventListener('keydown', onKeyDown, true);
    doc.removeEventListener('focusin', onFocusIn, true);
    view.removeEventListener(ANDROID_BACK_EVENT, onBack);
    doc.body.classList.remove(MODAL_OPEN_CLASS);
  };
}

/** Keeps the focus trap installed while the calling component is mounted. */
export function useModalFocusTrap(): void {
  useEffect(() => installModalFocusTrap(document), []);
}
