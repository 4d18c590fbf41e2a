import { afterEach, describe, expect, it, vi } from 'vitest';
import { answer, setDesktopRuntime } from '../test/runtime';
import { PROGRAM_LOCKED_EVENT } from '../lib/events';
import { invokeCommand, isDesktopRuntime } from './invoke';

afterEach(() => {
  vi.unstubAllGlobals();
  setDesktopRuntime(false);
});

function stubFetch(response: Response | Error) {
  const fetchMock = vi.fn(() => (response instanceof Error ? Promise.reject(response) : Promise.resolve(response)));
  vi.stubGlobal('fetch', fetchMock);
  return fetchMock;
}

describe('invokeCommand', () => {
  it('passes on the locked refusal and tells the page that the program is locked', async () => {
    const locked = vi.fn();
    window.addEventListener(PROGRAM_LOCKED_EVENT, locked);
    try {
      stubFetch(answer(422, '{"code":"validation","message":"The PIN or password is incorrect.","field":"secret"}', 'application/json'));
      await expect(invokeCommand('security_unlock', { secret: '1' })).rejects.toMatchObject({ code: 'validation' });
      expect(locked).not.toHaveBeenCalled();
      const body = { code: 'locked', message: 'Tallowen is locked. Unlock it to continue.' };
      stubFetch(answer(423, JSON.stringify(body), 'application/json'));
      await expect(invokeCommand('bootstrap_get')).rejects.toEqual(body);
      expect(locked).toHaveBeenCalledTimes(1);
    } finally {
      window.removeEventListener(PROGRAM_LOCKED_EVENT, locked);
    }
  });

  it('posts the JSON arguments to the bridge with the invoke header and the session cookie', async () => {
    const fetchMock = stubFetch(answer(200, '{"ok":true}', 'application/json'));
    await invokeCommand('company_set_active', { companyId: 'c1' });
    expect(fetchMock).toHaveBeenCalledWith('/ipc/company_set_active', {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', 'X-Tallowen-Invoke': '1' },
      credentials: 'same-origin',
      body: '{"companyId":"c1"}',
      signal: undefined,
    });
  });

  it('encodes plug-in command names and sends an empty object by default', async () => {
    const fetchMock = stubFetch(answer(200, 'null', 'application/json'));
    await invokeCommand('plugin:dialog|open');
    const [url, init] = fetchMock.mock.calls[0] as unknown as [string, RequestInit];
    expect(url).toBe('/ipc/plugin%3Adialog%7Copen');
    expect(init.body).toBe('{}');
  });

  it.each([
    ['an object', answer(200, '{"id":"a","revision":2}', 'application/json'), { id: 'a', revision: 2 }],
    ['null', answer(200, 'null', 'application/json; charset=utf-8'), null],
    ['a number', answer(200, '3', 'application/json'), 3],
    ['an empty body', answer(200, '', 'application/json'), null],
  ])('resolves with the result: %s', async (_name, response, expected) => {
    stubFetch(response);
    await expect(invokeCommand('x')).resolves.toEqual(expected);
  });

  it.each([
    [
      'the application error object',
      answer(422, '{"code":"validation","message":"Use a valid ISO date.","field":"issueDate"}', 'application/json'),
      { code: 'validation', message: 'Use a valid ISO date.', field: 'issueDate' },
    ],
    [
      'the shell’s plain-text refusal',
      answer(400, 'invalid args `input` for command `company_create`', 'text/plain; charset=utf-8'),
      'invalid args `input` for command `company_create`',
    ],
    ['a missing command', answer(404, 'Command nope not found', 'text/plain'), 'Command nope not found'],
    ['missing credentials', answer(401, 'Sign in again.', 'text/plain'), 'Sign in again.'],
    ['an answer of another type', answer(502, '<html>bad gateway</html>', 'text/html'), 'Command x failed (HTTP 502).'],
  ])('rejects with %s', async (_name, response, expected) => {
    stubFetch(response);
    await expect(invokeCommand('x')).rejects.toEqual(expected);
  });

  it('rejects with an application error object, not an Error, when the service does not answer', async () => {
    stubFetch(new TypeError('Failed to fetch'));
    const failure = await invokeCommand('bootstrap_get').catch((error: unknown) => error);
    expect(failure).not.toBeInstanceOf(Error);
    expect(failure).toEqual({ code: 'internal', message: expect.stringContaining('did not answer') });
  });
});

describe('isDesktopRuntime', () => {
  it('follows the marker that the build puts into the page', () => {
    expect(isDesktopRuntime()).toBe(false);
    setDesktopRuntime(true);
    expect(isDesktopRuntime()).toBe(true);
  });
});
