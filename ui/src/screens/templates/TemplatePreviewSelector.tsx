import { Check, LayoutTemplate, Search } from 'lucide-react';
import { useDeferredValue, useEffect, useMemo, useRef, useState } from 'react';
import { useLanguage } from '../../i18n/useLanguage';
import { TEMPLATE_KIND_MESSAGE_KEYS, TEMPLATE_KINDS, type TemplateKind, type TemplateSelections } from '../common/templateChoices';
import type { CompanyProfile } from '../settings/profile';
import { DocumentFrame } from './DocumentFrame';
import { searchTemplates, selectorSamples, type SelectorPresentation } from './selectorPreview';
import { catalogEntries, renderCatalogEntry, type CatalogEntry, type PreviewSamples } from './templateCatalog';
import '../common/template-choices.css';
import './templates.css';
import { ModalDialog } from '../common/ModalDialog';

export interface TemplatePreviewSelectorProps {
  companyName: string;
  currencyCode: string;
  logoDataUrl: string;
  selections: TemplateSelections;
  presentation: SelectorPresentation;
  onChange: (kind: TemplateKind, templateId: string) => void;
  /** The saved company profile (settings screen), applied to the previews. */
  companyProfile?: CompanyProfile | null;
  /** The templates offered per kind in place of the built-in designs (settings screen: built-in and stored). */
  catalogs?: Partial<Record<TemplateKind, readonly CatalogEntry[]>>;
}

/**
 * The default template of each document kind, chosen from live previews of
 * the designs: a card per kind, and a searchable picker dialog per card.
 */
export function TemplatePreviewSelector({
  companyName,
  currencyCode,
  logoDataUrl,
  selections,
  presentation,
  onChange,
  companyProfile = null,
  catalogs,
}: TemplatePreviewSelectorProps) {
  const { t } = useLanguage();
  const [open, setOpen] = useState<TemplateKind | null>(null);
  const [search, setSearch] = useState('');
  const lists = useMemo(() => {
    const built = {} as Record<TemplateKind, readonly CatalogEntry[]>;
    for (const kind of TEMPLATE_KINDS) built[kind] = catalogs?.[kind] ?? catalogEntries(kind, []);
    return built;
  }, [catalogs]);
  const samples = useMemo(
    () => selectorSamples({ companyName, currencyCode, logoDataUrl, presentation, companyProfile }),
    [companyName, currencyCode, logoDataUrl, presentation, companyProfile],
  );

  return (
    <>
      <ul className="template-choices">
        {TEMPLATE_KINDS.map((kind) => {
          const document = t(TEMPLATE_KIND_MESSAGE_KEYS[kind]);
          const list = lists[kind];
          const chosen = list.find((entry) => entry.id === selections[kind]) ?? list[0];
          return (
            <li key={kind} data-kind={kind}>
              <button
                type="button"
                className="template-choice"
                onClick={() => {
                  setSearch('');
                  setOpen(kind);
                }}
              >
                {/* The button's name leads with what it does, then says what it shows. */}
                <span className="sr-only">{t('onboarding.chooseDocumentTemplate', { document })}</span>
                <LayoutTemplate aria-hidden="true" />
                <span>
                  <small>{t('onboarding.defaultDocumentTemplate', { document })}</small>
                  <strong>{chosen?.name ?? t('onboarding.loadingTemplates')}</strong>
                  <small className="template-choice__action">{t('onboarding.chooseTemplate')}</small>
                </span>
              </button>
            </li>
          );
        })}
      </ul>
      {open !== null && (
        <TemplatePickerDialog
          kind={open}
          entries={lists[open]}
          selectedId={selections[open]}
          samples={samples}
          search={search}
          onSearch={setSearch}
          onChoose={(id) => {
            onChange(open, id);
            setOpen(null);
          }}
          onClose={() => setOpen(null)}
        />
      )}
    </>
  );
}

/** The wording of a picker opened for one job (the default-template wording when absent). */
export interface PickerWording {
  title: string;
  hint: string;
  close: string;
  search: string;
  count: (count: number) => string;
  /** The description of an entry without one, built-in or customized. */
  builtIn: string;
  custom: string;
  /** The filter by built-in and customized templates, when the picker offers it. */
  filter?: { label: string; all: string; builtIn: string; custom: string };
}

type Origin = 'all' | 'builtIn' | 'custom';

export interface TemplatePickerDialogProps {
  kind: TemplateKind;
  /** The text under the title; the default-template wording when absent. */
  hint?: string;
  wording?: PickerWording;
  entries: readonly CatalogEntry[];
  selectedId: string;
  samples: PreviewSamples;
  search: string;
  onSearch: (text: string) => void;
  onChoose: (id: string) => void;
  onClose: () => void;
}

/** A searchable grid of the entries with live previews; choosing one calls back with its id. */
export function TemplatePickerDialog({ kind, hint, wording, entries, selectedId, samples, search, onSearch, onChoose, onClose }: TemplatePickerDialogProps) {
  const { t, locale } = useLanguage();
  const document = t(TEMPLATE_KIND_MESSAGE_KEYS[kind]);
  const query = useDeferredValue(search);
  const [origin, setOrigin] = useState<Origin>('all');
  const shown = useMemo(
    () => searchTemplates(entries, query, locale).filter((entry) => origin === 'all' || (origin === 'custom') === (entry.record !== null)),
    [entries, query, locale, origin],
  );
  const searchText = wording?.search ?? t('onboarding.searchTemplates');

  return (
    <ModalDialog
      className="template-picker-dialog template-picker"
      backdropClassName="template-picker-backdrop"
      title={wording?.title ?? t('onboarding.selectDocumentTemplate', { document })}
      hint={wording?.hint ?? hint ?? t('onboarding.previewTemplateHint')}
      closeLabel={wording?.close ?? t('onboarding.closeTemplatePicker')}
      onClose={onClose}
    >
      <div className="template-picker__toolbar">
        <label className="template-search">
          <Search aria-hidden="true" />
          <span className="sr-only">{searchText}</span>
          <input type="search" autoFocus value={search} placeholder={searchText} onChange={(event) => onSearch(event.target.value)} />
        </label>
        {wording?.filter !== undefined && (
          <label className="template-picker__filter">
            <span className="sr-only">{wording.filter.label}</span>
            <select aria-label={wording.filter.label} value={origin} onChange={(event) => setOrigin(event.target.value as Origin)}>
              <option value="all">{wording.filter.all}</option>
              <option value="builtIn">{wording.filter.builtIn}</option>
              <option value="custom">{wording.filter.custom}</option>
            </select>
          </label>
        )}
        <span className="muted-copy" role="status">
          {wording?.count(shown.length) ?? t('onboarding.templateCount', { count: shown.length })}
        </span>
      </div>
      <ul className="template-picker__grid">
        {shown.map((entry) => (
          <li key={entry.id}>
            <button
              type="button"
              className="template-picker__option"
              aria-pressed={entry.id === selectedId}
              onClick={() => onChoose(entry.id)}
            >
              <LazyPreview entry={entry} kind={kind} samples={samples} title={entry.name} />
              <span className="template-picker__caption">
                <strong>{entry.name}</strong>
                <small>{entry.description ?? (wording === undefined ? t('templates.bundled') : entry.record === null ? wording.builtIn : wording.custom)}</small>
              </span>
              {entry.id === selectedId && <Check className="template-picker__check" aria-hidden="true" />}
            </button>
          </li>
        ))}
      </ul>
    </ModalDialog>
  );
}

/** A preview rendered only once its place comes into view (at once where the browser cannot tell). */
function LazyPreview({ entry, kind, samples, title }: { entry: CatalogEntry; kind: TemplateKind; samples: PreviewSamples; title: string }) {
  const holder = useRef<HTMLDivElement>(null);
  const [visible, setVisible] = useState(() => typeof IntersectionObserver === 'undefined');
  useEffect(() => {
    if (visible || holder.current === null) return undefined;
    const observer = new IntersectionObserver((records) => {
      if (records.some((record) => record.isIntersecting)) setVisible(true);
    });
    observer.observe(holder.current);
    return () => observer.disconnect();
  }, [visible]);
  const html = useMemo(() => (visible ? renderCatalogEntry(entry, kind, samples) : ''), [visible, entry, kind, samples]);
  return (
    <div ref={holder} className="template-picker__preview" aria-hidden="true">
      {visible && <DocumentFrame html={html} title={title} tabIndex={-1} />}
    </div>
  );
}
