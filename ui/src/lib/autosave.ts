// The autosave state machine of the screens that save as the user types (the
// settings screen, the document editor): edits are saved a moment
// after the last one, one save at a time. An edit made while a save runs waits
// for that save's answer and is then saved at once, carrying the identity and
// revision of the answer, so fast typing never loses an edit and never runs
// into a conflict of its own making.

export type AutosaveStatus = 'idle' | 'waiting' | 'saving' | 'saved' | 'error';

export interface AutosaveOptions<T> {
  /** Quiet time after the last edit before saving, in milliseconds. */
  delay?: number;
  /** Saves a value and answers the saved record. */
  save: (value: T) => Promise<T>;
  /** Folds a saved record into edits made while it was being saved (at least its id and revision). */
  merge: (saved: T, pending: T) => T;
  /** Runs after a save whose answer became the value. */
  onSaved?: (saved: T) => void;
  /** Runs after a failed save; the edits stay and are saved by the next edit or flush. */
  onError?: (error: unknown) => void;
  /**
   * Whether a value is complete enough to be saved (a draft missing a required
   * field is not). An incomplete value stays unsaved ("waiting") until an edit
   * completes it; no save is sent for it. Every value can be saved when absent.
   */
  canSave?: (value: T) => boolean;
}

/** The outcome of the save that is running, once it has answered. */
type SaveOutcome = { ok: true } | { ok: false; error: unknown };

/** What settle answers for a value that cannot be saved yet. */
export class AutosaveIncompleteError extends Error {
  constructor() {
    super('The value is not complete enough to be saved.');
    this.name = 'AutosaveIncompleteError';
  }
}

export interface AutosaveSnapshot<T> {
  value: T | null;
  status: AutosaveStatus;
}

export const DEFAULT_AUTOSAVE_DELAY_MS = 700;

export class AutosaveController<T> {
  private options: AutosaveOptions<T>;
  private snapshot: AutosaveSnapshot<T> = { value: null, status: 'idle' };
  private readonly listeners = new Set<() => void>();
  private timer: ReturnType<typeof setTimeout> | null = null;
  /** Edits made so far in this generation. */
  private edits = 0;
  /** Raised by reset and by leaving the screen; answers of an older generation are dropped. */
  private generation = 0;
  /** The value holds edits that no save has carried yet. */
  private dirty = false;
  /** A save is running (of any generation): the next one waits for its answer. */
  private inFlight = false;
  /** A save was asked for while another ran. */
  private rerun = false;
  /** Settles when the running save has answered. */
  private running: Promise<SaveOutcome> = Promise.resolve({ ok: true });

  constructor(options: AutosaveOptions<T>) {
    this.options = options;
  }

  /** Takes new callbacks (the screen's latest closures) without touching the state. */
  setOptions(options: AutosaveOptions<T>): void {
    this.options = options;
  }

  readonly subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  readonly getSnapshot = (): AutosaveSnapshot<T> => this.snapshot;

  /** Applies an edit and starts the quiet time again. Ignored while there is no value. */
  readonly update = (change: T | ((current: T) => T)): void => {
    const current = this.snapshot.value;
    if (current === null) return;
    const next = typeof change === 'function' ? (change as (current: T) => T)(current) : change;
    this.edits += 1;
    this.dirty = true;
    this.publish(next, 'waiting');
    this.schedule(this.options.delay ?? DEFAULT_AUTOSAVE_DELAY_MS);
  };

  /** Saves now what is not saved yet (leaving a field). */
  readonly flush = (): void => {
    this.run();
  };

  /**
   * Saves whatever is not saved yet and answers the value once no save runs
   * and nothing is left unsaved: waits for the save under way, then saves the
   * edits that came after it (one save at a time, as ever). Used before an
   * action that needs the stored record. Rejects with the failure of a save
   * it started, or with AutosaveIncompleteError when the unsaved value cannot
   * be saved yet; the edits stay in both cases.
   */
  readonly settle = async (): Promise<T | null> => {
    let started = false;
    for (;;) {
      if (this.inFlight) {
        const outcome = await this.running;
        if (!outcome.ok && started && !this.inFlight) throw outcome.error;
        continue;
      }
      const value = this.snapshot.value;
      if (!this.dirty || value === null) return value;
      if (!this.saveable(value)) throw new AutosaveIncompleteError();
      started = true;
      this.run();
    }
  };

  /** Starts over with a value (or none): pending edits and late answers are forgotten. */
  readonly reset = (value: T | null): void => {
    this.clearTimer();
    this.generation += 1;
    this.edits = 0;
    this.dirty = false;
    this.rerun = false;
    this.publish(value, 'idle');
  };

  /** The screen has gone: stop the timer and drop the answers still to come. */
  readonly detach = (): void => {
    this.clearTimer();
    this.generation += 1;
    this.rerun = false;
  };

  private schedule(delay: number): void {
    this.clearTimer();
    this.timer = setTimeout(() => {
      this.timer = null;
      this.run();
    }, delay);
  }

  private clearTimer(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
  }

  private saveable(value: T): boolean {
    return this.options.canSave?.(value) ?? true;
  }

  private run(): void {
    this.clearTimer();
    if (!this.dirty || this.snapshot.value === null) return;
    if (!this.saveable(this.snapshot.value)) return;
    if (this.inFlight) {
      this.rerun = true;
      return;
    }
    const sent = this.snapshot.value;
    const editsAtStart = this.edits;
    const generation = this.generation;
    this.dirty = false;
    this.rerun = false;
    this.inFlight = true;
    this.publish(sent, 'saving');

    let request: Promise<T>;
    try {
      request = this.options.save(sent);
    } catch (error) {
      request = Promise.reject(error);
    }
    let finish: (outcome: SaveOutcome) => void = () => undefined;
    this.running = new Promise<SaveOutcome>((resolve) => {
      finish = resolve;
    });
    request.then(
      (saved) => {
        this.inFlight = false;
        if (generation === this.generation) {
          const pending = this.snapshot.value;
          if (this.edits === editsAtStart || pending === null) {
            this.publish(saved, 'saved');
            this.options.onSaved?.(saved);
          } else {
            // Edits came in meanwhile: they go out next, on top of this answer.
            this.dirty = true;
            this.rerun = true;
            this.publish(this.options.merge(saved, pending), this.snapshot.status);
          }
        }
        finish({ ok: true });
        this.continueAfterAnswer();
      },
      (error: unknown) => {
        this.inFlight = false;
        if (generation === this.generation) {
          this.dirty = true;
          this.publish(this.snapshot.value, 'error');
          this.options.onError?.(error);
        }
        finish({ ok: false, error });
        this.continueAfterAnswer();
      },
    );
  }

  private continueAfterAnswer(): void {
    if (this.rerun && this.dirty) this.run();
  }

  private publish(value: T | null, status: AutosaveStatus): void {
    this.snapshot = { value, status };
    for (const listener of this.listeners) listener();
  }
}
