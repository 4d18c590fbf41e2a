import { useCallback, useEffect, useRef, useState } from 'react';

export interface CommandQuery<T> {
  /** The answer for the current key; undefined while the first request for it runs, after its failure, or with no key. */
  data: T | undefined;
  /** The failure of the latest request for the current key (the rejection value as it came), or null. */
  error: unknown;
  /** A request for the current key is running. */
  loading: boolean;
  /** Asks again for the same key; the answer held meanwhile stays. */
  reload: () => void;
  /** Replaces the held answer (with a save's answer, say) without asking again. */
  setData: (update: T | ((current: T | undefined) => T)) => void;
}

interface Held<T> {
  key: string;
  attempt: number;
  data: T | undefined;
  error: unknown;
}

/**
 * Reads what a screen shows through a command. `key` names the request (for
 * example the company id and the filters, joined into one text); null means
 * there is nothing to ask. A new key asks at once; answers of an older key,
 * or arriving after the screen has gone, are dropped, so a slow answer never
 * overwrites a newer one. `run` may change on every render; the latest one
 * is called.
 */
export function useCommandQuery<T>(key: string | null, run: () => Promise<T>): CommandQuery<T> {
  const [held, setHeld] = useState<Held<T> | null>(null);
  const [attempt, setAttempt] = useState(0);
  const runRef = useRef(run);
  useEffect(() => {
    runRef.current = run;
  });

  // A held answer of another key is forgotten at once, so asking for a key
  // again later starts from nothing rather than from an old answer.
  if (held !== null && held.key !== key) setHeld(null);

  useEffect(() => {
    if (key === null) return undefined;
    let current = true;
    let request: Promise<T>;
    try {
      request = runRef.current();
    } catch (error) {
      request = Promise.reject(error);
    }
    request.then(
      (data) => {
        if (current) setHeld({ key, attempt, data, error: null });
      },
      (error: unknown) => {
        if (!current) return;
        // A failed reload keeps the answer held before it.
        setHeld((before) => ({ key, attempt, data: before?.key === key ? before.data : undefined, error }));
      },
    );
    return () => {
      current = false;
    };
  }, [key, attempt]);

  const reload = useCallback(() => setAttempt((value) => value + 1), []);
  const setData = useCallback(
    (update: T | ((current: T | undefined) => T)) => {
      if (key === null) return;
      setHeld((before) => {
        const current = before?.key === key ? before.data : undefined;
        const data = typeof update === 'function' ? (update as (current: T | undefined) => T)(current) : update;
        return { key, attempt: before?.key === key ? before.attempt : attempt, data, error: null };
      });
    },
    [key, attempt],
  );

  const mine = held !== null && held.key === key ? held : null;
  return {
    data: mine?.data,
    error: mine?.error ?? null,
    loading: key !== null && (mine === null || mine.attempt !== attempt),
    reload,
    setData,
  };
}
