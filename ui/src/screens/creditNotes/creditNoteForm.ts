// The credit-note dialog's forms: the texts the user typed, checked and turned
// into the commands' inputs. Amounts are read with the credit note's own
// currency digits (a JPY "5000" is 5000 minor units, a KWD "12.500" is 12500),
// never a fixed factor of 100. Nothing here calls a command.
import type { ApplyCreditInput, RecordRefundInput, SaveCreditDraftInput, SaveCreditLineInput } from '../../api/generated/contract';
import { entryDateProblem, isEntryDate } from '../../lib/entryDate';
import { formatMinorUnits, formatScaledQuantity, parseMinorUnits, parseQuantity, QUANTITY_SCALE } from '../../lib/money';
import type { CreditNoteDetail, CreditNoteLineRecord, RefundMethod } from './creditNoteRecords';

// --- amounts of the apply and refund forms ------------------------------------------

export type AmountProblem = 'notAmount' | 'notPositive' | 'overAvailable';

export type CheckedAmount = { amountMinor: number; problem: null } | { amountMinor: null; problem: AmountProblem };

/**
 * An amount typed into the apply or refund form: digits with at most the
 * currency's decimals, above 0 and not above the credit still available.
 */
export function checkCreditAmount(text: string, currencyCode: string, availableMinor: number): CheckedAmount {
  const amountMinor = parseMinorUnits(text, currencyCode);
  if (amountMinor === null) return { amountMinor: null, problem: 'notAmount' };
  if (amountMinor <= 0) return { amountMinor: null, problem: 'notPositive' };
  if (amountMinor > availableMinor) return { amountMinor: null, problem: 'overAvailable' };
  return { amountMinor, problem: null };
}

/** An amount as its input shows it: "12.50" MYR, "5000" JPY, "12.500" KWD. */
export const amountText = formatMinorUnits;

export interface ApplyFormState {
  invoiceId: string;
  amountText: string;
}

export interface RefundFormState {
  refundDate: string;
  method: RefundMethod;
  amountText: string;
  reference: string;
}

export type { ApplyCreditInput };

export type RefundCreditInput = RecordRefundInput;

/** 'requiredDate': no date; 'date': a date a person may not enter (lib/entryDate), said by the date rule. */
export type FormProblem = AmountProblem | 'required' | 'requiredDate' | 'date';

export type Checked<T> = { input: T; problem: null } | { input: null; problem: FormProblem };

export function checkApplyForm(companyId: string, credit: CreditNoteDetail, form: ApplyFormState): Checked<ApplyCreditInput> {
  if (form.invoiceId === '') return { input: null, problem: 'required' };
  const amount = checkCreditAmount(form.amountText, credit.currencyCode, credit.availableMinor);
  if (amount.problem !== null) return { input: null, problem: amount.problem };
  return {
    input: { companyId, creditNoteId: credit.id, invoiceId: form.invoiceId, amountMinor: amount.amountMinor, revision: credit.revision },
    problem: null,
  };
}

/** The refund's input; its reference is trimmed and left out when blank, and it carries no notes. */
export function checkRefundForm(companyId: string, credit: CreditNoteDetail, form: RefundFormState): Checked<RefundCreditInput> {
  const dateProblem = entryDateProblem(form.refundDate.trim());
  if (dateProblem !== null) return { input: null, problem: dateProblem === 'missing' ? 'requiredDate' : 'date' };
  const amount = checkCreditAmount(form.amountText, credit.currencyCode, credit.availableMinor);
  if (amount.problem !== null) return { input: null, problem: amount.problem };
  const reference = form.reference.trim();
  return {
    input: {
      companyId,
      creditNoteId: credit.id,
      refundDate: form.refundDate,
      amountMinor: amount.amountMinor,
      method: form.method,
      ...(reference === '' ? {} : { reference }),
      revision: credit.revision,
    },
    problem: null,
  };
}

// --- the draft editor ----------------------------------------------------------------

export interface DraftLineState {
  /** The stored line it edits. */
  id: string;
  description: string;
  quantityText: string;
  priceText: string;
}

export interface DraftFormState {
  issueDate: string;
  reason: string;
  notes: string;
  lines: DraftLineState[];
}

export type DraftLineField = 'description' | 'quantity' | 'price';

/** A line's field that cannot be sent, or a missing credit date (line null). */
export type DraftLineProblem = { line: number; field: DraftLineField } | { line: null; field: 'issueDate' };

export type { SaveCreditDraftInput, SaveCreditLineInput };

/** The editor's texts for a draft as stored. */
export function draftFormState(credit: CreditNoteDetail): DraftFormState {
  return {
    issueDate: credit.issueDate,
    reason: credit.reason ?? '',
    notes: credit.notes ?? '',
    lines: credit.lines.map((line) => ({
      id: line.id,
      description: line.description,
      quantityText: formatScaledQuantity(line.quantityScaled, line.quantityScale),
      priceText: formatMinorUnits(line.unitPriceMinor, credit.currencyCode),
    })),
  };
}

const DECIMAL = /^(\d+)(?:\.(\d+))?$/;

/**
 * A typed quantity times the line's scale, rounded half up; null unless the
 * text is a plain decimal whose scaled value is a whole number above 0.
 * Scales that are powers of ten are worked out digit by digit.
 */
export function scaleQuantity(text: string, quantityScale: number): number | null {
  if (quantityScale === QUANTITY_SCALE) return parseQuantity(text)?.quantityScaled ?? null;
  const match = DECIMAL.exec(text.trim());
  if (match === null || quantityScale <= 0) return null;
  const scaled = Math.round(Number(text.trim()) * quantityScale);
  return Number.isSafeInteger(scaled) && scaled > 0 ? scaled : null;
}

/**
 * Whether a line may carry a negative unit price: the back end allows one on
 * an untaxed line without an invoice line and without a discount (the
 * charges-and-rounding line of a negative rounding).
 */
export const mayBeNegative = (line: CreditNoteLineRecord) => line.invoiceItemId === null && line.taxId === null && line.discountBasisPoints === 0;

export type CheckedDraft = { input: SaveCreditDraftInput; problems: [] } | { input: null; problems: DraftLineProblem[] };

/**
 * The draft's save input, or its problems: no credit date, a blank
 * description, a quantity that is not above 0, a price that is not an
 * amount. The typed lines are sent in their order (a removed line is left
 * out); each carries what its stored line holds beyond the typed texts.
 */
export function checkDraftForm(companyId: string, credit: CreditNoteDetail, form: DraftFormState): CheckedDraft {
  const problems: DraftLineProblem[] = isEntryDate(form.issueDate.trim()) ? [] : [{ line: null, field: 'issueDate' }];
  const lines: SaveCreditLineInput[] = [];
  const stored = new Map(credit.lines.map((line) => [line.id, line]));
  form.lines.forEach((typed, index) => {
    const line = stored.get(typed.id);
    if (line === undefined) return;
    const quantityScaled = scaleQuantity(typed.quantityText, line.quantityScale);
    const unitPriceMinor = parseMinorUnits(typed.priceText, credit.currencyCode, { allowNegative: mayBeNegative(line) });
    if (typed.description.trim() === '') problems.push({ line: index, field: 'description' });
    if (quantityScaled === null) problems.push({ line: index, field: 'quantity' });
    if (unitPriceMinor === null) problems.push({ line: index, field: 'price' });
    if (quantityScaled === null || unitPriceMinor === null) return;
    lines.push({
      id: line.id,
      ...(line.invoiceItemId === null ? {} : { invoiceItemId: line.invoiceItemId }),
      description: typed.description,
      ...(line.unit === null ? {} : { unit: line.unit }),
      quantityScaled,
      quantityScale: line.quantityScale,
      unitPriceMinor,
      discountBasisPoints: line.discountBasisPoints,
      ...(line.taxId === null ? {} : { taxId: line.taxId }),
    });
  });
  if (problems.length > 0) return { input: null, problems };
  const reason = form.reason.trim();
  const notes = form.notes.trim();
  return {
    input: {
      id: credit.id,
      revision: credit.revision,
      companyId,
      invoiceId: credit.invoiceId ?? '',
      issueDate: form.issueDate,
      ...(reason === '' ? {} : { reason }),
      ...(notes === '' ? {} : { notes }),
      ...(credit.internalNotes === null ? {} : { internalNotes: credit.internalNotes }),
      lines,
    },
    problems: [],
  };
}

// --- the back end's validation sentences -----------------------------------------

/** The field that a command's validation error names, with its sentence; null for other failures. */
export function validationField(error: unknown): { field: string; message: string } | null {
  if (typeof error !== 'object' || error === null) return null;
  const { code, field, message } = error as { code?: unknown; field?: unknown; message?: unknown };
  if (code !== 'validation' || typeof field !== 'string' || typeof message !== 'string' || message.trim() === '') return null;
  return { field, message: message.trim() };
}
