// The autosave state machine of the settings screen: edits are saved a moment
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

  private run(): void {
    this.clearTimer();
    if (!this.dirty || this.snapshot.value === null) return;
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
        this.continueAfterAnswer();
      },
      (error: unknown) => {
        this.inFlight = false;
        if (generation === this.generation) {
          this.dirty = true;
          this.publish(this.snapshot.value, 'error');
          this.options.onError?.(error);
        }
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
