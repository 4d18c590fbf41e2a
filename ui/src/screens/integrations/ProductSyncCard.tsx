// The product-sync card of the Integrations tab: which companion
// applications publish products, one connection switch per application, the
// sync method, the time of the last run and "Sync now". The card asks for the
// status when it is shown and after each of its own actions; it does not
// poll (the shell's poller runs the automatic synchronisation).
import { Check, MousePointerClick, Package, RadioTower, RefreshCw } from 'lucide-react';
import { useId, useRef, useState } from 'react';
import { enumTexts } from '../../api/generated/contract';
import { isDesktopRuntime } from '../../api/invoke';
import { useCommandQuery } from '../../api/useCommandQuery';
import {
  getProductSyncStatus,
  productChanges,
  productSyncMessageKey,
  syncCount,
  syncProducts,
  updateProductSyncSettings,
  type ProductSyncMode,
  type ProductSyncStatus,
} from '../../api/productWorkspace';
import type { MessageKey } from '../../i18n/catalog';
import { useLanguage } from '../../i18n/useLanguage';
import { toast } from '../../lib/toast';
import { CompanionIcon } from './CompanionIcon';
import { PageError } from '../common/Alerts';

export interface ProductSyncCardProps {
  companyId: string;
}

/** The shown name of a peer application. */
const productPeerName = (id: string) => (id === 'crateholm' ? 'Crateholm' : 'Scoutfen');

/** Each sync method's label, hint and icon. */
const MODE_TEXTS: Readonly<Record<ProductSyncMode, { label: MessageKey; hint: MessageKey; Icon: typeof RadioTower }>> = {
  manual: { label: 'contactSync.manual', hint: 'productSync.manualHint', Icon: MousePointerClick },
  live: { label: 'contactSync.live', hint: 'productSync.liveHint', Icon: RadioTower },
};
/** The sync methods in the contract's order, with their texts. */
const MODES = enumTexts.ProductSyncMode.map((mode) => ({ mode, ...MODE_TEXTS[mode] }));

export function ProductSyncCard({ companyId }: ProductSyncCardProps) {
  const { t, locale, intlLocale } = useLanguage();
  const ids = useId();
  const inside = isDesktopRuntime();
  // The language is part of the key: a change of language asks again.
  const query = useCommandQuery(inside ? `${companyId}\n${locale}` : null, () => getProductSyncStatus(companyId));
  const status: ProductSyncStatus | null = query.data ?? null;
  const [actionError, setActionError] = useState('');
  const [busy, setBusy] = useState(false);
  // Set synchronously before a request: a second click in the same frame is ignored.
  const guard = useRef(false);
  const error = actionError !== '' ? actionError : query.error == null ? '' : t(productSyncMessageKey(query.error));

  const act = async (run: () => Promise<string>) => {
    if (guard.current || status === null) return;
    guard.current = true;
    setBusy(true);
    setActionError('');
    try {
      toast.success(await run());
      query.reload();
    } catch (failure) {
      const text = t(productSyncMessageKey(failure));
      setActionError(text);
      toast.error({ message: text });
    } finally {
      guard.current = false;
      setBusy(false);
    }
  };

  const changeSettings = (mode: ProductSyncStatus['mode'], peer: string | null, enabled: boolean | null) =>
    void act(async () => {
      await updateProductSyncSettings(companyId, mode, peer, enabled);
      return t('feedback.saved');
    });

  const syncNow = () =>
    void act(async () => {
      const result = (await syncProducts(companyId, false)) ?? {};
      return t('productSync.completed', {
        published: syncCount(result, 'published'),
        count: productChanges(result),
        skipped: syncCount(result, 'skipped'),
        notReady: syncCount(result, 'notReady'),
      });
    });

  const detected = status?.peers.filter((peer) => peer.detected) ?? [];
  let body;
  if (!inside || status?.supported === false) {
    body = <p className="muted-copy">{t('productSync.desktopOnly')}</p>;
  } else if (status === null) {
    body = (
      <p className="muted-copy" role="status">
        {t('contactSync.checking')}
      </p>
    );
  } else {
    const otherCompany = status.businessId !== null && status.businessId !== companyId;
    const anyEnabled = status.peers.some((peer) => peer.enabled);
    body = (
      <>
        {otherCompany && <p className="page-error">{t('productSync.otherCompany')}</p>}
        <ul className="contact-sync-peers">
          {status.peers.map((peer) => {
            const name = productPeerName(peer.id);
            const state = peer.ready ? t('productSync.ready') : peer.detected ? t('productSync.notReady') : t('contactSync.notDetected');
            return (
              <li key={peer.id} className={`contact-sync-peer${peer.detected ? '' : ' is-unavailable'}`}>
                <CompanionIcon appId={peer.id} name={name} />
                <span className="contact-sync-peer-name">{name}</span>
                <span className="contact-sync-peer-state">
                  {peer.businessName != null && peer.businessName !== '' ? `${state} · ${peer.businessName}` : state}
                </span>
                <label className="integration-switch">
                  <input
                    type="checkbox"
                    role="switch"
                    aria-label={name}
                    checked={peer.enabled}
                    disabled={busy || (!peer.enabled && (!peer.detected || otherCompany))}
                    onChange={(event) => changeSettings(status.mode, peer.id, event.target.checked)}
                  />
                </label>
              </li>
            );
          })}
        </ul>
        <fieldset className="contact-sync-modes" disabled={busy || otherCompany}>
          <legend>{t('contactSync.mode')}</legend>
          {MODES.map(({ mode, label, hint, Icon }) => (
            <label key={mode} className={`contact-sync-mode${mode === status.mode ? ' is-selected' : ''}`}>
              <input
                type="radio"
                name="product-sync-mode"
                value={mode}
                checked={mode === status.mode}
                onChange={() => changeSettings(mode, null, null)}
              />
              <Icon className="product-sync-mode-icon" aria-hidden="true" />
              <span>
                <strong>{t(label)}</strong>
                <span className="field-hint">{t(hint)}</span>
              </span>
              {mode === status.mode && <Check className="product-sync-mode-check" aria-hidden="true" />}
            </label>
          ))}
        </fieldset>
        <div className="contact-sync-footer">
          <span className="muted-copy">
            {status.lastSyncAt == null
              ? t('contactSync.neverSynced')
              : t('contactSync.lastSynced', {
                  date: new Date(status.lastSyncAt).toLocaleString(intlLocale, { dateStyle: 'medium', timeStyle: 'short' }),
                })}
          </span>
          <button type="button" className="button button--primary" disabled={busy || otherCompany || !anyEnabled} onClick={syncNow}>
            <RefreshCw aria-hidden="true" />
            {busy ? t('contactSync.syncing') : t('contactSync.syncNow')}
          </button>
        </div>
      </>
    );
  }

  return (
    <article className="contact-sync-card product-sync-card" aria-labelledby={`${ids}-title`} aria-busy={busy}>
      <div className="contact-sync-heading">
        <div className="product-sync-title">
          <Package aria-hidden="true" />
          <div>
            <h3 id={`${ids}-title`}>{t('productSync.title')}</h3>
            <p className="field-hint">{t('productSync.description')}</p>
          </div>
        </div>
        {detected.length > 0 && (
          <div className="contact-sync-detected" role="group" aria-label={t('contactSync.detectedApps')}>
            {detected.map((peer) => (
              <CompanionIcon key={peer.id} appId={peer.id} name={productPeerName(peer.id)} />
            ))}
          </div>
        )}
      </div>
      <PageError message={error} />
      {body}
    </article>
  );
}
