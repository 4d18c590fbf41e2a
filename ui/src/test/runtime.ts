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
