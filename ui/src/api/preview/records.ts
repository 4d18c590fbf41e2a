// The preview store's answers in the contract's shapes. The store keeps its
// rows as loose objects built from what the screens sent; these functions
// answer them as the program's records, with the value the program's own
// columns start with wherever a row has none (no text is null, no flag false,
// no amount 0), so the strict answer reader accepts every preview answer.
import type {
  AllocationRecord,
  AttachmentRecord,
  CatalogItemRecord,
  CatalogLookups,
  CategoryRecord,
  ContactGroupRecord,
  ContactVariableRecord,
  CreditNoteDetail,
  CreditNoteLineRecord,
  CreditNoteListRecord,
  CustomerRecord,
  DocumentLineRecord,
  DocumentListRecord,
  ExpenseRecord,
  InvoiceTemplateRecord,
  LookupRecord,
  NumberSequenceRecord,
  PaymentDetail,
  PaymentListRecord,
  ProjectRecord,
  ProjectTaskRecord,
  RecurringProfileRecord,
  RefundRecord,
  ReminderRuleRecord,
  SalesDocument,
  TaxRecord,
  TimeEntryRecord,
  UnitRecord,
} from '../generated/contract';
import { enumTexts } from '../generated/contract';

/** One stored row of the preview. */
export type Rec = Record<string, unknown> & { id: string; revision: number };
type Row = Record<string, unknown>;

const text = (row: Row, key: string, fallback = ''): string => {
  const value = row[key];
  return typeof value === 'string' ? value : fallback;
};
/** The stored text when it is one of the enumeration's texts, else the fallback. */
const choice = <E extends keyof typeof enumTexts>(row: Row, key: string, enumeration: E, fallback: (typeof enumTexts)[E][number]): (typeof enumTexts)[E][number] => {
  const value = row[key];
  const texts: readonly string[] = enumTexts[enumeration];
  return typeof value === 'string' && texts.includes(value) ? (value as (typeof enumTexts)[E][number]) : fallback;
};
const textOrNull = (row: Row, key: string): string | null => {
  const value = row[key];
  return typeof value === 'string' ? value : null;
};
const whole = (row: Row, key: string, fallback = 0): number => {
  const value = row[key];
  return typeof value === 'number' && Number.isSafeInteger(value) ? value : fallback;
};
const wholeOrNull = (row: Row, key: string): number | null => {
  const value = row[key];
  return typeof value === 'number' && Number.isSafeInteger(value) ? value : null;
};
const flag = (row: Row, key: string, fallback = false): boolean => {
  const value = row[key];
  return typeof value === 'boolean' ? value : fallback;
};
const rows = (value: unknown): Row[] => (Array.isArray(value) ? value.filter((entry): entry is Row => typeof entry === 'object' && entry !== null) : []);
const texts = (value: unknown): string[] => (Array.isArray(value) ? value.filter((entry): entry is string => typeof entry === 'string') : []);
const stamp = (row: Row, key: 'createdAt' | 'updatedAt') => text(row, key, new Date(0).toISOString());
/** The archived flag, which older preview rows call `archived`. */
const archived = (row: Row) => flag(row, 'isArchived', flag(row, 'archived'));

export const unitRecord = (row: Rec): UnitRecord => ({
  id: row.id,
  name: text(row, 'name'),
  symbol: text(row, 'symbol'),
  isSystem: flag(row, 'isSystem'),
  isArchived: archived(row),
});

export const categoryRecord = (row: Rec): CategoryRecord => ({ id: row.id, name: text(row, 'name'), isArchived: archived(row) });

export const taxRecord = (row: Rec): TaxRecord => ({
  id: row.id,
  name: text(row, 'name'),
  rateBasisPoints: whole(row, 'rateBasisPoints'),
  calculationType: choice(row, 'calculationType', 'TaxCalculationType', 'exclusive'),
  taxCategory: choice(row, 'taxCategory', 'TaxCategory', 'standard'),
  isDefault: flag(row, 'isDefault'),
  isArchived: archived(row),
});

export const catalogLookups = (units: Rec[], categories: Rec[], taxes: Rec[]): CatalogLookups => ({
  units: units.map(unitRecord),
  categories: categories.map(categoryRecord),
  taxes: taxes.map(taxRecord),
});

export const numberSequence = (row: Rec): NumberSequenceRecord => ({
  id: row.id,
  documentType: choice(row, 'documentType', 'NumberedDocument', 'invoice'),
  prefix: text(row, 'prefix'),
  suffix: text(row, 'suffix'),
  padding: whole(row, 'padding', 5),
  nextValue: whole(row, 'nextValue', 1),
  randomizeValue: flag(row, 'randomizeValue'),
  resetYearly: flag(row, 'resetYearly'),
  currentYear: wholeOrNull(row, 'currentYear'),
  revision: row.revision,
});

export const customerRecord = (row: Rec): CustomerRecord => ({
  id: row.id,
  customerType: choice(row, 'customerType', 'CustomerType', 'individual'),
  firstName: text(row, 'firstName'),
  lastName: text(row, 'lastName'),
  displayName: text(row, 'displayName'),
  displayNameCustom: flag(row, 'displayNameCustom'),
  email: textOrNull(row, 'email'),
  phone: textOrNull(row, 'phone'),
  address: textOrNull(row, 'address'),
  postalCode: textOrNull(row, 'postalCode'),
  countryName: textOrNull(row, 'countryName'),
  countryCode: textOrNull(row, 'countryCode'),
  company: textOrNull(row, 'company'),
  jobTitle: textOrNull(row, 'jobTitle'),
  birthday: textOrNull(row, 'birthday'),
  preferredLanguage: textOrNull(row, 'preferredLanguage'),
  languageCode: textOrNull(row, 'languageCode'),
  taxNumber: textOrNull(row, 'taxNumber'),
  leadSource: textOrNull(row, 'leadSource'),
  consentStatus: choice(row, 'consentStatus', 'ConsentStatus', 'unknown'),
  notes: textOrNull(row, 'notes'),
  currencyCode: text(row, 'currencyCode', 'MYR'),
  paymentTermsDays: whole(row, 'paymentTermsDays', 30),
  isIncomplete: flag(row, 'isIncomplete'),
  customFields: Object.fromEntries(
    Object.entries((row.customFields as Row | undefined) ?? {}).filter((entry): entry is [string, string] => typeof entry[1] === 'string'),
  ),
  isArchived: archived(row),
  updatedAt: stamp(row, 'updatedAt'),
});

export const contactVariable = (row: Rec): ContactVariableRecord => ({
  id: row.id,
  companyId: text(row, 'companyId'),
  label: text(row, 'label'),
  variableKey: text(row, 'variableKey'),
  variableType: choice(row, 'variableType', 'VariableType', 'text'),
  options: texts(row.options),
  isArchived: archived(row),
  revision: row.revision,
});

export const contactGroup = (row: Rec): ContactGroupRecord => {
  const customerIds = texts(row.customerIds);
  return {
    id: row.id,
    companyId: text(row, 'companyId'),
    name: text(row, 'name'),
    description: textOrNull(row, 'description'),
    memberCount: customerIds.length,
    revision: row.revision,
    updatedAt: stamp(row, 'updatedAt'),
    customerIds,
  };
};

export const catalogItem = (row: Rec): CatalogItemRecord => ({
  productType: choice(row, 'productType', 'ProductType', 'service'),
  id: row.id,
  itemType: choice(row, 'itemType', 'ItemType', 'service'),
  sku: textOrNull(row, 'sku'),
  name: text(row, 'name'),
  description: textOrNull(row, 'description'),
  imageDataUrl: textOrNull(row, 'imageDataUrl'),
  unitId: textOrNull(row, 'unitId'),
  unitName: textOrNull(row, 'unitName'),
  unitSymbol: textOrNull(row, 'unitSymbol'),
  categoryId: textOrNull(row, 'categoryId'),
  categoryName: textOrNull(row, 'categoryName'),
  sellingPriceMinor: whole(row, 'sellingPriceMinor'),
  priceIsConfigured: flag(row, 'priceIsConfigured', true),
  hasVariants: flag(row, 'hasVariants'),
  costMinor: wholeOrNull(row, 'costMinor'),
  currencyCode: text(row, 'currencyCode', 'MYR'),
  defaultTaxId: textOrNull(row, 'defaultTaxId'),
  taxName: textOrNull(row, 'taxName'),
  isActive: flag(row, 'isActive', true),
  createdAt: stamp(row, 'createdAt'),
  updatedAt: stamp(row, 'updatedAt'),
});

const documentLine = (row: Row, index: number): DocumentLineRecord => ({
  id: text(row, 'id', `line-${index + 1}`),
  itemId: textOrNull(row, 'itemId'),
  description: text(row, 'description'),
  subDescription: textOrNull(row, 'subDescription'),
  unit: textOrNull(row, 'unit'),
  quantityScaled: whole(row, 'quantityScaled'),
  quantityScale: whole(row, 'quantityScale', 1000),
  unitPriceMinor: whole(row, 'unitPriceMinor'),
  discountBasisPoints: whole(row, 'discountBasisPoints'),
  taxId: textOrNull(row, 'taxId'),
  taxName: textOrNull(row, 'taxName'),
  taxRateBasisPoints: whole(row, 'taxRateBasisPoints'),
  taxCalculationType: choice(row, 'taxCalculationType', 'TaxCalculationType', 'exclusive'),
  subtotalMinor: whole(row, 'subtotalMinor'),
  lineDiscountMinor: whole(row, 'lineDiscountMinor'),
  documentDiscountMinor: whole(row, 'documentDiscountMinor'),
  taxableMinor: whole(row, 'taxableMinor'),
  taxMinor: whole(row, 'taxMinor'),
  totalMinor: whole(row, 'totalMinor'),
});

export const salesDocument = (row: Rec): SalesDocument => ({
  id: row.id,
  kind: choice(row, 'kind', 'DocumentKind', 'invoice'),
  number: textOrNull(row, 'number'),
  status: choice(row, 'status', 'DocumentStatus', 'draft'),
  companyId: text(row, 'companyId'),
  customerId: text(row, 'customerId'),
  sourceQuoteId: textOrNull(row, 'sourceQuoteId'),
  convertedInvoiceId: textOrNull(row, 'convertedInvoiceId'),
  issueDate: text(row, 'issueDate'),
  dueDate: text(row, 'dueDate'),
  customerReference: textOrNull(row, 'customerReference'),
  currencyCode: text(row, 'currencyCode', 'MYR'),
  customerName: text(row, 'customerName'),
  customerAddress: textOrNull(row, 'customerAddress'),
  customerTaxNumber: textOrNull(row, 'customerTaxNumber'),
  customerEmail: textOrNull(row, 'customerEmail'),
  customerPhone: textOrNull(row, 'customerPhone'),
  companyName: text(row, 'companyName'),
  companyAddress: textOrNull(row, 'companyAddress'),
  companyAddressHtml: textOrNull(row, 'companyAddressHtml'),
  companyTaxNumber: textOrNull(row, 'companyTaxNumber'),
  companyEmail: textOrNull(row, 'companyEmail'),
  companyPhone: textOrNull(row, 'companyPhone'),
  companyWebsite: textOrNull(row, 'companyWebsite'),
  companyRegistrationNumber: textOrNull(row, 'companyRegistrationNumber'),
  companyLogo: textOrNull(row, 'companyLogo'),
  companyInvoiceFooterHtml: textOrNull(row, 'companyInvoiceFooterHtml'),
  companyTermsHtml: textOrNull(row, 'companyTermsHtml'),
  companyBankDetailsHtml: textOrNull(row, 'companyBankDetailsHtml'),
  companySignature: textOrNull(row, 'companySignature'),
  companyChop: textOrNull(row, 'companyChop'),
  showInvoiceQr: flag(row, 'showInvoiceQr'),
  presentationJson: text(row, 'presentationJson', typeof row.presentation === 'object' && row.presentation !== null ? JSON.stringify(row.presentation) : '{}'),
  verificationCode: textOrNull(row, 'verificationCode'),
  companyCustomFieldsJson: text(row, 'companyCustomFieldsJson', '[]'),
  invoiceTemplateId: textOrNull(row, 'invoiceTemplateId'),
  invoiceTemplateHtml: textOrNull(row, 'invoiceTemplateHtml'),
  invoiceTemplateCss: textOrNull(row, 'invoiceTemplateCss'),
  documentDiscountType: choice(row, 'documentDiscountType', 'DiscountType', 'none'),
  documentDiscountValue: whole(row, 'documentDiscountValue'),
  subtotalMinor: whole(row, 'subtotalMinor'),
  lineDiscountMinor: whole(row, 'lineDiscountMinor'),
  documentDiscountMinor: whole(row, 'documentDiscountMinor'),
  taxMinor: whole(row, 'taxMinor'),
  shippingMinor: whole(row, 'shippingMinor'),
  roundingMinor: whole(row, 'roundingMinor'),
  totalMinor: whole(row, 'totalMinor'),
  paidMinor: whole(row, 'paidMinor'),
  creditMinor: whole(row, 'creditMinor'),
  balanceMinor: whole(row, 'balanceMinor'),
  customerNotes: textOrNull(row, 'customerNotes'),
  internalNotes: textOrNull(row, 'internalNotes'),
  terms: textOrNull(row, 'terms'),
  revision: row.revision,
  issuedAt: textOrNull(row, 'issuedAt'),
  voidedAt: textOrNull(row, 'voidedAt'),
  createdAt: stamp(row, 'createdAt'),
  updatedAt: stamp(row, 'updatedAt'),
  lines: rows(row.lines).map(documentLine),
});

export const documentRow = (row: Rec): DocumentListRecord => {
  const { id, number, status, customerName, issueDate, dueDate, currencyCode, totalMinor, balanceMinor, revision, updatedAt } = salesDocument(row);
  return { id, number, status, customerName, issueDate, dueDate, currencyCode, totalMinor, balanceMinor, revision, updatedAt };
};

const allocation = (row: Row, index: number): AllocationRecord => ({
  id: text(row, 'id', `allocation-${index + 1}`),
  invoiceId: text(row, 'invoiceId'),
  invoiceNumber: text(row, 'invoiceNumber'),
  amountMinor: whole(row, 'amountMinor'),
  createdAt: stamp(row, 'createdAt'),
});

export const paymentDetail = (row: Rec): PaymentDetail => {
  const allocations = rows(row.allocations).map(allocation);
  const amountMinor = whole(row, 'amountMinor');
  const allocatedMinor = allocations.reduce((sum, entry) => sum + entry.amountMinor, 0);
  return {
    id: row.id,
    companyId: text(row, 'companyId'),
    customerId: text(row, 'customerId'),
    paymentNumber: text(row, 'paymentNumber', text(row, 'receiptNumber')),
    paymentDate: text(row, 'paymentDate'),
    method: text(row, 'method', 'cash'),
    amountMinor,
    allocatedMinor,
    unallocatedMinor: amountMinor - allocatedMinor,
    currencyCode: text(row, 'currencyCode', 'MYR'),
    reference: textOrNull(row, 'reference'),
    notes: textOrNull(row, 'notes'),
    status: choice(row, 'status', 'PaymentStatus', 'posted'),
    customerName: text(row, 'customerName'),
    customerEmail: textOrNull(row, 'customerEmail'),
    customerAddress: textOrNull(row, 'customerAddress'),
    customerTaxNumber: textOrNull(row, 'customerTaxNumber'),
    companyName: text(row, 'companyName'),
    companyAddress: textOrNull(row, 'companyAddress'),
    companyTaxNumber: textOrNull(row, 'companyTaxNumber'),
    reversedAt: textOrNull(row, 'reversedAt'),
    revision: row.revision,
    createdAt: stamp(row, 'createdAt'),
    updatedAt: stamp(row, 'updatedAt'),
    isArchived: archived(row),
    allocations,
  };
};

export const paymentRow = (row: Rec): PaymentListRecord => {
  const detail = paymentDetail(row);
  return {
    id: detail.id,
    paymentNumber: detail.paymentNumber,
    paymentDate: detail.paymentDate,
    customerName: detail.customerName,
    method: detail.method,
    amountMinor: detail.amountMinor,
    allocatedMinor: detail.allocatedMinor,
    unallocatedMinor: detail.unallocatedMinor,
    currencyCode: detail.currencyCode,
    reference: detail.reference,
    status: detail.status,
    revision: detail.revision,
    updatedAt: detail.updatedAt,
    isArchived: detail.isArchived,
  };
};

const creditNoteLine = (row: Row, index: number): CreditNoteLineRecord => ({
  id: text(row, 'id', `line-${index + 1}`),
  invoiceItemId: textOrNull(row, 'invoiceItemId'),
  description: text(row, 'description'),
  unit: textOrNull(row, 'unit'),
  quantityScaled: whole(row, 'quantityScaled'),
  quantityScale: whole(row, 'quantityScale', 1000),
  unitPriceMinor: whole(row, 'unitPriceMinor'),
  discountBasisPoints: whole(row, 'discountBasisPoints'),
  taxId: textOrNull(row, 'taxId'),
  taxName: textOrNull(row, 'taxName'),
  taxRateBasisPoints: whole(row, 'taxRateBasisPoints'),
  taxCalculationType: choice(row, 'taxCalculationType', 'TaxCalculationType', 'exclusive'),
  subtotalMinor: whole(row, 'subtotalMinor'),
  discountMinor: whole(row, 'discountMinor'),
  taxableMinor: whole(row, 'taxableMinor'),
  taxMinor: whole(row, 'taxMinor'),
  totalMinor: whole(row, 'totalMinor'),
});

const refund = (row: Row, index: number): RefundRecord => ({
  id: text(row, 'id', `refund-${index + 1}`),
  refundDate: text(row, 'refundDate'),
  amountMinor: whole(row, 'amountMinor'),
  method: text(row, 'method', 'cash'),
  reference: textOrNull(row, 'reference'),
  notes: textOrNull(row, 'notes'),
  status: choice(row, 'status', 'RefundStatus', 'posted'),
  reversedAt: textOrNull(row, 'reversedAt'),
  revision: whole(row, 'revision', 1),
  createdAt: stamp(row, 'createdAt'),
});

export const creditNoteDetail = (row: Rec): CreditNoteDetail => {
  const allocations = rows(row.allocations).map(allocation);
  const refunds = rows(row.refunds).map(refund);
  const totalMinor = whole(row, 'totalMinor');
  const appliedMinor = allocations.reduce((sum, entry) => sum + entry.amountMinor, 0);
  const refundedMinor = refunds.filter((entry) => entry.status === 'posted').reduce((sum, entry) => sum + entry.amountMinor, 0);
  const status = choice(row, 'status', 'CreditNoteStatus', 'draft');
  return {
    id: row.id,
    companyId: text(row, 'companyId'),
    customerId: text(row, 'customerId'),
    invoiceId: textOrNull(row, 'invoiceId'),
    invoiceNumber: textOrNull(row, 'invoiceNumber'),
    creditNoteNumber: textOrNull(row, 'creditNoteNumber'),
    status,
    issueDate: text(row, 'issueDate'),
    currencyCode: text(row, 'currencyCode', 'MYR'),
    customerName: text(row, 'customerName'),
    customerAddress: textOrNull(row, 'customerAddress'),
    customerTaxNumber: textOrNull(row, 'customerTaxNumber'),
    companyName: text(row, 'companyName'),
    companyAddress: textOrNull(row, 'companyAddress'),
    companyTaxNumber: textOrNull(row, 'companyTaxNumber'),
    reason: textOrNull(row, 'reason'),
    notes: textOrNull(row, 'notes'),
    internalNotes: textOrNull(row, 'internalNotes'),
    subtotalMinor: whole(row, 'subtotalMinor', totalMinor),
    taxMinor: whole(row, 'taxMinor'),
    totalMinor,
    appliedMinor,
    refundedMinor,
    availableMinor: status === 'draft' || status === 'void' ? 0 : totalMinor - appliedMinor - refundedMinor,
    issuedAt: textOrNull(row, 'issuedAt'),
    voidedAt: textOrNull(row, 'voidedAt'),
    revision: row.revision,
    createdAt: stamp(row, 'createdAt'),
    updatedAt: stamp(row, 'updatedAt'),
    isArchived: archived(row),
    lines: rows(row.lines).map(creditNoteLine),
    allocations,
    refunds,
  };
};

export const creditNoteRow = (row: Rec): CreditNoteListRecord => {
  const detail = creditNoteDetail(row);
  return {
    id: detail.id,
    creditNoteNumber: detail.creditNoteNumber,
    status: detail.status,
    issueDate: detail.issueDate,
    customerName: detail.customerName,
    invoiceNumber: detail.invoiceNumber,
    currencyCode: detail.currencyCode,
    totalMinor: detail.totalMinor,
    availableMinor: detail.availableMinor,
    revision: detail.revision,
    updatedAt: detail.updatedAt,
    isArchived: detail.isArchived,
  };
};

export const invoiceTemplate = (row: Rec): InvoiceTemplateRecord => ({
  id: row.id,
  companyId: text(row, 'companyId'),
  documentType: choice(row, 'documentType', 'TemplateDocumentType', 'invoice'),
  name: text(row, 'name'),
  description: textOrNull(row, 'description'),
  htmlContent: text(row, 'htmlContent'),
  cssContent: text(row, 'cssContent'),
  revision: row.revision,
  updatedAt: stamp(row, 'updatedAt'),
});

export const recurringProfile = (row: Rec): RecurringProfileRecord => ({
  id: row.id,
  customerId: text(row, 'customerId'),
  customerName: text(row, 'customerName'),
  name: text(row, 'name'),
  frequency: choice(row, 'frequency', 'RecurringFrequency', 'monthly'),
  intervalValue: whole(row, 'intervalValue', 1),
  startDate: text(row, 'startDate'),
  endDate: textOrNull(row, 'endDate'),
  nextRunDate: text(row, 'nextRunDate', text(row, 'startDate')),
  lastRunDate: textOrNull(row, 'lastRunDate'),
  status: choice(row, 'status', 'RecurringStatus', 'active'),
  autoIssue: flag(row, 'autoIssue'),
  revision: row.revision,
  templateJson: text(row, 'templateJson', '{}'),
  runCount: whole(row, 'runCount'),
  updatedAt: stamp(row, 'updatedAt'),
  isArchived: archived(row),
});

export const reminderRule = (row: Rec): ReminderRuleRecord => ({
  id: row.id,
  name: text(row, 'name'),
  offsetDays: whole(row, 'offsetDays'),
  isActive: flag(row, 'isActive', true),
  messageTemplate: text(row, 'messageTemplate'),
  revision: row.revision,
  updatedAt: stamp(row, 'updatedAt'),
  isArchived: archived(row),
});

const attachmentRecord = (row: Row): AttachmentRecord => ({
  id: text(row, 'id'),
  fileName: text(row, 'fileName'),
  contentType: textOrNull(row, 'contentType'),
  sizeBytes: whole(row, 'sizeBytes'),
  sha256: text(row, 'sha256'),
  createdAt: stamp(row, 'createdAt'),
});

export const expenseRecord = (row: Rec): ExpenseRecord => ({
  id: row.id,
  vendorId: textOrNull(row, 'vendorId'),
  vendorName: textOrNull(row, 'vendorName'),
  categoryId: textOrNull(row, 'categoryId'),
  categoryName: textOrNull(row, 'categoryName'),
  customerId: textOrNull(row, 'customerId'),
  projectId: textOrNull(row, 'projectId'),
  expenseDate: text(row, 'expenseDate'),
  description: text(row, 'description'),
  amountMinor: whole(row, 'amountMinor'),
  taxMinor: whole(row, 'taxMinor'),
  currencyCode: text(row, 'currencyCode'),
  paymentMethod: textOrNull(row, 'paymentMethod'),
  isBillable: flag(row, 'isBillable'),
  revision: row.revision,
  updatedAt: stamp(row, 'updatedAt'),
  attachments: rows(row.attachments).map(attachmentRecord),
});

export const lookupRecord = (row: Rec): LookupRecord => ({ id: row.id, name: text(row, 'name') });

export const projectRecord = (row: Rec): ProjectRecord => ({
  id: row.id,
  customerId: textOrNull(row, 'customerId'),
  customerName: textOrNull(row, 'customerName'),
  name: text(row, 'name'),
  status: choice(row, 'status', 'ProjectStatus', 'active'),
  hourlyRateMinor: wholeOrNull(row, 'hourlyRateMinor'),
  currencyCode: textOrNull(row, 'currencyCode'),
  revision: row.revision,
  unbilledSeconds: whole(row, 'unbilledSeconds'),
  unbilledExpenseMinor: whole(row, 'unbilledExpenseMinor'),
  unbilledExpenseCount: whole(row, 'unbilledExpenseCount'),
  runningEntryId: textOrNull(row, 'runningEntryId'),
  updatedAt: stamp(row, 'updatedAt'),
});

export const projectTask = (row: Rec): ProjectTaskRecord => ({
  id: row.id,
  projectId: text(row, 'projectId'),
  name: text(row, 'name'),
  status: choice(row, 'status', 'ProjectTaskStatus', 'open'),
});

export const timeEntry = (row: Rec): TimeEntryRecord => ({
  id: row.id,
  projectId: text(row, 'projectId'),
  projectName: text(row, 'projectName'),
  taskId: textOrNull(row, 'taskId'),
  taskName: textOrNull(row, 'taskName'),
  startedAt: text(row, 'startedAt'),
  endedAt: textOrNull(row, 'endedAt'),
  durationSeconds: wholeOrNull(row, 'durationSeconds'),
  notes: textOrNull(row, 'notes'),
  isBillable: flag(row, 'isBillable'),
  invoiceId: textOrNull(row, 'invoiceId'),
  revision: row.revision,
});
