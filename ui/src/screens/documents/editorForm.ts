// The document editor's form and the pure rules around it: the form of a new
// or stored document, the calculation input and the draft input formed from
// it (or none while a field is incomplete), and how a saved answer folds
// into edits made while it was being saved. Amount texts are converted with
// the currency's own digits (lib/money); quantities are thousandths; nothing
// here uses floating point on an amount.
import type { CalculateInvoiceInput, CalculateLineInput, SaveDocumentDraftInput, SaveDocumentLineInput } from '../../api/generated/contract';
import { isEntryDate } from '../../lib/entryDate';
import { formatMinorUnits, formatScaledQuantity, parseMinorUnits, parsePercentToBasisPoints, parseQuantity } from '../../lib/money';
import type { CompanyProfile } from '../settings/profile';
import type { TaxRecord } from '../settings/taxRates';
import { DEFAULT_PRESENTATION, parsePresentation, type PresentationChoices } from '../templates/salesTemplateData';
import type { DocumentKind } from './documentCommands';
import type { DiscountType, SalesDocument } from './documentRecords';

export interface EditorLine {
  /** Stable while the editor lives: the stored id of a loaded line, else a fresh key. */
  key: string;
  /** The stored line's id; null until the line has been saved. */
  id: string | null;
  itemId: string | null;
  description: string;
  subDescription: string;
  showSubDescription: boolean;
  unit: string;
  quantity: string;
  unitPrice: string;
  discount: string;
  /** "" for no tax. */
  taxId: string;
  /**
   * The currency the line's catalogue price was given in; null once the
   * price is typed by hand. A line whose price currency is not the
   * document's says so beside itself.
   */
  priceCurrency: string | null;
}

export interface EditorCustomer {
  /** A saved customer; null while the name is typed (a new customer is created from it on save). */
  id: string | null;
  name: string;
  email: string;
  phone: string;
  address: string;
  taxNumber: string;
}

export interface EditorForm {
  id: string | null;
  revision: number | null;
  kind: DocumentKind;
  customer: EditorCustomer;
  /**
   * The customer name is being typed and not yet confirmed (by choosing a
   * suggestion, Enter, or leaving the field). Autosave waits meanwhile, so a
   * half-typed name never becomes a customer.
   */
  customerPending: boolean;
  issueDate: string;
  dueDate: string;
  reference: string;
  currencyCode: string;
  /**
   * The user has set the currency, or the due date, by hand (a stored
   * document counts as set): choosing a customer then leaves it alone.
   */
  currencySet: boolean;
  dueDateSet: boolean;
  /**
   * The days of the terms the due date follows from the issue date while it
   * is not set by hand: the kind's own, or the chosen customer's payment
   * terms. A new issue date moves the due date by them.
   */
  dueTermDays: number;
  discountType: DiscountType;
  discountValue: string;
  shipping: string;
  rounding: string;
  customerNotes: string;
  internalNotes: string;
  terms: string;
  templateId: string | null;
  presentation: PresentationChoices;
  lines: EditorLine[];
}

export type { CalculateInvoiceInput, CalculateLineInput };

/** One line of a saved draft. */
export type DraftLineInput = SaveDocumentLineInput;

export type { SaveDocumentDraftInput };

const CURRENCY_CODE = /^[A-Z]{3}$/;

export const isCurrencyCode = (code: string): boolean => CURRENCY_CODE.test(code);

/** The date `days` after an ISO date, counted at local noon so a change of daylight saving never moves the day. */
export function addDaysToIsoDate(isoDate: string, days: number): string {
  const [year, month, day] = isoDate.split('-').map(Number);
  if (year === undefined || month === undefined || day === undefined) return isoDate;
  const date = new Date(year, month - 1, day, 12);
  if (Number.isNaN(date.getTime())) return isoDate;
  date.setDate(date.getDate() + days);
  return `${date.getFullYear()}-${String(date.getMonth() + 1).padStart(2, '0')}-${String(date.getDate()).padStart(2, '0')}`;
}

/** Days from the issue date to the proposed due date (the expiry date of a quote). */
export const termDays = (kind: DocumentKind): number => (kind === 'quote' ? 14 : 30);

let keyCounter = 0;
/** A fresh client key for a new line. */
export function newLineKey(): string {
  keyCounter += 1;
  return `new-line-${keyCounter}`;
}

/** The first tax marked default, for new lines; "" when there is none. */
export function defaultTaxId(taxes: readonly TaxRecord[]): string {
  return taxes.find((tax) => tax.isDefault)?.id ?? '';
}

export function newLine(taxes: readonly TaxRecord[]): EditorLine {
  return {
    key: newLineKey(),
    id: null,
    itemId: null,
    description: '',
    subDescription: '',
    showSubDescription: false,
    unit: '',
    quantity: '1',
    unitPrice: '0.00',
    discount: '0',
    taxId: defaultTaxId(taxes),
    priceCurrency: null,
  };
}

const EMPTY_CUSTOMER: EditorCustomer = { id: null, name: '', email: '', phone: '', address: '', taxNumber: '' };

/** The form without a customer: a document made for each member of a group names none. */
export function withoutCustomer(form: EditorForm): EditorForm {
  return { ...form, customer: { ...EMPTY_CUSTOMER }, customerPending: false };
}

/** A template a document of the kind may use; built-in designs first, in the catalogue's order. */
export interface TemplateChoice {
  id: string;
  name: string;
  builtIn: boolean;
}

/**
 * The template a new document starts with: the company's default of the kind
 * when it is among the offered templates, else the first built-in design,
 * else none.
 */
export function preselectedTemplateId(kind: DocumentKind, profile: CompanyProfile | null, templates: readonly TemplateChoice[]): string | null {
  const chosen = kind === 'quote' ? profile?.defaultQuoteTemplateId : profile?.defaultInvoiceTemplateId;
  if (chosen !== null && chosen !== undefined && templates.some((template) => template.id === chosen)) return chosen;
  return templates.find((template) => template.builtIn)?.id ?? null;
}

/** Safe money text of a stored amount (0 when the currency's digits cannot show it). */
function amountText(minorUnits: number, currencyCode: string): string {
  try {
    return formatMinorUnits(minorUnits, currencyCode);
  } catch {
    return '0';
  }
}

/** A percent text of basis points: "10", "12.5", "0.25". */
export function percentText(basisPoints: number): string {
  return formatScaledQuantity(basisPoints, 100);
}

/** The form of a new document, on `today`, with the company's defaults. */
export function newDocumentForm(
  kind: DocumentKind,
  today: string,
  profile: CompanyProfile | null,
  taxes: readonly TaxRecord[],
): EditorForm {
  const currencyCode = profile?.currencyCode ?? 'MYR';
  return {
    id: null,
    revision: null,
    kind,
    customer: { ...EMPTY_CUSTOMER },
    customerPending: false,
    issueDate: today,
    dueDate: addDaysToIsoDate(today, termDays(kind)),
    reference: '',
    currencyCode,
    currencySet: false,
    dueDateSet: false,
    dueTermDays: termDays(kind),
    discountType: profile?.defaultDocumentDiscountType ?? 'none',
    discountValue: amountText(0, currencyCode),
    shipping: amountText(profile?.defaultShippingMinor ?? 0, currencyCode),
    rounding: amountText(profile?.defaultRoundingMinor ?? 0, currencyCode),
    customerNotes: '',
    internalNotes: '',
    terms: profile?.termsAndConditions ?? '',
    templateId: null,
    presentation:
      profile === null
        ? { ...DEFAULT_PRESENTATION }
        : {
            ...DEFAULT_PRESENTATION,
            showLineDiscount: profile.defaultShowLineDiscount,
            showDocumentDiscount: profile.defaultShowDocumentDiscount,
            showShipping: profile.defaultShowShipping,
            showTax: profile.defaultShowTax,
            showSignature: profile.defaultShowSignature,
            chopStyle: profile.defaultChopStyle,
          },
    lines: [newLine(taxes)],
  };
}

/** The form showing a stored document. */
export function formFromDocument(document: SalesDocument): EditorForm {
  const currency = document.currencyCode;
  return {
    id: document.id,
    revision: document.revision,
    kind: document.kind,
    customer: {
      id: document.customerId === '' ? null : document.customerId,
      name: document.customerName,
      email: document.customerEmail ?? '',
      phone: document.customerPhone ?? '',
      address: document.customerAddress ?? '',
      taxNumber: document.customerTaxNumber ?? '',
    },
    customerPending: false,
    issueDate: document.issueDate,
    dueDate: document.dueDate,
    reference: document.customerReference ?? '',
    currencyCode: currency,
    currencySet: true,
    dueDateSet: true,
    dueTermDays: termDays(document.kind),
    discountType: document.documentDiscountType,
    discountValue:
      document.documentDiscountType === 'percentage'
        ? percentText(document.documentDiscountValue)
        : amountText(document.documentDiscountValue, currency),
    shipping: amountText(document.shippingMinor, currency),
    rounding: amountText(document.roundingMinor, currency),
    customerNotes: document.customerNotes ?? '',
    internalNotes: document.internalNotes ?? '',
    terms: document.terms ?? '',
    templateId: document.invoiceTemplateId,
    presentation: parsePresentation(document.presentationJson),
    lines: document.lines.map((line) => ({
      key: line.id,
      id: line.id,
      itemId: line.itemId,
      description: line.description,
      subDescription: line.subDescription ?? '',
      showSubDescription: line.subDescription !== null,
      unit: line.unit ?? '',
      quantity: formatScaledQuantity(line.quantityScaled, line.quantityScale),
      unitPrice: amountText(line.unitPriceMinor, currency),
      discount: percentText(line.discountBasisPoints),
      taxId: line.taxId ?? '',
      priceCurrency: line.itemId === null ? null : currency,
    })),
  };
}

/** Minor units of the document discount value for its type, or null when the text is not one. */
function discountValueOf(form: EditorForm): number | null {
  if (form.discountType === 'none') return 0;
  if (form.discountType === 'percentage') return parsePercentToBasisPoints(form.discountValue);
  return parseMinorUnits(form.discountValue, form.currencyCode);
}

/**
 * What the calculation preview is sent, or null while the form cannot be
 * calculated: a currency that is not three capital letters, an amount that
 * does not parse, a negative shipping, or a line with a blank description,
 * a quantity that is not above 0, a price or discount that does not parse,
 * or a tax the company no longer offers.
 */
export function calculationInput(form: EditorForm, taxes: readonly TaxRecord[]): CalculateInvoiceInput | null {
  if (!isCurrencyCode(form.currencyCode)) return null;
  const documentDiscountValue = discountValueOf(form);
  const shippingMinor = parseMinorUnits(form.shipping, form.currencyCode);
  const roundingMinor = parseMinorUnits(form.rounding, form.currencyCode, { allowNegative: true });
  if (documentDiscountValue === null || shippingMinor === null || roundingMinor === null) return null;
  if (form.lines.length === 0) return null;
  const lines: CalculateLineInput[] = [];
  for (const line of form.lines) {
    if (line.description.trim() === '') return null;
    const quantity = parseQuantity(line.quantity);
    const unitPriceMinor = parseMinorUnits(line.unitPrice, form.currencyCode);
    const discountBasisPoints = parsePercentToBasisPoints(line.discount);
    if (quantity === null || unitPriceMinor === null || discountBasisPoints === null) return null;
    let tax: TaxRecord | undefined;
    if (line.taxId !== '') {
      tax = taxes.find((candidate) => candidate.id === line.taxId);
      if (tax === undefined) return null;
    }
    lines.push({
      ...quantity,
      unitPriceMinor,
      discountBasisPoints,
      taxRateBasisPoints: tax?.rateBasisPoints ?? 0,
      taxCalculationType: tax?.calculationType ?? 'exclusive',
    });
  }
  return {
    currencyCode: form.currencyCode,
    lines,
    documentDiscountType: form.discountType,
    documentDiscountValue,
    shippingMinor,
    roundingMinor,
  };
}

const optional = (value: string): string | undefined => {
  const trimmed = value.trim();
  return trimmed === '' ? undefined : trimmed;
};

/**
 * What document_save_draft is sent, or null while the draft is incomplete: no
 * company, no calculation input, a missing date, or neither a chosen customer
 * nor a typed name.
 */
export function draftInput(form: EditorForm, companyId: string, taxes: readonly TaxRecord[]): SaveDocumentDraftInput | null {
  const customerName = form.customer.name.trim();
  if (form.customer.id === null && customerName === '') return null;
  return documentInput(form, companyId, taxes);
}

/**
 * What a contact-group batch copies for each member: the draft input without
 * id, revision or customer (each copy is addressed to its member), or null
 * while the rest of the draft is incomplete.
 */
export function groupDraftInput(form: EditorForm, companyId: string, taxes: readonly TaxRecord[]): SaveDocumentDraftInput | null {
  const input = documentInput({ ...form, id: null, revision: null, customer: { ...EMPTY_CUSTOMER } }, companyId, taxes);
  if (input !== null) delete input.customerName;
  return input;
}

function documentInput(form: EditorForm, companyId: string, taxes: readonly TaxRecord[]): SaveDocumentDraftInput | null {
  if (companyId === '') return null;
  const calculation = calculationInput(form, taxes);
  if (calculation === null) return null;
  if (!isEntryDate(form.issueDate) || !isEntryDate(form.dueDate) || form.dueDate < form.issueDate) return null;
  const customerName = form.customer.name.trim();
  const input: SaveDocumentDraftInput = {
    companyId,
    kind: form.kind,
    customerName,
    issueDate: form.issueDate,
    dueDate: form.dueDate,
    customerReference: form.reference.trim(),
    currencyCode: calculation.currencyCode,
    documentDiscountType: calculation.documentDiscountType,
    documentDiscountValue: calculation.documentDiscountValue,
    shippingMinor: calculation.shippingMinor,
    roundingMinor: calculation.roundingMinor,
    presentation: { ...form.presentation },
    lines: form.lines.map((line, index) => {
      const amounts = calculation.lines[index]!;
      const sent: DraftLineInput = {
        description: line.description.trim(),
        quantityScaled: amounts.quantityScaled,
        quantityScale: amounts.quantityScale,
        unitPriceMinor: amounts.unitPriceMinor,
        discountBasisPoints: amounts.discountBasisPoints,
      };
      if (line.id !== null) sent.id = line.id;
      if (line.itemId !== null) sent.itemId = line.itemId;
      const subDescription = optional(line.subDescription);
      if (subDescription !== undefined) sent.subDescription = subDescription;
      const unit = optional(line.unit);
      if (unit !== undefined) sent.unit = unit;
      if (line.taxId !== '') sent.taxId = line.taxId;
      return sent;
    }),
  };
  if (form.id !== null && form.revision !== null) {
    input.id = form.id;
    input.revision = form.revision;
  }
  if (form.customer.id !== null) input.customerId = form.customer.id;
  const texts = {
    customerEmail: optional(form.customer.email),
    customerPhone: optional(form.customer.phone),
    customerAddress: optional(form.customer.address),
    customerTaxNumber: optional(form.customer.taxNumber),
    customerNotes: optional(form.customerNotes),
    internalNotes: optional(form.internalNotes),
    terms: optional(form.terms),
    invoiceTemplateId: form.templateId ?? undefined,
  };
  for (const key of Object.keys(texts) as (keyof typeof texts)[]) {
    const value = texts[key];
    if (value !== undefined) input[key] = value;
  }
  return input;
}

/** Autosave may send the form: it forms a draft input and no customer name is half-typed. */
export function canAutosave(form: EditorForm, companyId: string, taxes: readonly TaxRecord[]): boolean {
  return !form.customerPending && draftInput(form, companyId, taxes) !== null;
}

const sameName = (left: string, right: string) => left.trim().toLocaleLowerCase() === right.trim().toLocaleLowerCase();

/**
 * The form that was sent, with what its save stored: the document's id and
 * revision, its customer (a customer created from a typed name included) and
 * the ids the lines were stored under, by position.
 */
export function formAfterSave(sent: EditorForm, saved: SalesDocument): EditorForm {
  return {
    ...sent,
    id: saved.id,
    revision: saved.revision,
    customer: { ...sent.customer, id: saved.customerId === '' ? sent.customer.id : saved.customerId },
    lines: sent.lines.map((line, index) => ({ ...line, id: saved.lines[index]?.id ?? line.id })),
  };
}

/**
 * Edits made while a save ran, on top of that save's answer: the pending
 * form keeps every text, and takes the saved id, revision, the stored ids of
 * its lines (matched by key) and the saved customer, unless the user has
 * meanwhile chosen or typed another one.
 */
export function mergeSavedForm(saved: EditorForm, pending: EditorForm): EditorForm {
  const storedIds = new Map(saved.lines.map((line) => [line.key, line.id]));
  let customerId = pending.customer.id;
  if (customerId === null && sameName(pending.customer.name, saved.customer.name)) customerId = saved.customer.id;
  return {
    ...pending,
    id: saved.id,
    revision: saved.revision,
    customer: { ...pending.customer, id: customerId },
    lines: pending.lines.map((line) => ({ ...line, id: line.id ?? storedIds.get(line.key) ?? null })),
  };
}

/** The one customer of `candidates` whose name is `name` (ignoring case and outer spaces), if any. */
export function customerNamed<T extends { displayName: string }>(candidates: readonly T[], name: string): T | undefined {
  return candidates.find((candidate) => sameName(candidate.displayName, name));
}

export type EditorAction = 'issue' | 'accept' | 'reject' | 'convert' | 'void';

/** The status actions a document offers: issue on an editable one, the quote's answers and conversion, the invoice's void. */
export function statusActions(kind: DocumentKind, status: string | null): EditorAction[] {
  if (status === null || status === 'draft') return ['issue'];
  if (kind === 'quote') {
    if (status === 'issued') return ['reject', 'accept'];
    if (status === 'accepted') return ['convert'];
    return [];
  }
  return status === 'issued' || status === 'overdue' ? ['void'] : [];
}

/** The due date of the invoice a quote converts into: 30 days from today, never before the quote's issue date. */
export function conversionDueDate(today: string, quoteIssueDate: string): string {
  const due = addDaysToIsoDate(today, 30);
  return due < quoteIssueDate ? quoteIssueDate : due;
}

/**
 * The currency field: letters only, upper-cased, at most three. Nothing a
 * line holds is dropped when a valid code replaces another: item links,
 * taxes and typed amounts stay as they are (a catalogue line whose price was
 * given in another currency says so beside itself, see linePriceCurrency),
 * except zeros, which are written anew in the new currency's digits
 * ("0.00" → "0"), so an untouched amount never turns invalid.
 */
export function changeCurrency(form: EditorForm, typed: string): EditorForm {
  const code = typed.replace(/[^a-z]/gi, '').toUpperCase().slice(0, 3);
  const relabels = isCurrencyCode(form.currencyCode) && isCurrencyCode(code) && code !== form.currencyCode;
  if (!relabels) return { ...form, currencyCode: code };
  const zero = formatMinorUnits(0, code);
  const rewriteZero = (text: string) => (parseMinorUnits(text, form.currencyCode, { allowNegative: true }) === 0 ? zero : text);
  return {
    ...form,
    currencyCode: code,
    discountValue: form.discountType === 'fixed' ? rewriteZero(form.discountValue) : form.discountValue,
    shipping: rewriteZero(form.shipping),
    rounding: rewriteZero(form.rounding),
    lines: form.lines.map((line) => ({ ...line, unitPrice: rewriteZero(line.unitPrice) })),
  };
}

/** The currency of a line's catalogue price when it is not the document's (the price does not apply); else null. */
export function linePriceCurrency(line: EditorLine, documentCurrency: string): string | null {
  if (line.priceCurrency === null || line.itemId === null || !isCurrencyCode(documentCurrency)) return null;
  return line.priceCurrency === documentCurrency ? null : line.priceCurrency;
}

/** What a document takes from the customer chosen for it. */
export interface CustomerTerms {
  currencyCode: string;
  paymentTermsDays: number | null;
}

/**
 * The form after a customer is chosen: the customer's currency, unless the
 * user has set one, and for an invoice a due date of the customer's payment
 * terms from the issue date, unless the user has set one.
 */
export function followCustomer(form: EditorForm, terms: CustomerTerms): EditorForm {
  let next = form;
  if (!form.currencySet && isCurrencyCode(terms.currencyCode)) next = changeCurrency(next, terms.currencyCode);
  if (!form.dueDateSet && form.kind === 'invoice' && terms.paymentTermsDays !== null && form.issueDate !== '') {
    next = { ...next, dueDate: addDaysToIsoDate(form.issueDate, terms.paymentTermsDays), dueTermDays: terms.paymentTermsDays };
  }
  return next;
}

/**
 * The form after the issue date is typed: a due date that follows the terms
 * (not set by hand) moves with it, once the issue date is one a person may
 * enter; a due date set by hand stays where it is.
 */
export function withIssueDate(form: EditorForm, issueDate: string): EditorForm {
  if (form.dueDateSet || !isEntryDate(issueDate)) return { ...form, issueDate };
  return { ...form, issueDate, dueDate: addDaysToIsoDate(issueDate, form.dueTermDays) };
}

/** Why a field cannot be taken as typed. */
export type FieldProblem = 'amount' | 'quantity' | 'percent' | 'description' | 'tax' | 'date' | 'dueBeforeIssue' | 'currency';

export type FormProblemField = 'currencyCode' | 'issueDate' | 'dueDate' | 'discountValue' | 'shipping' | 'rounding';
export type LineProblemField = 'description' | 'quantity' | 'unitPrice' | 'discount' | 'tax';

export interface FormProblems {
  fields: Partial<Record<FormProblemField, FieldProblem>>;
  /** By line key. */
  lines: Record<string, Partial<Record<LineProblemField, FieldProblem>>>;
}

/** A line as a new line holds it: a blank description is not yet a problem there. */
function untouched(line: EditorLine): boolean {
  return (
    line.itemId === null &&
    line.subDescription.trim() === '' &&
    line.unit.trim() === '' &&
    line.quantity.trim() === '1' &&
    (line.unitPrice.trim() === '' || /^0+(\.0*)?$/.test(line.unitPrice.trim())) &&
    /^0*(\.0*)?$/.test(line.discount.trim())
  );
}

/**
 * Every field of the form that keeps the calculation (and so the draft) from
 * being formed, with its reason; empty when the form can be calculated and
 * saved, apart from the customer. A blank description counts once the line
 * holds anything else. Amounts are read in the form's currency.
 */
export function formProblems(form: EditorForm, taxes: readonly TaxRecord[]): FormProblems {
  const fields: FormProblems['fields'] = {};
  const lines: FormProblems['lines'] = {};
  const validCurrency = isCurrencyCode(form.currencyCode);
  if (!validCurrency) fields.currencyCode = 'currency';
  // A date that is blank, or not one a person may enter (lib/entryDate): its reason is the date rule's.
  if (!isEntryDate(form.issueDate)) fields.issueDate = 'date';
  if (!isEntryDate(form.dueDate)) fields.dueDate = 'date';
  else if (isEntryDate(form.issueDate) && form.dueDate < form.issueDate) fields.dueDate = 'dueBeforeIssue';
  if (validCurrency) {
    if (discountValueOf(form) === null) fields.discountValue = form.discountType === 'percentage' ? 'percent' : 'amount';
    if (parseMinorUnits(form.shipping, form.currencyCode) === null) fields.shipping = 'amount';
    if (parseMinorUnits(form.rounding, form.currencyCode, { allowNegative: true }) === null) fields.rounding = 'amount';
  }
  const blankIsProblem = form.lines.length > 1 || form.lines.some((line) => !untouched(line));
  for (const line of form.lines) {
    const problems: Partial<Record<LineProblemField, FieldProblem>> = {};
    if (line.description.trim() === '' && (blankIsProblem || !untouched(line))) problems.description = 'description';
    if (parseQuantity(line.quantity) === null) problems.quantity = 'quantity';
    if (validCurrency && parseMinorUnits(line.unitPrice, form.currencyCode) === null) problems.unitPrice = 'amount';
    if (parsePercentToBasisPoints(line.discount) === null) problems.discount = 'percent';
    if (line.taxId !== '' && !taxes.some((tax) => tax.id === line.taxId)) problems.tax = 'tax';
    if (Object.keys(problems).length > 0) lines[line.key] = problems;
  }
  return { fields, lines };
}

export const hasProblems = (problems: FormProblems): boolean =>
  Object.keys(problems.fields).length > 0 || Object.keys(problems.lines).length > 0;

/** The labels the status chop field suggests. */
export const CHOP_LABEL_SUGGESTIONS = ['DRAFT', 'ISSUED', 'ACCEPTED', 'PAYMENT RECEIVED', 'SUCCESS', 'VOID'] as const;

/**
 * The status action a chop label names, when the document can take it:
 * "issued" on an editable document, "accepted" or "rejected" on an issued
 * quote, "void" on an issued or overdue invoice (compared trimmed, in lower
 * case, spaces as underscores). A label never bypasses the action itself.
 */
export function chopAction(label: string, kind: DocumentKind, status: string | null): EditorAction | null {
  const wanted = label.trim().toLowerCase().replace(/\s+/g, '_');
  const offered = statusActions(kind, status);
  const action = ({ issued: 'issue', accepted: 'accept', rejected: 'reject', void: 'void' } as const)[wanted as 'issued'];
  return action !== undefined && offered.includes(action) ? action : null;
}
