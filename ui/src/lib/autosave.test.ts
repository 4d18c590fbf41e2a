import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { AutosaveController, AutosaveIncompleteError, type AutosaveStatus } from './autosave';

interface Rec {
  id: string;
  name: string;
  revision: number;
}

interface PendingSave {
  sent: Rec;
  resolve: (saved: Rec) => void;
  reject: (error: unknown) => void;
}

/** A controller whose saves wait until the test answers them. */
function setup(delay = 700, canSave?: (value: Rec) => boolean) {
  const saves: PendingSave[] = [];
  const statuses: AutosaveStatus[] = [];
  const onSaved = vi.fn();
  const onError = vi.fn();
  const controller = new AutosaveController<Rec>({
    delay,
    save: (sent) =>
      new Promise<Rec>((resolve, reject) => {
        saves.push({ sent, resolve, reject });
      }),
    merge: (saved, pending) => ({ ...pending, id: saved.id, revision: saved.revision }),
    onSaved,
    onError,
    canSave,
  });
  controller.subscribe(() => {
    const status = controller.getSnapshot().status;
    if (statuses[statuses.length - 1] !== status) statuses.push(status);
  });
  const answer = async (index: number, changes: Partial<Rec> = {}) => {
    const save = saves[index]!;
    save.resolve({ ...save.sent, revision: save.sent.revision + 1, ...changes });
    await vi.advanceTimersByTimeAsync(0);
  };
  const fail = async (index: number, error: unknown) => {
    saves[index]!.reject(error);
    await vi.advanceTimersByTimeAsync(0);
  };
  const type = (name: string) => controller.update((current) => ({ ...current, name }));
  return { controller, saves, statuses, onSaved, onError, answer, fail, type };
}

beforeEach(() => {
  vi.useFakeTimers();
});

afterEach(() => {
  vi.useRealTimers();
});

describe('autosave', () => {
  it('saves once, 700 ms after the last edit, and takes the answer as the value', async () => {
    const { controller, saves, statuses, onSaved, answer, type } = setup();
    controller.reset({ id: 'c1', name: 'Acme', revision: 4 });
    type('Acme T');
    await vi.advanceTimersByTimeAsync(500);
    type('Acme Tr');
    await vi.advanceTimersByTimeAsync(699);
    expect(saves).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(saves.map((save) => save.sent)).toEqual([{ id: 'c1', name: 'Acme Tr', revision: 4 }]);
    await answer(0, { name: 'Acme Tr' });
    expect(controller.getSnapshot()).toEqual({ value: { id: 'c1', name: 'Acme Tr', revision: 5 }, status: 'saved' });
    expect(onSaved).toHaveBeenCalledWith({ id: 'c1', name: 'Acme Tr', revision: 5 });
    expect(statuses).toEqual(['idle', 'waiting', 'saving', 'saved']);
    await vi.advanceTimersByTimeAsync(5000);
    expect(saves).toHaveLength(1);
  });

  it('keeps one save in flight; edits made meanwhile go out as soon as it answers, with its revision', async () => {
    const { controller, saves, onSaved, answer, type } = setup();
    controller.reset({ id: 'c1', name: '', revision: 1 });
    type('A');
    await vi.advanceTimersByTimeAsync(700);
    expect(saves).toHaveLength(1);

    type('AB');
    await vi.advanceTimersByTimeAsync(700);
    type('ABC');
    controller.flush();
    await vi.advanceTimersByTimeAsync(700);
    expect(saves).toHaveLength(1);

    await answer(0);
    expect(onSaved).not.toHaveBeenCalled();
    expect(saves).toHaveLength(2);
    expect(saves[1]!.sent).toEqual({ id: 'c1', name: 'ABC', revision: 2 });
    expect(controller.getSnapshot().status).toBe('saving');

    await answer(1);
    expect(controller.getSnapshot()).toEqual({ value: { id: 'c1', name: 'ABC', revision: 3 }, status: 'saved' });
    expect(onSaved).toHaveBeenCalledTimes(1);
  });

  it('applies the answer’s id as well as its revision to waiting edits', async () => {
    const { controller, saves, answer, type } = setup();
    controller.reset({ id: '', name: '', revision: 0 });
    type('Draft');
    await vi.advanceTimersByTimeAsync(700);
    type('Draft 2');
    await answer(0, { id: 'new-id' });
    expect(saves[1]!.sent).toEqual({ id: 'new-id', name: 'Draft 2', revision: 1 });
  });

  it('saves at once on flush, and not at all when nothing changed', async () => {
    const { controller, saves, type } = setup();
    controller.reset({ id: 'c1', name: 'Acme', revision: 1 });
    controller.flush();
    expect(saves).toHaveLength(0);
    type('Acme Ltd');
    controller.flush();
    expect(saves).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(2000);
    expect(saves).toHaveLength(1);
  });

  it('keeps the edits after a failure, reports it, and tries again only on the next edit or flush', async () => {
    const { controller, saves, onError, fail, answer, type } = setup();
    controller.reset({ id: 'c1', name: 'Acme', revision: 7 });
    type('Acme Ltd');
    await vi.advanceTimersByTimeAsync(700);
    const conflict = { code: 'conflict', message: 'That change conflicts with the current record state.' };
    await fail(0, conflict);
    expect(onError).toHaveBeenCalledWith(conflict);
    expect(controller.getSnapshot()).toEqual({ value: { id: 'c1', name: 'Acme Ltd', revision: 7 }, status: 'error' });
    await vi.advanceTimersByTimeAsync(10_000);
    expect(saves).toHaveLength(1);

    controller.flush();
    expect(saves[1]!.sent).toEqual({ id: 'c1', name: 'Acme Ltd', revision: 7 });
    await answer(1);
    expect(controller.getSnapshot().status).toBe('saved');
  });

  it('drops a late answer after reset, but still waits for it before the next save', async () => {
    const { controller, saves, onSaved, answer, type } = setup();
    controller.reset({ id: 'a', name: 'Company A', revision: 1 });
    type('Company A2');
    await vi.advanceTimersByTimeAsync(700);

    controller.reset({ id: 'b', name: 'Company B', revision: 3 });
    type('Company B2');
    controller.flush();
    expect(saves).toHaveLength(1);

    await answer(0);
    expect(onSaved).not.toHaveBeenCalled();
    expect(saves).toHaveLength(2);
    expect(saves[1]!.sent).toEqual({ id: 'b', name: 'Company B2', revision: 3 });
  });

  it('ignores edits while there is no value and answers that arrive after the screen has gone', async () => {
    const { controller, saves, onSaved, answer, type } = setup();
    type('nothing to edit');
    expect(controller.getSnapshot()).toEqual({ value: null, status: 'idle' });
    controller.reset({ id: 'c1', name: 'Acme', revision: 1 });
    type('Acme 2');
    await vi.advanceTimersByTimeAsync(700);
    type('Acme 3');
    controller.detach();
    await answer(0);
    await vi.advanceTimersByTimeAsync(5000);
    expect(onSaved).not.toHaveBeenCalled();
    expect(saves).toHaveLength(1);
  });

  it('never loses a keystroke nor sends a stale revision, whatever the typing and answer timing', async () => {
    // A server that refuses stale revisions, answering after a random delay.
    let seed = 20260214;
    const random = () => {
      seed = (seed * 1103515245 + 12345) % 2 ** 31;
      return seed / 2 ** 31;
    };
    for (let round = 0; round < 25; round += 1) {
      let stored: Rec = { id: 'c1', name: '', revision: 1 };
      let inFlight = 0;
      let maxInFlight = 0;
      const errors: unknown[] = [];
      const controller = new AutosaveController<Rec>({
        save: (sent) => {
          inFlight += 1;
          maxInFlight = Math.max(maxInFlight, inFlight);
          return new Promise<Rec>((resolve, reject) => {
            setTimeout(() => {
              inFlight -= 1;
              if (sent.revision !== stored.revision) return reject({ code: 'conflict', message: 'stale' });
              stored = { ...sent, name: sent.name.trim(), revision: stored.revision + 1 };
              resolve(stored);
            }, Math.floor(random() * 1500));
          });
        },
        merge: (saved, pending) => ({ ...pending, id: saved.id, revision: saved.revision }),
        onError: (error) => errors.push(error),
      });
      controller.reset(stored);
      let typed = '';
      for (let key = 0; key < 40; key += 1) {
        typed += 'abcdefgh '[Math.floor(random() * 9)];
        controller.update((current) => ({ ...current, name: typed }));
        if (random() < 0.1) controller.flush();
        await vi.advanceTimersByTimeAsync(Math.floor(random() * (random() < 0.2 ? 1200 : 150)));
      }
      await vi.advanceTimersByTimeAsync(20_000);
      expect(errors).toEqual([]);
      expect(maxInFlight).toBe(1);
      expect(stored.name).toBe(typed.trim());
      expect(controller.getSnapshot().status).toBe('saved');
      expect(controller.getSnapshot().value).toEqual(stored);
    }
  });

  it('sends nothing while the value cannot be saved, and saves once an edit completes it', async () => {
    const { controller, saves, statuses, type } = setup(700, (value) => value.name.trim() !== '');
    controller.reset({ id: '', name: '', revision: 0 });
    type(' ');
    await vi.advanceTimersByTimeAsync(2000);
    controller.flush();
    expect(saves).toHaveLength(0);
    expect(controller.getSnapshot().status).toBe('waiting');
    await expect(controller.settle()).rejects.toBeInstanceOf(AutosaveIncompleteError);
    type('Acme');
    await vi.advanceTimersByTimeAsync(700);
    expect(saves.map((save) => save.sent.name)).toEqual(['Acme']);
    expect(statuses).toEqual(['idle', 'waiting', 'saving']);
  });

  it('settle waits for the save under way, saves the later edits with its revision, and answers the stored value', async () => {
    const { controller, saves, answer, type } = setup();
    controller.reset({ id: '', name: '', revision: 0 });
    type('A');
    await vi.advanceTimersByTimeAsync(700);
    type('AB');
    let settled: Rec | null | undefined;
    void controller.settle().then((value) => (settled = value));
    await vi.advanceTimersByTimeAsync(0);
    expect(saves).toHaveLength(1);
    await answer(0, { id: 'd1' });
    expect(saves[1]!.sent).toEqual({ id: 'd1', name: 'AB', revision: 1 });
    expect(settled).toBeUndefined();
    await answer(1);
    expect(settled).toEqual({ id: 'd1', name: 'AB', revision: 2 });
    expect(saves).toHaveLength(2);
  });

  it('settle answers at once when nothing is unsaved, and passes on the failure of the save it started', async () => {
    const { controller, saves, fail, type } = setup();
    controller.reset({ id: 'c1', name: 'Acme', revision: 3 });
    await expect(controller.settle()).resolves.toEqual({ id: 'c1', name: 'Acme', revision: 3 });
    type('Acme Ltd');
    const settling = controller.settle();
    const outcome = expect(settling).rejects.toEqual({ code: 'conflict' });
    await fail(0, { code: 'conflict' });
    await outcome;
    expect(saves).toHaveLength(1);
    expect(controller.getSnapshot()).toEqual({ value: { id: 'c1', name: 'Acme Ltd', revision: 3 }, status: 'error' });
  });
});
