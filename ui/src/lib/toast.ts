// Toasts: any code calls toast.success or toast.error; the region at the root
// of the page shows them.
import { TOAST_EVENT } from './events';

export type ToastKind = 'success' | 'error';

export interface ToastDetail {
  kind: ToastKind;
  message: string;
  title: string;
}

export const DEFAULT_ERROR_FALLBACK = 'Tallowen could not complete that action.';
export const DEFAULT_SUCCESS_TITLE = 'Success';
export const DEFAULT_ERROR_TITLE = 'Action failed';

/** How long a toast stays on screen, by kind. */
export const TOAST_DURATION_MS = { success: 4000, error: 6000 } as const;

/**
 * The text an error toast shows: the error's `message` (as text, trimmed) when
 * the error is an object that has one and it is not blank; else the fallback.
 */
export function toastMessageFrom(error: unknown, fallback: string = DEFAULT_ERROR_FALLBACK): string {
  if (typeof error === 'object' && error !== null && 'message' in error) {
    const raw = (error as { message?: unknown }).message;
    const text = raw === undefined || raw === null ? '' : String(raw).trim();
    if (text !== '') return text;
  }
  return fallback;
}

function send(detail: ToastDetail): void {
  if (typeof window === 'undefined') return;
  window.dispatchEvent(new CustomEvent<ToastDetail>(TOAST_EVENT, { detail }));
}

export const toast = {
  success(message: string, title: string = DEFAULT_SUCCESS_TITLE): void {
    send({ kind: 'success', message, title });
  },
  error(error: unknown, fallback: string = DEFAULT_ERROR_FALLBACK, title: string = DEFAULT_ERROR_TITLE): void {
    send({ kind: 'error', message: toastMessageFrom(error, fallback), title });
  },
};
