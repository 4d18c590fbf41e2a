// The template choice of the PDF dialogs and the document editor: a button
// with the chosen design's name that opens the template picker of the type,
// with live previews of the built-in designs and the company's stored
// templates: quotes and invoices on the pickers' neutral sample with the
// company's details, a receipt or a credit note on the record itself. Each
// type's picker has its own wording; the sales picker also filters built-in
// and customized templates. The picker, its catalogues and the templates
// load when it is opened.
import { LayoutTemplate } from 'lucide-react';
import { lazy, Suspense, useEffect, useId, useState } from 'react';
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

export function TemplateField({ companyId, type, label, value, text, disabled, record = null, onChoose }: TemplateFieldProps) {
  const own = useTexts(PREVIEW_TEXTS);
  const picker = useTexts(PICKER_TEXTS);
  const { t, locale } = useLanguage();
  const ids = useId();
  const [open, setOpen] = useState(false);
  const [search, setSearch] = useState('');
  const [offer, setOffer] = useState<Offer | null>(null);
  const [error, setError] = useState<string | null>(null);

  useEffect(() => {
    if (!open || offer !== null) return undefined;
    let live = true;
    const sales = type === 'quote' || type === 'invoice';
    Promise.all([
      import('../templates/templateCatalog'),
      loadTemplates(companyId, type),
      // The sales previews do without the company's details; a receipt's or a credit note's picker needs them.
      sales ? loadCompanyProfile(companyId).catch(() => null) : loadCompanyProfile(companyId),
    ])
      .then(([catalog, stored, profile]) => {
        if (live) setOffer({ entries: catalog.catalogEntries(type, stored), samples: catalog.pickerSamples(profile, locale, record) });
      })
      .catch((failure: unknown) => {
        if (!live) return;
        const fallback = sales ? own('templatesFailed') : type === 'receipt' ? picker('companyFailed') : t('credits.templateCompanyFailed');
        setError(failureText(failure, fallback));
        setOpen(false);
      });
    return () => {
      live = false;
    };
  }, [open, offer, companyId, type, own, picker, t, locale, record]);

  const wording: PickerWording =
    type === 'quote' || type === 'invoice'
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
          setError(null);
          setSearch('');
          setOpen(true);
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
