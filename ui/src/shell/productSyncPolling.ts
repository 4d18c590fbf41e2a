// The automatic product synchronisation: every 3 s while a company is
// active, the page runs inside the program's window, is visible and is not
// locked (the shell that mounts the poller lives behind the lock screen), one
// run at a time. A run that changed products announces it itself (see
// syncProducts); a failure is toasted once per distinct message key until a
// run succeeds or the key changes.
import { useMemo } from 'react';
import { isDesktopShell } from '../api/invoke';
import { productSyncMessageKey, syncProducts, type ProductSyncResult } from '../api/productWorkspace';
import type { MessageKey } from '../i18n/catalog';
import type { Translate } from '../i18n/texts';
import { usePolling, type PollingTask } from './polling';

export const PRODUCT_SYNC_PERIOD_MS = 3000;

export function productSyncTask(companyId: string, t: Translate<MessageKey>): PollingTask<ProductSyncResult> {
  return {
    periodMs: PRODUCT_SYNC_PERIOD_MS,
    firstRun: 'immediate',
    exclusive: true,
    run: () => syncProducts(companyId, true),
    failure: {
      fallback: t('productSync.failed'),
      identify: productSyncMessageKey,
      message: (failure) => t(productSyncMessageKey(failure)),
    },
  };
}

/** Runs the poller for the active company; restarted when the company or the language changes. */
export function useProductSyncPolling(companyId: string | null, t: Translate<MessageKey>): void {
  const task = useMemo(
    () => (companyId === null || companyId === '' || !isDesktopShell() ? null : productSyncTask(companyId, t)),
    [companyId, t],
  );
  usePolling(task);
}
