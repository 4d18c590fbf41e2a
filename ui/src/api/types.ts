// Shapes of the command answers that the page's foundation reads.
import type { LanguageCode } from '../i18n/types';

/** The application error as the command bridge answers it. */
export interface AppErrorPayload {
  code: string;
  message: string;
  field?: string;
}

/** What a failed command rejects with: the error object, or the shell's plain text. */
export type CommandFailure = AppErrorPayload | string;

export interface Money {
  minorUnits: number;
  currencyCode: string;
}

export interface CompanySummary {
  id: string;
  name: string;
  currencyCode: string;
  isActive: boolean;
}

export interface DashboardMetric {
  key: 'invoiced' | 'outstanding' | 'collected' | 'expenses';
  label: string;
  value: Money;
  changeBasisPoints: number | null;
}

export interface RecentInvoice {
  id: string;
  invoiceNumber: string;
  customerName: string;
  issueDate: string;
  dueDate: string;
  total: Money;
  balance: Money;
  status: string;
}

export interface UpcomingInvoice {
  id: string;
  invoiceNumber: string;
  customerName: string;
  dueDate: string;
  balance: Money;
  daysUntilDue: number;
}

export interface DashboardSummary {
  metrics: DashboardMetric[];
  monthlyRevenue: number[];
  recentInvoices: RecentInvoice[];
  upcomingInvoices: UpcomingInvoice[];
}

export type ColorTheme = 'light' | 'dark';
export type AppTheme = 'classic' | 'office';

/** The start-up payload. */
export type { BootstrapPayload } from './generated/contract';

export interface CreateCompanyInput {
  name: string;
  currencyCode: string;
  locale: string;
  logoDataUrl?: string;
  registrationNumber?: string;
  taxNumber?: string;
  email?: string;
  phone?: string;
  address?: string;
  defaultInvoiceTemplateId?: string;
  defaultQuoteTemplateId?: string;
  defaultReceiptTemplateId?: string;
  defaultCreditNoteTemplateId?: string;
  defaultShowLineDiscount?: boolean;
  defaultShowDocumentDiscount?: boolean;
  defaultShowShipping?: boolean;
  defaultShowTax?: boolean;
  defaultRoundingMinor?: number;
  defaultTax?: { name: string; rateBasisPoints: number; calculationType: 'exclusive' | 'inclusive' };
}

export interface UpdatePreferencesInput {
  locale?: LanguageCode;
  theme?: ColorTheme;
  appTheme?: AppTheme;
}

/** A JSON object of command arguments. */
export type CommandArgs = Record<string, unknown>;

// --- Document templates and the printed records -------------------------------------

/** The document types a stored template serves. */
export type TemplateDocumentType = 'quote' | 'invoice' | 'receipt' | 'credit_note';

/** One of the company's own templates, as the template commands answer it. */
export interface InvoiceTemplateRecord {
  id: string;
  companyId: string;
  documentType: TemplateDocumentType;
  name: string;
  description: string | null;
  htmlContent: string;
  cssContent: string;
  revision: number;
  updatedAt: string;
}

/** The kind of a delivered document and how it left the program. */
export type DeliverySourceKind = 'quote' | 'invoice' | 'payment_receipt' | 'credit_note';
export type DeliveryAction = 'export' | 'print' | 'share' | 'email';

/** One line of a quote or invoice with its stored amounts. */
export interface DocumentLineRecord {
  id: string;
  itemId: string | null;
  description: string;
  subDescription: string | null;
  unit: string | null;
  quantityScaled: number;
  quantityScale: number;
  unitPriceMinor: number;
  discountBasisPoints: number;
  taxId: string | null;
  taxName: string | null;
  taxRateBasisPoints: number;
  taxCalculationType: string;
  subtotalMinor: number;
  lineDiscountMinor: number;
  documentDiscountMinor: number;
  taxableMinor: number;
  taxMinor: number;
  totalMinor: number;
}

/** One saved quote or invoice with its snapshots, amounts and lines (document_get and the document commands). */
export interface SalesDocument {
  id: string;
  kind: 'quote' | 'invoice';
  /** Absent while the document is a draft. */
  number: string | null;
  status: string;
  companyId: string;
  customerId: string;
  sourceQuoteId: string | null;
  convertedInvoiceId: string | null;
  issueDate: string;
  /** A quote's expiry date. */
  dueDate: string;
  customerReference: string | null;
  currencyCode: string;
  customerName: string;
  customerAddress: string | null;
  customerTaxNumber: string | null;
  customerEmail: string | null;
  customerPhone: string | null;
  companyName: string;
  companyAddress: string | null;
  companyAddressHtml: string | null;
  companyTaxNumber: string | null;
  companyEmail: string | null;
  companyPhone: string | null;
  companyWebsite: string | null;
  companyRegistrationNumber: string | null;
  companyLogo: string | null;
  companyInvoiceFooterHtml: string | null;
  companyTermsHtml: string | null;
  companyBankDetailsHtml: string | null;
  companySignature: string | null;
  companyChop: string | null;
  showInvoiceQr: boolean;
  /** The document's presentation options as stored JSON text. */
  presentationJson: string;
  verificationCode: string | null;
  /** The company's custom fields as stored JSON text (a list of label and value). */
  companyCustomFieldsJson: string;
  invoiceTemplateId: string | null;
  invoiceTemplateHtml: string | null;
  invoiceTemplateCss: string | null;
  documentDiscountType: string;
  documentDiscountValue: number;
  subtotalMinor: number;
  lineDiscountMinor: number;
  documentDiscountMinor: number;
  taxMinor: number;
  shippingMinor: number;
  roundingMinor: number;
  totalMinor: number;
  paidMinor: number;
  creditMinor: number;
  balanceMinor: number;
  customerNotes: string | null;
  internalNotes: string | null;
  terms: string | null;
  revision: number;
  issuedAt: string | null;
  voidedAt: string | null;
  createdAt: string;
  updatedAt: string;
  lines: DocumentLineRecord[];
}

/** One allocation of a payment or credit note to an invoice. */
export interface AllocationRecord {
  id: string;
  invoiceId: string;
  /** Empty when the invoice has no number. */
  invoiceNumber: string;
  amountMinor: number;
  createdAt: string;
}

/** One payment with its snapshots and allocations (payment_get and the payment commands). */
export interface PaymentDetail {
  id: string;
  companyId: string;
  customerId: string;
  paymentNumber: string;
  paymentDate: string;
  method: string;
  amountMinor: number;
  allocatedMinor: number;
  unallocatedMinor: number;
  currencyCode: string;
  reference: string | null;
  notes: string | null;
  status: 'posted' | 'reversed';
  customerName: string;
  customerEmail: string | null;
  customerAddress: string | null;
  customerTaxNumber: string | null;
  companyName: string;
  companyAddress: string | null;
  companyTaxNumber: string | null;
  reversedAt: string | null;
  revision: number;
  createdAt: string;
  updatedAt: string;
  isArchived: boolean;
  allocations: AllocationRecord[];
}

/** One line of a credit note. */
export interface CreditNoteLineRecord {
  id: string;
  invoiceItemId: string | null;
  description: string;
  unit: string | null;
  quantityScaled: number;
  quantityScale: number;
  unitPriceMinor: number;
  discountBasisPoints: number;
  taxId: string | null;
  taxName: string | null;
  taxRateBasisPoints: number;
  taxCalculationType: string;
  subtotalMinor: number;
  discountMinor: number;
  taxableMinor: number;
  taxMinor: number;
  totalMinor: number;
}

/** One refund of a credit note. */
export interface RefundRecord {
  id: string;
  refundDate: string;
  amountMinor: number;
  method: string;
  reference: string | null;
  notes: string | null;
  status: 'posted' | 'reversed';
  reversedAt: string | null;
  revision: number;
  createdAt: string;
}

export type CreditNoteStatus = 'draft' | 'issued' | 'partially_applied' | 'applied' | 'void';

/** One credit note with its amounts, lines, allocations and refunds (credit_note_get and the credit-note commands). */
export interface CreditNoteDetail {
  id: string;
  companyId: string;
  customerId: string;
  invoiceId: string | null;
  invoiceNumber: string | null;
  /** Absent while the credit note is a draft. */
  creditNoteNumber: string | null;
  status: CreditNoteStatus;
  issueDate: string;
  currencyCode: string;
  customerName: string;
  customerAddress: string | null;
  customerTaxNumber: string | null;
  companyName: string;
  companyAddress: string | null;
  companyTaxNumber: string | null;
  reason: string | null;
  notes: string | null;
  internalNotes: string | null;
  subtotalMinor: number;
  taxMinor: number;
  totalMinor: number;
  appliedMinor: number;
  refundedMinor: number;
  availableMinor: number;
  issuedAt: string | null;
  voidedAt: string | null;
  revision: number;
  createdAt: string;
  updatedAt: string;
  isArchived: boolean;
  lines: CreditNoteLineRecord[];
  allocations: AllocationRecord[];
  refunds: RefundRecord[];
}
