import { useCallback, useEffect, useId, useRef, useState, type KeyboardEvent } from 'react';
import { getCompanyProfile, listNumberSequences, updateCompanyProfile, type NumberSequenceRecord } from '../../api/client';
import { useApp } from '../../app/appContext';
import { useTexts } from '../../i18n/texts';
import { toast, toastMessageFrom } from '../../lib/toast';
import { AppearanceTab } from './AppearanceTab';
import { CompanyTab } from './CompanyTab';
import { DocumentTab } from './DocumentTab';
import { NumbersTab } from './NumbersTab';
import {
  mergeSavedProfile,
  normalizeCompanyProfile,
  normalizeNumberSequence,
  type CompanyProfile,
} from './profile';
import { SETTINGS_TEXTS, type SettingsTextKey } from './settingsTexts';
import { useAutosave } from './useAutosave';
import type { AutosaveStatus } from './autosave';
import '../../styles/settings.css';

export type SettingsTab = 'company' | 'appearance' | 'document' | 'numbers';

const TABS: readonly { id: SettingsTab; label: SettingsTextKey }[] = [
  { id: 'company', label: 'tabCompany' },
  { id: 'appearance', label: 'tabAppearance' },
  { id: 'document', label: 'tabDocument' },
  { id: 'numbers', label: 'tabNumbers' },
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

/** Rows the user added but has not filled in yet stay on screen and are not sent. */
const withoutBlankRows = (profile: CompanyProfile): CompanyProfile => ({
  ...profile,
  customFields: profile.customFields.filter((field) => field.label.trim() !== '' || field.value.trim() !== ''),
});

/** The tab that an arrow, Home or End key moves to, or null for other keys. */
function nextTabIndex(key: string, index: number, count: number): number | null {
  switch (key) {
    case 'ArrowRight':
    case 'ArrowDown':
      return (index + 1) % count;
    case 'ArrowLeft':
    case 'ArrowUp':
      return (index - 1 + count) % count;
    case 'Home':
      return 0;
    case 'End':
      return count - 1;
    default:
      return null;
  }
}

export interface SettingsPageProps {
  /** The tab shown first. */
  initialTab?: SettingsTab;
}

/**
 * The active company's profile, document defaults and number sequences, and
 * the application's look. Profile edits save themselves; number sequences
 * save block by block.
 */
export function SettingsPage({ initialTab = 'company' }: SettingsPageProps) {
  const { bootstrap, refresh } = useApp();
  const t = useTexts(SETTINGS_TEXTS);
  const [tab, setTab] = useState<SettingsTab>(initialTab);
  const [pageError, setPageError] = useState<PageError>(null);
  const [fieldError, setFieldError] = useState<FieldError>(null);
  // What the last load of a company gave; a company not loaded yet is loading.
  const [loaded, setLoaded] = useState<{ companyId: string; state: 'ready' | 'failed' } | null>(null);
  const [sequences, setSequences] = useState<NumberSequenceRecord[]>([]);
  const tabRefs = useRef<Partial<Record<SettingsTab, HTMLButtonElement | null>>>({});
  const ids = useId();

  const autosave = useAutosave<CompanyProfile>({
    save: async (profile) => {
      const answer = normalizeCompanyProfile(await updateCompanyProfile({ ...withoutBlankRows(profile) }));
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

  const companyId = bootstrap?.activeCompanyId ?? null;
  const loadState = loaded !== null && loaded.companyId === companyId ? loaded.state : 'loading';
  useEffect(() => {
    reset(null);
    if (companyId === null) return;
    let current = true;
    Promise.all([getCompanyProfile(companyId), listNumberSequences(companyId)]).then(
      ([profile, list]) => {
        if (!current) return;
        reset(normalizeCompanyProfile(profile));
        setSequences(Array.isArray(list) ? list.map(normalizeNumberSequence) : []);
        setPageError(null);
        setFieldError(null);
        setLoaded({ companyId, state: 'ready' });
      },
      (error: unknown) => {
        if (!current) return;
        const message = messageOf(error);
        setPageError(message !== '' ? { message } : { key: 'loadFailed' });
        setLoaded({ companyId, state: 'failed' });
      },
    );
    return () => {
      current = false;
    };
  }, [companyId, reset]);

  const reloadSequences = useCallback(() => {
    if (companyId === null) return;
    listNumberSequences(companyId).then(
      (list) => setSequences(Array.isArray(list) ? list.map(normalizeNumberSequence) : []),
      () => undefined,
    );
  }, [companyId]);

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
  const errorText = pageError === null ? '' : 'message' in pageError ? pageError.message : t(pageError.key);
  const profileTab = tab === 'company' || tab === 'document';
  const panelId = `${ids}-panel`;

  return (
    <div className="page settings-page">
      <header className="page-heading">
        <div>
          <h1>{t('title')}</h1>
          <p>{t('subtitle')}</p>
        </div>
      </header>

      {errorText !== '' && (
        <p className="page-error" role="alert">
          {errorText}
        </p>
      )}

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
        {loadState === 'loading' && tab !== 'appearance' && (
          <p className="muted-copy" role="status">
            {t('loading')}
          </p>
        )}
        {tab === 'appearance' && loadState !== 'failed' && <AppearanceTab t={t} />}
        {loadState === 'ready' && profile !== null && profileTab && (
          <>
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
              <span className={`autosave-status autosave-status--${autosave.status}`} role="status">
                {t(STATUS_TEXT[autosave.status])}
              </span>
            </footer>
          </>
        )}
        {loadState === 'ready' && tab === 'numbers' && companyId !== null && (
          <NumbersTab
            companyId={companyId}
            sequences={sequences}
            t={t}
            onSaved={(saved) => setSequences((list) => list.map((entry) => (entry.id === saved.id ? saved : entry)))}
            onError={(message) => setPageError(message === null ? null : { message })}
            onStale={reloadSequences}
          />
        )}
      </div>
    </div>
  );
}
