import { X } from 'lucide-react';
import { useDeferredValue, useId, useState, type FormEvent } from 'react';
import { useCommandQuery } from '../../api/useCommandQuery';
import { useTexts } from '../../i18n/texts';
import { useLanguage } from '../../i18n/useLanguage';
import { ENTRY_DATE_MAX, ENTRY_DATE_MIN, isEntryDate, useEntryDateRefusal } from '../../lib/entryDate';
import { formatCurrency, toIsoDate } from '../../lib/format';
import { toast, toastMessageFrom } from '../../lib/toast';
import { listDocuments, type DocumentListQuery, type DocumentPage, type DocumentRow } from '../documents/documentCommands';
import { createCreditNoteFromInvoice } from './creditNoteCommands';
import { validationField } from './creditNoteForm';
import { CREDITABLE_STATUSES, INVOICE_SEARCH_LIMIT } from './creditNoteList';
import type { CreditNoteDetail } from './creditNoteRecords';
import { CREDIT_NOTES_TEXTS } from './creditNotesTexts';
import { FormError } from '../common/Alerts';
import { DateInput } from '../../components/DateInput';

export interface CreateCreditNoteDialogProps {
  companyId: string;
  onClose: () => void;
  /** The new draft, as the command answered it. */
  onCreated: (credit: CreditNoteDetail) => void;
}

/**
 * Makes a credit-note draft from one issued invoice. The invoice is found by
 * searching the company's invoices as the user types (number or customer),
 * so any invoice can be reached, not only the first page.
 */
export function CreateCreditNoteDialog({ companyId, onClose, onCreated }: CreateCreditNoteDialogProps) {
  const { t, intlLocale } = useLanguage();
  const own = useTexts(CREDIT_NOTES_TEXTS);
  const entryDateRefusal = useEntryDateRefusal();
  const ids = useId();
  const [search, setSearch] = useState('');
  const deferredSearch = useDeferredValue(search);
  const [chosen, setChosen] = useState<DocumentRow | null>(null);
  const [issueDate, setIssueDate] = useState(() => toIsoDate(new Date()));
  const [busy, setBusy] = useState(false);
  const [failure, setFailure] = useState<{ field: string | null; message: string } | null>(null);
  const [missing, setMissing] = useState<'invoiceId' | 'issueDate' | null>(null);

  const query: DocumentListQuery = { search: deferredSearch.trim(), status: '', archived: false, sortBy: '', sortDirection: 'asc', limit: INVOICE_SEARCH_LIMIT, offset: 0 };
  const found = useCommandQuery<DocumentPage>(JSON.stringify([companyId, query]), () => listDocuments(companyId, 'invoice', query));
  const offered = (found.data?.items ?? []).filter((row) => CREDITABLE_STATUSES.has(row.status));
  const options = chosen !== null && !offered.some((row) => row.id === chosen.id) ? [chosen, ...offered] : offered;
  const loadError = found.error === null ? null : toastMessageFrom(found.error, t('credits.createFailed'));

  const describe = (row: DocumentRow) =>
    [row.number ?? t('status.draft'), row.customerName, formatCurrency({ minorUnits: row.totalMinor, currencyCode: row.currencyCode }, intlLocale)].join(' · ');

  const placed = (field: 'invoiceId' | 'issueDate') => {
    if (missing === field) return field === 'invoiceId' ? t('credits.chooseInvoice') : entryDateRefusal(issueDate);
    return failure !== null && failure.field === field ? failure.message : null;
  };
  const invoiceError = placed('invoiceId');
  // A date typed in a year a person would not mean is refused as it is typed; a blank one on creating.
  const dateError = (issueDate === '' ? null : entryDateRefusal(issueDate)) ?? placed('issueDate');
  const formError = failure !== null && failure.field !== 'invoiceId' && failure.field !== 'issueDate' ? failure.message : loadError;

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (busy) return;
    if (chosen === null || !isEntryDate(issueDate)) {
      setMissing(chosen === null ? 'invoiceId' : 'issueDate');
      return;
    }
    setMissing(null);
    setFailure(null);
    setBusy(true);
    try {
      const created = await createCreditNoteFromInvoice(companyId, chosen.id, issueDate);
      toast.success(t('feedback.created', { item: t('module.creditNotes.singular') }));
      onCreated(created);
    } catch (error) {
      setFailure({ field: validationField(error)?.field ?? null, message: toastMessageFrom(error, t('credits.createFailed')) });
      toast.error(error, t('credits.createFailed'));
      setBusy(false);
    }
  };

  return (
    <div className="dialog-backdrop" role="presentation">
      <section className="dialog credit-create-dialog" role="dialog" aria-modal="true" aria-labelledby={`${ids}-title`} aria-describedby={`${ids}-hint`}>
        <div className="dialog-heading">
          <h2 id={`${ids}-title`}>{t('credits.create')}</h2>
          <button type="button" className="icon-button" aria-label={t('common.cancel')} data-dialog-close disabled={busy} onClick={onClose}>
            <X aria-hidden="true" />
          </button>
        </div>
        <p id={`${ids}-hint`}>{t('credits.createHint')}</p>
        <form noValidate className="entity-form" aria-busy={busy} onSubmit={(event) => void submit(event)}>
          <div className="credit-field">
            <label>
              <span>{own('invoiceSearch')}</span>
              <input
                type="search"
                name="invoiceSearch"
                autoComplete="off"
                value={search}
                aria-describedby={`${ids}-search-hint`}
                onChange={(event) => setSearch(event.target.value)}
                autoFocus
              />
            </label>
            <small id={`${ids}-search-hint`}>{own('invoiceSearchHint')}</small>
          </div>
          <div className="credit-field">
            <label>
              <span>{t('credits.sourceInvoice')}</span>
              <select
                name="invoiceId"
                required
                value={chosen?.id ?? ''}
                aria-invalid={invoiceError !== null}
                aria-describedby={invoiceError === null ? `${ids}-found` : `${ids}-found ${ids}-invoice-error`}
                onChange={(event) => {
                  setChosen(options.find((row) => row.id === event.target.value) ?? null);
                  setMissing(null);
                }}
              >
                <option value="">{t('credits.chooseInvoice')}</option>
                {options.map((row) => (
                  <option key={row.id} value={row.id}>
                    {describe(row)}
                  </option>
                ))}
              </select>
            </label>
            <small id={`${ids}-found`} aria-live="polite">
              {found.loading ? own('searchingInvoices') : offered.length === 0 ? own('noInvoices') : ''}
            </small>
            {invoiceError !== null && (
              <small id={`${ids}-invoice-error`} className="field-error" role="alert">
                {invoiceError}
              </small>
            )}
          </div>
          <div className="credit-field">
            <label>
              <span>{t('credits.issueDate')}</span>
              <DateInput
                name="issueDate"
                required
                min={ENTRY_DATE_MIN}
                max={ENTRY_DATE_MAX}
                value={issueDate}
                aria-invalid={dateError !== null}
                aria-describedby={dateError === null ? undefined : `${ids}-date-error`}
                onChange={(event) => {
                  setIssueDate(event.target.value);
                  // What was said about the date was said about the one replaced.
                  setMissing((current) => (current === 'issueDate' ? null : current));
                  setFailure((current) => (current?.field === 'issueDate' ? null : current));
                }}
              />
            </label>
            {dateError !== null && (
              <small id={`${ids}-date-error`} className="field-error" role="alert">
                {dateError}
              </small>
            )}
          </div>
          <p className="form-hint">{t('credits.snapshotHint')}</p>
          <FormError message={formError} />
          <div className="dialog-actions">
            <button type="button" className="button button--secondary" disabled={busy} onClick={onClose}>
              {t('common.cancel')}
            </button>
            <button type="submit" className="button button--primary" disabled={busy || options.length === 0}>
              {busy ? t('credits.creating') : t('credits.createDraft')}
            </button>
          </div>
        </form>
      </section>
    </div>
  );
}
