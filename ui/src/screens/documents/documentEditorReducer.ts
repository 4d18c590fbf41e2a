// The document editor's state transitions, apart from the screen: how each
// edit changes the form (editDocumentForm), and how the screen's own state
// (what was loaded, the running action, the open dialogs) moves on each event
// (editorScreenReducer). Both are pure; the screen only dispatches.
import type { MessageKey } from '../../i18n/catalog';
import { productPriceLabel } from '../../api/productWorkspace';
import { formatMinorUnits } from '../../lib/money';
import { printedTotals, type PrintedLineInput, type PrintedTotals } from '../../lib/printedTotals';
import type { EmailDocument } from '../preview';
import type { PriceOffer } from '../productEditor';
import type { CompanyProfile } from '../settings/profile';
import type { TaxRecord } from '../settings/taxRates';
import type { ContactGroup } from '../customers/customerRecords';
import type { PresentationChoices } from '../templates/salesTemplateData';
import type { CustomerChoice, ItemChoice } from './documentCommands';
import type { DiscountType, DocumentCalculation, SalesDocument } from './documentRecords';
import { changeCurrency, followCustomer, withIssueDate, withoutCustomer, type EditorAction, type EditorCustomer, type EditorForm, type EditorLine, type TemplateChoice } from './editorForm';

/** The plain texts of the form that a field edits. */
export type FormText = 'issueDate' | 'dueDate' | 'reference' | 'customerNotes' | 'terms' | 'internalNotes' | 'discountValue' | 'shipping' | 'rounding';
/** The texts of a line that a cell edits. */
export type LineText = 'description' | 'quantity' | 'unitPrice' | 'discount';

/** One edit of the document form. */
export type FormEdit =
  | { type: 'text'; name: FormText; value: string }
  | { type: 'lineText'; key: string; name: LineText; value: string }
  | { type: 'line'; key: string; change: Partial<EditorLine> }
  | { type: 'addLine'; line: EditorLine }
  | { type: 'removeLine'; key: string }
  | { type: 'customer'; change: Partial<EditorCustomer> }
  | { type: 'typeCustomer'; name: string }
  | { type: 'chooseCustomer'; customer: CustomerChoice | undefined }
  | { type: 'confirmCustomer' }
  | { type: 'clearCustomer' }
  | { type: 'chooseItem'; key: string; item: ItemChoice; currency: string; taxes: readonly TaxRecord[] }
  /**
   * A price for the line. With `forItem`, the one price of the catalogue item
   * just chosen, taken only while the line is still linked to that item (the
   * answer may come late).
   */
  | { type: 'applyPrice'; key: string; offer: PriceOffer; forItem?: string }
  | { type: 'presentation'; change: Partial<PresentationChoices> }
  | { type: 'currency'; typed: string }
  | { type: 'discountType'; value: DiscountType }
  | { type: 'template'; id: string };

/** The name of each status action. */
export const ACTION_KEYS: Record<EditorAction, MessageKey> = {
  issue: 'documents.issue',
  accept: 'documents.accept',
  reject: 'documents.reject',
  convert: 'documents.convert',
  void: 'documents.void',
};

/** Two names are the same whatever their case and surrounding spaces. */
export const sameText = (left: string, right: string) => left.trim().toLocaleLowerCase() === right.trim().toLocaleLowerCase();

const withLine = (form: EditorForm, key: string, change: Partial<EditorLine>): EditorForm => ({
  ...form,
  lines: form.lines.map((line) => (line.key === key ? { ...line, ...change } : line)),
});

/** The line after a catalogue item is chosen for it: a price of another currency is not taken (the line says so beside itself). */
export function lineFromItem(item: ItemChoice, currency: string, documentCurrency: string, taxes: readonly TaxRecord[]): Partial<EditorLine> {
  const samePriceCurrency = item.currencyCode === '' || item.currencyCode.toUpperCase() === documentCurrency;
  const taxKnown = taxes.some((tax) => tax.id === item.defaultTaxId);
  return {
    itemId: item.id,
    description: item.name,
    unit: item.unit,
    unitPrice: samePriceCurrency ? formatMinorUnits(item.sellingPriceMinor, currency) : formatMinorUnits(0, currency),
    priceCurrency: samePriceCurrency ? currency : item.currencyCode.toUpperCase(),
    taxId: taxKnown ? item.defaultTaxId : '',
    ...(item.description.trim() === '' ? {} : { subDescription: item.description, showSubDescription: true }),
  };
}

/** The line after a product's price is chosen: item, description, sub-description, unit, price (empty for a manual one) and tax. */
export function lineFromOffer(offer: PriceOffer): Partial<EditorLine> {
  return {
    itemId: offer.itemId,
    description: productPriceLabel(offer),
    subDescription: offer.description,
    showSubDescription: offer.description !== '',
    unit: offer.unit,
    unitPrice: offer.amountMinorUnits === null ? '' : formatMinorUnits(offer.amountMinorUnits, offer.currencyCode),
    priceCurrency: offer.amountMinorUnits === null ? null : offer.currencyCode.toUpperCase(),
    taxId: offer.taxId ?? '',
  };
}

/**
 * The form after one edit. A found customer fills the customer fields and
 * the document follows the customer's currency and payment terms where the
 * user has not set them; none confirms the typed name as a new customer.
 */
export function editDocumentForm(form: EditorForm, edit: FormEdit): EditorForm {
  switch (edit.type) {
    case 'text':
      if (edit.name === 'issueDate') return withIssueDate(form, edit.value);
      return { ...form, [edit.name]: edit.value, ...(edit.name === 'dueDate' ? { dueDateSet: true } : {}) };
    case 'lineText':
      return withLine(form, edit.key, { [edit.name]: edit.value, ...(edit.name === 'unitPrice' ? { priceCurrency: null } : {}) });
    case 'line':
      return withLine(form, edit.key, edit.change);
    case 'addLine':
      return { ...form, lines: [...form.lines, edit.line] };
    case 'removeLine':
      return form.lines.length <= 1 ? form : { ...form, lines: form.lines.filter((line) => line.key !== edit.key) };
    case 'customer':
      return { ...form, customer: { ...form.customer, ...edit.change } };
    case 'typeCustomer':
      return { ...form, customer: { ...form.customer, id: null, name: edit.name }, customerPending: true };
    case 'chooseCustomer': {
      const customer = edit.customer;
      if (customer === undefined) return { ...form, customerPending: false };
      const chosen = {
        ...form,
        customerPending: false,
        customer: { id: customer.id, name: customer.displayName, email: customer.email, phone: customer.phone, address: customer.address, taxNumber: customer.taxNumber },
      };
      return followCustomer(chosen, { currencyCode: customer.currencyCode, paymentTermsDays: customer.paymentTermsDays });
    }
    case 'confirmCustomer':
      return { ...form, customerPending: false };
    case 'clearCustomer':
      return withoutCustomer(form);
    case 'chooseItem':
      return withLine(form, edit.key, lineFromItem(edit.item, edit.currency, form.currencyCode, edit.taxes));
    case 'applyPrice': {
      if (edit.forItem === undefined) return withLine(form, edit.key, lineFromOffer(edit.offer));
      if (form.lines.find((line) => line.key === edit.key)?.itemId !== edit.forItem) return form;
      // The item's own price, not one of its variants': the line keeps what the item gave it, with this price and tax.
      const { unitPrice, priceCurrency, taxId } = lineFromOffer(edit.offer);
      return withLine(form, edit.key, edit.offer.itemId === edit.forItem ? { unitPrice, priceCurrency, taxId } : lineFromOffer(edit.offer));
    }
    case 'presentation':
      return { ...form, presentation: { ...form.presentation, ...edit.change } };
    case 'currency':
      return { ...changeCurrency(form, edit.typed), currencySet: true };
    case 'discountType':
      return { ...form, discountType: edit.value };
    case 'template':
      return { ...form, templateId: edit.id };
  }
}

/** What opening the editor reads besides the document: the company's profile and its line taxes. */
export interface EditorLoaded {
  profile: CompanyProfile | null;
  taxes: TaxRecord[];
}

/** The screen's own state around the form. */
export interface EditorScreenState {
  loaded: EditorLoaded | null;
  loadError: string | null;
  /** The stored document shown; null for a new one not yet saved. */
  document: SalesDocument | null;
  /** The templates of the kind (built-in designs and the company's own), for the template choice. */
  templates: TemplateChoice[];
  /** The contact groups a document can be made for, one copy per member. */
  groups: ContactGroup[];
  /** The latest live calculation, with the input it answered. */
  calculation: { key: string; figures: DocumentCalculation } | null;
  /** The number the next issue would take, while the document has none. */
  numberPreview: string;
  busy: boolean;
  actionError: string | null;
  /** Why the last save failed, and the field the program named, if any. */
  saveError: { message: string; field: string | null } | null;
  confirmVoid: boolean;
  /** The line whose catalogue item's prices are being chosen from. */
  priceChoice: { lineKey: string; itemId: string } | null;
  /** Leaving was asked for while the latest edits could not be saved: why. */
  leaving: { reason: string | null } | null;
  /** The preview dialog, started on export for "Download PDF". */
  preview: { exporting: boolean } | null;
  /** The e-mail dialog's documents, and whether closing it closes the editor (after a group issue). */
  emailing: { documents: EmailDocument[]; closeAfter: boolean } | null;
  /** The customers chosen in this editor, by id: whose currency an invoice must match to be paid. */
  chosenCustomers: Record<string, CustomerChoice>;
  /** Whom the document is for: one contact, or every active member of a contact group (one document each). */
  recipient: 'contact' | 'group';
  groupId: string;
}

export const INITIAL_EDITOR_STATE: EditorScreenState = {
  loaded: null,
  loadError: null,
  document: null,
  templates: [],
  groups: [],
  calculation: null,
  numberPreview: '',
  busy: false,
  actionError: null,
  saveError: null,
  confirmVoid: false,
  priceChoice: null,
  leaving: null,
  preview: null,
  emailing: null,
  chosenCustomers: {},
  recipient: 'contact',
  groupId: '',
};

export type EditorScreenEvent =
  | { type: 'opened'; loaded: EditorLoaded; document: SalesDocument | null; templates: TemplateChoice[] }
  | { type: 'openFailed'; message: string }
  | { type: 'groupsLoaded'; groups: ContactGroup[] }
  | { type: 'calculated'; calculation: EditorScreenState['calculation'] }
  | { type: 'numberPreviewed'; value: string }
  | { type: 'saved'; document: SalesDocument }
  | { type: 'saveFailed'; message: string; field: string | null }
  /** A request starts; an action's also clears the last action's refusal. */
  | { type: 'started'; clearError: boolean }
  | { type: 'finished' }
  | { type: 'actionFailed'; message: string }
  /** An action's answer becomes the document shown. */
  | { type: 'documentShown'; document: SalesDocument }
  | { type: 'confirmVoid'; open: boolean }
  | { type: 'choosePrice'; choice: EditorScreenState['priceChoice'] }
  | { type: 'leaving'; leaving: EditorScreenState['leaving'] }
  | { type: 'preview'; preview: EditorScreenState['preview'] }
  | { type: 'emailing'; emailing: EditorScreenState['emailing'] }
  | { type: 'customerChosen'; customer: CustomerChoice }
  | { type: 'recipient'; recipient: EditorScreenState['recipient'] }
  | { type: 'group'; groupId: string };

export function editorScreenReducer(state: EditorScreenState, event: EditorScreenEvent): EditorScreenState {
  switch (event.type) {
    case 'opened':
      return { ...state, loaded: event.loaded, document: event.document, templates: event.templates };
    case 'openFailed':
      return { ...state, loadError: event.message };
    case 'groupsLoaded':
      return { ...state, groups: event.groups };
    case 'calculated':
      return { ...state, calculation: event.calculation };
    case 'numberPreviewed':
      return { ...state, numberPreview: event.value };
    case 'saved':
      return { ...state, document: event.document, saveError: null };
    case 'saveFailed':
      return { ...state, saveError: { message: event.message, field: event.field } };
    case 'started':
      return { ...state, busy: true, ...(event.clearError ? { actionError: null } : {}) };
    case 'finished':
      return { ...state, busy: false };
    case 'actionFailed':
      return { ...state, actionError: event.message };
    case 'documentShown':
      return { ...state, document: event.document };
    case 'confirmVoid':
      return { ...state, confirmVoid: event.open };
    case 'choosePrice':
      return { ...state, priceChoice: event.choice };
    case 'leaving':
      return { ...state, leaving: event.leaving };
    case 'preview':
      return { ...state, preview: event.preview };
    case 'emailing':
      return { ...state, emailing: event.emailing };
    case 'customerChosen':
      return { ...state, chosenCustomers: { ...state.chosenCustomers, [event.customer.id]: event.customer } };
    case 'recipient':
      return { ...state, recipient: event.recipient };
    case 'group':
      return { ...state, groupId: event.groupId };
  }
}

/**
 * What the totals block shows, reading down to the total: each line's amount
 * (quantity times price less its discount), their subtotal, the document
 * discount, each added tax, shipping and rounding; included taxes after it.
 * A draft reads the live calculation; a read-only document its stored lines.
 */
export function printedFigures(
  editable: boolean,
  live: DocumentCalculation | null,
  form: EditorForm,
  taxes: readonly TaxRecord[],
  document: SalesDocument | null,
): PrintedTotals | null {
  const printedLines: PrintedLineInput[] = [];
  if (editable && live !== null) {
    live.lines.forEach((figures, index) => {
      const line = form.lines[index];
      const tax = line === undefined || line.taxId === '' ? undefined : taxes.find((candidate) => candidate.id === line.taxId);
      printedLines.push({
        subtotalMinor: figures.subtotalMinor,
        lineDiscountMinor: figures.discountMinor,
        taxMinor: figures.taxMinor,
        taxName: tax?.name ?? null,
        taxRateBasisPoints: tax?.rateBasisPoints ?? 0,
        taxCalculationType: tax?.calculationType ?? 'exclusive',
      });
    });
  } else if (document !== null) {
    printedLines.push(...document.lines);
  }
  return printedLines.length > 0 ? printedTotals(printedLines) : null;
}

/** The issuer's block of the document. */
export interface BillFrom {
  name: string;
  /** Address, phone, e-mail and website in one line. */
  contact: string;
  taxNumber: string;
  logo: string;
}

/** The issuer's block: as the document recorded it, else as the company profile reads now. */
export function billFromOf(document: SalesDocument | null, profile: CompanyProfile | null): BillFrom {
  const issuer = document ?? {
    companyName: profile?.name ?? '',
    companyAddress: profile?.businessAddress ?? null,
    companyPhone: profile?.phone ?? null,
    companyEmail: profile?.email ?? null,
    companyWebsite: profile?.website ?? null,
    companyTaxNumber: profile?.taxNumber ?? null,
    companyLogo: null,
  };
  return {
    name: issuer.companyName,
    contact: [issuer.companyAddress, issuer.companyPhone, issuer.companyEmail, issuer.companyWebsite]
      .filter((part): part is string => part !== null && part.trim() !== '')
      .join(' · '),
    taxNumber: issuer.companyTaxNumber ?? '',
    logo: issuer.companyLogo ?? profile?.logoDataUrl ?? '/logo.png',
  };
}

/** A loaded quote or invoice as the e-mail dialog takes it. */
export function emailDocumentOf(document: SalesDocument): EmailDocument {
  return {
    id: document.id,
    kind: document.kind,
    number: document.number,
    customerName: document.customerName,
    customerEmail: document.customerEmail,
    companyName: document.companyName,
    invoiceTemplateId: document.invoiceTemplateId,
  };
}
