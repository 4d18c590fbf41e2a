import { Archive, Check, Copy, Pencil, Plus, Search } from 'lucide-react';
import { useId, useMemo, useRef, useState, type KeyboardEvent } from 'react';
import type { InvoiceTemplateRecord, TemplateDocumentType } from '../../api/types';
import { useCommandQuery } from '../../api/useCommandQuery';
import { useApp } from '../../app/appContext';
import { useTexts } from '../../i18n/texts';
import { toast, toastMessageFrom } from '../../lib/toast';
import { ConfirmDialog } from '../../shell/ConfirmDialog';
import { fieldRules } from '../common/fieldRules';
import { nextTabIndex } from '../common/tabKeys';
import type { CompanyProfile } from '../settings/profile';
import { loadCompanyProfile, saveCompanyProfile } from '../settings/settingsCommands';
import { DocumentFrame } from './DocumentFrame';
import { archiveTemplate, loadTemplates, saveTemplate } from './templateCommands';
import {
  catalogEntries,
  companySamples,
  isTemplateType,
  profileWithDefault,
  renderCatalogEntry,
  TEMPLATE_TYPES,
  type CatalogEntry,
} from './templateCatalog';
import {
  createRequestFor,
  defaultEntryId,
  editRequestFor,
  filterEntries,
  LIBRARY_FILTERS,
  selectionAfterLoad,
  stageEntry,
  type LibraryFilter,
  type TemplateEditRequest,
} from './templateLibrary';
import { LIBRARY_TEXTS, type LibraryTextKey } from './templateTexts';
import './templates.css';
import { PageError } from '../common/Alerts';
import { PageHeading } from '../common/PageHeading';

const FILTER_LABELS: Record<LibraryFilter, LibraryTextKey> = { all: 'all', 'built-in': 'builtIn', custom: 'custom' };

/** The most a template name may hold, as the program declares it. */
const NAME_LIMIT = fieldRules.SaveInvoiceTemplateInput.name.max;

interface LibraryData {
  stored: InvoiceTemplateRecord[];
  profile: CompanyProfile;
}

export interface InvoiceTemplatesPageProps {
  /** The tab shown first (quotes when absent or unknown). */
  initialType?: string | undefined;
  /** Opens the template editor with the request. */
  onEditTemplate: (request: TemplateEditRequest) => void;
}

/**
 * The template library: a tab per document type listing the built-in designs
 * and the company's own templates, where the default design of each type is
 * chosen and templates are started, duplicated, edited and archived.
 */
export function InvoiceTemplatesPage({ initialType, onEditTemplate }: InvoiceTemplatesPageProps) {
  const { bootstrap } = useApp();
  const t = useTexts(LIBRARY_TEXTS);
  const ids = useId();
  const companyId = bootstrap?.activeCompanyId ?? null;
  const [type, setType] = useState<TemplateDocumentType>(isTemplateType(initialType) ? initialType : 'quote');
  const [filter, setFilter] = useState<LibraryFilter>('all');
  const [search, setSearch] = useState('');
  const [selectedId, setSelectedId] = useState<string | null>(null);
  const [actionError, setActionError] = useState('');
  const [busy, setBusy] = useState(false);
  const [archiving, setArchiving] = useState<InvoiceTemplateRecord | null>(null);
  const tabRefs = useRef<Partial<Record<TemplateDocumentType, HTMLButtonElement | null>>>({});

  // The type's stored templates and the company profile, loaded together; an
  // older load's answer is dropped by the query.
  const library = useCommandQuery<LibraryData>(companyId === null ? null : `${companyId}|${type}`, async () => {
    const [stored, profile] = await Promise.all([loadTemplates(companyId ?? '', type), loadCompanyProfile(companyId ?? '')]);
    return { stored, profile };
  });
  const data = library.data;
  const profile = data?.profile ?? null;
  const entries = useMemo(() => (data === undefined ? [] : catalogEntries(type, data.stored)), [data, type]);

  // Each answer settles the selection: kept when still listed, else the default.
  const [settledFor, setSettledFor] = useState<LibraryData | undefined>(undefined);
  if (data !== settledFor) {
    setSettledFor(data);
    if (data !== undefined) setSelectedId(selectionAfterLoad(entries, selectedId, data.profile, type));
  }

  const shown = useMemo(() => filterEntries(entries, filter, search), [entries, filter, search]);
  const stage = stageEntry(entries, selectedId);
  const defaultId = defaultEntryId(entries, profile, type);
  const preview = useMemo(
    () => (stage === null ? '' : renderCatalogEntry(stage, type, companySamples(profile))),
    [stage, type, profile],
  );

  const changeType = (next: TemplateDocumentType) => {
    if (next === type) return;
    setType(next);
    setSelectedId(null);
    setSearch('');
    setFilter('all');
    setActionError('');
  };

  const moveTab = (event: KeyboardEvent<HTMLDivElement>) => {
    const next = nextTabIndex(event.key, TEMPLATE_TYPES.indexOf(type), TEMPLATE_TYPES.length);
    if (next === null) return;
    event.preventDefault();
    const target = TEMPLATE_TYPES[next]!;
    changeType(target);
    tabRefs.current[target]?.focus();
  };

  const fail = (error: unknown, fallback: LibraryTextKey) => {
    setActionError(toastMessageFrom(error, t(fallback)));
    toast.error(error, t(fallback));
  };

  const makeDefault = async (entry: CatalogEntry) => {
    if (profile === null) return;
    setBusy(true);
    setActionError('');
    try {
      const saved = await saveCompanyProfile(profileWithDefault(profile, type, entry.id));
      library.setData((current) => ({ stored: current?.stored ?? [], profile: saved }));
      toast.success(`${t(type)} ${t('saved')}`);
    } catch (error) {
      fail(error, 'saveError');
    } finally {
      setBusy(false);
    }
  };

  const duplicate = async (record: InvoiceTemplateRecord) => {
    if (data === undefined) return;
    setBusy(true);
    setActionError('');
    try {
      const copy = await saveTemplate({
        companyId: record.companyId,
        documentType: record.documentType,
        name: t('copyName', { name: record.name }).slice(0, NAME_LIMIT),
        description: record.description,
        htmlContent: record.htmlContent,
        cssContent: record.cssContent,
      });
      library.setData((current = data) => ({ ...current, stored: [copy, ...current.stored] }));
      setSelectedId(copy.id);
      toast.success(t('duplicated'));
    } catch (error) {
      fail(error, 'duplicateError');
    } finally {
      setBusy(false);
    }
  };

  const archive = async (record: InvoiceTemplateRecord) => {
    setBusy(true);
    setActionError('');
    try {
      await archiveTemplate(record.companyId, record);
      toast.success(t('archived'));
      setArchiving(null);
      // The company's default of the type may have gone with it: read both again.
      library.reload();
    } catch (error) {
      setArchiving(null);
      fail(error, 'archiveError');
    } finally {
      setBusy(false);
    }
  };

  const loadError = data === undefined && library.error !== null ? toastMessageFrom(library.error, t('loadError')) : '';
  const errorText = loadError !== '' ? loadError : actionError;
  const panelId = `${ids}-panel`;
  const isDefault = stage !== null && stage.id === defaultId;

  return (
    <div className="page template-library">
      <PageHeading title={t('title')} subtitle={t('subtitle')}>
        <button
          type="button"
          className="button button--primary"
          disabled={data === undefined}
          onClick={() => onEditTemplate(createRequestFor(stage, type))}
        >
          <Plus aria-hidden="true" />
          {t('create')}
        </button>
      </PageHeading>

      <div className="segmented-tabs" role="tablist" aria-label={t('documentTypes')} onKeyDown={moveTab}>
        {TEMPLATE_TYPES.map((entry) => (
          <button
            key={entry}
            ref={(element) => {
              tabRefs.current[entry] = element;
            }}
            type="button"
            role="tab"
            id={`${ids}-tab-${entry}`}
            aria-selected={type === entry}
            aria-controls={panelId}
            tabIndex={type === entry ? 0 : -1}
            onClick={() => changeType(entry)}
          >
            {t(entry)}
          </button>
        ))}
      </div>

      <PageError message={errorText} />

      <div className="template-library__workspace" role="tabpanel" id={panelId} aria-labelledby={`${ids}-tab-${type}`}>
        <aside className="template-library__side">
          <label className="template-search">
            <Search aria-hidden="true" />
            <span className="sr-only">{t('search')}</span>
            <input type="search" value={search} placeholder={t('search')} onChange={(event) => setSearch(event.target.value)} />
          </label>
          <label className="template-library__filter">
            <span>{t('type')}</span>
            <select value={filter} onChange={(event) => setFilter(event.target.value as LibraryFilter)}>
              {LIBRARY_FILTERS.map((option) => (
                <option key={option} value={option}>
                  {t(FILTER_LABELS[option])}
                </option>
              ))}
            </select>
          </label>
          {data === undefined && loadError === '' ? (
            <p className="muted-copy" role="status">
              {t('loading')}
            </p>
          ) : (
            <ul className="template-library__list" aria-label={t('templates')}>
              {shown.map((entry) => (
                <li key={entry.id}>
                  <button
                    type="button"
                    className="template-library__item"
                    aria-current={stage?.id === entry.id ? 'true' : undefined}
                    onClick={() => setSelectedId(entry.id)}
                  >
                    <strong>{entry.name}</strong>
                    <span className="template-library__badges">
                      <span className={`pill template-pill--${entry.record === null ? 'built-in' : 'custom'}`}>
                        {entry.record === null ? t('builtIn') : t('custom')}
                      </span>
                      {entry.id === defaultId && (
                        <span className="pill template-pill--default">
                          <Check aria-hidden="true" />
                          {t('default')}
                        </span>
                      )}
                    </span>
                  </button>
                </li>
              ))}
            </ul>
          )}
        </aside>

        <section className="template-library__stage" aria-label={stage?.name ?? t('empty')}>
          {stage === null ? (
            data !== undefined && <p className="module-empty">{t('empty')}</p>
          ) : (
            <>
              <div className="template-library__stage-heading">
                <div>
                  <h2>{stage.name}</h2>
                  <p>{stage.description ?? t(stage.record === null ? 'builtInDescription' : 'customDescription')}</p>
                </div>
                <div className="template-library__actions">
                  <button
                    type="button"
                    className="button button--primary"
                    disabled={isDefault || busy || profile === null}
                    onClick={() => void makeDefault(stage)}
                  >
                    <Check aria-hidden="true" />
                    {isDefault ? t('defaultTemplate') : t('useDefault')}
                  </button>
                  <button
                    type="button"
                    className="button button--secondary"
                    disabled={busy}
                    onClick={() => onEditTemplate(editRequestFor(stage, type))}
                  >
                    <Pencil aria-hidden="true" />
                    {stage.record === null ? t('customize') : t('edit')}
                  </button>
                  {stage.record !== null && (
                    <>
                      <button
                        type="button"
                        className="button button--secondary"
                        disabled={busy}
                        onClick={() => void duplicate(stage.record!)}
                      >
                        <Copy aria-hidden="true" />
                        {t('duplicate')}
                      </button>
                      <button
                        type="button"
                        className="button button--secondary"
                        disabled={busy}
                        onClick={() => setArchiving(stage.record)}
                      >
                        <Archive aria-hidden="true" />
                        {t('archive')}
                      </button>
                    </>
                  )}
                </div>
              </div>
              <DocumentFrame className="template-preview-frame" html={preview} title={`${stage.name} ${t('preview')}`} />
            </>
          )}
        </section>
      </div>

      {archiving !== null && (
        <ConfirmDialog
          title={t('archiveTitle')}
          message={t('archiveMessage', { name: archiving.name })}
          confirmLabel={t('archive')}
          cancelLabel={t('cancel')}
          busy={busy}
          onCancel={() => setArchiving(null)}
          onConfirm={() => void archive(archiving)}
        />
      )}
    </div>
  );
}
