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
export interface BootstrapPayload {
  activeCompanyId: string | null;
  companies: CompanySummary[];
  dashboard: DashboardSummary | null;
  platform: string;
  appVersion: string;
  locale: LanguageCode;
  theme: ColorTheme;
  appTheme: AppTheme;
}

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
