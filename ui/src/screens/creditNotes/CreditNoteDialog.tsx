import { Download, Eye, Trash2, X } from 'lucide-react';
import { Fragment, useEffect, useId, useRef, useState, type FormEvent, type MutableRefObject, type ReactNode } from 'react';
import { useCommandQuery } from '../../api/useCommandQuery';
import { useApp } from '../../app/appContext';
import { StatusBadge } from '../../components/StatusBadge';
import type { MessageKey } from '../../i18n/catalog';
import { useTexts } from '../../i18n/texts';
import { useLanguage } from '../../i18n/useLanguage';
import { currencyExponent, minorUnitStep } from '../../lib/currency';
import { ENTRY_DATE_MAX, ENTRY_DATE_MIN, useEntryDateRefusal } from '../../lib/entryDate';
import { formatCurrency, formatDate, toIsoDate } from '../../lib/format';
import { printedTotals, taxRowLabel } from '../../lib/printedTotals';
import { AutosaveIncompleteError } from '../../lib/autosave';
import { toast, toastMessageFrom } from '../../lib/toast';
import { useAutosave } from '../../lib/useAutosave';
import { ConfirmDialog } from '../../shell/ConfirmDialog';
import { listOpenInvoices } from '../payments/paymentCommands';
import type { OpenInvoice } from '../payments/paymentRecords';
import { DocumentPreviewDialog } from '../preview';
import { deliverPdf, pageDeliveryServices } from '../preview/previewActions';
import {
  applyCreditNote,
  generateCreditNotePdf,
  issueCreditNote,
  refundCreditNote,
  reverseCreditRefund,
  saveCreditNoteDraft,
  voidCreditNote,
} from './creditNoteCommands';
import {
  amountText,
  checkApplyForm,
  checkDraftForm,
  checkRefundForm,
  draftFormState,
  mayBeNegative,
  validationField,
  type FormProblem,
  type ApplyFormState,
  type DraftFormState,
  type DraftLineField,
  type DraftLineState,
  type RefundFormState,
} from './creditNoteForm';
import { REFUND_METHODS, type CreditNoteDetail, type RefundMethod, type RefundRecord } from './creditNoteRecords';
import { CREDIT_NOTES_TEXTS } from './creditNotesTexts';
import './creditNotes.css';
import { fieldRules } from '../../api/generated/contract';
import { FormError } from '../common/Alerts';
import { LeaveDialog } from '../common/LeaveDialog';
import { DateInput } from '../../components/DateInput';

export interface CreditNoteDialogProps {
  credit: CreditNoteDetail;
  /** Every record a command answered, in order. */
  onChanged: (credit: CreditNoteDetail) => void;
  onClose: () => void;
}

type FormName = 'draft' | 'apply' | 'refund';

/** A failure shown beside the field the command named, or as the form's error. */
interface Failure {
  form: FormName | null;
  field: string | null;
  message: string;
}

type Pending = { kind: 'void' } | { kind: 'refund'; refund: RefundRecord };

const isRefundMethod = (value: string): value is RefundMethod => (REFUND_METHODS as readonly string[]).includes(value);

/**
 * One credit note: a draft's editor that saves and issues it, or the
 * workspace of an issued credit note with its figures and history, where
 * credit is applied to an open invoice of the customer in the same currency,
 * refunded, a refund reversed, or the unused credit note voided. Every
 * command's answer replaces the shown record through `onChanged`; a failure
 * keeps everything typed.
 */
export function CreditNoteDialog({ credit, onChanged, onClose }: CreditNoteDialogProps) {
  const { bootstrap } = useApp();
  const { t, intlLocale, locale } = useLanguage();
  const ids = useId();
  const companyId = bootstrap?.activeCompanyId ?? credit.companyId;
  const [busy, setBusy] = useState(false);
  const [failure, setFailure] = useState<Failure | null>(null);
  const [pending, setPending] = useState<Pending | null>(null);
  const [previewing, setPreviewing] = useState(false);
  /** Set while a draft is edited: closes the dialog, asking first when the typed edits cannot be saved. */
  const leaveDraft = useRef<(() => void) | null>(null);
  /** The draft's edits cannot be saved and closing was asked for: why (null while a field is incomplete). */
  const [leaving, setLeaving] = useState<{ reason: string | null } | null>(null);
  const own = useTexts(CREDIT_NOTES_TEXTS);
  const close = () => (leaveDraft.current ?? onClose)();

  const money = (minorUnits: number) => formatCurrency({ minorUnits, currencyCode: credit.currencyCode }, intlLocale);
  const title = credit.creditNoteNumber ?? t('credits.draft');

  /** Runs one action; answers whether it succeeded. */
  const act = async (form: FormName | null, action: string, fallback: string, work: () => Promise<CreditNoteDetail>) => {
    if (busy) return false;
    setBusy(true);
    setFailure(null);
    try {
      onChanged(await work());
      toast.success(t('feedback.completed', { action }));
      return true;
    } catch (error) {
      const named = validationField(error);
      setFailure({ form, field: named?.field ?? null, message: toastMessageFrom(error, fallback) });
      toast.error(error, fallback);
      return false;
    } finally {
      setBusy(false);
    }
  };

  /** The dialog's own check failed: nothing is sent. */
  const refuse = () => setFailure({ form: null, field: null, message: t('feedback.failed') });

  const fieldError = (form: FormName, field: string) => (failure !== null && failure.form === form && failure.field === field ? failure.message : null);
  const placedFields: Record<FormName, readonly string[]> = {
    draft: ['issueDate', 'reason', 'notes', 'total', 'lines'],
    apply: ['invoiceId', 'amount'],
    refund: ['refundDate', 'amount', 'reference', 'method'],
  };
  const formError =
    failure !== null && (failure.form === null || failure.field === null || !placedFields[failure.form].includes(failure.field)) ? failure.message : null;

  const exportPdf = async () => {
    if (busy) return;
    setBusy(true);
    try {
      const artifact = await generateCreditNotePdf(companyId, credit.id, locale);
      const source = { kind: 'credit_note' as const, id: credit.id, platform: bootstrap?.platform ?? 'unknown' };
      const done = await deliverPdf(pageDeliveryServices(companyId), 'export', artifact, source);
      if (done !== null) toast.success(t(done.message));
    } catch (error) {
      toast.error(error, t('pdf.generateFailed'));
      setFailure({ form: null, field: null, message: toastMessageFrom(error, t('pdf.generateFailed')) });
    } finally {
      setBusy(false);
    }
  };

  const confirmPending = () => {
    const current = pending;
    setPending(null);
    if (current === null) return;
    if (current.kind === 'void') {
      void act(null, t('credits.void'), t('credits.voidFailed'), () => voidCreditNote(companyId, credit));
    } else {
      void act(null, t('credits.reverseRefund'), t('credits.reverseRefundFailed'), () => reverseCreditRefund(companyId, current.refund));
    }
  };

  return (
    <>
      <div className="dialog-backdrop" role="presentation">
        <section
          className="dialog credit-note-dialog"
          role="dialog"
          aria-modal="true"
          aria-labelledby={`${ids}-title`}
          aria-describedby={`${ids}-invoice`}
          aria-busy={busy || undefined}
        >
          <div className="dialog-heading">
            <div className="credit-note-title">
              <h2 id={`${ids}-title`}>{title}</h2>
              <p id={`${ids}-invoice`}>{t('credits.forInvoice', { invoice: credit.invoiceNumber ?? '—' })}</p>
              <StatusBadge status={credit.status} />
            </div>
            <button type="button" className="button button--secondary" disabled={busy} onClick={() => setPreviewing(true)}>
              <Eye aria-hidden="true" />
              {t('pdf.title')}
            </button>
            <button type="button" className="button button--secondary" disabled={busy} onClick={() => void exportPdf()}>
              <Download aria-hidden="true" />
              {t('pdf.export')}
            </button>
            <button type="button" className="icon-button" aria-label={t('common.cancel')} data-dialog-close disabled={busy} onClick={close}>
              <X aria-hidden="true" />
            </button>
          </div>
          {credit.status === 'draft' ? (
            <DraftEditor
              key={credit.id}
              credit={credit}
              companyId={companyId}
              busy={busy}
              fieldError={(field) => fieldError('draft', field)}
              onSaved={(saved) => {
                onChanged(saved);
                setFailure((current) => (current?.form === 'draft' ? null : current));
              }}
              onSaveFailed={(error) => {
                const named = validationField(error);
                setFailure({ form: 'draft', field: named?.field ?? null, message: toastMessageFrom(error, t('credits.saveFailed')) });
              }}
              onAct={(issue, work) =>
                issue ? act('draft', t('credits.issue'), t('credits.issueFailed'), work) : act('draft', t('common.save'), t('credits.saveFailed'), work)
              }
              onRefuse={refuse}
              leaveRef={leaveDraft}
              onAskLeave={(reason) => setLeaving({ reason })}
              onClose={onClose}
            />
          ) : (
            <Workspace
              credit={credit}
              companyId={companyId}
              busy={busy}
              fieldError={fieldError}
              onApply={(form) => {
                const checked = checkApplyForm(companyId, credit, form);
                if (checked.input === null) {
                  refuse();
                  return Promise.resolve(checked.problem);
                }
                const input = checked.input;
                return act('apply', t('credits.apply'), t('credits.applyFailed'), () => applyCreditNote(input)).then((ok) => (ok ? 'done' : null));
              }}
              onRefund={(form) => {
                const checked = checkRefundForm(companyId, credit, form);
                if (checked.input === null) {
                  refuse();
                  return Promise.resolve(checked.problem);
                }
                const input = checked.input;
                return act('refund', t('credits.refund'), t('credits.refundFailed'), () => refundCreditNote(input)).then((ok) => (ok ? 'done' : null));
              }}
              onReverse={(refund) => setPending({ kind: 'refund', refund })}
              onVoid={() => setPending({ kind: 'void' })}
              onClose={onClose}
              money={money}
            />
          )}
          <FormError message={formError} />
        </section>
      </div>
      {previewing && (
        <DocumentPreviewDialog
          companyId={companyId}
          sourceKind="credit_note"
          sourceId={credit.id}
          displayNumber={title}
          creditNote={credit}
          platform={bootstrap?.platform ?? 'unknown'}
          onClose={() => setPreviewing(false)}
        />
      )}
      {leaving !== null && (
        <LeaveDialog
          title={own('leaveTitle')}
          reason={leaving.reason}
          onStay={() => setLeaving(null)}
          onLeave={() => {
            setLeaving(null);
            onClose();
          }}
        />
      )}
      {pending !== null && (
        <ConfirmDialog
          title={pending.kind === 'void' ? t('credits.void') : t('credits.reverseRefund')}
          message={pending.kind === 'void' ? t('credits.voidConfirm') : t('credits.reverseRefundConfirm')}
          confirmLabel={pending.kind === 'void' ? t('credits.void') : t('credits.reverseRefund')}
          cancelLabel={t('common.cancel')}
          busy={busy}
          onCancel={() => setPending(null)}
          onConfirm={confirmPending}
        />
      )}
    </>
  );
}

/** A labelled field with the error text under it; the label names the control alone. */
function Labelled({ label, errorId, error, children }: { label: string; errorId: string; error: string | null; children: ReactNode }) {
  return (
    <div className="credit-field">
      <label>
        <span>{label}</span>
        {children}
      </label>
      <FieldError id={errorId} text={error} />
    </div>
  );
}

/** A field's error text under it, tied to the field by `id`. */
function FieldError({ id, text }: { id: string; text: string | null }) {
  if (text === null) return null;
  return (
    <small id={id} className="field-error" role="alert">
      {text}
    </small>
  );
}

const describedBy = (id: string, text: string | null) => (text === null ? undefined : id);

interface DraftEditorProps {
  credit: CreditNoteDetail;
  companyId: string;
  busy: boolean;
  fieldError: (field: string) => string | null;
  /** A save of the typed draft answered this record. */
  onSaved: (credit: CreditNoteDetail) => void;
  /** A save made as the user typed failed. */
  onSaveFailed: (error: unknown) => void;
  /** Save or Issue: runs `work`, which saves the typed draft (and issues it), as the dialog's action. */
  onAct: (issue: boolean, work: () => Promise<CreditNoteDetail>) => Promise<boolean>;
  /** The typed draft cannot be sent: the dialog's own refusal. */
  onRefuse: () => void;
  /** Where the editor puts its way of closing the dialog, which asks first when edits cannot be saved. */
  leaveRef: MutableRefObject<(() => void) | null>;
  /** The typed edits cannot be saved: the user is asked whether to leave them (with the failure, if a save failed). */
  onAskLeave: (reason: string | null) => void;
  onClose: () => void;
}

/** The typed draft with the record its last save answered. */
interface DraftValue {
  form: DraftFormState;
  credit: CreditNoteDetail;
  /** The ids the last save stored the sent lines under, by the ids they were sent with. */
  storedIds?: Record<string, string>;
}

/** The typed lines under the ids their save stored them with. */
const withStoredIds = (form: DraftFormState, storedIds: Record<string, string>): DraftFormState => ({
  ...form,
  lines: form.lines.map((line) => ({ ...line, id: storedIds[line.id] ?? line.id })),
});

export const DRAFT_AUTOSAVE_DELAY_MS = 750;

const LINE_FIELD_LABELS: Record<DraftLineField, MessageKey> = {
  description: 'invoice.itemDescription',
  quantity: 'invoice.quantity',
  price: 'documents.price',
};

/**
 * The draft's editor: date, reason, the lines' description, quantity and
 * price (a line can be removed), notes; Save and Issue. The draft is saved
 * as the user types, so the amounts and totals shown are the ones the
 * program worked out for what is typed; a field it cannot take says why
 * beside itself and the totals wait for it. Issue saves what is pending
 * first and issues that record.
 */
function DraftEditor({ credit, companyId, busy, fieldError, onSaved, onSaveFailed, onAct, onRefuse, leaveRef, onAskLeave, onClose }: DraftEditorProps) {
  const { t, intlLocale } = useLanguage();
  const own = useTexts(CREDIT_NOTES_TEXTS);
  const entryDateRefusal = useEntryDateRefusal();
  const ids = useId();
  const [initial] = useState<DraftValue>(() => ({ form: draftFormState(credit), credit }));
  const issueNext = useRef(false);
  const autosave = useAutosave<DraftValue>({
    delay: DRAFT_AUTOSAVE_DELAY_MS,
    canSave: (value) => checkDraftForm(companyId, value.credit, value.form).input !== null,
    save: async (value) => {
      const checked = checkDraftForm(companyId, value.credit, value.form);
      if (checked.input === null) throw new AutosaveIncompleteError();
      const saved = await saveCreditNoteDraft(checked.input);
      onSaved(saved);
      // The lines come back in the order they were sent.
      const storedIds = Object.fromEntries(checked.input.lines.map((line, index) => [line.id, saved.lines[index]?.id ?? line.id]));
      return { form: withStoredIds(value.form, storedIds), credit: saved, storedIds };
    },
    merge: (saved, pending) => ({ form: withStoredIds(pending.form, saved.storedIds ?? {}), credit: saved.credit }),
    onError: onSaveFailed,
  });
  const { reset, update, settle, status } = autosave;
  useEffect(() => reset(initial), [reset, initial]);
  const value = autosave.value ?? initial;
  const { form } = value;
  const currency = credit.currencyCode;
  const money = (minorUnits: number) => formatCurrency({ minorUnits, currencyCode: currency }, intlLocale);
  const digits = currencyExponent(currency);
  const problems = checkDraftForm(companyId, value.credit, form).problems;
  const pending = status === 'waiting' || status === 'saving' || status === 'error';

  // Closing saves what is pending first; edits that cannot be saved are left only after asking.
  useEffect(() => {
    leaveRef.current = () => {
      if (!pending) {
        onClose();
        return;
      }
      settle().then(
        () => onClose(),
        (error: unknown) => onAskLeave(error instanceof AutosaveIncompleteError ? null : toastMessageFrom(error, t('credits.saveFailed'))),
      );
    };
    return () => {
      leaveRef.current = null;
    };
  });

  const editForm = (patch: Partial<DraftFormState>) => update((current) => ({ ...current, form: { ...current.form, ...patch } }));
  const setLine = (id: string, patch: Partial<DraftLineState>) =>
    update((current) => ({ ...current, form: { ...current.form, lines: current.form.lines.map((line) => (line.id === id ? { ...line, ...patch } : line)) } }));
  const removeLine = (id: string) =>
    update((current) =>
      current.form.lines.length <= 1 ? current : { ...current, form: { ...current.form, lines: current.form.lines.filter((line) => line.id !== id) } },
    );

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (busy) return;
    const issue = issueNext.current;
    if (problems.length > 0) {
      onRefuse();
      return;
    }
    await onAct(issue, async () => {
      // Save and Issue always send the typed draft; Issue then issues the record that save answered.
      update((current) => current);
      const settled = await settle();
      if (settled === null) throw new AutosaveIncompleteError();
      return issue ? issueCreditNote(companyId, settled.credit) : settled.credit;
    });
  };

  const lineProblem = (line: number, field: DraftLineField): string | null => {
    if (!problems.some((problem) => problem.line === line && problem.field === field)) return null;
    if (field === 'description') return own('lineDescription');
    if (field === 'quantity') return own('lineQuantity');
    return own('linePrice', { digits });
  };

  const dateError = problems.some((problem) => problem.field === 'issueDate') ? entryDateRefusal(form.issueDate.trim()) : fieldError('issueDate');
  const reasonError = fieldError('reason');
  const notesError = fieldError('notes');
  const totalError = fieldError('total') ?? fieldError('lines');
  // The figures shown are those of the saved draft, and only while they are the typed draft's.
  const figuresKnown = problems.length === 0;
  const figuresNote = !figuresKnown ? own('figuresPending') : pending && status !== 'error' ? own('figuresSaving') : null;
  const figure = (minorUnits: number) => (figuresKnown ? money(minorUnits) : '—');
  // As the printed credit note reads: each line's amount is its quantity
  // times its price less its discount (its own and its share of the
  // invoice's), the subtotal their sum, then the added taxes to the total;
  // taxes the prices include follow the total and add nothing.
  const printed = printedTotals(value.credit.lines.map((line) => ({ ...line, lineDiscountMinor: line.discountMinor })));
  const lineAmountOf = (lineId: string) => printed.lineAmounts[value.credit.lines.findIndex((line) => line.id === lineId)] ?? 0;
  const showDiscount = value.credit.lines.some((line) => line.discountMinor !== 0);
  const taxWords = { tax: t('invoice.tax'), inclusive: own('taxIncluded') };

  return (
    <form noValidate className="entity-form credit-note-editor" aria-busy={busy} onSubmit={(event) => void submit(event)}>
      <div className="credit-note-terms">
        <Labelled label={t('credits.issueDate')} errorId={`${ids}-date-error`} error={dateError}>
          <DateInput
            name="issueDate"
            required
            min={ENTRY_DATE_MIN}
            max={ENTRY_DATE_MAX}
            value={form.issueDate}
            aria-invalid={dateError !== null}
            aria-describedby={describedBy(`${ids}-date-error`, dateError)}
            onChange={(event) => editForm({ issueDate: event.target.value })}
          />
        </Labelled>
        <Labelled label={t('credits.reason')} errorId={`${ids}-reason-error`} error={reasonError}>
          <input
            name="reason"
            maxLength={fieldRules.SaveCreditDraftInput.reason.max}
            autoComplete="off"
            value={form.reason}
            aria-invalid={reasonError !== null}
            aria-describedby={describedBy(`${ids}-reason-error`, reasonError)}
            onChange={(event) => editForm({ reason: event.target.value })}
          />
        </Labelled>
      </div>
      <div className="credit-note-lines-wrap">
        <table className="credit-note-lines">
          <caption className="sr-only">{own('lines')}</caption>
          <thead>
            <tr>
              <th scope="col">{t('invoice.itemDescription')}</th>
              <th scope="col">{t('invoice.quantity')}</th>
              <th scope="col">{t('documents.price')}</th>
              {showDiscount && (
                <th scope="col" className="numeric">
                  {t('documents.discountShort')}
                </th>
              )}
              <th scope="col" className="numeric">
                {t('invoice.amount')}
              </th>
              <th scope="col">
                <span className="sr-only">{t('invoice.removeLine')}</span>
              </th>
            </tr>
          </thead>
          <tbody>
            {form.lines.map((typed, index) => {
              const line = value.credit.lines.find((candidate) => candidate.id === typed.id);
              if (line === undefined) return null;
              const cell = (field: DraftLineField, input: (props: { id: string; error: string | null; label: string }) => ReactNode) => {
                const error = lineProblem(index, field);
                const id = `${ids}-${typed.id}-${field}`;
                return (
                  <td>
                    {input({ id, error, label: own('lineField', { field: t(LINE_FIELD_LABELS[field]), line: index + 1 }) })}
                    <FieldError id={`${id}-error`} text={error} />
                  </td>
                );
              };
              return (
                <tr key={typed.id}>
                  {cell('description', ({ id, error, label }) => (
                    <textarea
                      id={id}
                      name={`description-${index}`}
                      rows={1}
                      required
                      maxLength={fieldRules.SaveCreditLineInput.description.max}
                      aria-label={label}
                      aria-invalid={error !== null}
                      aria-describedby={describedBy(`${id}-error`, error)}
                      value={typed.description}
                      onChange={(event) => setLine(typed.id, { description: event.target.value })}
                    />
                  ))}
                  {cell('quantity', ({ id, error, label }) => (
                    <input
                      id={id}
                      name={`quantity-${index}`}
                      type="number"
                      min="0.001"
                      step="0.001"
                      required
                      inputMode="decimal"
                      aria-label={label}
                      aria-invalid={error !== null}
                      aria-describedby={describedBy(`${id}-error`, error)}
                      value={typed.quantityText}
                      onChange={(event) => setLine(typed.id, { quantityText: event.target.value })}
                    />
                  ))}
                  {cell('price', ({ id, error, label }) => (
                    <input
                      id={id}
                      name={`price-${index}`}
                      required
                      inputMode={mayBeNegative(line) ? 'text' : 'decimal'}
                      autoComplete="off"
                      aria-label={label}
                      aria-invalid={error !== null}
                      aria-describedby={describedBy(`${id}-error`, error)}
                      value={typed.priceText}
                      onChange={(event) => setLine(typed.id, { priceText: event.target.value })}
                    />
                  ))}
                  {showDiscount && (
                    <td className="numeric amount" data-line-discount={index}>
                      {line.discountMinor === 0 ? '' : figuresKnown ? `− ${money(line.discountMinor)}` : '—'}
                    </td>
                  )}
                  <td className="numeric amount" data-line-amount={index}>
                    {figure(lineAmountOf(line.id))}
                  </td>
                  <td>
                    <button
                      type="button"
                      className="icon-button"
                      aria-label={own('removeLine', { line: index + 1 })}
                      disabled={busy || form.lines.length <= 1}
                      onClick={() => removeLine(typed.id)}
                    >
                      <Trash2 aria-hidden="true" />
                    </button>
                  </td>
                </tr>
              );
            })}
          </tbody>
        </table>
      </div>
      <Labelled label={t('credits.customerNotes')} errorId={`${ids}-notes-error`} error={notesError}>
        <textarea
          name="notes"
          rows={3}
          maxLength={fieldRules.SaveCreditDraftInput.notes.max}
          value={form.notes}
          aria-invalid={notesError !== null}
          aria-describedby={describedBy(`${ids}-notes-error`, notesError)}
          onChange={(event) => editForm({ notes: event.target.value })}
        />
      </Labelled>
      <dl
        className="credit-note-figures"
        aria-busy={(figuresKnown && pending && status !== 'error') || undefined}
        aria-describedby={[totalError === null ? null : `${ids}-total-error`, figuresNote === null ? null : `${ids}-figures-note`].filter((id) => id !== null).join(' ') || undefined}
      >
        <dt>{t('invoice.subtotal')}</dt>
        <dd data-total="subtotal">{figure(printed.subtotalMinor)}</dd>
        {printed.addedTaxes.length === 0 ? (
          <>
            <dt>{t('invoice.tax')}</dt>
            <dd data-total="tax">{figure(0)}</dd>
          </>
        ) : (
          printed.addedTaxes.map((tax) => (
            <Fragment key={taxRowLabel(tax, printed, taxWords)}>
              <dt>{taxRowLabel(tax, printed, taxWords)}</dt>
              <dd data-total="tax">{figure(tax.amountMinor)}</dd>
            </Fragment>
          ))
        )}
        <dt>{t('invoice.total')}</dt>
        <dd data-total="total" className="is-highlighted">
          {figure(value.credit.totalMinor)}
        </dd>
        {printed.includedTaxes.map((tax) => (
          <Fragment key={taxRowLabel(tax, printed, taxWords)}>
            <dt>{taxRowLabel(tax, printed, taxWords)}</dt>
            <dd data-total="includedTax">{figure(tax.amountMinor)}</dd>
          </Fragment>
        ))}
      </dl>
      {figuresNote !== null && (
        <p id={`${ids}-figures-note`} className="field-hint" role="status">
          {figuresNote}
        </p>
      )}
      <FieldError id={`${ids}-total-error`} text={totalError} />
      <div className="dialog-actions">
        <button type="submit" className="button button--secondary" disabled={busy} onClick={() => (issueNext.current = false)}>
          {t('common.save')}
        </button>
        <button type="submit" className="button button--primary" disabled={busy} onClick={() => (issueNext.current = true)}>
          {t('credits.issue')}
        </button>
      </div>
    </form>
  );
}

interface WorkspaceProps {
  credit: CreditNoteDetail;
  companyId: string;
  busy: boolean;
  fieldError: (form: FormName, field: string) => string | null;
  /** Answers "done" after a success, the dialog's own refusal, or null after the command failed. */
  onApply: (form: ApplyFormState) => Promise<'done' | FormProblem | null>;
  onRefund: (form: RefundFormState) => Promise<'done' | FormProblem | null>;
  onReverse: (refund: RefundRecord) => void;
  onVoid: () => void;
  onClose: () => void;
  money: (minorUnits: number) => string;
}

/** An issued, applied or void credit note: figures, history, and the forms that use the credit. */
function Workspace({ credit, companyId, busy, fieldError, onApply, onRefund, onReverse, onVoid, onClose, money }: WorkspaceProps) {
  const { t, intlLocale } = useLanguage();
  const own = useTexts(CREDIT_NOTES_TEXTS);
  const entryDateRefusal = useEntryDateRefusal();
  const ids = useId();
  const currency = credit.currencyCode;
  const usable = (credit.status === 'issued' || credit.status === 'partially_applied') && credit.availableMinor > 0;
  const invoicesKey = usable ? JSON.stringify([companyId, credit.customerId, credit.status, credit.availableMinor]) : null;
  const openInvoices = useCommandQuery<OpenInvoice[]>(invoicesKey, () => listOpenInvoices(companyId, credit.customerId));
  const invoices = (openInvoices.data ?? []).filter((invoice) => invoice.currencyCode === currency);
  const invoicesError = openInvoices.error === null ? null : toastMessageFrom(openInvoices.error, t('credits.applyFailed'));

  const [apply, setApply] = useState<ApplyFormState>({ invoiceId: '', amountText: '' });
  const [refund, setRefund] = useState<RefundFormState>({ refundDate: toIsoDate(new Date()), method: REFUND_METHODS[0], amountText: '', reference: '' });
  const [applyProblem, setApplyProblem] = useState<FormProblem | null>(null);
  const [refundProblem, setRefundProblem] = useState<FormProblem | null>(null);
  const chosenInvoice = invoices.some((invoice) => invoice.id === apply.invoiceId) ? apply.invoiceId : '';

  const problemText = (problem: FormProblem | null): string | null => {
    switch (problem) {
      case null:
        return null;
      case 'required':
        return own('requiredInvoice');
      case 'requiredDate':
        return own('requiredDate');
      case 'date':
        return entryDateRefusal(refund.refundDate.trim());
      case 'notAmount':
        return own('notAmount', { digits: currencyExponent(currency) });
      case 'notPositive':
        return own('notPositive');
      case 'overAvailable':
        return own('overAvailable', { amount: money(credit.availableMinor) });
    }
  };

  const submitApply = async (event: FormEvent) => {
    event.preventDefault();
    const outcome = await onApply({ ...apply, invoiceId: chosenInvoice });
    setApplyProblem(outcome === 'done' ? null : outcome);
    if (outcome === 'done') setApply({ invoiceId: '', amountText: '' });
  };
  const submitRefund = async (event: FormEvent) => {
    event.preventDefault();
    const outcome = await onRefund(refund);
    setRefundProblem(outcome === 'done' ? null : outcome);
    if (outcome === 'done') setRefund((current) => ({ ...current, amountText: '', reference: '' }));
  };

  const applyAmountError = applyProblem === 'required' ? null : (problemText(applyProblem) ?? fieldError('apply', 'amount'));
  const applyInvoiceError = applyProblem === 'required' ? problemText('required') : fieldError('apply', 'invoiceId');
  const dateProblem = refundProblem === 'requiredDate' || refundProblem === 'date';
  const refundAmountError = dateProblem ? fieldError('refund', 'amount') : (problemText(refundProblem) ?? fieldError('refund', 'amount'));
  const refundDateError = dateProblem ? problemText(refundProblem) : fieldError('refund', 'refundDate');
  const referenceError = fieldError('refund', 'reference');
  const placeholder = amountText(credit.availableMinor, currency);
  const step = minorUnitStep(currency);
  const hasActivity = credit.allocations.length > 0 || credit.refunds.length > 0;

  return (
    <div className="credit-note-workspace">
      <dl className="credit-note-figures" aria-label={own('figures')}>
        <dt>{t('credits.totalCredit')}</dt>
        <dd>{money(credit.totalMinor)}</dd>
        <dt>{t('credits.applied')}</dt>
        <dd>{money(credit.appliedMinor)}</dd>
        <dt>{t('credits.refunded')}</dt>
        <dd>{money(credit.refundedMinor)}</dd>
        <dt>{t('credits.available')}</dt>
        <dd className="is-highlighted">{money(credit.availableMinor)}</dd>
      </dl>
      <section aria-labelledby={`${ids}-activity`}>
        <h3 id={`${ids}-activity`}>{t('credits.activity')}</h3>
        {hasActivity ? (
          <ul className="credit-note-activity">
            {credit.allocations.map((allocation) => (
              <li key={allocation.id}>
                <span>{t('credits.appliedTo', { invoice: allocation.invoiceNumber === '' ? '—' : allocation.invoiceNumber })}</span>
                <span className="amount">{money(allocation.amountMinor)}</span>
              </li>
            ))}
            {credit.refunds.map((entry) => (
              <li key={entry.id}>
                <span>{t('credits.refundOn', { date: formatDate(entry.refundDate, intlLocale) })}</span>
                <StatusBadge status={entry.status} />
                <span className="amount">{money(entry.amountMinor)}</span>
                {entry.status === 'posted' && (
                  <button
                    type="button"
                    className="button button--secondary"
                    aria-label={`${t('credits.reverseRefund')}: ${t('credits.refundOn', { date: formatDate(entry.refundDate, intlLocale) })}, ${money(entry.amountMinor)}`}
                    disabled={busy}
                    onClick={() => onReverse(entry)}
                  >
                    {t('credits.reverseRefund')}
                  </button>
                )}
              </li>
            ))}
          </ul>
        ) : (
          <p>{t('credits.noActivity')}</p>
        )}
      </section>
      {usable && invoices.length > 0 && (
        <form noValidate className="entity-form credit-note-use" aria-labelledby={`${ids}-apply`} aria-busy={busy} onSubmit={(event) => void submitApply(event)}>
          <h3 id={`${ids}-apply`}>{t('credits.applyCredit')}</h3>
          <Labelled label={t('table.invoice')} errorId={`${ids}-invoice-error`} error={applyInvoiceError}>
            <select
              name="invoiceId"
              required
              value={chosenInvoice}
              aria-invalid={applyInvoiceError !== null}
              aria-describedby={describedBy(`${ids}-invoice-error`, applyInvoiceError)}
              onChange={(event) => setApply((current) => ({ ...current, invoiceId: event.target.value }))}
            >
              <option value="">{t('table.invoice')}</option>
              {invoices.map((invoice) => (
                <option key={invoice.id} value={invoice.id}>
                  {invoice.invoiceNumber} · {formatCurrency({ minorUnits: invoice.balanceMinor, currencyCode: invoice.currencyCode }, intlLocale)}
                </option>
              ))}
            </select>
          </Labelled>
          <Labelled label={t('credits.amount')} errorId={`${ids}-apply-amount-error`} error={applyAmountError}>
            <input
              name="applyAmount"
              required
              inputMode={step === '1' ? 'numeric' : 'decimal'}
              autoComplete="off"
              placeholder={placeholder}
              value={apply.amountText}
              aria-invalid={applyAmountError !== null}
              aria-describedby={describedBy(`${ids}-apply-amount-error`, applyAmountError)}
              onChange={(event) => setApply((current) => ({ ...current, amountText: event.target.value }))}
            />
          </Labelled>
          <button type="submit" className="button button--primary" disabled={busy}>
            {t('credits.apply')}
          </button>
        </form>
      )}
      {usable && (
        <form noValidate className="entity-form credit-note-use" aria-labelledby={`${ids}-refund`} aria-busy={busy} onSubmit={(event) => void submitRefund(event)}>
          <h3 id={`${ids}-refund`}>{t('credits.recordRefund')}</h3>
          <Labelled label={t('credits.refundDate')} errorId={`${ids}-refund-date-error`} error={refundDateError}>
            <DateInput
              name="refundDate"
              required
              min={ENTRY_DATE_MIN}
              max={ENTRY_DATE_MAX}
              value={refund.refundDate}
              aria-invalid={refundDateError !== null}
              aria-describedby={describedBy(`${ids}-refund-date-error`, refundDateError)}
              onChange={(event) => setRefund((current) => ({ ...current, refundDate: event.target.value }))}
            />
          </Labelled>
          <label>
            <span>{t('payments.method')}</span>
            <select
              name="method"
              value={refund.method}
              onChange={(event) => {
                const method = event.target.value;
                if (isRefundMethod(method)) setRefund((current) => ({ ...current, method }));
              }}
            >
              {REFUND_METHODS.map((method) => (
                <option key={method} value={method}>
                  {t(`payments.method.${method}` as const)}
                </option>
              ))}
            </select>
          </label>
          <Labelled label={t('credits.amount')} errorId={`${ids}-refund-amount-error`} error={refundAmountError}>
            <input
              name="refundAmount"
              required
              inputMode={step === '1' ? 'numeric' : 'decimal'}
              autoComplete="off"
              placeholder={placeholder}
              value={refund.amountText}
              aria-invalid={refundAmountError !== null}
              aria-describedby={describedBy(`${ids}-refund-amount-error`, refundAmountError)}
              onChange={(event) => setRefund((current) => ({ ...current, amountText: event.target.value }))}
            />
          </Labelled>
          <Labelled label={t('payments.reference')} errorId={`${ids}-reference-error`} error={referenceError}>
            <input
              name="reference"
              maxLength={fieldRules.RecordRefundInput.reference.max}
              autoComplete="off"
              value={refund.reference}
              aria-invalid={referenceError !== null}
              aria-describedby={describedBy(`${ids}-reference-error`, referenceError)}
              onChange={(event) => setRefund((current) => ({ ...current, reference: event.target.value }))}
            />
          </Labelled>
          <button type="submit" className="button button--primary" disabled={busy}>
            {t('credits.refund')}
          </button>
        </form>
      )}
      <FormError message={invoicesError} />
      <div className="dialog-actions">
        <button type="button" className="button button--secondary" disabled={busy} onClick={onClose}>
          {t('common.cancel')}
        </button>
        {credit.status === 'issued' && credit.appliedMinor === 0 && credit.refundedMinor === 0 && (
          <button type="button" className="button button--danger" disabled={busy} onClick={onVoid}>
            {t('credits.void')}
          </button>
        )}
      </div>
    </div>
  );
}
