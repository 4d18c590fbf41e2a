// The automatic contact sync: every 2 s while a company is active, the page
// runs inside the desktop program and is visible, one run at a time. A run
// that changed local contacts tells the open lists through
// "tallowen:contact-sync-applied"; a failure is toasted once until a run
// succeeds or the failure changes.
import { useMemo } from 'react';
import { isDesktopShell } from '../api/invoke';
import type { MessageKey } from '../i18n/catalog';
import type { Translate } from '../i18n/texts';
import { toastMessageFrom } from '../lib/toast';
import { incomingChanges, runContactSync, type ContactSyncRunResult } from '../screens/integrations/contactSyncCommands';
import { usePolling, type PollingTask } from './polling';
import { CONTACT_SYNC_APPLIED_EVENT } from './windowEvents';

export const CONTACT_SYNC_PERIOD_MS = 2000;

/** The failure's text: its message when it has one, else its plain text. */
const failureText = (failure: unknown) => toastMessageFrom(failure, String(failure));

export function contactSyncTask(companyId: string, t: Translate<MessageKey>): PollingTask<ContactSyncRunResult> {
  return {
    periodMs: CONTACT_SYNC_PERIOD_MS,
    firstRun: 'immediate',
    exclusive: true,
    run: () => runContactSync(companyId, true),
    onSuccess: (answer) => {
      if (incomingChanges(answer) > 0) window.dispatchEvent(new CustomEvent(CONTACT_SYNC_APPLIED_EVENT, { detail: answer }));
    },
    failure: { fallback: t('contactSync.failed'), identify: failureText },
  };
}

/** Runs the poller for the active company; restarted when the company or the language changes. */
export function useContactSyncPolling(companyId: string | null, t: Translate<MessageKey>): void {
  const task = useMemo(
    () => (companyId === null || companyId === '' || !isDesktopShell() ? null : contactSyncTask(companyId, t)),
    [companyId, t],
  );
  usePolling(task);
}
