// The Integrations tab of the settings screen: the Postlark card, which
// shows whether Postlark is installed and ready, switches the company's
// e-mail integration on or off and picks the account Postlark sends with;
// then the contact-sync card and the product-sync card.
import { RefreshCw } from 'lucide-react';
import { useId, useState } from 'react';
import { useCommandQuery } from '../../api/useCommandQuery';
import { useLanguage } from '../../i18n/useLanguage';
import { toast, toastMessageFrom } from '../../lib/toast';
import { ContactSyncCard } from './ContactSyncCard';
import { ProductSyncCard } from './ProductSyncCard';
import { getPostlarkStatus, updatePostlark, type PostlarkSmtpAccount } from './postlarkCommands';
import './integrations.css';
import { PageError } from '../common/Alerts';

export interface IntegrationsTabProps {
  companyId: string;
}

const accountText = (account: PostlarkSmtpAccount) => [account.name, account.fromEmail].join(' · ');

export function IntegrationsTab({ companyId }: IntegrationsTabProps) {
  const { t } = useLanguage();
  const ids = useId();
  const query = useCommandQuery(companyId, () => getPostlarkStatus(companyId));
  const status = query.data ?? null;
  const loading = query.loading;
  const [saving, setSaving] = useState(false);
  const [saveError, setSaveError] = useState<string | null>(null);
  const error = saveError ?? (query.error == null ? null : toastMessageFrom(query.error, t('integrations.loadFailed')));

  const save = async (enabled: boolean, accountId: number | null, success: string) => {
    setSaving(true);
    try {
      const answer = await updatePostlark(companyId, enabled, accountId);
      query.setData(answer);
      setSaveError(null);
      toast.success(success, t('integrations.postlark'));
    } catch (failure) {
      const message = toastMessageFrom(failure, t('integrations.saveFailed'));
      setSaveError(message);
      toast.error(failure, t('integrations.saveFailed'));
    } finally {
      setSaving(false);
    }
  };

  const ready = status?.ready === true;
  const enabled = status?.enabled === true;
  const accounts = status?.smtpAccounts ?? [];
  const smtpText =
    status?.smtpAccountName != null && status.smtpAccountName !== ''
      ? [status.smtpAccountName, status.smtpFromEmail ?? ''].join(' · ')
      : t('integrations.noActiveSmtp');

  return (
    <section className="settings-card integration-settings" aria-labelledby={`${ids}-title`} aria-busy={loading || saving}>
      <div className="integration-heading">
        <div>
          <h2 id={`${ids}-title`}>{t('integrations.title')}</h2>
          <p className="field-hint">{t('integrations.description')}</p>
        </div>
        <button type="button" className="button button--secondary" disabled={loading || saving} onClick={() => {
            setSaveError(null);
            query.reload();
          }}>
          <RefreshCw aria-hidden="true" />
          {t('integrations.refresh')}
        </button>
      </div>
      <PageError message={error} />
      <article className={`integration-provider${ready ? ' is-ready' : ''}`} aria-labelledby={`${ids}-postlark`}>
        <div className="integration-provider-heading">
          <h3 id={`${ids}-postlark`}>
            {t('integrations.postlark')}
            {ready && <span className="status status--paid integration-ready">{t('integrations.ready')}</span>}
          </h3>
          <p className="field-hint">{t('integrations.postlarkDescription')}</p>
        </div>
        {loading ? (
          <p className="muted-copy" role="status">
            {t('integrations.checking')}
          </p>
        ) : (
          status !== null && (
            <dl className="integration-facts">
              <div>
                <dt>{t('integrations.installation')}</dt>
                <dd>{status.installed ? t('integrations.installed') : t('integrations.notInstalled')}</dd>
              </div>
              <div>
                <dt>{t('integrations.smtp')}</dt>
                <dd>{smtpText}</dd>
              </div>
              {status.appVersion != null && status.appVersion !== '' && (
                <div>
                  <dt>{t('integrations.version')}</dt>
                  <dd>{status.appVersion}</dd>
                </div>
              )}
            </dl>
          )
        )}
        {enabled && accounts.length > 1 && (
          <label className="field integration-account">
            <span>{t('integrations.sendUsing')}</span>
            <select
              value={status?.selectedSmtpAccountId ?? ''}
              disabled={loading || saving}
              onChange={(event) => void save(enabled, Number(event.target.value), t('integrations.accountUpdated'))}
            >
              {status?.selectedSmtpAccountId == null && <option value="" disabled />}
              {accounts.map((account) => (
                <option key={account.id} value={account.id}>
                  {accountText(account)}
                </option>
              ))}
            </select>
          </label>
        )}
        {status !== null && status.message !== '' && <p className="integration-message">{status.message}</p>}
        <label className="integration-switch">
          <input
            type="checkbox"
            role="switch"
            checked={enabled}
            disabled={loading || saving || status?.installed !== true}
            onChange={(event) => {
              const next = event.target.checked;
              void save(next, status?.selectedSmtpAccountId ?? null, t(next ? 'integrations.enabled' : 'integrations.disabled'));
            }}
          />
          <span>{enabled ? t('integrations.disable') : t('integrations.enable')}</span>
        </label>
      </article>
      <ContactSyncCard key={companyId} companyId={companyId} />
      <ProductSyncCard key={`products-${companyId}`} companyId={companyId} />
    </section>
  );
}
