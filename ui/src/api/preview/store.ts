// The browser-preview store: when the page runs without the program (a plain
// development server), the client functions answer from this in-memory
// demonstration data. Only the language and theme preferences survive a reload
// (browser storage key tallowen.preferences.v1). Refusals use the back end's
// error shape, so screens handle both modes alike.
import { isLanguageCode } from '../../i18n/catalog';
import { formatCurrency, toIsoDate } from '../../lib/format';
import type { AppErrorPayload, BootstrapPayload, CommandArgs } from '../types';
import type {
  AdjustInventoryInput,
  AnswerOf,
  ArgumentsOf,
  BackupHistoryRecord,
  BackupSettingsRecord,
  BulkDocumentActionInput,
  CalculateInvoiceInput,
  CalculateLineInput,
  CommandName,
  CsvEntity,
  InventoryLevelRecord,
  InventoryMovementRecord,
  ListExpensesInput,
  NotificationSettings,
  NumberedDocument,
  ReportValue,
  RunReportInput,
  SaveDocumentLineInput,
  SaveRecurringProfileInput,
  UpdatePreferencesInput,
  CompanyProfile,
  DashboardSummary,
  ExpenseList, ContactSyncStatus, CustomerCreditSummary, DocumentCalculation, OpenInvoiceRecord } from '../generated/contract';
import { enumTexts } from '../generated/contract';
import { placeholderPdfArtifact } from './placeholderPdf';
import * as answers from './records';
import type { Rec } from './records';

/** How the preview answers one command: its arguments and answer as the contract gives them. */
type Handler<C extends CommandName> = (args: ArgumentsOf<C>) => AnswerOf<C>;
type Handlers = { [C in CommandName]?: Handler<C> };

export const PREVIEW_PREFERENCES_KEY = 'tallowen.preferences.v1';
export const PREVIEW_APP_VERSION = '0.1.0';

/** The preview's stored preferences: every one the preferences command takes, always set. */
type Preferences = { [K in keyof UpdatePreferencesInput]-?: NonNullable<UpdatePreferencesInput[K]> };

const DEFAULT_PREFERENCES: Preferences = { locale: 'en', theme: 'light', appTheme: 'office' };

// ---------------------------------------------------------------- helpers

const reject = (error: AppErrorPayload): never => {
  throw error;
};
const notFound = () => reject({ code: 'not_found', message: 'The requested record was not found.' });
const conflict = () => reject({ code: 'conflict', message: 'That change conflicts with the current record state.' });
const validation = (field: string, message: string) => reject({ code: 'validation', message, field });

/** The file's entity as the program reads it: one of the contract's texts exactly, else refused. */
const csvEntity = (entity: unknown): CsvEntity =>
  enumTexts.CsvEntity.find((known) => known === entity) ?? validation('entity', 'Choose customers or items.');

function newId(): string {
  if (typeof crypto !== 'undefined' && typeof crypto.randomUUID === 'function') return crypto.randomUUID();
  return `preview-${Date.now().toString(36)}-${Math.random().toString(36).slice(2, 10)}`;
}

const now = () => new Date().toISOString();
const today = () => toIsoDate(new Date());
function addDays(iso: string, days: number): string {
  const date = new Date(`${iso}T12:00:00`);
  date.setDate(date.getDate() + days);
  return toIsoDate(date);
}

/** The command's `input` object; any other value is refused as the program's shell refuses arguments of the wrong shape. */
function input<I extends object>(args: { input: I }): I {
  const value: unknown = args.input;
  if (typeof value !== 'object' || value === null || Array.isArray(value)) throw new TypeError('input');
  return args.input;
}
const text = (value: unknown): string => (typeof value === 'string' ? value : '');
/** The value when it is one of the enumeration's texts, else the fallback. */
const enumText = <E extends keyof typeof enumTexts>(enumeration: E, value: unknown, fallback: (typeof enumTexts)[E][number]): (typeof enumTexts)[E][number] =>
  typeof value === 'string' && (enumTexts[enumeration] as readonly string[]).includes(value) ? (value as (typeof enumTexts)[E][number]) : fallback;
/** A list as sent (a wrong shape reads as none). */
function list<T>(value: readonly T[] | null | undefined): T[];
function list(value: unknown): unknown[];
function list(value: unknown): unknown[] {
  return Array.isArray(value) ? value : [];
}
const num = (value: unknown, fallback = 0): number => (typeof value === 'number' && Number.isFinite(value) ? value : fallback);

function page<T>(items: T[], limitValue: unknown, offsetValue: unknown) {
  const limit = Math.max(1, num(limitValue, 25));
  const offset = Math.max(0, num(offsetValue, 0));
  return { items: items.slice(offset, offset + limit), total: items.length, limit, offset };
}

/** A page of stored rows answered as records. */
function pageOfRecords<T>(rows: { items: Rec[]; total: number; limit: number; offset: number }, answer: (row: Rec) => T) {
  return { ...rows, items: rows.items.map(answer) };
}

function matches(record: Rec, search: string, fields: string[]): boolean {
  const needle = search.trim().toLowerCase();
  if (needle === '') return true;
  return fields.some((field) => text(record[field]).toLowerCase().includes(needle));
}

const byUpdatedDesc = (a: Rec, b: Rec) => text(b.updatedAt).localeCompare(text(a.updatedAt)) || b.id.localeCompare(a.id);

function find(list: Rec[], id: unknown): Rec {
  const record = list.find((entry) => entry.id === id);
  return record ?? notFound();
}

/** Replaces a record (checking the revision when one is given) or adds a new one. */
function save(list: Rec[], values: object): Rec {
  const { id: sentId, revision } = values as { id?: unknown; revision?: unknown };
  const id = text(sentId);
  const existing = id === '' ? undefined : list.find((entry) => entry.id === id);
  if (existing) {
    if (revision !== undefined && revision !== null && revision !== existing.revision) conflict();
    const next: Rec = { ...existing, ...values, id: existing.id, revision: existing.revision + 1, updatedAt: now() };
    list.splice(list.indexOf(existing), 1, next);
    return next;
  }
  const created: Rec = { ...values, id: newId(), revision: 1, createdAt: now(), updatedAt: now() };
  list.push(created);
  return created;
}

function touch(record: Rec, changes: Record<string, unknown>): Rec {
  Object.assign(record, changes, { revision: record.revision + 1, updatedAt: now() });
  return record;
}

// ---------------------------------------------------------------- preferences

function readPreferences(): Preferences {
  const preferences = { ...DEFAULT_PREFERENCES };
  let raw: string | null;
  try {
    raw = globalThis.localStorage?.getItem(PREVIEW_PREFERENCES_KEY) ?? null;
  } catch {
    return preferences;
  }
  if (raw === null) return preferences;
  let stored: unknown;
  try {
    stored = JSON.parse(raw);
  } catch {
    globalThis.localStorage?.removeItem(PREVIEW_PREFERENCES_KEY);
    return preferences;
  }
  if (typeof stored !== 'object' || stored === null) return preferences;
  const { locale, theme, appTheme } = stored as Record<string, unknown>;
  if (isLanguageCode(locale)) preferences.locale = locale;
  preferences.theme = enumText('ColorTheme', theme, preferences.theme);
  preferences.appTheme = enumText('AppTheme', appTheme, preferences.appTheme);
  return preferences;
}

function writePreferences(preferences: Preferences): void {
  try {
    globalThis.localStorage?.setItem(PREVIEW_PREFERENCES_KEY, JSON.stringify(preferences));
  } catch {
    // Storage may be unavailable (private mode); the change then lasts until reload.
  }
}

// ---------------------------------------------------------------- demo data

interface PreviewState {
  preferences: Preferences;
  activeCompanyId: string | null;
  companies: Rec[];
  customers: Rec[];
  items: Rec[];
  documents: Rec[];
  payments: Rec[];
  creditNotes: Rec[];
  contactVariables: Rec[];
  contactGroups: Rec[];
  units: Rec[];
  categories: Rec[];
  taxes: Rec[];
  templates: Rec[];
  sequences: Rec[];
  expenses: Rec[];
  expenseVendors: Rec[];
  expenseCategories: Rec[];
  recurringProfiles: Rec[];
  reminderRules: Rec[];
  projects: Rec[];
  tasks: Rec[];
  timeEntries: Rec[];
  backupHistory: BackupHistoryRecord[];
  inventoryLevels: InventoryLevelRecord[];
  inventoryMovements: InventoryMovementRecord[];
  notificationSettings: Partial<NotificationSettings>;
  backupSettings: BackupSettingsRecord;
  /** The app lock: its status and the secret set in this preview (never stored). */
  security: { enabled: boolean; autoLockMinutes: number; biometricEnabled: boolean; secret: string | null };
}

const DEMO_COMPANY_ID = 'preview-company';

function rec(values: Record<string, unknown> & { id: string }): Rec {
  return { revision: 1, createdAt: now(), updatedAt: now(), ...values };
}

/** The prefix of each demonstration number sequence. */
const SEQUENCE_PREFIXES: Readonly<Record<NumberedDocument, string>> = { invoice: 'INV', quote: 'QUO', credit_note: 'CN', receipt: 'REC' };

function demoState(): PreviewState {
  const issue = addDays(today(), -12);
  const customers = [
    rec({ id: 'preview-customer-1', customerType: 'company', displayName: 'Harbour Lane Studio', firstName: 'Aina', lastName: 'Rahman', email: 'accounts@harbourlane.example', phone: '+60123456789', currencyCode: 'MYR', paymentTermsDays: 30, isArchived: false, companyId: DEMO_COMPANY_ID }),
    rec({ id: 'preview-customer-2', customerType: 'individual', displayName: 'Daniel Tan', firstName: 'Daniel', lastName: 'Tan', email: 'daniel.tan@example.com', phone: '', currencyCode: 'MYR', paymentTermsDays: 14, isArchived: false, companyId: DEMO_COMPANY_ID }),
  ];
  const documents = [
    rec({ id: 'preview-invoice-1', kind: 'invoice', number: 'INV-00001', status: 'issued', customerId: 'preview-customer-1', customerName: 'Harbour Lane Studio', issueDate: issue, dueDate: addDays(issue, 30), currencyCode: 'MYR', totalMinor: 530000, balanceMinor: 530000, archived: false, companyId: DEMO_COMPANY_ID }),
    rec({ id: 'preview-invoice-2', kind: 'invoice', status: 'draft', customerId: 'preview-customer-2', customerName: 'Daniel Tan', issueDate: today(), dueDate: addDays(today(), 30), currencyCode: 'MYR', totalMinor: 120000, balanceMinor: 120000, archived: false, companyId: DEMO_COMPANY_ID }),
    rec({ id: 'preview-quote-1', kind: 'quote', number: 'QUO-00001', status: 'issued', customerId: 'preview-customer-2', customerName: 'Daniel Tan', issueDate: issue, dueDate: addDays(issue, 14), currencyCode: 'MYR', totalMinor: 88000, balanceMinor: 88000, archived: false, companyId: DEMO_COMPANY_ID }),
  ];
  return {
    preferences: readPreferences(),
    activeCompanyId: DEMO_COMPANY_ID,
    companies: [
      rec({ id: DEMO_COMPANY_ID, name: 'Demo Trading Sdn Bhd', currencyCode: 'MYR', locale: 'en-MY', email: 'billing@demo-trading.example', registrationNumber: '202401000001', fiscalYearStartMonth: 1 }),
    ],
    customers,
    items: [
      rec({ id: 'preview-item-1', name: 'Design consultation', sku: 'SRV-001', itemType: 'service', productType: 'service', sellingPriceMinor: 25000, currencyCode: 'MYR', priceIsConfigured: true, hasVariants: false, isActive: true, companyId: DEMO_COMPANY_ID }),
      rec({ id: 'preview-item-2', name: 'Printed brochure (box of 100)', sku: 'PRD-001', itemType: 'product', productType: 'physical', sellingPriceMinor: 18000, currencyCode: 'MYR', priceIsConfigured: true, hasVariants: false, isActive: true, companyId: DEMO_COMPANY_ID }),
    ],
    documents,
    payments: [],
    creditNotes: [],
    contactVariables: [],
    contactGroups: [],
    units: [rec({ id: 'preview-unit-1', name: 'Each', symbol: 'ea', isSystem: true, isArchived: false })],
    categories: [],
    taxes: [rec({ id: 'preview-tax-1', name: 'SST', rateBasisPoints: 600, calculationType: 'exclusive', taxCategory: 'standard', isDefault: true, isActive: true })],
    templates: [],
    sequences: enumTexts.NumberedDocument.map((documentType, index) =>
      rec({ id: `preview-sequence-${index + 1}`, documentType, prefix: SEQUENCE_PREFIXES[documentType], suffix: '', padding: 5, nextValue: 2, randomizeValue: false, resetYearly: true, currentYear: null }),
    ),
    expenses: [],
    expenseVendors: [],
    expenseCategories: [],
    recurringProfiles: [],
    reminderRules: [],
    projects: [],
    tasks: [],
    timeEntries: [],
    backupHistory: [],
    inventoryLevels: [
      { itemId: 'item-demo', name: 'Presentation folder', sku: 'FOLDER-01', trackInventory: true, quantityScaled: 8500, quantityScale: 1000, reorderLevelScaled: 10000, isLowStock: true, costMinor: 650, sellingPriceMinor: 1200, currencyCode: 'MYR' },
    ],
    inventoryMovements: [],
    notificationSettings: { enabled: false },
    backupSettings: { frequency: 'manual', retentionCount: 5, lastBackupAt: null },
    security: { enabled: false, autoLockMinutes: 15, biometricEnabled: false, secret: null },
  };
}

let state: PreviewState | null = null;
function store(): PreviewState {
  state ??= demoState();
  return state;
}

/** Forgets every change and reads the stored preferences again (tests, reloads). */
export function resetPreviewStore(): void {
  state = null;
}

// ---------------------------------------------------------------- start-up payload

const money = (minorUnits: number, currencyCode: string) => ({ minorUnits, currencyCode });

// Reports outside the program: fixed figures, and the preview's own expenses.
const PREVIEW_SALES_MINOR = 5_478_000;
const PREVIEW_SERIES = [12, 20, 16, 29, 34, 48];
const previewMoney = (minorUnits: number) => formatCurrency(money(minorUnits, 'MYR'));

function previewReport(request: RunReportInput): ReportValue {
  const kind = request.kind;
  const expenses = store().expenses.filter((e) => e.archived !== true);
  const expenseSum = expenses.reduce((total, e) => total + num(e.amountMinor) + num(e.taxMinor), 0);
  let columns = ['Period', 'Records', 'Amount'];
  let rows = [['Current period', '1', previewMoney(PREVIEW_SALES_MINOR)]];
  let totalMinor = PREVIEW_SALES_MINOR;
  let secondaryTotalMinor: number | null = null;
  if (kind === 'expenses') {
    columns = ['Date', 'Description', 'Vendor', 'Amount'];
    rows = expenses.map((e) => [
      text(e.expenseDate),
      text(e.description),
      text(e.vendorName) || '\u2014',
      ((num(e.amountMinor) + num(e.taxMinor)) / 100).toFixed(2),
    ]);
    totalMinor = expenseSum;
  } else if (kind === 'profit') {
    columns = ['Measure', 'Amount'];
    totalMinor = PREVIEW_SALES_MINOR - expenseSum;
    secondaryTotalMinor = expenseSum;
    rows = [
      ['Sales', previewMoney(PREVIEW_SALES_MINOR)],
      ['Expenses', previewMoney(expenseSum)],
      ['Estimated profit', previewMoney(totalMinor)],
    ];
  }
  return {
    kind,
    title: kind.replace(/_/g, ' '),
    startDate: text(request.startDate),
    endDate: text(request.endDate),
    currencyCode: 'MYR',
    columns,
    rows,
    totalMinor,
    secondaryTotalMinor,
    series: PREVIEW_SERIES,
    currencyTotals: [{ currencyCode: 'MYR', totalMinor, secondaryTotalMinor }],
  };
}

function utf8Base64(contents: string): string {
  let binary = '';
  for (const byte of new TextEncoder().encode(contents)) binary += String.fromCharCode(byte);
  return btoa(binary);
}

function dashboardFor(companyId: string): DashboardSummary {
  const s = store();
  const company = find(s.companies, companyId);
  const currency = text(company.currencyCode);
  const invoices = s.documents.filter((d) => d.companyId === companyId && d.kind === 'invoice');
  const counted = invoices.filter((d) => d.status !== 'draft' && d.status !== 'void');
  const sum = (list: Rec[], field: string) => list.reduce((total, entry) => total + num(entry[field]), 0);
  const open = invoices.filter((d) => ['issued', 'partially_paid', 'overdue'].includes(text(d.status)));
  const monthlyRevenue: number[] = [];
  const start = new Date();
  start.setDate(1);
  for (let back = 11; back >= 0; back -= 1) {
    const month = new Date(start.getFullYear(), start.getMonth() - back, 1);
    const key = toIsoDate(month).slice(0, 7);
    monthlyRevenue.push(sum(counted.filter((d) => text(d.issueDate).startsWith(key)), 'totalMinor'));
  }
  const todayIso = today();
  const daysBetween = (from: string, to: string) =>
    Math.round((Date.parse(`${to}T00:00:00Z`) - Date.parse(`${from}T00:00:00Z`)) / 86_400_000);
  return {
    metrics: [
      { key: 'invoiced', label: 'Total invoiced', value: money(sum(counted, 'totalMinor'), currency), changeBasisPoints: null },
      { key: 'outstanding', label: 'Outstanding', value: money(sum(open, 'balanceMinor'), currency), changeBasisPoints: null },
      {
        key: 'collected',
        label: 'Collected',
        value: money(sum(s.payments.filter((p) => p.companyId === companyId && p.status === 'posted'), 'amountMinor'), currency),
        changeBasisPoints: null,
      },
      {
        key: 'expenses',
        label: 'Expenses',
        value: money(sum(s.expenses.filter((e) => e.companyId === companyId), 'amountMinor'), currency),
        changeBasisPoints: null,
      },
    ],
    monthlyRevenue,
    recentInvoices: [...invoices].sort(byUpdatedDesc).slice(0, 8).map((d) => ({
      id: d.id,
      invoiceNumber: text(d.number) || 'Draft',
      customerName: text(d.customerName),
      issueDate: text(d.issueDate),
      dueDate: text(d.dueDate),
      total: money(num(d.totalMinor), text(d.currencyCode)),
      balance: money(num(d.balanceMinor), text(d.currencyCode)),
      status: enumText('DocumentStatus', d.status, 'draft'),
    })),
    upcomingInvoices: invoices
      .filter((d) => ['issued', 'partially_paid'].includes(text(d.status)) && num(d.balanceMinor) > 0 && text(d.dueDate) >= todayIso)
      .sort((a, b) => text(a.dueDate).localeCompare(text(b.dueDate)))
      .slice(0, 5)
      .map((d) => ({
        id: d.id,
        invoiceNumber: text(d.number) || 'Draft',
        customerName: text(d.customerName),
        dueDate: text(d.dueDate),
        balance: money(num(d.balanceMinor), text(d.currencyCode)),
        daysUntilDue: daysBetween(todayIso, text(d.dueDate)),
      })),
  };
}

function bootstrapPayload(): BootstrapPayload {
  const s = store();
  return {
    activeCompanyId: s.activeCompanyId,
    companies: [...s.companies]
      .sort((a, b) => (text(a.name) < text(b.name) ? -1 : text(a.name) > text(b.name) ? 1 : 0))
      .map((c) => ({ id: c.id, name: text(c.name), currencyCode: text(c.currencyCode), isActive: c.id === s.activeCompanyId })),
    dashboard: s.activeCompanyId === null ? null : dashboardFor(s.activeCompanyId),
    platform: 'browser-preview',
    appVersion: PREVIEW_APP_VERSION,
    locale: s.preferences.locale,
    theme: s.preferences.theme,
    appTheme: s.preferences.appTheme,
  };
}

// ---------------------------------------------------------------- handlers

/** The stored notification settings, over the defaults of a company that never saved them. */
function previewNotificationSettings(companyId: string): NotificationSettings {
  return {
    companyId,
    enabled: false,
    invoiceDueSoon: true,
    invoiceOverdue: true,
    quoteExpiring: true,
    paymentReminders: true,
    recurringActivity: true,
    lowStock: true,
    backupReminders: true,
    timerReminders: true,
    dueSoonDays: 3,
    quoteExpiryDays: 3,
    timerHours: 8,
    revision: 0,
    permissionState: 'granted',
    ...store().notificationSettings,
  };
}

/** A profile keeps its customer name, schedule and run count; its template is stored as text. */
function saveRecurringProfile(values: SaveRecurringProfileInput): Rec {
  const existing = store().recurringProfiles.find((entry) => entry.id === values.id);
  const customer = store().customers.find((entry) => entry.id === values.customerId);
  const { template, ...fields } = values;
  return save(store().recurringProfiles, {
    isArchived: false,
    ...fields,
    customerName: existing?.customerName ?? text(customer?.displayName),
    nextRunDate: existing?.nextRunDate ?? values.startDate,
    lastRunDate: existing?.lastRunDate ?? null,
    runCount: existing?.runCount ?? 0,
    templateJson: JSON.stringify(template),
  });
}

/** The filters of the list commands that the preview honours. */
interface ListQuery {
  companyId: string;
  search?: string | null;
  archived?: boolean | null;
  archivedOnly?: boolean | null;
  includeArchived?: boolean | null;
  status?: string | null;
  limit?: number | null;
  offset?: number | null;
}

/** The rows of a list that match its query's company, archived state and search, newest first. */
function matching(list: Rec[], query: ListQuery, options: { search: string[]; archivedField?: string }): Rec[] {
  const companyId = text(query.companyId);
  const archived = query.archived === true || query.archivedOnly === true || query.status === 'archived';
  return list
    .filter((entry) => entry.companyId === undefined || companyId === '' || entry.companyId === companyId)
    .filter((entry) => (options.archivedField ? Boolean(entry[options.archivedField]) === archived || query.includeArchived === true : true))
    .filter((entry) => matches(entry, text(query.search), options.search))
    .sort(byUpdatedDesc);
}

function listOf(list: Rec[], query: ListQuery, options: { search: string[]; archivedField?: string }) {
  return page(matching(list, query, options), query.limit, query.offset);
}

/** A page of expenses with the total of all that match: the company's currency apart, each other currency on its own. */
function expenseList(query: ListExpensesInput): ExpenseList {
  const options = { search: ['description', 'vendorName', 'reference'], archivedField: 'archived' };
  const all = matching(store().expenses, query, options);
  const company = store().companies.find((entry) => entry.id === query.companyId);
  const companyCurrency = text(company?.currencyCode);
  const totals = new Map<string, number>();
  for (const expense of all.map(answers.expenseRecord))
    totals.set(expense.currencyCode, (totals.get(expense.currencyCode) ?? 0) + expense.amountMinor + expense.taxMinor);
  const otherCurrencyTotals = [...totals].filter(([currency]) => currency !== companyCurrency).map(([currencyCode, totalMinor]) => ({ currencyCode, totalMinor }));
  return { ...pageOfRecords(listOf(store().expenses, query, options), answers.expenseRecord), totalMinor: totals.get(companyCurrency) ?? 0, otherCurrencyTotals };
}

function setFlag(list: Rec[], id: unknown, field: string, value: boolean): Rec {
  return touch(find(list, id), { [field]: value });
}

function removeOne(list: Rec[], id: unknown): null {
  const record = find(list, id);
  list.splice(list.indexOf(record), 1);
  return null;
}

/** The document (or quote) that an action names, at the revision it was sent with. */
type DocumentActionArgs = { input: { documentId?: string; quoteId?: string; revision?: number } };

function documentAction(status: string | null, extra: Record<string, unknown> = {}) {
  return (args: DocumentActionArgs): Rec => {
    const values = input(args);
    const record = find(store().documents, values.documentId ?? values.quoteId);
    if (values.revision !== undefined && values.revision !== record.revision) conflict();
    return touch(record, status === null ? extra : { status, ...extra });
  };
}
const answeredDocument = (action: (args: DocumentActionArgs) => Rec) => (args: DocumentActionArgs) => answers.salesDocument(action(args));
const answeredNothing = (action: (args: DocumentActionArgs) => unknown) => (args: DocumentActionArgs) => (action(args), null);

/** The lines of a draft as saved: each with its id and its amounts. */
function savedLines(values: { lines: readonly SaveDocumentLineInput[] }, totals: DocumentCalculation) {
  return list(values.lines).map((sent, index) => {
    const amounts = totals.lines[index];
    const tax = store().taxes.find((entry) => entry.id === sent.taxId);
    return {
      ...sent,
      id: text(sent.id) || newId(),
      taxName: tax ? text(tax.name) : null,
      taxRateBasisPoints: tax ? num(tax.rateBasisPoints) : 0,
      taxCalculationType: tax ? text(tax.calculationType) : 'exclusive',
      subtotalMinor: amounts?.subtotalMinor ?? 0,
      lineDiscountMinor: amounts?.discountMinor ?? 0,
      documentDiscountMinor: 0,
      taxableMinor: amounts?.taxableMinor ?? 0,
      taxMinor: amounts?.taxMinor ?? 0,
      totalMinor: amounts?.totalMinor ?? 0,
    };
  });
}

function openInvoice(d: Rec): OpenInvoiceRecord {
  const document = answers.salesDocument(d);
  return {
    id: document.id,
    invoiceNumber: document.number ?? '',
    customerId: document.customerId,
    customerName: document.customerName,
    issueDate: document.issueDate,
    dueDate: document.dueDate,
    currencyCode: document.currencyCode,
    totalMinor: document.totalMinor,
    balanceMinor: document.balanceMinor,
  };
}

/** Outside the desktop program there is no contact sync. */
const CONTACT_SYNC_ABSENT: ContactSyncStatus = {
  supported: false,
  mode: 'manual',
  peers: [],
  lastSyncAt: null,
  boundCompanyId: null,
  availableForCompany: false,
  lastError: null,
};

function manyDocuments(archived: boolean | 'delete') {
  return (args: { input: BulkDocumentActionInput }): number => {
    const values = input(args);
    const entries = Array.isArray(values.documents) ? values.documents : [];
    const s = store();
    for (const entry of entries) {
      const record = find(s.documents, entry.documentId);
      if (archived === 'delete') s.documents.splice(s.documents.indexOf(record), 1);
      else touch(record, { archived });
    }
    return entries.length;
  };
}

function catalogLookups() {
  const s = store();
  return answers.catalogLookups(s.units, s.categories, s.taxes);
}

function companyProfile(companyId: unknown): CompanyProfile {
  const company = find(store().companies, companyId);
  const profile: CompanyProfile = {
    id: company.id,
    name: '',
    logoDataUrl: null,
    registrationNumber: null,
    taxNumber: null,
    businessAddress: null,
    businessAddressHtml: null,
    phone: null,
    email: null,
    website: null,
    currencyCode: 'MYR',
    locale: 'en-MY',
    fiscalYearStartMonth: 1,
    invoiceFooter: null,
    invoiceFooterHtml: null,
    termsAndConditions: null,
    termsAndConditionsHtml: null,
    bankDetails: null,
    bankDetailsHtml: null,
    signatureDataUrl: null,
    companyChopDataUrl: null,
    showInvoiceQr: false,
    templateContentScope: 'new_only',
    defaultPaymentTermsDays: 30,
    defaultInvoiceTemplateId: 'builtin:default',
    defaultQuoteTemplateId: 'builtin:default',
    defaultReceiptTemplateId: 'receipt:classic',
    defaultCreditNoteTemplateId: 'credit:classic',
    defaultShowLineDiscount: true,
    defaultShowDocumentDiscount: true,
    defaultShowShipping: true,
    defaultShowTax: true,
    defaultShowSignature: false,
    defaultDocumentDiscountType: 'none',
    defaultShippingMinor: 0,
    defaultRoundingMinor: 0,
    defaultChopStyle: 'none',
    customFields: [],
    revision: company.revision,
  };
  return overStored(profile, company);
}

/** The stored row over the defaults, field by field where the stored value has the field's type. */
function overStored<T extends object>(defaults: T, stored: Rec): T {
  const merged = { ...defaults };
  for (const key of Object.keys(defaults) as (keyof T & string)[]) {
    const value: unknown = defaults[key];
    const next = stored[key];
    if (next === undefined) continue;
    const fits = value === null ? next === null || typeof next === 'string' : Array.isArray(value) ? Array.isArray(next) : typeof next === typeof value;
    if (fits) merged[key] = next as T[keyof T & string];
  }
  return merged;
}

/** A line as the calculation reads it: a draft's lines carry their tax by id, which the preview leaves untaxed. */
type CalculatedLine = Pick<CalculateLineInput, 'quantityScaled' | 'quantityScale' | 'unitPriceMinor' | 'discountBasisPoints'> &
  Partial<Pick<CalculateLineInput, 'taxRateBasisPoints' | 'taxCalculationType'>>;
type CalculatedDocument = Pick<CalculateInvoiceInput, 'currencyCode' | 'documentDiscountType' | 'documentDiscountValue' | 'shippingMinor' | 'roundingMinor'> & {
  lines: readonly CalculatedLine[];
};

function calculate(args: { input: CalculatedDocument }): DocumentCalculation {
  const values = input(args);
  const lines = Array.isArray(values.lines) ? values.lines : [];
  let subtotal = 0;
  let lineDiscount = 0;
  let tax = 0;
  const lineTotals = lines.map((line) => {
    const gross = Math.round((num(line.quantityScaled) / Math.max(1, num(line.quantityScale, 1000))) * num(line.unitPriceMinor));
    const discount = Math.round((gross * num(line.discountBasisPoints)) / 10_000);
    const net = gross - discount;
    const lineTax = line.taxCalculationType === 'inclusive' ? 0 : Math.round((net * num(line.taxRateBasisPoints)) / 10_000);
    subtotal += gross;
    lineDiscount += discount;
    tax += lineTax;
    return { subtotalMinor: gross, discountMinor: discount, documentDiscountMinor: 0, taxableMinor: net, taxMinor: lineTax, totalMinor: net + lineTax };
  });
  const afterLines = subtotal - lineDiscount;
  const documentDiscount =
    values.documentDiscountType === 'percentage'
      ? Math.round((afterLines * num(values.documentDiscountValue)) / 10_000)
      : values.documentDiscountType === 'fixed'
        ? num(values.documentDiscountValue)
        : 0;
  const shipping = num(values.shippingMinor);
  const rounding = num(values.roundingMinor);
  const total = Math.max(0, afterLines - documentDiscount + tax + shipping + rounding);
  return {
    currencyCode: text(values.currencyCode),
    lines: lineTotals,
    subtotalMinor: subtotal,
    lineDiscountMinor: lineDiscount,
    documentDiscountMinor: documentDiscount,
    taxMinor: tax,
    shippingMinor: shipping,
    roundingMinor: rounding,
    totalMinor: total,
  };
}

function nextNumber(kind: string): string {
  const sequence = store().sequences.find((entry) => entry.documentType === kind);
  if (!sequence) return '';
  const value = num(sequence.nextValue, 1);
  return `${text(sequence.prefix)}-${String(value).padStart(num(sequence.padding, 5), '0')}`;
}

function issue(record: Rec) {
  const kind = text(record.kind);
  const sequence = store().sequences.find((entry) => entry.documentType === kind);
  const number = nextNumber(kind);
  if (sequence) sequence.nextValue = num(sequence.nextValue, 1) + 1;
  return answers.salesDocument(touch(record, { status: 'issued', number, issuedAt: now() }));
}

const emptyList = () => [];
const nothing = () => null;

function securityStatus() {
  const { enabled, autoLockMinutes, biometricEnabled } = store().security;
  return { enabled, autoLockMinutes, biometricEnabled, failedAttempts: 0, lockedUntil: null };
}

function checkPreviewSecret(secret: unknown) {
  const remembered = store().security.secret;
  if (remembered !== null && text(secret) !== remembered) validation('secret', 'The PIN is incorrect.');
}

/** Outside the desktop program there is no Postlark. */
const POSTLARK_ABSENT = {
  enabled: false,
  installed: false,
  ready: false,
  appVersion: null,
  smtpAccounts: [],
  selectedSmtpAccountId: null,
  smtpAccountName: null,
  smtpFromEmail: null,
  message: 'Postlark is not installed on this device.',
};

const HANDLERS: Handlers = {
  // Start-up payload, companies and preferences.
  bootstrap_get: () => {
    store().preferences = readPreferences();
    return bootstrapPayload();
  },
  company_create: (args) => {
    const values = input(args);
    const name = text(values.name).trim();
    if (name === '') validation('name', 'This field is required.');
    const currencyCode = text(values.currencyCode).trim().toUpperCase();
    if (!/^[A-Z]{3}$/.test(currencyCode)) validation('currencyCode', 'Use a three-letter ISO currency code.');
    const company = save(store().companies, { ...values, id: undefined, name, currencyCode });
    store().activeCompanyId = company.id;
    return bootstrapPayload();
  },
  company_set_active: (args) => {
    const id = text(args.companyId);
    if (id === '' || id.length > 64) validation('companyId', 'This field is required.');
    store().activeCompanyId = find(store().companies, id).id;
    return bootstrapPayload();
  },
  preferences_update: (args) => {
    const values = input(args);
    const s = store();
    if (values.locale === undefined && values.theme === undefined && values.appTheme === undefined) {
      validation('preferences', 'Choose at least one preference to update.');
    }
    if (values.locale !== undefined && !isLanguageCode(values.locale)) {
      validation('locale', 'Choose English, Simplified Chinese, or Malay (Malaysia).');
    }
    if (values.theme !== undefined && !(enumTexts.ColorTheme as readonly unknown[]).includes(values.theme)) {
      validation('theme', 'Choose light or dark mode.');
    }
    if (values.appTheme !== undefined && !(enumTexts.AppTheme as readonly unknown[]).includes(values.appTheme)) {
      validation('appTheme', 'Choose the Classic or Office app theme.');
    }
    s.preferences = { ...s.preferences, ...(values as Partial<Preferences>) };
    writePreferences(s.preferences);
    return bootstrapPayload();
  },
  company_profile_get: (args) => companyProfile(args.companyId),
  company_profile_update: (args) => {
    const values = input(args);
    save(store().companies, { ...values, id: values.companyId });
    return companyProfile(values.companyId);
  },
  company_number_sequences_list: () => store().sequences.map(answers.numberSequence),
  company_number_sequence_update: (args) => {
    const values = input(args);
    return answers.numberSequence(save(store().sequences, { ...values, id: values.sequenceId, sequenceId: undefined, companyId: undefined }));
  },

  // Contacts, variables and groups.
  customer_list: (args) => ({
    ...pageOfRecords(listOf(store().customers, input(args), { search: ['displayName', 'firstName', 'lastName', 'email', 'phone'], archivedField: 'isArchived' }), answers.customerRecord),
    currencies: [...new Set(store().customers.map((c) => text(c.currencyCode)))].sort(),
  }),
  customer_create: (args) => answers.customerRecord(save(store().customers, { ...input(args), id: undefined, isArchived: false })),
  customer_update: (args) => {
    const values = input(args);
    find(store().customers, values.customerId);
    return answers.customerRecord(save(store().customers, { ...values, id: values.customerId }));
  },
  customer_archive: (args) => (setFlag(store().customers, args.customerId, 'isArchived', true), null),
  customer_restore: (args) => (setFlag(store().customers, args.customerId, 'isArchived', false), null),
  customer_delete: (args) => removeOne(store().customers, args.customerId),
  customer_delete_many: (args) => {
    const ids = list(input(args).customerIds);
    ids.forEach((id) => find(store().customers, id));
    ids.forEach((id) => removeOne(store().customers, id));
    return ids.length;
  },
  customer_bulk_update: (args) => {
    const values = input(args);
    const ids = list(values.customerIds);
    for (const id of ids) {
      const changes: Record<string, unknown> = {};
      if (values.customerType) changes.customerType = values.customerType;
      if (values.currencyCode) changes.currencyCode = values.currencyCode;
      touch(find(store().customers, id), changes);
    }
    return ids.length;
  },
  customer_credit_get: (args): CustomerCreditSummary => {
    const currencyCode = text(args.currencyCode);
    const ofCustomer = (entry: Rec) => entry.customerId === args.customerId && entry.currencyCode === currencyCode;
    const unallocatedPaymentMinor = store()
      .payments.filter((entry) => ofCustomer(entry) && entry.status === 'posted')
      .reduce((sum, entry) => sum + answers.paymentDetail(entry).unallocatedMinor, 0);
    const availableCreditNoteMinor = store()
      .creditNotes.filter(ofCustomer)
      .reduce((sum, entry) => sum + answers.creditNoteDetail(entry).availableMinor, 0);
    return { unallocatedPaymentMinor, availableCreditNoteMinor, totalCreditMinor: unallocatedPaymentMinor + availableCreditNoteMinor, currencyCode };
  },
  contact_variable_list: (args) =>
    store()
      .contactVariables.filter((variable) => args.includeArchived === true || variable.isArchived !== true)
      .map(answers.contactVariable),
  contact_variable_save: (args) => answers.contactVariable(save(store().contactVariables, { isArchived: false, ...input(args) })),
  contact_variable_set_archived: (args) => (setFlag(store().contactVariables, args.variableId, 'isArchived', args.archived === true), null),
  contact_variable_delete: (args) => removeOne(store().contactVariables, args.variableId),
  contact_group_list: () => store().contactGroups.map(answers.contactGroup),
  contact_group_save: (args) => answers.contactGroup(save(store().contactGroups, input(args))),
  contact_group_delete: (args) => removeOne(store().contactGroups, input(args).groupId),

  // Catalogue.
  item_list: (args) => {
    const query = input(args);
    const archived = query.status === 'archived';
    const items = store()
      .items.filter((item) => (item.isActive !== true) === archived)
      .filter((item) => query.itemType == null || item.productType === query.itemType)
      .filter((item) => matches(item, text(query.search), ['name', 'sku', 'description']));
    return { ...pageOfRecords(page(items, query.limit, query.offset), answers.catalogItem), variantMatch: null };
  },
  item_archive: (args) => (setFlag(store().items, args.itemId, 'isActive', false), null),
  item_restore: (args) => (setFlag(store().items, args.itemId, 'isActive', true), null),
  item_delete: (args) => removeOne(store().items, args.itemId),
  catalog_get: catalogLookups,
  unit_save: (args) => (save(store().units, { isSystem: false, ...input(args) }), catalogLookups()),
  category_save: (args) => (save(store().categories, input(args)), catalogLookups()),
  tax_save: (args) => {
    const values = input(args);
    if (values.isDefault === true) store().taxes.forEach((tax) => (tax.isDefault = false));
    save(store().taxes, values);
    return catalogLookups();
  },
  tax_clear_default: () => (store().taxes.forEach((tax) => (tax.isDefault = false)), catalogLookups()),
  catalog_delete: (args) => {
    const list = args.kind === 'unit' ? store().units : args.kind === 'category' ? store().categories : store().taxes;
    removeOne(list, args.id);
    return catalogLookups();
  },

  // Quotes and invoices.
  document_list: (args) => {
    const query = input(args);
    const items = store()
      .documents.filter((d) => d.kind === query.kind && Boolean(d.archived) === (query.archived === true))
      .filter((d) => text(query.status) === '' || d.status === query.status)
      .filter((d) => matches(d, text(query.search), ['number', 'customerName']))
      .sort(byUpdatedDesc);
    return pageOfRecords(page(items, query.limit, query.offset), answers.documentRow);
  },
  document_get: (args) => answers.salesDocument(find(store().documents, args.documentId)),
  document_number_preview: (args) => {
    const kind = args.kind === 'quote' || args.kind === 'invoice' ? args.kind : validation('kind', 'Choose a quote or an invoice.');
    return { kind, value: nextNumber(kind) };
  },
  invoice_calculate_preview: calculate,
  document_save_draft: (args) => {
    const values = input(args);
    const totals = calculate(args);
    const { presentation, ...fields } = values;
    return answers.salesDocument(
      save(store().documents, {
        ...fields,
        presentationJson: JSON.stringify(presentation ?? {}),
        number: null,
        status: 'draft',
        archived: false,
        lines: savedLines(values, totals),
        subtotalMinor: totals.subtotalMinor,
        lineDiscountMinor: totals.lineDiscountMinor,
        documentDiscountMinor: totals.documentDiscountMinor,
        taxMinor: totals.taxMinor,
        totalMinor: totals.totalMinor,
        balanceMinor: totals.totalMinor,
      }),
    );
  },
  document_issue: (args) => issue(find(store().documents, input(args).documentId)),
  quote_accept: answeredDocument(documentAction('accepted')),
  quote_reject: answeredDocument(documentAction('rejected')),
  invoice_void: answeredDocument(documentAction('void', { balanceMinor: 0 })),
  quote_convert: (args) => {
    const values = input(args);
    const quote = documentAction('converted')(args);
    const invoice = save(store().documents, {
      ...quote,
      id: undefined,
      kind: 'invoice',
      status: 'draft',
      number: null,
      sourceQuoteId: quote.id,
      issuedAt: null,
      dueDate: values.dueDate,
    });
    quote.convertedInvoiceId = invoice.id;
    return answers.salesDocument(invoice);
  },
  document_duplicate: (args) => {
    const source = find(store().documents, input(args).documentId);
    return answers.salesDocument(
      save(store().documents, { ...source, id: undefined, status: 'draft', number: null, issuedAt: null, archived: false, issueDate: today() }),
    );
  },
  document_archive: answeredNothing(documentAction(null, { archived: true })),
  document_restore: answeredNothing(documentAction(null, { archived: false })),
  document_delete: (args) => removeOne(store().documents, input(args).documentId),
  document_archive_many: manyDocuments(true),
  document_restore_many: manyDocuments(false),
  document_delete_many: manyDocuments('delete'),
  document_create_group_drafts: () => ({ ids: [], count: 0 }),
  document_create_group_issued: () => ({ ids: [], count: 0 }),
  document_pdf_generate: (args) => {
    const values = input(args);
    return placeholderPdfArtifact({
      sourceKind: values.sourceKind,
      sourceId: text(values.sourceId),
      template: values.template,
      pageSize: values.pageSize === 'letter' ? 'letter' : 'a4',
    });
  },
  document_delivery_record: nothing,
  invoice_template_list: (args) =>
    store()
      .templates.filter((t) => t.documentType === args.documentType && t.archived !== true)
      .map(answers.invoiceTemplate),
  invoice_template_save: (args) => answers.invoiceTemplate(save(store().templates, input(args))),
  invoice_template_archive: (args) => (setFlag(store().templates, input(args).templateId, 'archived', true), null),

  // Payments and credit notes.
  payment_list: (args) =>
    pageOfRecords(listOf(store().payments, input(args), { search: ['paymentNumber', 'customerName', 'reference'], archivedField: 'archived' }), answers.paymentRow),
  payment_get: (args) => answers.paymentDetail(find(store().payments, args.paymentId)),
  payment_record: (args) => {
    const values = input(args);
    if (num(values.amountMinor) <= 0) validation('amountMinor', 'Enter an amount greater than zero.');
    const customer = store().customers.find((entry) => entry.id === values.customerId);
    const allocations = list(values.allocations).map((sent) => {
      const invoice = store().documents.find((document) => document.id === sent.invoiceId);
      return { id: newId(), invoiceId: text(sent.invoiceId), invoiceNumber: text(invoice?.number), amountMinor: num(sent.amountMinor), createdAt: now() };
    });
    return answers.paymentDetail(
      save(store().payments, {
        ...values,
        paymentNumber: nextNumber('receipt'),
        customerName: text(customer?.displayName),
        status: 'posted',
        archived: false,
        allocations,
      }),
    );
  },
  payment_record_group: () => ({ ids: [], count: 0 }),
  payment_update: (args) => answers.paymentDetail(save(store().payments, { ...input(args), id: input(args).paymentId })),
  payment_bulk_update: (args) => list(input(args).payments).length,
  payment_allocate: (args) => answers.paymentDetail(find(store().payments, input(args).paymentId)),
  payment_reverse: (args) => answers.paymentDetail(touch(find(store().payments, input(args).paymentId), { status: 'reversed', reversedAt: now() })),
  payment_bulk_reverse: (args) => {
    const entries = list(input(args).payments);
    entries.forEach((entry) => touch(find(store().payments, entry.paymentId), { status: 'reversed' }));
    return entries.length;
  },
  payment_archive: (args) => {
    const entries = list(input(args).payments);
    entries.forEach((entry) => touch(find(store().payments, entry.paymentId), { archived: true }));
    return entries.length;
  },
  payment_restore: (args) => {
    const entries = list(input(args).payments);
    entries.forEach((entry) => touch(find(store().payments, entry.paymentId), { archived: false }));
    return entries.length;
  },
  payment_open_invoices: (args) =>
    store()
      .documents.filter(
        (d) =>
          d.kind === 'invoice' &&
          ['issued', 'partially_paid', 'overdue'].includes(text(d.status)) &&
          (args.customerId === null || args.customerId === undefined || d.customerId === args.customerId),
      )
      .map(openInvoice),
  credit_note_list: (args) =>
    pageOfRecords(listOf(store().creditNotes, input(args), { search: ['creditNoteNumber', 'invoiceNumber', 'customerName'], archivedField: 'archived' }), answers.creditNoteRow),
  credit_note_get: (args) => answers.creditNoteDetail(find(store().creditNotes, args.creditNoteId)),
  credit_note_create_from_invoice: (args) => {
    const invoice = find(store().documents, args.invoiceId);
    return answers.creditNoteDetail(
      save(store().creditNotes, {
        companyId: args.companyId,
        customerId: invoice.customerId,
        invoiceId: invoice.id,
        invoiceNumber: invoice.number,
        customerName: invoice.customerName,
        currencyCode: invoice.currencyCode,
        issueDate: args.issueDate,
        status: 'draft',
        archived: false,
        totalMinor: 0,
      }),
    );
  },
  credit_note_save_draft: (args) => answers.creditNoteDetail(save(store().creditNotes, input(args))),
  credit_note_issue: (args) => {
    const credit = find(store().creditNotes, input(args).creditNoteId);
    return answers.creditNoteDetail(touch(credit, { status: 'issued', creditNoteNumber: nextNumber('credit_note'), issuedAt: now() }));
  },
  credit_note_void: (args) => answers.creditNoteDetail(touch(find(store().creditNotes, input(args).creditNoteId), { status: 'void', voidedAt: now() })),
  credit_note_apply: (args) => answers.creditNoteDetail(find(store().creditNotes, input(args).creditNoteId)),
  credit_note_refund: (args) => answers.creditNoteDetail(find(store().creditNotes, input(args).creditNoteId)),
  credit_note_refund_reverse: (args) => {
    const refundId = input(args).refundId;
    const credit = store().creditNotes.find((entry) => list(entry.refunds).some((refund) => (refund as Record<string, unknown>).id === refundId)) ?? notFound();
    const refunds = list(credit.refunds).map((refund) =>
      (refund as Record<string, unknown>).id === refundId ? { ...(refund as Record<string, unknown>), status: 'reversed', reversedAt: now() } : refund,
    );
    return answers.creditNoteDetail(touch(credit, { refunds }));
  },
  credit_note_archive: (args) => (setFlag(store().creditNotes, input(args).creditNoteId, 'archived', true), null),
  credit_note_restore: (args) => (setFlag(store().creditNotes, input(args).creditNoteId, 'archived', false), null),
  credit_note_archive_many: (args) => {
    const entries = list(input(args).credits);
    entries.forEach((entry) => setFlag(store().creditNotes, entry.creditNoteId, 'archived', true));
    return entries.length;
  },
  credit_note_restore_many: (args) => {
    const entries = list(input(args).credits);
    entries.forEach((entry) => setFlag(store().creditNotes, entry.creditNoteId, 'archived', false));
    return entries.length;
  },

  // Notifications and companion applications (desktop features; the preview reports them off).
  notification_settings_get: (args) => previewNotificationSettings(text(args.companyId)),
  notification_settings_update: (args) => {
    const current = previewNotificationSettings(text(input(args).companyId));
    return (store().notificationSettings = { ...current, ...input(args), revision: num(current.revision) + 1, permissionState: 'granted' });
  },
  notification_evaluate: (args) => (previewNotificationSettings(text(args.companyId)).enabled === true ? 1 : 0),
  notification_permission_request: () => 'granted',
  notification_test: nothing,
  postlark_integration_status: () => POSTLARK_ABSENT,
  postlark_integration_update: () => POSTLARK_ABSENT,
  postlark_integration_send: () => reject({ code: 'unsupported_platform', message: 'Email sending is available in the desktop app.' }),
  contact_sync_status: () => CONTACT_SYNC_ABSENT,
  contact_sync_update: () => CONTACT_SYNC_ABSENT,
  contact_sync_run: () => ({ published: 0, applied: 0, archived: 0, deleted: 0, skipped: 0, completedAt: Date.now() }),
  csv_preview: (args) => ({ entity: csvEntity(input(args).entity), headers: [], rowCount: 0, validCount: 0, invalidCount: 0, recoverableCount: 0, rows: [] }),
  csv_import: (args) => ({ entity: csvEntity(input(args).entity), importedCount: 0, skippedCount: 0, incompleteCount: 0 }),
  csv_export: (args) => ({ fileName: `tallowen-${csvEntity(input(args).entity)}.${text(input(args).format) || 'csv'}`, content: '\uFEFF', rowCount: 0 }),

  // Operations.
  expense_list: (args) => expenseList(input(args)),
  expense_save: (args) => answers.expenseRecord(save(store().expenses, { archived: false, ...input(args) })),
  expense_archive: (args) => (setFlag(store().expenses, args.expenseId, 'archived', true), null),
  expense_lookups: () => ({ vendors: store().expenseVendors.map(answers.lookupRecord), categories: store().expenseCategories.map(answers.lookupRecord) }),
  expense_vendor_save: (args) => answers.lookupRecord(save(store().expenseVendors, input(args))),
  expense_category_save: (args) => answers.lookupRecord(save(store().expenseCategories, input(args))),
  report_run: (args) => previewReport(input(args)),
  report_export: (args) => {
    const request = input(args);
    const report = previewReport(request.report);
    const format = text(request.format) === 'pdf' ? 'pdf' : 'csv';
    const contents = [report.columns, ...report.rows].map((cells) => cells.join(',')).join('\n');
    return {
      fileName: `${report.kind}.${format}`,
      mediaType: format === 'pdf' ? 'application/pdf' : 'text/csv',
      bytesBase64: utf8Base64(contents),
      sizeBytes: contents.length,
    };
  },
  recurring_profile_list: (args) =>
    store()
      .recurringProfiles.filter((p) => Boolean(p.isArchived) === (args.archived === true))
      .map(answers.recurringProfile),
  recurring_profile_save: (args) => answers.recurringProfile(saveRecurringProfile(input(args))),
  recurring_profile_archive: (args) => (touch(find(store().recurringProfiles, input(args).id), { isArchived: true, status: 'paused' }), null),
  recurring_profile_restore: (args) => (touch(find(store().recurringProfiles, input(args).id), { isArchived: false, status: 'paused' }), null),
  recurring_run_list: emptyList,
  recurring_evaluate: () => ({ created: 0, failed: 0, skippedExisting: 0 }),
  reminder_rule_list: (args) =>
    store()
      .reminderRules.filter((r) => Boolean(r.isArchived) === (args.archived === true))
      .map(answers.reminderRule),
  reminder_rule_save: (args) => answers.reminderRule(save(store().reminderRules, { isArchived: false, ...input(args) })),
  reminder_rule_archive: (args) => (touch(find(store().reminderRules, input(args).id), { isArchived: true, isActive: false }), null),
  reminder_rule_restore: (args) => (touch(find(store().reminderRules, input(args).id), { isArchived: false, isActive: false }), null),
  reminder_history_list: emptyList,
  reminder_evaluate: () => 0,
  reminder_mark_shared: nothing,
  reminder_notify: () => reject({ code: 'unsupported_platform', message: 'Reminders are delivered by the desktop app.' }),
  backup_history_list: () => store().backupHistory,
  backup_settings_get: () => store().backupSettings,
  backup_settings_update: (args) => {
    const values = input(args);
    const current = store().backupSettings;
    return (store().backupSettings = {
      ...current,
      frequency: enumText('BackupFrequency', values.frequency, current.frequency),
      retentionCount: num(values.retentionCount, current.retentionCount),
    });
  },
  backup_create: () => reject({ code: 'unsupported_platform', message: 'Backups are created by the desktop app.' }),
  backup_restore: () => reject({ code: 'unsupported_platform', message: 'Backups are restored by the desktop app.' }),
  backup_restore_status: () => ({ atStart: 'none' }),
  security_status: () => securityStatus(),
  biometric_status: () => ({ isAvailable: false, strongBiometric: false, error: 'Available on Android and iOS.' }),
  security_configure: (args) => {
    const values = input(args);
    Object.assign(store().security, {
      enabled: true,
      secret: text(values.secret),
      autoLockMinutes: num(values.autoLockMinutes, 15),
      biometricEnabled: values.biometricEnabled === true,
    });
    return securityStatus();
  },
  security_disable: (args) => {
    checkPreviewSecret(args.secret);
    Object.assign(store().security, { enabled: false, secret: null, biometricEnabled: false });
    return securityStatus();
  },
  security_unlock: (args) => {
    checkPreviewSecret(args.secret);
    return null;
  },
  project_list: (args) => store().projects.filter((p) => Boolean(p.archived) === (args.archived === true)).map(answers.projectRecord),
  project_save: (args) => answers.projectRecord(save(store().projects, { archived: false, ...input(args) })),
  project_set_archived: (args) => answers.projectRecord(setFlag(store().projects, args.projectId, 'archived', args.archived === true)),
  project_task_list: (args) => store().tasks.filter((task) => task.projectId === args.projectId).map(answers.projectTask),
  project_task_save: (args) => answers.projectTask(save(store().tasks, input(args))),
  time_entry_list: () => store().timeEntries.map(answers.timeEntry),
  time_entry_add: (args) => answers.timeEntry(save(store().timeEntries, input(args))),
  timer_start: (args) => answers.timeEntry(save(store().timeEntries, { ...input(args), startedAt: now(), endedAt: null })),
  timer_stop: (args) => answers.timeEntry(touch(find(store().timeEntries, args.entryId), { endedAt: now() })),
  project_invoice_create: (args) =>
    save(store().documents, { kind: 'invoice', status: 'draft', companyId: args.companyId, issueDate: args.issueDate, dueDate: args.dueDate, archived: false, totalMinor: 0, balanceMinor: 0, currencyCode: 'MYR', customerName: '' }).id,
  inventory_list: () => store().inventoryLevels,
  inventory_history: () => store().inventoryMovements,
  inventory_configure: (args) => {
    const change = input(args);
    const level = store().inventoryLevels.find((entry) => entry.itemId === change.itemId) ?? notFound();
    level.trackInventory = change.trackInventory === true;
    level.reorderLevelScaled = num(change.reorderLevelScaled);
    return null;
  },
  inventory_adjust: (args) => adjustPreviewStock(input(args)),
};

/** A manual adjustment of the preview's stock: one movement in front of the history. */
function adjustPreviewStock(change: AdjustInventoryInput): InventoryMovementRecord {
  const quantityScaled = change.quantityScaled;
  if (typeof quantityScaled !== 'number' || !Number.isSafeInteger(quantityScaled) || quantityScaled === 0) {
    return validation('quantity', 'Enter a non-zero stock adjustment.');
  }
  const level = store().inventoryLevels.find((entry) => entry.itemId === change.itemId) ?? validation('itemId', 'Inventory item not found.');
  const after = num(level.quantityScaled) + quantityScaled;
  if (after < 0) return reject({ code: 'conflict', message: 'This adjustment would make stock negative.' });
  level.quantityScaled = after;
  level.isLowStock = after <= num(level.reorderLevelScaled);
  const kind = 'adjustment';
  const movement: InventoryMovementRecord = {
    id: `${kind}-${Date.now()}`,
    itemId: level.itemId,
    itemName: level.name,
    movementType: kind,
    quantityScaled,
    quantityScale: 1000,
    referenceType: null,
    referenceId: null,
    notes: text(change.notes),
    createdAt: now(),
  };
  store().inventoryMovements.unshift(movement);
  return movement;
}

/** Whether the preview store has an answer for the command (tests). */
export function hasPreviewAnswer(command: string): command is CommandName {
  return Object.hasOwn(HANDLERS, command);
}

/** The command's handler, which takes the arguments as sent (the handlers refuse a wrong shape themselves). */
function handlerFor<C extends CommandName>(command: C): ((args: CommandArgs) => AnswerOf<C>) | undefined {
  return HANDLERS[command] as ((args: CommandArgs) => AnswerOf<C>) | undefined;
}

/**
 * Answers one command from the demonstration store. Resolves with a copy of
 * the answer (so callers cannot change the store), or rejects with an
 * application error object.
 */
export function answerInPreview(command: string, args: CommandArgs = {}): Promise<unknown> {
  const handler = hasPreviewAnswer(command) ? handlerFor(command) : undefined;
  if (handler === undefined) {
    return Promise.reject({ code: 'internal', message: `${command} has no answer in the browser preview.` } satisfies AppErrorPayload);
  }
  try {
    const answer = handler(args);
    return Promise.resolve(answer === undefined ? null : structuredClone(answer));
  } catch (error) {
    // Arguments of the wrong shape: refused with a plain text, as the program's shell does.
    if (typeof error === 'object' && error !== null && 'code' in error) return Promise.reject(error);
    return Promise.reject(`invalid args for command ${command}`);
  }
}
