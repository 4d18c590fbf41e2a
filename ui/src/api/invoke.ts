// The command client: every command of the page goes through invokeCommand,
// which posts the JSON arguments to the program's loopback bridge.
import { PROGRAM_LOCKED_EVENT } from '../lib/events';
import type { AppErrorPayload, CommandArgs } from './types';

export interface InvokeOptions {
  /** Cancels the request; the promise then rejects with the plain text "aborted". */
  signal?: AbortSignal;
}

/** Name and content of the marker that the program's build puts into index.html. */
export const RUNTIME_META_NAME = 'tallowen-runtime';
export const RUNTIME_META_DESKTOP = 'desktop';

/**
 * True when the page was served by the Tallowen program, whose loopback server
 * answers the command bridge. The production build of the page carries a
 * `<meta name="tallowen-runtime" content="desktop">` marker (added by the
 * build, not present under `vite dev`); the page served by a plain development
 * server has no bridge and answers from the preview store instead.
 */
export function isDesktopRuntime(): boolean {
  if (typeof document === 'undefined') return false;
  const meta = document.querySelector(`meta[name="${RUNTIME_META_NAME}"]`);
  return meta?.getAttribute('content') === RUNTIME_META_DESKTOP;
}

/** Same test under the name the shell's own parts use. */
export const isDesktopShell = isDesktopRuntime;

const UNREACHABLE: AppErrorPayload = {
  code: 'internal',
  message: 'Tallowen’s local service did not answer. Restart Tallowen and try again.',
};

function isAbort(error: unknown): boolean {
  return typeof error === 'object' && error !== null && (error as { name?: unknown }).name === 'AbortError';
}

/**
 * Invokes one command. Resolves with the command's JSON result (null
 * included). A failure rejects with the application error object (`code`,
 * `message`, `field`) or with the shell's plain-text refusal, never with an
 * Error instance of the page.
 */
export async function invokeCommand<T = unknown>(
  name: string,
  args: CommandArgs = {},
  options: InvokeOptions = {},
): Promise<T> {
  return post<T>(name, { 'Content-Type': 'application/json' }, JSON.stringify(args), options);
}

/**
 * Invokes a command whose argument is raw bytes (the file plug-in's
 * write_file, an upload): the bytes are the request body, the other
 * arguments travel as headers. A Blob (a chosen File) is sent by the browser
 * from its own storage, never read into the page. Answers and failures as
 * invokeCommand.
 */
export async function invokeWithBytes<T = unknown>(
  name: string,
  bytes: Uint8Array | Blob,
  headers: Record<string, string>,
  options: InvokeOptions = {},
): Promise<T> {
  return post<T>(name, { ...headers, 'Content-Type': 'application/octet-stream' }, bytes as BodyInit, options);
}

/** The name under which the program takes an upload. */
export const UPLOAD_REQUEST = 'shell:upload';

/**
 * Sends a file to the program as it is, of any size, for a command that
 * takes it by the answered id (a backup to restore). The program writes it
 * to a working file; neither side holds it whole in memory.
 */
export async function uploadFile(file: Blob, options: InvokeOptions = {}): Promise<string> {
  const answer = await invokeWithBytes<{ uploadId?: unknown } | null>(UPLOAD_REQUEST, file, {}, options);
  if (typeof answer?.uploadId !== 'string') throw { ...UNREACHABLE } satisfies AppErrorPayload;
  return answer.uploadId;
}

/** The address at which the browser fetches, once, a file the program made (a download id it answered). */
export function downloadAddress(downloadId: string): string {
  return `/download/${encodeURIComponent(downloadId)}`;
}

async function post<T>(name: string, headers: Record<string, string>, body: BodyInit, options: InvokeOptions): Promise<T> {
  let response: Response;
  try {
    response = await fetch('/ipc/' + encodeURIComponent(name), {
      method: 'POST',
      headers: { ...headers, 'X-Tallowen-Invoke': '1' },
      credentials: 'same-origin',
      body,
      signal: options.signal,
    });
  } catch (error) {
    throw isAbort(error) ? 'aborted' : { ...UNREACHABLE };
  }
  const contentType = response.headers.get('Content-Type') ?? '';
  const isJson = contentType.toLowerCase().includes('application/json');
  if (response.ok) {
    const text = await response.text();
    if (text.trim() === '') return null as T;
    try {
      return JSON.parse(text) as T;
    } catch {
      throw { code: 'internal', message: `The answer of ${name} could not be read.` } satisfies AppErrorPayload;
    }
  }
  if (isJson) {
    let body: unknown;
    try {
      body = await response.json();
    } catch {
      throw `Command ${name} failed (HTTP ${response.status}).`;
    }
    // The program holds its commands back while it is locked: the lock screen shows.
    if (typeof body === 'object' && body !== null && (body as { code?: unknown }).code === 'locked')
      window.dispatchEvent(new CustomEvent(PROGRAM_LOCKED_EVENT));
    throw body;
  }
  const text = await response.text().catch(() => '');
  if (contentType.toLowerCase().startsWith('text/plain') && text !== '') throw text;
  throw `Command ${name} failed (HTTP ${response.status}).`;
}
