import { act, renderHook } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { useCommandQuery } from './useCommandQuery';

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

/** A command whose answers the test releases one by one, in any order. */
function pendingCommand() {
  const calls: { key: string; answer: ReturnType<typeof deferred<string>> }[] = [];
  const run = (key: string) => () => {
    const answer = deferred<string>();
    calls.push({ key, answer });
    return answer.promise;
  };
  return { calls, run };
}

function mount(initialKey: string | null) {
  const command = pendingCommand();
  const view = renderHook(({ key }) => useCommandQuery(key, command.run(key ?? '')), { initialProps: { key: initialKey } });
  return { ...command, view, result: () => view.result.current };
}

describe('useCommandQuery', () => {
  it('asks once per key and holds the answer', async () => {
    const { calls, view, result } = mount('c1');
    expect(result()).toMatchObject({ data: undefined, error: null, loading: true });
    await act(async () => calls[0]!.answer.resolve('first'));
    expect(result()).toMatchObject({ data: 'first', error: null, loading: false });
    view.rerender({ key: 'c1' });
    expect(calls).toHaveLength(1);
  });

  it('drops the answer of a key that is no longer asked for, whatever the order of answers', async () => {
    const { calls, view, result } = mount('c1');
    view.rerender({ key: 'c2' });
    expect(result()).toMatchObject({ data: undefined, loading: true });
    await act(async () => calls[1]!.answer.resolve('c2 answer'));
    await act(async () => calls[0]!.answer.resolve('c1 answer'));
    expect(calls.map((call) => call.key)).toEqual(['c1', 'c2']);
    expect(result()).toMatchObject({ data: 'c2 answer', loading: false });
  });

  it('starts afresh when a key is asked for again', async () => {
    const { calls, view, result } = mount('c1');
    await act(async () => calls[0]!.answer.resolve('old'));
    view.rerender({ key: 'c2' });
    view.rerender({ key: 'c1' });
    expect(result()).toMatchObject({ data: undefined, loading: true });
    await act(async () => calls[2]!.answer.resolve('new'));
    expect(result().data).toBe('new');
  });

  it('asks nothing without a key', () => {
    const { calls, result } = mount(null);
    expect(calls).toHaveLength(0);
    expect(result()).toMatchObject({ data: undefined, error: null, loading: false });
  });

  it('reports a failure as it came; a reload keeps the held answer while it runs and when it fails', async () => {
    const { calls, result } = mount('c1');
    await act(async () => calls[0]!.answer.reject({ code: 'not_found', message: 'Gone.' }));
    expect(result()).toMatchObject({ data: undefined, error: { code: 'not_found', message: 'Gone.' }, loading: false });

    act(() => result().reload());
    await act(async () => calls[1]!.answer.resolve('list'));
    expect(result()).toMatchObject({ data: 'list', error: null });

    act(() => result().reload());
    expect(result()).toMatchObject({ data: 'list', loading: true });
    await act(async () => calls[2]!.answer.reject('offline'));
    expect(result()).toMatchObject({ data: 'list', error: 'offline', loading: false });
  });

  it('takes a replacement answer without asking again', async () => {
    const { calls, result } = mount('c1');
    await act(async () => calls[0]!.answer.resolve('a'));
    act(() => result().setData((current) => `${current}b`));
    expect(result()).toMatchObject({ data: 'ab', loading: false });
    expect(calls).toHaveLength(1);
  });

  it('ignores an answer that arrives after the screen has gone', async () => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const { calls, view } = mount('c1');
    view.unmount();
    await act(async () => calls[0]!.answer.resolve('late'));
    expect(errors).not.toHaveBeenCalled();
    errors.mockRestore();
  });

  it('turns a command that throws at once into a failure', async () => {
    const { result } = renderHook(() =>
      useCommandQuery('c1', () => {
        throw 'refused';
      }),
    );
    await act(async () => undefined);
    expect(result.current).toMatchObject({ data: undefined, error: 'refused', loading: false });
  });
});
