// Shapes of the command answers that the page's foundation reads.

/** The application error as the command bridge answers it. */
export interface AppErrorPayload {
  code: string;
  message: string;
  field?: string;
}

/** What a failed command rejects with: the error object, or the shell's plain text. */
export type CommandFailure = AppErrorPayload | string;

export type { CompanySummaryRecord as CompanySummary, DashboardMetric, DashboardSummary, Money, RecentInvoice, UpcomingInvoice } from './generated/contract';

export type { ColorTheme, AppTheme } from './generated/contract';

/** The start-up payload. */
export type { BootstrapPayload } from './generated/contract';

/** What company_create takes. */
export type { CreateCompanyInput } from './generated/contract';

export type { UpdatePreferencesInput } from './generated/contract';

/** A JSON object of command arguments. */
export type CommandArgs = Record<string, unknown>;

// --- Document templates and the printed records -------------------------------------

/** The document types a stored template serves. */
export type { TemplateDocumentType } from './generated/contract';

/** One of the company's own templates, as the template commands answer it. */
export type { InvoiceTemplateRecord } from './generated/contract';

/** The kind of a delivered document and how it left the program. */
export type { SourceKind as DeliverySourceKind } from './generated/contract';
export type { DeliveryAction } from './generated/contract';

// The printed records, as the program answers them.
export type {
  AllocationRecord,
  CreditNoteDetail,
  CreditNoteLineRecord,
  DocumentLineRecord,
  PaymentDetail,
  RefundRecord,
  SalesDocument,
} from './generated/contract';

export type { CreditNoteStatus } from './generated/contract';
