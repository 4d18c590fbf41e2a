import { vi } from 'vitest';
import { RUNTIME_META_DESKTOP, RUNTIME_META_NAME } from '../api/invoke';

/** Marks the test document as served by the program (or removes the mark). */
export function setDesktopRuntime(on: boolean): void {
  document.querySelectorAll(`meta[name="${RUNTIME_META_NAME}"]`).forEach((meta) => meta.remove());
  if (!on) return;
  const meta = document.createElement('meta');
  meta.name = RUNTIME_META_NAME;
  meta.content = RUNTIME_META_DESKTOP;
  document.head.append(meta);
}

/** A fetch answer with a body and a content type. */
export function answer(status: number, body: string, contentType: string): Response {
  return new Response(body, { status, headers: { 'Content-Type': contentType } });
}

/**
 * Runs the page as inside the program, whose bridge answers each named command
 * with the JSON given for it (any other command fails): a client function that
 * a test lets through then reads the answer as it would read the program's.
 * Undone by setDesktopRuntime(false) and vi.unstubAllGlobals().
 */
export function programAnswers(answers: Record<string, unknown>): void {
  setDesktopRuntime(true);
  vi.stubGlobal(
    'fetch',
    vi.fn((url: string) => {
      const command = decodeURIComponent(url.replace('/ipc/', ''));
      return Promise.resolve(
        Object.hasOwn(answers, command)
          ? answer(200, JSON.stringify(answers[command]), 'application/json')
          : answer(404, `no answer for ${command}`, 'text/plain'),
      );
    }),
  );
}
