// The template choice of the PDF dialogs: a button with the chosen design's
// name that opens the template picker of the type, with live previews of the
// built-in designs and the company's stored templates on its details. The
// picker, its catalogues and the templates load when it is opened.
import { LayoutTemplate } from 'lucide-react';
import { lazy, Suspense, useEffect, useId, useState } from 'react';
import type { TemplateDocumentType } from '../../api/types';
import { useTexts } from '../../i18n/texts';
import type { CatalogEntry, PreviewSamples } from '../templates/templateCatalog';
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
  onChoose: (entry: { id: string; name: string }) => void;
}

interface Offer {
  entries: CatalogEntry[];
  samples: PreviewSamples;
}

export function TemplateField({ companyId, type, label, value, text, disabled, onChoose }: TemplateFieldProps) {
  const own = useTexts(PREVIEW_TEXTS);
  const ids = useId();
  const [open, setOpen] = useState(false);
  const [search, setSearch] = useState('');
  const [offer, setOffer] = useState<Offer | null>(null);
  const [error, setError] = useState<string | null>(null);

  useEffect(() => {
    if (!open || offer !== null) return undefined;
    let live = true;
    Promise.all([import('../templates/templateCatalog'), loadTemplates(companyId, type), loadCompanyProfile(companyId).catch(() => null)])
      .then(([catalog, stored, profile]) => {
        if (live) setOffer({ entries: catalog.catalogEntries(type, stored), samples: catalog.companySamples(profile) });
      })
      .catch((failure: unknown) => {
        if (!live) return;
        setError(failureText(failure, own('templatesFailed')));
        setOpen(false);
      });
    return () => {
      live = false;
    };
  }, [open, offer, companyId, type, own]);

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
            hint={own('pickerHint')}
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
