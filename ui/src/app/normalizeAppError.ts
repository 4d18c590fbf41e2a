import type { AppErrorPayload } from '../api/types';

export const GENERIC_ACTION_FAILURE = 'Tallowen could not complete that action.';

/** The error that the application context keeps: code, message and, for validation errors, field. */
export type NormalizedAppError = AppErrorPayload;

/**
 * Any failure as an application error: an object with a `message` keeps its
 * code ("internal" when it has none), its message as text and its field;
 * anything else becomes the generic internal error.
 */
export function normalizeAppError(error: unknown): NormalizedAppError {
  if (typeof error === 'object' && error !== null && 'message' in error) {
    const source = error as { code?: unknown; message?: unknown; field?: unknown };
    const normalized: NormalizedAppError = {
      code: typeof source.code === 'string' && source.code !== '' ? source.code : 'internal',
      message: source.message === undefined || source.message === null ? '' : String(source.message),
    };
    if (typeof source.field === 'string') normalized.field = source.field;
    return normalized;
  }
  return { code: 'internal', message: GENERIC_ACTION_FAILURE };
}
