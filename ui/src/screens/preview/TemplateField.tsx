// The template choice of the PDF dialogs and the document editor: a button
// with the chosen design's name that opens the template picker of the type,
// with live previews of the built-in designs and the company's stored
// templates: quotes and invoices on the pickers' neutral sample with the
// company's details, a receipt or a credit note on the record itself. Each
// type's picker has its own wording; the sales picker also filters built-in
// and customized templates. The picker, its catalogues and the templates
// load when it is opened.
import { LayoutTemplate } from 'lucide-react';
import { lazy, Suspense, useId, useMemo, useState } from 'react';
import { useCommandQuery } from '../../api/useCommandQuery';
import type { TemplateDocumentType } from '../../api/types';
import { useTexts } from '../../i18n/texts';
import { useLanguage } from '../../i18n/useLanguage';
import type { CatalogEntry, PickerRecord, PreviewSamples } from '../templates/templateCatalog';
import type { PickerWording } from '../templates/TemplatePreviewSelector';
import { PICKER_TEXTS } from '../templates/templateTexts';
import { loadCompanyProfile } from '../settings/settingsCommands';
import { loadTemplates } from '../templates/templateCommands';
import { failureText } from './previewActions';
import { PREVIEW_TEXTS } from './previewTexts';

const TemplatePickerDialog = lazy(() =>
  import('../templates/TemplatePreviewSelector').then((module) => ({ default: module.TemplatePickerDialog })),
);

export interface TemplateFieldProps {
  companyId: string;
  type: TemplateDocumentType;
  label: string;
  /** The chosen template's identifier and the text the button shows (its name, or a loading text). */
  value: string;
  text: string;
  disabled: boolean;
  /** The payment or credit note printed: its designs are previewed on it. */
  record?: PickerRecord | null;
  onChoose: (entry: { id: string; name: string }) => void;
}

interface Offer {
  entries: CatalogEntry[];
  samples: PreviewSamples;
}

const isSalesType = (type: TemplateDocumentType) => type === 'quote' || type === 'invoice';

/** The catalogue of designs, the company's stored templates of the type and its details. */
async function loadOffer(companyId: string, type: TemplateDocumentType) {
  const [catalog, stored, profile] = await Promise.all([
    import('../templates/templateCatalog'),
    loadTemplates(companyId, type),
    // The sales previews do without the company's details; a receipt's or a credit note's picker needs them.
    isSalesType(type) ? loadCompanyProfile(companyId).catch(() => null) : loadCompanyProfile(companyId),
  ]);
  return { catalog, stored, profile };
}

export function TemplateField({ companyId, type, label, value, text, disabled, record = null, onChoose }: TemplateFieldProps) {
  const own = useTexts(PREVIEW_TEXTS);
  const picker = useTexts(PICKER_TEXTS);
  const { t, locale } = useLanguage();
  const ids = useId();
  const [open, setOpen] = useState(false);
  const [search, setSearch] = useState('');
  // Nothing is asked before the picker is first opened; what came is kept for later openings.
  const [asked, setAsked] = useState(false);
  const query = useCommandQuery(asked ? JSON.stringify([companyId, type]) : null, () => loadOffer(companyId, type));
  const loaded = query.data;
  const offer = useMemo(
    (): Offer | null =>
      loaded === undefined
        ? null
        : { entries: loaded.catalog.catalogEntries(type, loaded.stored), samples: loaded.catalog.pickerSamples(loaded.profile, locale, record) },
    [loaded, type, locale, record],
  );
  const sales = isSalesType(type);
  const fallback = sales ? own('templatesFailed') : type === 'receipt' ? picker('companyFailed') : t('credits.templateCompanyFailed');
  const failed = query.error !== null && !query.loading;
  const error = failed ? failureText(query.error, fallback) : null;
  // A failed load closes the picker that waited for it; opening it again asks again.
  if (open && failed) setOpen(false);

  const wording: PickerWording =
    sales
      ? {
          title: picker('salesTitle', { type: picker(type) }),
          hint: picker('salesHint'),
          close: picker('salesClose'),
          search: picker('salesSearch'),
          count: (count) => t('onboarding.templateCount', { count }),
          builtIn: picker('builtIn'),
          custom: picker('custom'),
          filter: { label: picker('type'), all: picker('all'), builtIn: picker('builtIn'), custom: picker('custom') },
        }
      : type === 'receipt'
        ? {
            title: picker('receiptTitle'),
            hint: picker('receiptHint'),
            close: picker('receiptClose'),
            search: picker('receiptSearch'),
            count: (count) => t('onboarding.templateCount', { count }),
            builtIn: picker('builtIn'),
            custom: picker('custom'),
          }
        : {
            title: t('credits.selectTemplate'),
            hint: t('credits.selectTemplateHint'),
            close: t('credits.closeTemplatePicker'),
            search: t('credits.searchTemplates'),
            count: (count) => t('credits.templateCount', { count }),
            builtIn: picker('builtIn'),
            custom: picker('custom'),
          };

  return (
    <div className="field template-field">
      <span id={`${ids}-label`}>{label}</span>
      <button
        type="button"
        className="button button--secondary template-field-button"
        aria-labelledby={`${ids}-label ${ids}-text`}
        aria-haspopup="dialog"
        disabled={disabled}
        onClick={() => {
          setSearch('');
          setOpen(true);
          if (!asked) setAsked(true);
          else if (query.error !== null) query.reload();
        }}
      >
        <LayoutTemplate aria-hidden="true" />
        <span id={`${ids}-text`}>{text}</span>
      </button>
      {error !== null && (
        <p className="field-error" role="alert">
          {error}
        </p>
      )}
      {open && offer !== null && (
        <Suspense fallback={null}>
          <TemplatePickerDialog
            kind={type}
            wording={wording}
            entries={offer.entries}
            selectedId={value}
            samples={offer.samples}
            search={search}
            onSearch={setSearch}
            onChoose={(id) => {
              const entry = offer.entries.find((candidate) => candidate.id === id);
              setOpen(false);
              if (entry !== undefined) onChoose({ id: entry.id, name: entry.name });
            }}
            onClose={() => setOpen(false)}
          />
        </Suspense>
      )}
    </div>
  );
}
