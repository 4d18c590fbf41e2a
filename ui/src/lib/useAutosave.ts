import { useEffect, useState, useSyncExternalStore } from 'react';
import { AutosaveController, type AutosaveOptions, type AutosaveStatus } from './autosave';

export interface AutosaveHandle<T> {
  value: T | null;
  status: AutosaveStatus;
  reset: (value: T | null) => void;
  update: (change: T | ((current: T) => T)) => void;
  flush: () => void;
  /** Saves what is unsaved and answers the value once nothing is (see AutosaveController.settle). */
  settle: () => Promise<T | null>;
}

/**
 * Keeps a record that saves itself (see AutosaveController). The callbacks may
 * change on every render; the latest ones are used. Leaving the screen drops
 * the answers still to come.
 */
export function useAutosave<T>(options: AutosaveOptions<T>): AutosaveHandle<T> {
  const [controller] = useState(() => new AutosaveController<T>(options));
  useEffect(() => {
    controller.setOptions(options);
  });
  useEffect(() => controller.detach, [controller]);
  const snapshot = useSyncExternalStore(controller.subscribe, controller.getSnapshot);
  return {
    value: snapshot.value,
    status: snapshot.status,
    reset: controller.reset,
    update: controller.update,
    flush: controller.flush,
    settle: controller.settle,
  };
}
