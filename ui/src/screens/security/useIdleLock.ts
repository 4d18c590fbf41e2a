// The idle timer of the application lock: while a lock is set, the page locks
// itself once no key or pointer was pressed for the lock's minutes, checked
// every 30 seconds and when the window comes back into view (time spent
// hidden counts as idle).
import { useCallback, useEffect, useRef } from 'react';
import type { SecurityStatus } from './securityCommands';

export const IDLE_CHECK_INTERVAL_MS = 30_000;

/**
 * Runs the timer for `status` (restarted whenever a new status is given) and
 * calls `lock` when the page has been idle for too long. Answers `touch`,
 * which marks activity now (an unlock counts as activity).
 */
export function useIdleLock(status: SecurityStatus | null, lock: () => void): () => void {
  const lastActivity = useRef(0);
  const touch = useCallback(() => {
    lastActivity.current = Date.now();
  }, []);
  // The first reading is taken when the lock screen is created.
  useEffect(touch, [touch]);

  useEffect(() => {
    if (status === null || !status.enabled) return undefined;
    const limit = status.autoLockMinutes * 60_000;
    const idleTooLong = () => Date.now() - lastActivity.current >= limit;
    const onVisibility = () => {
      if (document.visibilityState === 'hidden') touch();
      else if (idleTooLong()) lock();
    };
    window.addEventListener('pointerdown', touch, true);
    window.addEventListener('keydown', touch, true);
    document.addEventListener('visibilitychange', onVisibility);
    const timer = window.setInterval(() => {
      if (idleTooLong()) lock();
    }, IDLE_CHECK_INTERVAL_MS);
    return () => {
      window.removeEventListener('pointerdown', touch, true);
      window.removeEventListener('keydown', touch, true);
      document.removeEventListener('visibilitychange', onVisibility);
      window.clearInterval(timer);
    };
  }, [status, lock, touch]);

  return touch;
}
