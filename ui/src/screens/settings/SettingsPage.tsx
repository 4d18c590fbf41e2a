import { useEffect, useId, useRef, useState, type KeyboardEvent } from 'react';
import { useCommandQuery } from '../../api/useCommandQuery';
import { useApp } from '../../app/appContext';
import { useTexts } from '../../i18n/texts';
import { toast, toastMessageFrom } from '../../lib/toast';
import { nextTabIndex } from '../common/tabKeys';
import { AppearanceTab } from './AppearanceTab';
import { CompanyTab } from './CompanyTab';
import { FieldProblemsContext, useFieldProblems } from './fieldProblems';
import { DocumentTab } from './DocumentTab';
import { NumbersTab } from './NumbersTab';
import { IntegrationsTab } from '../integrations/IntegrationsTab';
import { PrivacyTab } from './PrivacyTab';
import { SecurityTab } from './SecurityTab';
import { TaxTab } from './TaxTab';
import { mergeSavedProfile, type CompanyProfile } from './profile';
import { loadCompanyProfile, loadNumberSequences, saveCompanyProfile } from './settingsCommands';
import { SETTINGS_TEXTS, type SettingsTextKey } from './settingsTexts';
import { loadSecurityStatus } from '../security/securityCommands';
import { NotificationSettingsCard } from '../notifications/NotificationSettingsCard';
import { useAutosave } from '../../lib/useAutosave';
import type { AutosaveStatus } from '../../lib/autosave';
import type { Navigate } from '../../shell/routes';
import './settings.css';
import { PageError } from '../common/Alerts';
import { PageHeading } from '../common/PageHeading';

export type SettingsTab = 'company' | 'appearance' | 'document' | 'tax' | 'numbers' | 'notifications' | 'integrations' | 'security' | 'privacy';

const TABS: readonly { id: SettingsTab; label: SettingsTextKey }[] = [
  { id: 'company', label: 'tabCompany' },
  { id: 'appearance', label: 'tabAppearance' },
  { id: 'document', label: 'tabDocument' },
  { id: 'tax', label: 'tabTax' },
  { id: 'numbers', label: 'tabNumbers' },
  { id: 'notifications', label: 'tabNotifications' },
  { id: 'integrations', label: 'tabIntegrations' },
  { id: 'security', label: 'security' },
  { id: 'privacy', label: 'tabPrivacy' },
];

const STATUS_TEXT: Record<AutosaveStatus, SettingsTextKey> = {
  idle: 'statusIdle',
  waiting: 'statusWaiting',
  saving: 'statusSaving',
  saved: 'statusSaved',
  error: 'statusError',
};

/** A page error: a message from an answer, or one of the screen's own texts. */
type PageError = { message: string } | { key: SettingsTextKey } | null;

type FieldError = { field: string; message: string } | null;

/** The error's own message, or the empty text when it has none. */
const messageOf = (error: unknown) => toastMessageFrom(error, '');

const fieldOf = (error: unknown): string | null =>
  typeof error === 'object' && error !== null && typeof (error as { field?: unknown }).field === 'string'
    ? (error as { field: string }).field
    : null;

/**
 * Rows the user has not filled in yet, label and value both, stay on screen
 * and are not sent: the program refuses a field without either, and a row
 * whose label is typed is not wrong while its value is still to come.
 */
const withoutUnfinishedRows = (profile: CompanyProfile): CompanyProfile => ({
  ...profile,
  customFields: profile.customFields.filter((field) => field.label.trim() !== '' && field.value.trim() !== ''),
});

export interface SettingsPageProps {
  /** The tab shown first. */
  initialTab?: SettingsTab;
  /** Opens another screen (the privacy tab's buttons). */
  onNavigate?: Navigate;
}

/**
 * The active company's profile, document defaults and number sequences, and
 * the application's look. Profile edits save themselves; number sequences
 * save block by block.
 */
export function SettingsPage({ initialTab = 'company', onNavigate }: SettingsPageProps) {
  const { bootstrap, refresh } = useApp();
  const t = useTexts(SETTINGS_TEXTS);
  const [tab, setTab] = useState<SettingsTab>(initialTab);
  const [pageError, setPageError] = useState<PageError>(null);
  const [fieldError, setFieldError] = useState<FieldError>(null);
  const fieldProblems = useFieldProblems();
  const tabRefs = useRef<Partial<Record<SettingsTab, HTMLButtonElement | null>>>({});
  const ids = useId();

  const autosave = useAutosave<CompanyProfile>({
    save: async (profile) => {
      const answer = await saveCompanyProfile(withoutUnfinishedRows(profile));
      // The list on screen keeps the rows still being filled in.
      return { ...answer, customFields: profile.customFields };
    },
    merge: mergeSavedProfile,
    onSaved: () => {
      setPageError(null);
      setFieldError(null);
      void refresh();
    },
    onError: (error) => {
      const message = messageOf(error);
      setPageError(message !== '' ? { message } : { key: 'saveFailed' });
      const field = fieldOf(error);
      setFieldError(field !== null && message !== '' ? { field, message } : null);
      toast.error(error, t('saveFailed'));
    },
  });
  const { reset } = autosave;

  // The profile and the number sequences of the active company, loaded
  // together whenever it changes; a failed reload of the sequences keeps the
  // list on screen.
  const companyId = bootstrap?.activeCompanyId ?? null;
  const profileQuery = useCommandQuery(companyId, () => loadCompanyProfile(companyId ?? ''));
  const sequenceQuery = useCommandQuery(companyId, () => loadNumberSequences(companyId ?? ''));
  const securityQuery = useCommandQuery(companyId, loadSecurityStatus);
  const loadError = [profileQuery, sequenceQuery, securityQuery].find(
    (query) => query.data === undefined && query.error !== null,
  )?.error;
  const loadState =
    loadError !== undefined ? 'failed' : profileQuery.data && sequenceQuery.data && securityQuery.data ? 'ready' : 'loading';
  const sequences = sequenceQuery.data ?? [];

  // The autosave holds the loaded profile, and nothing while another
  // company's loads; a fresh load clears the errors shown for the last one.
  const loadedProfile = loadState === 'ready' ? (profileQuery.data ?? null) : null;
  const [shownProfile, setShownProfile] = useState<CompanyProfile | null>(null);
  if (shownProfile !== loadedProfile) {
    setShownProfile(loadedProfile);
    setFieldError(null);
    if (loadedProfile !== null) setPageError(null);
  }
  useEffect(() => reset(loadedProfile), [loadedProfile, reset]);

  const errorFor = (...fields: string[]) =>
    fieldError !== null && fields.includes(fieldError.field) ? fieldError.message : null;

  const imageRefused = () => {
    setPageError({ key: 'imageInvalid' });
    toast.error(null, t('imageInvalid'));
  };

  const moveTab = (event: KeyboardEvent<HTMLDivElement>) => {
    const next = nextTabIndex(event.key, TABS.findIndex((entry) => entry.id === tab), TABS.length);
    if (next === null) return;
    event.preventDefault();
    const target = TABS[next]!.id;
    setTab(target);
    tabRefs.current[target]?.focus();
  };

  const profile = autosave.value;
  const shownError: PageError =
    loadError !== undefined ? (messageOf(loadError) !== '' ? { message: messageOf(loadError) } : { key: 'loadFailed' }) : pageError;
  const errorText = shownError === null ? '' : 'message' in shownError ? shownError.message : t(shownError.key);
  const profileTab = tab === 'company' || tab === 'document';
  const panelId = `${ids}-panel`;

  return (
    <div className="page settings-page">
      <PageHeading title={t('title')} subtitle={t('subtitle')} />

      <PageError message={errorText} />

      <div className="segmented-tabs settings-tabs" role="tablist" aria-label={t('tabs')} onKeyDown={moveTab}>
        {TABS.map((entry) => (
          <button
            key={entry.id}
            ref={(element) => {
              tabRefs.current[entry.id] = element;
            }}
            type="button"
            role="tab"
            id={`${ids}-tab-${entry.id}`}
            aria-selected={tab === entry.id}
            aria-controls={panelId}
            tabIndex={tab === entry.id ? 0 : -1}
            onClick={() => setTab(entry.id)}
          >
            {t(entry.label)}
          </button>
        ))}
      </div>

      <div className="settings-panel" role="tabpanel" id={panelId} aria-labelledby={`${ids}-tab-${tab}`}>
        {loadState === 'loading' && tab !== 'appearance' && tab !== 'privacy' && (
          <p className="muted-copy" role="status">
            {t('loading')}
          </p>
        )}
        {tab === 'appearance' && loadState !== 'failed' && <AppearanceTab t={t} />}
        {tab === 'privacy' && <PrivacyTab t={t} onNavigate={onNavigate} />}
        {loadState === 'ready' && profile !== null && profileTab && (
          <FieldProblemsContext.Provider value={fieldProblems}>
            {tab === 'company' ? (
              <CompanyTab
                profile={profile}
                t={t}
                update={autosave.update}
                flush={autosave.flush}
                errorFor={errorFor}
                onImageRefused={imageRefused}
              />
            ) : (
              <DocumentTab
                profile={profile}
                t={t}
                update={autosave.update}
                flush={autosave.flush}
                errorFor={errorFor}
              />
            )}
            <footer className="autosave-footer settings-autosave">
              {/* A field holding a text it cannot take means not everything is saved. */}
              <span
                className={`autosave-status autosave-status--${fieldProblems.any ? 'error' : autosave.status}`}
                role="status"
              >
                {t(fieldProblems.any ? 'statusRefused' : STATUS_TEXT[autosave.status])}
              </span>
            </footer>
          </FieldProblemsContext.Provider>
        )}
        {loadState === 'ready' && tab === 'tax' && companyId !== null && <TaxTab key={companyId} companyId={companyId} t={t} />}
        {loadState === 'ready' && tab === 'numbers' && companyId !== null && (
          <NumbersTab
            companyId={companyId}
            sequences={sequences}
            t={t}
            onSaved={(saved) => sequenceQuery.setData((list = []) => list.map((entry) => (entry.id === saved.id ? saved : entry)))}
            onError={(message) => setPageError(message === null ? null : { message })}
            onStale={sequenceQuery.reload}
          />
        )}
        {loadState === 'ready' && tab === 'notifications' && companyId !== null && (
          <NotificationSettingsCard key={companyId} companyId={companyId} />
        )}
        {loadState === 'ready' && tab === 'integrations' && companyId !== null && (
          <IntegrationsTab key={companyId} companyId={companyId} />
        )}
        {loadState === 'ready' && tab === 'security' && securityQuery.data !== undefined && (
          <SecurityTab
            status={securityQuery.data}
            t={t}
            onSaved={(saved) => securityQuery.setData(() => saved)}
            onError={(message) => setPageError(message === null ? null : { message })}
          />
        )}
      </div>
    </div>
  );
}
