import { useEffect } from 'react';
import { translate } from '../../i18n/catalog';
import type { LanguageCode } from '../../i18n/types';
import { toast } from '../../lib/toast';
import { checkForUpdates } from './updateClient';

export const STARTUP_UPDATE_CHECK_DELAY_MS = 15_000;

/**
 * The start-time update check: 15 s after a company becomes active (and again
 * after each change of the active company or the language, the pending check
 * replaced) it asks for an automatic check once. A newer release that the user
 * has not ignored is announced in a toast; anything else, failures included,
 * shows nothing. Whether the back end really asks the update service is its
 * own decision.
 */
export function useStartupUpdateCheck(companyId: string | null, locale: LanguageCode): void {
  useEffect(() => {
    if (companyId === null) return undefined;
    let cancelled = false;
    const timer = setTimeout(() => {
      checkForUpdates(false).then(
        (status) => {
          if (cancelled || !status.available || status.ignored) return;
          toast.success(translate(locale, 'about.updateAvailable'), translate(locale, 'about.version'));
        },
        () => undefined,
      );
    }, STARTUP_UPDATE_CHECK_DELAY_MS);
    return () => {
      cancelled = true;
      clearTimeout(timer);
    };
  }, [companyId, locale]);
}
