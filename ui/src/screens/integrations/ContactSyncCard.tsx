// The contact-sync card of the Integrations tab: which companion
// applications are installed, one switch per application, the sync method,
// the time of the last pass and "Sync now".
import { useId, useState } from 'react';
import { enumTexts } from '../../api/generated/contract';
import { useCommandQuery } from '../../api/useCommandQuery';
import type { MessageKey } from '../../i18n/catalog';
import { useLanguage } from '../../i18n/useLanguage';
import { toast, toastMessageFrom } from '../../lib/toast';
import { CompanionIcon } from './CompanionIcon';
import {
  getContactSyncStatus,
  incomingChanges,
  runContactSync,
  updateContactSync,
  type ContactSyncMode,
  type ContactSyncStatus,
} from './contactSyncCommands';
import { PageError } from '../common/Alerts';

export interface ContactSyncCardProps {
  companyId: string;
}

/** Each sync method's label and hint. */
const MODE_TEXTS: Readonly<Record<ContactSyncMode, { label: MessageKey; hint: MessageKey }>> = {
  manual: { label: 'contactSync.manual', hint: 'contactSync.manualHint' },
  live: { label: 'contactSync.live', hint: 'contactSync.liveHint' },
};
/** The sync methods in the contract's order, with their texts. */
const MODES = enumTexts.ContactSyncMode.map((mode) => ({ mode, ...MODE_TEXTS[mode] }));

export function ContactSyncCard({ companyId }: ContactSyncCardProps) {
  const { t, intlLocale } = useLanguage();
  const ids = useId();
  const query = useCommandQuery(companyId, () => getContactSyncStatus(companyId));
  const status: ContactSyncStatus | null = query.data ?? null;
  const [busy, setBusy] = useState(false);
  const [actionError, setActionError] = useState<string | null>(null);
  const loadError = query.error == null ? null : toastMessageFrom(query.error, t('contactSync.loadFailed'));
  const alert = actionError ?? loadError ?? status?.lastError ?? null;

  const change = async (mode: ContactSyncMode, appId: string | null, enabled: boolean | null) => {
    setBusy(true);
    try {
      query.setData(await updateContactSync(companyId, mode, appId, enabled));
      setActionError(null);
      toast.success(t('contactSync.settingsSaved'), t('contactSync.title'));
    } catch (failure) {
      setActionError(toastMessageFrom(failure, t('contactSync.saveFailed')));
      toast.error(failure, t('contactSync.saveFailed'));
    } finally {
      setBusy(false);
    }
  };

  const syncNow = async () => {
    setBusy(true);
    try {
      const result = await runContactSync(companyId, false);
      setActionError(null);
      query.reload();
      toast.success(
        t('contactSync.completed', { published: result.published, count: incomingChanges(result) }),
        t('contactSync.title'),
      );
    } catch (failure) {
      setActionError(toastMessageFrom(failure, t('contactSync.failed')));
      toast.error(failure, t('contactSync.failed'));
    } finally {
      setBusy(false);
    }
  };

  const detected = status?.peers.filter((peer) => peer.detected) ?? [];
  const anyEnabled = status?.peers.some((peer) => peer.enabled) ?? false;
  const mode = status?.mode ?? 'manual';

  let body;
  if (status === null) {
    body = (
      <p className="muted-copy" role="status">
        {t('contactSync.checking')}
      </p>
    );
  } else if (!status.supported) {
    body = <p className="muted-copy">{t('contactSync.desktopOnly')}</p>;
  } else if (!status.availableForCompany) {
    body = <p className="muted-copy">{t('contactSync.otherCompany')}</p>;
  } else if (detected.length === 0) {
    body = <p className="muted-copy">{t('contactSync.noneDetected')}</p>;
  } else {
    body = (
      <>
        <ul className="contact-sync-peers">
          {status.peers.map((peer) => (
            <li key={peer.appId} className={`contact-sync-peer${peer.detected ? '' : ' is-unavailable'}`}>
              <CompanionIcon appId={peer.appId} name={peer.name} />
              <span className="contact-sync-peer-name">{peer.name}</span>
              <span className="contact-sync-peer-state">
                {peer.detected ? t('contactSync.detected') : t('contactSync.notDetected')}
              </span>
              <label className="integration-switch">
                <input
                  type="checkbox"
                  role="switch"
                  aria-label={peer.name}
                  checked={peer.enabled}
                  disabled={busy || !peer.detected}
                  onChange={(event) => void change(mode, peer.appId, event.target.checked)}
                />
              </label>
            </li>
          ))}
        </ul>
        <fieldset className="contact-sync-modes" disabled={busy}>
          <legend>{t('contactSync.mode')}</legend>
          {MODES.map((option) => (
            <label key={option.mode} className={`contact-sync-mode${option.mode === mode ? ' is-selected' : ''}`}>
              <input
                type="radio"
                name={`${ids}-mode`}
                value={option.mode}
                checked={option.mode === mode}
                onChange={() => void change(option.mode, null, null)}
              />
              <span>
                <strong>{t(option.label)}</strong>
                <span className="field-hint">{t(option.hint)}</span>
              </span>
            </label>
          ))}
        </fieldset>
        <div className="contact-sync-footer">
          <span className="muted-copy">
            {status.lastSyncAt === null
              ? t('contactSync.neverSynced')
              : t('contactSync.lastSynced', {
                  date: new Date(status.lastSyncAt).toLocaleString(intlLocale, { dateStyle: 'medium', timeStyle: 'short' }),
                })}
          </span>
          <button type="button" className="button button--primary" disabled={busy || !anyEnabled} onClick={() => void syncNow()}>
            {busy ? t('contactSync.syncing') : t('contactSync.syncNow')}
          </button>
        </div>
      </>
    );
  }

  return (
    <article className="contact-sync-card" aria-labelledby={`${ids}-title`} aria-busy={query.loading || busy}>
      <div className="contact-sync-heading">
        <div>
          <h3 id={`${ids}-title`}>{t('contactSync.title')}</h3>
          <p className="field-hint">{t('contactSync.description')}</p>
        </div>
        {detected.length > 0 && (
          <div className="contact-sync-detected" role="group" aria-label={t('contactSync.detectedApps')}>
            {detected.map((peer) => (
              <CompanionIcon key={peer.appId} appId={peer.appId} name={peer.name} />
            ))}
          </div>
        )}
      </div>
      <PageError message={alert} />
      {body}
    </article>
  );
}
