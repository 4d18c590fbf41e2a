import {
  ArrowUpRight,
  BadgeQuestionMark,
  BookOpenText,
  CircleCheck,
  Download,
  ExternalLink,
  Info,
  MessageCircle,
  MessageSquareText,
  RefreshCw,
  Sparkles,
  type LucideIcon,
} from 'lucide-react';
import { useState } from 'react';
import { useCommandQuery } from '../../api/useCommandQuery';
import { useApp } from '../../app/appContext';
import type { MessageKey } from '../../i18n/catalog';
import { useLanguage } from '../../i18n/useLanguage';
import { toast } from '../../lib/toast';
import {
  checkForUpdates,
  clearIgnoredUpdate,
  getUpdateStatus,
  ignoreUpdate,
  messageOrFallback,
  openExternalLink,
  type UpdateStatus,
} from './updateClient';
import { badgeKey, messageKey } from './updateStatusText';
import './about.css';

const LINK_FAILED = 'The link could not be opened.';
const PREFERENCE_FAILED = 'The update preference could not be saved.';

interface HelpAction {
  key: 'whatsapp' | 'guide' | 'feedback';
  labelKey: MessageKey;
  hintKey: MessageKey;
  urlKey: MessageKey;
  icon: LucideIcon;
}

const HELP_ACTIONS: readonly HelpAction[] = [
  { key: 'whatsapp', labelKey: 'about.whatsapp', hintKey: 'about.whatsappHint', urlKey: 'about.whatsappUrl', icon: MessageCircle },
  { key: 'guide', labelKey: 'about.userGuide', hintKey: 'about.userGuideHint', urlKey: 'about.userGuideUrl', icon: BookOpenText },
  {
    key: 'feedback',
    labelKey: 'about.feedback',
    hintKey: 'about.feedbackHint',
    urlKey: 'about.feedbackUrl',
    icon: MessageSquareText,
  },
];

function formatCheckedAt(value: string, intlLocale: string): string {
  const date = new Date(value);
  if (Number.isNaN(date.getTime())) return value;
  return new Intl.DateTimeFormat(intlLocale, { dateStyle: 'medium', timeStyle: 'short' }).format(date);
}

/** Installed version, update state and help links. */
export function AboutPage() {
  const { bootstrap } = useApp();
  const { t, intlLocale } = useLanguage();
  // One read per visit; a change of language does not read again.
  const statusQuery = useCommandQuery('update-status', getUpdateStatus);
  const status = statusQuery.data ?? null;
  const setStatus = statusQuery.setData;
  const [checking, setChecking] = useState(false);
  // The failure of the last check by hand; until one runs, the read's failure shows.
  const [checkError, setCheckError] = useState<string | null | undefined>(undefined);
  const errorText =
    checkError !== undefined
      ? checkError
      : statusQuery.error !== null
        ? messageOrFallback(statusQuery.error, t('about.updateFailed'))
        : null;

  const check = async () => {
    setChecking(true);
    setCheckError(null);
    try {
      const answer = await checkForUpdates(true);
      setStatus(answer);
      toast.success(t('about.updateChecked'), t('about.version'));
    } catch (failure) {
      setCheckError(messageOrFallback(failure, t('about.updateFailed')));
      toast.error(failure, t('about.updateFailed'));
    } finally {
      setChecking(false);
    }
  };

  const openLink = (url: string) => {
    openExternalLink(url).catch((failure: unknown) => toast.error(failure, LINK_FAILED));
  };

  const changeIgnored = (request: () => Promise<UpdateStatus>) => {
    request().then(setStatus, (failure: unknown) => toast.error(failure, PREFERENCE_FAILED));
  };

  const version = status?.currentVersion || bootstrap?.appVersion || '—';
  const available = status?.available ?? false;
  const ignored = status?.ignored ?? false;
  const latestVersion = status?.latestVersion ?? '';
  const downloadUrl = status?.downloadUrl ?? '';
  const notes = status?.notes ?? '';
  const message = messageKey(status);
  const badge = badgeKey(status);
  const badgeClass = [
    'about-update-badge',
    available && 'is-available',
    ignored && 'is-ignored',
    badge === 'about.upToDate' && 'is-current',
  ]
    .filter(Boolean)
    .join(' ');

  return (
    <section className="page about-page">
      <header className="page-heading about-heading">
        <div>
          <p className="about-eyebrow">
            <Info aria-hidden="true" />
            Tallowen
          </p>
          <h1>{t('about.title')}</h1>
          <p>{t('about.subtitle')}</p>
        </div>
        <img className="about-app-icon" src="/icon.png" alt="" />
      </header>

      <section className="about-version-card" aria-labelledby="about-version-title">
        <div className="about-version-main">
          <span className="about-section-icon" aria-hidden="true">
            <Sparkles />
          </span>
          <div>
            <p>{t('about.installedVersion')}</p>
            <h2 id="about-version-title">
              Tallowen <strong>v{version}</strong>
            </h2>
            <span className={badgeClass}>
              <CircleCheck aria-hidden="true" />
              {t(badge)}
            </span>
          </div>
        </div>

        <div className="about-version-side">
          <dl className="about-version-details">
            <div>
              <dt>{t('about.latestVersion')}</dt>
              <dd>{latestVersion ? `v${latestVersion}` : t('about.notChecked')}</dd>
            </div>
            <div>
              <dt>{t('about.lastChecked')}</dt>
              <dd>{status?.lastCheckedAt ? formatCheckedAt(status.lastCheckedAt, intlLocale) : t('about.never')}</dd>
            </div>
          </dl>

          {errorText !== null && (
            <p className="about-update-error" role="alert">
              {errorText}
            </p>
          )}
          {message !== null && <p className="about-update-message">{t(message)}</p>}
          {notes.trim() !== '' && (
            <div className="about-release-notes">
              <strong>{t('about.releaseNotes')}</strong>
              <p>{notes}</p>
            </div>
          )}

          <div className="about-version-actions">
            <button type="button" className="button button--primary" disabled={checking} onClick={() => void check()}>
              <RefreshCw aria-hidden="true" className={checking ? 'is-spinning' : undefined} />
              {checking ? t('about.checking') : t('about.checkUpdates')}
            </button>
            {available && downloadUrl !== '' && (
              <button type="button" className="button button--secondary" onClick={() => openLink(downloadUrl)}>
                <Download aria-hidden="true" />
                {t('about.download')}
              </button>
            )}
            {available && latestVersion !== '' && (
              <button
                type="button"
                className="button button--secondary"
                onClick={() => changeIgnored(() => ignoreUpdate(latestVersion))}
              >
                {t('about.ignore')}
              </button>
            )}
            {ignored && (
              <button type="button" className="button button--secondary" onClick={() => changeIgnored(clearIgnoredUpdate)}>
                {t('about.clearIgnored')}
              </button>
            )}
          </div>
        </div>
      </section>

      <div className="about-content-grid">
        <section className="about-card about-help-card" aria-labelledby="about-help-title">
          <div className="about-card-heading">
            <span className="about-section-icon" aria-hidden="true">
              <BadgeQuestionMark />
            </span>
            <div>
              <h2 id="about-help-title">{t('about.help')}</h2>
              <p>{t('about.helpHint')}</p>
            </div>
          </div>
          <div className="about-help-actions">
            {HELP_ACTIONS.map(({ key, labelKey, hintKey, urlKey, icon: Icon }) => (
              <button
                key={key}
                type="button"
                className={`about-help-action about-help-action--${key}`}
                onClick={() => openLink(t(urlKey))}
              >
                <span className="about-help-action__icon" aria-hidden="true">
                  <Icon />
                </span>
                <span className="about-help-action__copy">
                  <strong>{t(labelKey)}</strong>
                  <small>{t(hintKey)}</small>
                </span>
                <span className="about-help-action__arrow" aria-hidden="true">
                  <ArrowUpRight />
                </span>
              </button>
            ))}
          </div>
          <p className="about-help-note">
            <ExternalLink aria-hidden="true" />
            {t('about.openExternal')}
          </p>
        </section>
      </div>

      <footer className="about-footer">
        <img src="/logo.png" alt="Tallowen" />
      </footer>
    </section>
  );
}
