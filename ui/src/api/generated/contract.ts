// The page's contract with the program: written by tallowen_contract from the
// command table and its records. Do not edit; `make contract` rewrites it.
/* eslint-disable */

export type AppTheme = 'classic' | 'office';
export type AttachmentOwner = 'invoice' | 'quote' | 'credit_note' | 'expense';
export type BackupFrequency = 'manual' | 'daily' | 'weekly' | 'monthly';
export type BackupStatus = 'created' | 'validated' | 'failed' | 'restored';
export type CatalogEntryKind = 'unit' | 'category' | 'tax';
export type ChopStyle = 'none' | 'classic' | 'round' | 'minimal' | 'bold' | 'company';
export type ColorTheme = 'light' | 'dark';
export type ConsentStatus = 'unknown' | 'opt_in' | 'opt_out';
export type ContactSyncMode = 'manual' | 'live';
export type ConversionRounding = 'up' | 'down' | 'exact' | 'half_up';
export type CreditNoteSort = 'credit_date' | 'total' | 'available';
export type CreditNoteStatus = 'draft' | 'issued' | 'partially_applied' | 'applied' | 'void';
export type CsvEntity = 'customers' | 'items';
export type CsvFormat = 'csv' | 'txt';
export type CustomerType = 'company' | 'individual';
export type DeliveryAction = 'export' | 'print' | 'share' | 'email';
export type DimensionUnit = 'cm' | 'mm' | 'inches';
export type DiscountType = 'none' | 'fixed' | 'percentage';
export type DocumentKind = 'quote' | 'invoice';
export type DocumentSort = 'issue_date' | 'due_date' | 'total' | 'balance';
export type DocumentStatus = 'draft' | 'issued' | 'accepted' | 'rejected' | 'expired' | 'converted' | 'partially_paid' | 'paid' | 'overdue' | 'void';
export type DuplicateStrategy = 'update' | 'skip' | 'duplicate';
export type EmailSourceKind = 'quote' | 'invoice' | 'payment_receipt';
export type ItemListStatus = 'active' | 'archived' | 'all';
export type ItemSort = 'newest' | 'oldest' | 'name' | 'price_asc' | 'price_desc';
export type ItemType = 'product' | 'service';
export type Locale = 'en' | 'zh-CN' | 'ms-MY';
export type MetricKey = 'invoiced' | 'outstanding' | 'collected' | 'expenses';
export type MovementType = 'opening' | 'adjustment' | 'invoice' | 'credit_return';
export type NumberedDocument = 'invoice' | 'quote' | 'credit_note' | 'receipt';
export type PaperSize = 'a4' | 'letter';
export type PaymentSort = 'payment_date' | 'amount' | 'unallocated';
export type PaymentStatus = 'posted' | 'reversed';
export type PrintableKind = 'quote' | 'invoice' | 'payment_receipt' | 'credit_note';
export type ProductCodeSource = 'alias' | 'generated' | 'supplied' | 'imported' | 'supplier';
export type ProductCodeType = 'sku' | 'gtin' | 'alias' | 'supplier' | 'qr_internal' | 'code128_internal';
export type ProductFileFormat = 'csv' | 'txt';
export type ProductStatus = 'active' | 'archived';
export type ProductSyncMode = 'manual' | 'live';
export type ProductType = 'physical' | 'digital' | 'service' | 'non_stock' | 'others';
export type ProductVariableType = 'text' | 'number' | 'boolean' | 'date' | 'single_select' | 'multi_select';
export type ProjectStatus = 'planned' | 'active' | 'paused' | 'completed' | 'archived';
export type ProjectTaskStatus = 'open' | 'completed';
export type RecurringFrequency = 'weekly' | 'monthly' | 'quarterly' | 'yearly' | 'custom';
export type RecurringRunStatus = 'created' | 'skipped' | 'failed';
export type RecurringStatus = 'active' | 'paused' | 'completed';
export type RefundStatus = 'posted' | 'reversed';
export type ReminderDeliveryType = 'local_notification' | 'manual_share';
export type ReminderStatus = 'pending' | 'delivered' | 'dismissed' | 'failed';
export type ReportFormat = 'csv' | 'pdf';
export type ReportKind = 'sales' | 'payments' | 'outstanding' | 'aging' | 'tax' | 'expenses' | 'profit' | 'customers' | 'items' | 'discounts' | 'credit_notes' | 'payment_methods';
export type SortDirection = 'asc' | 'desc';
export type SourceKind = 'quote' | 'invoice' | 'payment_receipt' | 'credit_note';
export type TaxCalculationType = 'exclusive' | 'inclusive';
export type TaxCategory = 'standard' | 'zero_rated' | 'exempt';
export type TemplateContentScope = 'new_only' | 'all_templates';
export type TemplateDocumentType = 'invoice' | 'quote' | 'credit_note' | 'receipt';
export type TemplateStyle = 'modern' | 'minimal' | 'corporate' | 'classic' | 'compact';
export type VariableType = 'text' | 'number' | 'boolean' | 'date' | 'single_select' | 'multi_select';

export interface AddAttachmentInput {
  companyId: string;
  entityType: AttachmentOwner;
  entityId: string;
  fileName: string;
  contentType?: string | null;
  bytesBase64: string;
}

export interface AdjustInventoryInput {
  companyId: string;
  itemId: string;
  quantityScaled: number;
  notes: string;
}

export interface AllocatePaymentInput {
  companyId: string;
  paymentId: string;
  revision: number;
  allocations: PaymentAllocationInput[];
}

export interface AllocationRecord {
  id: string;
  invoiceId: string;
  invoiceNumber: string;
  amountMinor: number;
  createdAt: string;
}

export interface ApplyCreditInput {
  companyId: string;
  creditNoteId: string;
  invoiceId: string;
  amountMinor: number;
  revision: number;
}

export interface ArchiveInvoiceTemplateInput {
  companyId: string;
  templateId: string;
  revision: number;
}

export interface AttachmentRecord {
  id: string;
  fileName: string;
  contentType: string | null;
  sizeBytes: number;
  sha256: string;
  createdAt: string;
}

export interface BackupHistoryRecord {
  id: string;
  fileName: string;
  backupVersion: number;
  status: BackupStatus;
  encrypted: boolean;
  sizeBytes: number | null;
  sha256: string | null;
  filePath: string | null;
  errorCode: string | null;
  createdAt: string;
}

export interface BackupSettingsRecord {
  frequency: BackupFrequency;
  retentionCount: number;
  lastBackupAt: string | null;
}

export interface BiometricStatus {
  isAvailable: boolean;
  strongBiometric: boolean;
  error: string | null;
}

export interface BootstrapPayload {
  activeCompanyId: string | null;
  companies: CompanySummaryRecord[];
  dashboard: DashboardSummary | null;
  platform: string;
  appVersion: string;
  locale: string;
  theme: string;
  appTheme: string;
}

export interface BulkCreditArchiveInput {
  companyId: string;
  credits: CreditSelectionInput[];
}

export interface BulkCustomerIdsInput {
  companyId: string;
  customerIds: string[];
}

export interface BulkCustomerUpdateInput {
  companyId: string;
  customerIds: string[];
  customerType?: CustomerType | null;
  currencyCode?: string | null;
}

export interface BulkDocumentActionInput {
  companyId: string;
  kind: DocumentKind;
  documents: DocumentRevisionInput[];
}

export interface BulkPaymentActionInput {
  companyId: string;
  payments: PaymentSelectionInput[];
}

export interface BulkPaymentUpdateInput {
  companyId: string;
  payments: PaymentSelectionInput[];
  paymentDate?: string | null;
  method?: string | null;
}

export interface CalculateInvoiceInput {
  currencyCode: string;
  lines: CalculateLineInput[];
  documentDiscountType: DiscountType;
  documentDiscountValue: number;
  shippingMinor: number;
  roundingMinor: number;
}

export interface CalculateLineInput {
  quantityScaled: number;
  quantityScale: number;
  unitPriceMinor: number;
  discountBasisPoints: number;
  taxRateBasisPoints: number;
  taxCalculationType: TaxCalculationType;
}

export interface CatalogItemRecord {
  productType: ProductType;
  id: string;
  itemType: ItemType;
  sku: string | null;
  name: string;
  description: string | null;
  imageDataUrl: string | null;
  unitId: string | null;
  unitName: string | null;
  unitSymbol: string | null;
  categoryId: string | null;
  categoryName: string | null;
  sellingPriceMinor: number;
  priceIsConfigured: boolean;
  hasVariants: boolean;
  costMinor: number | null;
  currencyCode: string;
  defaultTaxId: string | null;
  taxName: string | null;
  isActive: boolean;
  createdAt: string;
  updatedAt: string;
}

export interface CatalogLookups {
  units: UnitRecord[];
  categories: CategoryRecord[];
  taxes: TaxRecord[];
}

export interface CategoryRecord {
  id: string;
  name: string;
  isArchived: boolean;
}

export interface Child {
  id: string;
  name: string;
  sku: string;
  values: Values;
  coverIndex: number | null;
}

export interface ChildArguments {
  id?: string;
  name?: string;
  sku?: string;
  values?: ValuesArguments;
  coverIndex?: number | null;
}

export interface Code {
  codeType: ProductCodeType;
  namespace: string;
  value: string;
  isPrimary: boolean;
  source: ProductCodeSource;
}

export interface CodeArguments {
  codeType: ProductCodeType;
  namespace: string;
  value: string;
  isPrimary: boolean;
  source: ProductCodeSource;
}

export interface CompanyCustomField {
  label: string;
  value: string;
}

export interface CompanyCustomFieldArguments {
  label: string;
  value: string;
}

export interface CompanyProfile {
  id: string;
  name: string;
  logoDataUrl: string | null;
  registrationNumber: string | null;
  taxNumber: string | null;
  businessAddress: string | null;
  businessAddressHtml: string | null;
  phone: string | null;
  email: string | null;
  website: string | null;
  currencyCode: string;
  locale: string;
  fiscalYearStartMonth: number;
  invoiceFooter: string | null;
  invoiceFooterHtml: string | null;
  termsAndConditions: string | null;
  termsAndConditionsHtml: string | null;
  bankDetails: string | null;
  bankDetailsHtml: string | null;
  signatureDataUrl: string | null;
  companyChopDataUrl: string | null;
  showInvoiceQr: boolean;
  templateContentScope: TemplateContentScope;
  defaultPaymentTermsDays: number;
  defaultInvoiceTemplateId: string | null;
  defaultQuoteTemplateId: string | null;
  defaultReceiptTemplateId: string | null;
  defaultCreditNoteTemplateId: string | null;
  defaultShowLineDiscount: boolean;
  defaultShowDocumentDiscount: boolean;
  defaultShowShipping: boolean;
  defaultShowTax: boolean;
  defaultShowSignature: boolean;
  defaultDocumentDiscountType: DiscountType;
  defaultShippingMinor: number;
  defaultRoundingMinor: number;
  defaultChopStyle: ChopStyle;
  customFields: CompanyCustomField[];
  revision: number;
}

export interface CompanySummaryRecord {
  id: string;
  name: string;
  currencyCode: string;
  isActive: boolean;
}

export interface ConfigureInventoryInput {
  companyId: string;
  itemId: string;
  trackInventory: boolean;
  reorderLevelScaled: number;
}

export interface ConfigureLockInput {
  secret: string;
  autoLockMinutes: number;
  biometricEnabled: boolean;
}

export interface ContactGroupRecord {
  id: string;
  companyId: string;
  name: string;
  description: string | null;
  memberCount: number;
  revision: number;
  updatedAt: string;
  customerIds: string[];
}

export interface ContactSyncPeer {
  appId: string;
  name: string;
  detected: boolean;
  enabled: boolean;
}

export interface ContactSyncRunResult {
  published: number;
  applied: number;
  archived: number;
  deleted: number;
  skipped: number;
  completedAt: number;
}

export interface ContactSyncStatus {
  supported: boolean;
  mode: ContactSyncMode;
  peers: ContactSyncPeer[];
  lastSyncAt: number | null;
  boundCompanyId: string | null;
  availableForCompany: boolean;
  lastError: string | null;
}

export interface ContactVariableRecord {
  id: string;
  companyId: string;
  label: string;
  variableKey: string;
  variableType: VariableType;
  options: string[];
  isArchived: boolean;
  revision: number;
}

export interface Conversion {
  fromCode: string;
  toCode: string;
  numerator: number;
  denominator: number;
  roundingRule: ConversionRounding;
}

export interface ConversionArguments {
  fromCode: string;
  toCode: string;
  numerator: number;
  denominator: number;
  roundingRule: ConversionRounding;
}

export interface ConvertQuoteInput {
  companyId: string;
  quoteId: string;
  revision: number;
  dueDate: string;
}

export interface CreateBackupInput {
  companyId: string;
  password?: string | null;
}

export interface CreateCompanyInput {
  name: string;
  logoDataUrl?: string | null;
  registrationNumber?: string | null;
  taxNumber?: string | null;
  email?: string | null;
  phone?: string | null;
  address?: string | null;
  currencyCode: string;
  locale: string;
  defaultInvoiceTemplateId?: string | null;
  defaultQuoteTemplateId?: string | null;
  defaultReceiptTemplateId?: string | null;
  defaultCreditNoteTemplateId?: string | null;
  defaultShowLineDiscount?: boolean | null;
  defaultShowDocumentDiscount?: boolean | null;
  defaultShowShipping?: boolean | null;
  defaultShowTax?: boolean | null;
  defaultRoundingMinor?: number | null;
  defaultTax?: CreateDefaultTaxInput | null;
}

export interface CreateCustomerInput {
  companyId: string;
  customerType: CustomerType;
  firstName: string;
  lastName: string;
  displayName: string;
  displayNameCustom: boolean;
  email?: string | null;
  phone?: string | null;
  address?: string | null;
  postalCode?: string | null;
  countryName?: string | null;
  countryCode?: string | null;
  company?: string | null;
  jobTitle?: string | null;
  birthday?: string | null;
  preferredLanguage?: string | null;
  languageCode?: string | null;
  taxNumber?: string | null;
  leadSource?: string | null;
  consentStatus: ConsentStatus;
  currencyCode: string;
  paymentTermsDays: number;
  notes?: string | null;
  customFields?: Record<string, string>;
}

export interface CreateDefaultTaxInput {
  name: string;
  rateBasisPoints: number;
  calculationType: TaxCalculationType;
}

export interface CreateGroupDocumentsInput {
  groupId: string;
  draft: SaveDocumentDraftInput;
}

export interface CreditActionInput {
  companyId: string;
  creditNoteId: string;
  revision: number;
}

export interface CreditNoteDetail {
  id: string;
  companyId: string;
  customerId: string;
  invoiceId: string | null;
  invoiceNumber: string | null;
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
  taxCalculationType: TaxCalculationType;
  subtotalMinor: number;
  discountMinor: number;
  taxableMinor: number;
  taxMinor: number;
  totalMinor: number;
}

export interface CreditNoteListRecord {
  id: string;
  creditNoteNumber: string | null;
  status: CreditNoteStatus;
  issueDate: string;
  customerName: string;
  invoiceNumber: string | null;
  currencyCode: string;
  totalMinor: number;
  availableMinor: number;
  revision: number;
  updatedAt: string;
  isArchived: boolean;
}

export interface CreditSelectionInput {
  creditNoteId: string;
  revision: number;
}

export interface CsvExport {
  fileName: string;
  content: string;
  rowCount: number;
}

export interface CsvExportInput {
  companyId: string;
  entity: CsvEntity;
  format?: CsvFormat;
}

export interface CsvImportResult {
  entity: CsvEntity;
  importedCount: number;
  skippedCount: number;
  incompleteCount: number;
}

export interface CsvInput {
  companyId: string;
  entity: CsvEntity;
  csvText: string;
  skipInvalid?: boolean;
  duplicateStrategy?: DuplicateStrategy;
}

export interface CsvPreview {
  entity: CsvEntity;
  headers: string[];
  rowCount: number;
  validCount: number;
  invalidCount: number;
  recoverableCount: number;
  rows: CsvPreviewRow[];
}

export interface CsvPreviewRow {
  rowNumber: number;
  values: string[];
  errors: string[];
  recoverable: boolean;
}

export interface CurrencyTotal {
  currencyCode: string;
  totalMinor: number;
}

export interface CustomerCreditSummary {
  unallocatedPaymentMinor: number;
  availableCreditNoteMinor: number;
  totalCreditMinor: number;
  currencyCode: string;
}

export interface CustomerPage {
  items: CustomerRecord[];
  currencies: string[];
  total: number;
  limit: number;
  offset: number;
}

export interface CustomerRecord {
  id: string;
  customerType: CustomerType;
  firstName: string;
  lastName: string;
  displayName: string;
  displayNameCustom: boolean;
  email: string | null;
  phone: string | null;
  address: string | null;
  postalCode: string | null;
  countryName: string | null;
  countryCode: string | null;
  company: string | null;
  jobTitle: string | null;
  birthday: string | null;
  preferredLanguage: string | null;
  languageCode: string | null;
  taxNumber: string | null;
  leadSource: string | null;
  consentStatus: ConsentStatus;
  notes: string | null;
  currencyCode: string;
  paymentTermsDays: number;
  isIncomplete: boolean;
  customFields: Record<string, string>;
  isArchived: boolean;
  updatedAt: string;
}

export interface DashboardMetric {
  key: MetricKey;
  label: string;
  value: Money;
  changeBasisPoints: number | null;
}

export interface DashboardSummary {
  metrics: DashboardMetric[];
  monthlyRevenue: number[];
  recentInvoices: RecentInvoice[];
  upcomingInvoices: UpcomingInvoice[];
}

export interface DeleteContactGroupInput {
  companyId: string;
  groupId: string;
  revision: number;
}

export interface DescribedPriceOffer {
  itemId: string;
  name: string;
  variant: string;
  description: string;
  sku: string;
  list: string;
  unit: string;
  amountMinorUnits: number | null;
  taxId: string | null;
  currencyCode: string;
}

export interface Details {
  sku: string;
  haveVariants: boolean;
  taxInclusion: TaxCalculationType;
  values: Values;
  variants: Child[];
  coverIndex: number | null;
  galleryIndexes: number[];
  stockEvents: StockEvent[];
}

export interface DetailsArguments {
  sku?: string;
  haveVariants?: boolean;
  taxInclusion?: TaxCalculationType;
  values?: ValuesArguments;
  variants?: ChildArguments[];
  coverIndex?: number | null;
  galleryIndexes?: number[];
  stockEvents?: StockEventArguments[];
}

export interface DocumentActionInput {
  companyId: string;
  kind: DocumentKind;
  documentId: string;
  revision: number;
}

export interface DocumentCalculation {
  currencyCode: string;
  lines: LineAmounts[];
  subtotalMinor: number;
  lineDiscountMinor: number;
  documentDiscountMinor: number;
  taxMinor: number;
  shippingMinor: number;
  roundingMinor: number;
  totalMinor: number;
}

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
  taxCalculationType: TaxCalculationType;
  subtotalMinor: number;
  lineDiscountMinor: number;
  documentDiscountMinor: number;
  taxableMinor: number;
  taxMinor: number;
  totalMinor: number;
}

export interface DocumentListRecord {
  id: string;
  number: string | null;
  status: DocumentStatus;
  customerName: string;
  issueDate: string;
  dueDate: string;
  currencyCode: string;
  totalMinor: number;
  balanceMinor: number;
  revision: number;
  updatedAt: string;
}

export interface DocumentNumberPreview {
  kind: DocumentKind;
  value: string;
}

export interface DocumentPresentation {
  showLineDiscount?: boolean;
  showDocumentDiscount?: boolean;
  showShipping?: boolean;
  showTax?: boolean;
  showSignature?: boolean;
  chopLabel?: string;
  chopStyle?: ChopStyle;
}

export interface DocumentRevisionInput {
  documentId: string;
  revision: number;
}

export interface ExpenseList {
  items: ExpenseRecord[];
  total: number;
  totalMinor: number;
  otherCurrencyTotals: CurrencyTotal[];
  limit: number;
  offset: number;
}

export interface ExpenseLookups {
  vendors: LookupRecord[];
  categories: LookupRecord[];
}

export interface ExpenseRecord {
  id: string;
  vendorId: string | null;
  vendorName: string | null;
  categoryId: string | null;
  categoryName: string | null;
  customerId: string | null;
  projectId: string | null;
  expenseDate: string;
  description: string;
  amountMinor: number;
  taxMinor: number;
  currencyCode: string;
  paymentMethod: string | null;
  isBillable: boolean;
  revision: number;
  updatedAt: string;
  attachments: AttachmentRecord[];
}

export interface ExportReportInput {
  report: RunReportInput;
  format: ReportFormat;
}

export interface ExportedFile {
  fileName: string;
  mediaType: string;
  bytesBase64: string;
  sizeBytes: number;
}

export interface ExportedProducts {
  contents: string;
  count: number;
  skipped: number;
}

export interface GeneratePdfInput {
  companyId: string;
  sourceKind: PrintableKind;
  sourceId: string;
  template: TemplateStyle;
  pageSize: PaperSize;
  locale: string;
}

export interface GroupDocumentResult {
  ids: string[];
  count: number;
}

export interface GroupPaymentsResult {
  ids: string[];
  count: number;
}

export interface Image {
  variantSku: string | null;
  displayName: string;
  mediaType: string;
  bytes: number[];
}

export interface ImageArguments {
  variantSku?: string | null;
  displayName: string;
  mediaType: string;
  bytes: number[];
}

export interface ImportedProducts {
  count: number;
}

export interface InventoryLevelRecord {
  itemId: string;
  name: string;
  sku: string | null;
  trackInventory: boolean;
  quantityScaled: number;
  quantityScale: number;
  reorderLevelScaled: number;
  isLowStock: boolean;
  costMinor: number | null;
  sellingPriceMinor: number;
  currencyCode: string;
}

export interface InventoryMovementRecord {
  id: string;
  itemId: string;
  itemName: string;
  movementType: MovementType;
  quantityScaled: number;
  quantityScale: number;
  referenceType: string | null;
  referenceId: string | null;
  notes: string | null;
  createdAt: string;
}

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

export interface ItemPage {
  items: CatalogItemRecord[];
  total: number;
  limit: number;
  offset: number;
  variantMatch: VariantMatch | null;
}

export interface LineAmounts {
  subtotalMinor: number;
  discountMinor: number;
  documentDiscountMinor: number;
  taxableMinor: number;
  taxMinor: number;
  totalMinor: number;
}

export interface ListCreditNotesInput {
  companyId: string;
  search?: string | null;
  status?: CreditNoteStatus | null;
  limit?: number | null;
  offset?: number | null;
  archived?: boolean | null;
  sortBy?: CreditNoteSort | null;
  sortDirection?: SortDirection | null;
}

export interface ListCustomersInput {
  companyId: string;
  search?: string | null;
  customerType?: CustomerType | null;
  currencyCode?: string | null;
  includeArchived: boolean;
  archivedOnly?: boolean;
  limit?: number | null;
  offset?: number | null;
  fieldFilters?: Record<string, string>;
}

export interface ListDocumentsInput {
  companyId: string;
  kind: DocumentKind;
  search?: string | null;
  status?: DocumentStatus | null;
  archived?: boolean | null;
  sortBy?: DocumentSort | null;
  sortDirection?: SortDirection | null;
  limit?: number | null;
  offset?: number | null;
}

export interface ListExpensesInput {
  companyId: string;
  search?: string | null;
  startDate?: string | null;
  endDate?: string | null;
  limit?: number | null;
  offset?: number | null;
}

export interface ListItemsInput {
  companyId: string;
  search?: string | null;
  itemType?: ProductType | null;
  status?: ItemListStatus | null;
  categoryId?: string | null;
  sort?: ItemSort | null;
  limit?: number | null;
  offset?: number | null;
}

export interface ListPaymentsInput {
  companyId: string;
  search?: string | null;
  status?: PaymentStatus | null;
  limit?: number | null;
  offset?: number | null;
  method?: string | null;
  sortBy?: PaymentSort | null;
  sortDirection?: SortDirection | null;
  archived?: boolean | null;
}

export interface LoadedProduct {
  product: Product;
  revision: number;
}

export interface LookupRecord {
  id: string;
  name: string;
}

export interface ManualTimeInput {
  companyId: string;
  projectId: string;
  taskId?: string | null;
  startedAt: string;
  durationSeconds: number;
  notes?: string | null;
  isBillable: boolean;
}

export interface MasterTax {
  name: string;
  rateBasisPoints: number;
  calculationMode: TaxCalculationType;
}

export interface Money {
  minorUnits: number;
  currencyCode: string;
}

export interface NotificationSettings {
  companyId: string;
  enabled: boolean;
  invoiceDueSoon: boolean;
  invoiceOverdue: boolean;
  quoteExpiring: boolean;
  paymentReminders: boolean;
  recurringActivity: boolean;
  lowStock: boolean;
  backupReminders: boolean;
  timerReminders: boolean;
  dueSoonDays: number;
  quoteExpiryDays: number;
  timerHours: number;
  revision: number;
  permissionState: string;
}

export interface NumberSequenceRecord {
  id: string;
  documentType: NumberedDocument;
  prefix: string;
  suffix: string;
  padding: number;
  nextValue: number;
  randomizeValue: boolean;
  resetYearly: boolean;
  currentYear: number | null;
  revision: number;
}

export interface OpenInvoiceRecord {
  id: string;
  invoiceNumber: string;
  customerId: string;
  customerName: string;
  issueDate: string;
  dueDate: string;
  currencyCode: string;
  totalMinor: number;
  balanceMinor: number;
}

export interface PageCreditNoteListRecord {
  items: CreditNoteListRecord[];
  total: number;
  limit: number;
  offset: number;
}

export interface PageDocumentListRecord {
  items: DocumentListRecord[];
  total: number;
  limit: number;
  offset: number;
}

export interface PagePaymentListRecord {
  items: PaymentListRecord[];
  total: number;
  limit: number;
  offset: number;
}

export interface PaymentActionInput {
  companyId: string;
  paymentId: string;
  revision: number;
}

export interface PaymentAllocationInput {
  invoiceId: string;
  amountMinor: number;
}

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
  status: PaymentStatus;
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

export interface PaymentListRecord {
  id: string;
  paymentNumber: string;
  paymentDate: string;
  customerName: string;
  method: string;
  amountMinor: number;
  allocatedMinor: number;
  unallocatedMinor: number;
  currencyCode: string;
  reference: string | null;
  status: PaymentStatus;
  revision: number;
  updatedAt: string;
  isArchived: boolean;
}

export interface PaymentSelectionInput {
  paymentId: string;
  revision: number;
}

export interface PdfArtifact {
  fileName: string;
  mediaType: string;
  dataBase64: string;
  pageCount: number;
  template: TemplateStyle;
  pageSize: PaperSize;
}

export interface PostlarkIntegrationStatus {
  enabled: boolean;
  installed: boolean;
  ready: boolean;
  appVersion: string | null;
  smtpAccounts: PostlarkSmtpAccount[];
  selectedSmtpAccountId: number | null;
  smtpAccountName: string | null;
  smtpFromEmail: string | null;
  message: string;
}

export interface PostlarkSendResult {
  sentCount: number;
  failedCount: number;
  failures: SendFailure[];
  smtpAccountName: string | null;
  smtpFromEmail: string | null;
  message: string;
}

export interface PostlarkSmtpAccount {
  id: number;
  name: string;
  fromEmail: string;
}

export interface Price {
  list: string;
  unitCode: string;
  amountMinorUnits: number;
  taxInclusion: TaxCalculationType;
  effectiveFrom: string | null;
  effectiveTo: string | null;
  priority: number;
}

export interface PriceArguments {
  list: string;
  unitCode: string;
  amountMinorUnits: number;
  taxInclusion: TaxCalculationType;
  effectiveFrom?: string | null;
  effectiveTo?: string | null;
  priority: number;
}

export interface PriceList {
  name: string;
  currencyCode: string;
  priority: number;
  validFrom: string | null;
  validTo: string | null;
  status: ProductStatus;
}

export interface PriceListArguments {
  name: string;
  currencyCode: string;
  priority: number;
  validFrom?: string | null;
  validTo?: string | null;
  status: ProductStatus;
}

export interface Product {
  standard: Details | null;
  name: string;
  productType: ProductType;
  currencyCode: string;
  shortDescription: string;
  longDescription: string;
  notes: string;
  category: string[];
  brand: string | null;
  tax: Tax | null;
  isSellable: boolean;
  isPurchasable: boolean;
  units: Unit[];
  conversions: Conversion[];
  priceLists: PriceList[];
  variants: Variant[];
  variables: Record<string, Variable>;
  images: Image[];
}

export interface ProductArguments {
  standard?: DetailsArguments | null;
  name?: string;
  productType?: ProductType;
  currencyCode?: string;
  shortDescription?: string;
  longDescription?: string;
  notes?: string;
  category?: string[];
  brand?: string | null;
  tax?: TaxArguments | null;
  isSellable?: boolean;
  isPurchasable?: boolean;
  units?: UnitArguments[];
  conversions?: ConversionArguments[];
  priceLists?: PriceListArguments[];
  variants?: VariantArguments[];
  variables?: Record<string, VariableArguments>;
  images?: ImageArguments[];
}

export interface ProductFilePreview {
  errors: ProductRowError[];
  products: Product[];
}

export interface ProductMasters {
  categories: string[];
  brands: string[];
  taxes: MasterTax[];
}

export interface ProductPriceOffer {
  itemId: string;
  name: string;
  variant: string;
  sku: string;
  list: string;
  unit: string;
  amountMinorUnits: number;
  taxId: string | null;
  currencyCode: string;
}

export interface ProductRowError {
  row: number;
  messageKey: string;
}

export interface ProductSyncIdle {
  idle: boolean;
}

export interface ProductSyncPeer {
  businessName: string | null;
  detected: boolean;
  enabled: boolean;
  id: string;
  ready: boolean;
  scopeMatches: boolean;
}

export interface ProductSyncReport {
  applied: number;
  archived: number;
  deleted: number;
  notReady: number;
  published: number;
  skipped: number;
}

export interface ProductSyncStatus {
  businessId: string | null;
  currentBusinessId: string;
  lastSyncAt: number | null;
  mode: ProductSyncMode;
  peers: ProductSyncPeer[];
  supported: boolean;
}

export interface ProductTemplateFile {
  contents: string;
}

export interface ProductVariableEntry {
  key: string;
  variable: Variable;
  revision: number;
}

export interface ProjectRecord {
  id: string;
  customerId: string | null;
  customerName: string | null;
  name: string;
  status: ProjectStatus;
  hourlyRateMinor: number | null;
  currencyCode: string | null;
  revision: number;
  unbilledSeconds: number;
  unbilledExpenseMinor: number;
  unbilledExpenseCount: number;
  runningEntryId: string | null;
  updatedAt: string;
}

export interface ProjectTaskRecord {
  id: string;
  projectId: string;
  name: string;
  status: ProjectTaskStatus;
}

export interface ProposedSku {
  sku: string;
  nextSequence: number;
  variantSequence: number;
}

export interface RecentInvoice {
  id: string;
  invoiceNumber: string;
  customerName: string;
  issueDate: string;
  dueDate: string;
  total: Money;
  balance: Money;
  status: DocumentStatus;
}

export interface RecordDeliveryInput {
  companyId: string;
  sourceKind: SourceKind;
  sourceId: string;
  action: DeliveryAction;
}

export interface RecordGroupPaymentsInput {
  companyId: string;
  groupId: string;
  paymentDate: string;
  method: string;
  amountMinor: number;
  currencyCode: string;
  reference?: string | null;
  notes?: string | null;
}

export interface RecordPaymentInput {
  companyId: string;
  customerId: string;
  paymentDate: string;
  method: string;
  amountMinor: number;
  currencyCode: string;
  reference?: string | null;
  notes?: string | null;
  allocations: PaymentAllocationInput[];
}

export interface RecordRefundInput {
  companyId: string;
  creditNoteId: string;
  refundDate: string;
  amountMinor: number;
  method: string;
  reference?: string | null;
  notes?: string | null;
  revision: number;
}

export interface RecurringArchiveInput {
  companyId: string;
  id: string;
  revision: number;
}

export interface RecurringEvaluation {
  created: number;
  failed: number;
  skippedExisting: number;
}

export interface RecurringProfileRecord {
  id: string;
  customerId: string;
  customerName: string;
  name: string;
  frequency: RecurringFrequency;
  intervalValue: number;
  startDate: string;
  endDate: string | null;
  nextRunDate: string;
  lastRunDate: string | null;
  status: RecurringStatus;
  autoIssue: boolean;
  revision: number;
  templateJson: string;
  runCount: number;
  updatedAt: string;
  isArchived: boolean;
}

export interface RecurringRunRecord {
  id: string;
  profileId: string;
  profileName: string;
  scheduledDate: string;
  invoiceId: string | null;
  invoiceNumber: string | null;
  status: RecurringRunStatus;
  errorCode: string | null;
  createdAt: string;
}

export interface RecurringTemplate {
  currencyCode: string;
  dueDays: number;
  customerReference?: string | null;
  customerNotes?: string | null;
  internalNotes?: string | null;
  terms?: string | null;
  lines: SaveDocumentLineInput[];
}

export interface RefundActionInput {
  companyId: string;
  refundId: string;
  revision: number;
}

export interface RefundRecord {
  id: string;
  refundDate: string;
  amountMinor: number;
  method: string;
  reference: string | null;
  notes: string | null;
  status: RefundStatus;
  reversedAt: string | null;
  revision: number;
  createdAt: string;
}

export interface ReminderHistoryRecord {
  id: string;
  ruleId: string;
  ruleName: string;
  invoiceId: string;
  invoiceNumber: string;
  customerName: string;
  scheduledDate: string;
  deliveredAt: string | null;
  deliveryType: ReminderDeliveryType;
  status: ReminderStatus;
  messageSnapshot: string | null;
  createdAt: string;
}

export interface ReminderRuleRecord {
  id: string;
  name: string;
  offsetDays: number;
  isActive: boolean;
  messageTemplate: string;
  revision: number;
  updatedAt: string;
  isArchived: boolean;
}

export interface ReplaceAttachmentInput {
  companyId: string;
  attachmentId: string;
  fileName: string;
  contentType?: string | null;
  bytesBase64: string;
}

export interface ReplayedImport {
  count: number;
  replayed: boolean;
}

export interface ReportCurrencyTotal {
  currencyCode: string;
  totalMinor: number;
  secondaryTotalMinor: number | null;
}

export interface ReportValue {
  kind: ReportKind;
  title: string;
  startDate: string;
  endDate: string;
  currencyCode: string;
  columns: string[];
  rows: string[][];
  totalMinor: number;
  secondaryTotalMinor: number | null;
  series: number[];
  currencyTotals: ReportCurrencyTotal[];
}

export interface RestoreBackupInput {
  bytesBase64: string;
  password?: string | null;
}

export interface RestoreBackupResult {
  restartRequired: boolean;
  safetyBackupCreated: boolean;
  manifestCreatedAt: string;
  attachmentCount: number;
}

export interface RunReportInput {
  companyId: string;
  kind: ReportKind;
  startDate: string;
  endDate: string;
}

export interface SalesDocument {
  id: string;
  kind: DocumentKind;
  number: string | null;
  status: DocumentStatus;
  companyId: string;
  customerId: string;
  sourceQuoteId: string | null;
  convertedInvoiceId: string | null;
  issueDate: string;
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
  presentationJson: string;
  verificationCode: string | null;
  companyCustomFieldsJson: string;
  invoiceTemplateId: string | null;
  invoiceTemplateHtml: string | null;
  invoiceTemplateCss: string | null;
  documentDiscountType: DiscountType;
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

export interface SaveCategoryInput {
  id?: string | null;
  companyId: string;
  name: string;
}

export interface SaveContactGroupInput {
  id?: string | null;
  revision?: number | null;
  companyId: string;
  name: string;
  description?: string | null;
  customerIds: string[];
}

export interface SaveContactVariableInput {
  id?: string | null;
  companyId: string;
  label: string;
  variableKey: string;
  variableType: VariableType;
  options: string[];
}

export interface SaveCreditDraftInput {
  id?: string | null;
  revision?: number | null;
  companyId: string;
  invoiceId: string;
  issueDate: string;
  reason?: string | null;
  notes?: string | null;
  internalNotes?: string | null;
  lines: SaveCreditLineInput[];
}

export interface SaveCreditLineInput {
  id?: string | null;
  invoiceItemId?: string | null;
  description: string;
  unit?: string | null;
  quantityScaled: number;
  quantityScale: number;
  unitPriceMinor: number;
  discountBasisPoints: number;
  taxId?: string | null;
}

export interface SaveDocumentDraftInput {
  id?: string | null;
  revision?: number | null;
  companyId: string;
  kind: DocumentKind;
  customerId?: string | null;
  customerName?: string | null;
  customerEmail?: string | null;
  customerPhone?: string | null;
  customerAddress?: string | null;
  customerTaxNumber?: string | null;
  issueDate: string;
  dueDate: string;
  customerReference?: string | null;
  currencyCode: string;
  documentDiscountType: DiscountType;
  documentDiscountValue: number;
  shippingMinor: number;
  roundingMinor: number;
  customerNotes?: string | null;
  internalNotes?: string | null;
  terms?: string | null;
  invoiceTemplateId?: string | null;
  presentation: DocumentPresentation;
  lines: SaveDocumentLineInput[];
}

export interface SaveDocumentLineInput {
  id?: string | null;
  itemId?: string | null;
  description: string;
  subDescription?: string | null;
  unit?: string | null;
  quantityScaled: number;
  quantityScale: number;
  unitPriceMinor: number;
  discountBasisPoints: number;
  taxId?: string | null;
}

export interface SaveExpenseInput {
  companyId: string;
  id?: string | null;
  revision?: number | null;
  vendorId?: string | null;
  categoryId?: string | null;
  customerId?: string | null;
  projectId?: string | null;
  expenseDate: string;
  description: string;
  amountMinor: number;
  taxMinor: number;
  currencyCode: string;
  paymentMethod?: string | null;
  isBillable: boolean;
}

export interface SaveInvoiceTemplateInput {
  id?: string | null;
  revision?: number | null;
  companyId: string;
  documentType: TemplateDocumentType;
  name: string;
  description?: string | null;
  htmlContent: string;
  cssContent: string;
}

export interface SaveItemInput {
  id?: string | null;
  companyId: string;
  itemType: ItemType;
  sku?: string | null;
  name: string;
  description?: string | null;
  imageDataUrl?: string | null;
  unitId?: string | null;
  categoryId?: string | null;
  sellingPriceMinor: number;
  costMinor?: number | null;
  currencyCode: string;
  defaultTaxId?: string | null;
  isActive: boolean;
}

export interface SaveLookupInput {
  companyId: string;
  id?: string | null;
  name: string;
}

export interface SaveProjectInput {
  companyId: string;
  id?: string | null;
  revision?: number | null;
  customerId?: string | null;
  name: string;
  status: ProjectStatus;
  hourlyRateMinor?: number | null;
  currencyCode?: string | null;
}

export interface SaveProjectTaskInput {
  companyId: string;
  projectId: string;
  id?: string | null;
  name: string;
  status: ProjectTaskStatus;
}

export interface SaveRecurringProfileInput {
  companyId: string;
  id?: string | null;
  revision?: number | null;
  customerId: string;
  name: string;
  frequency: RecurringFrequency;
  intervalValue: number;
  startDate: string;
  endDate?: string | null;
  status: RecurringStatus;
  autoIssue: boolean;
  template: RecurringTemplate;
}

export interface SaveReminderRuleInput {
  companyId: string;
  id?: string | null;
  revision?: number | null;
  name: string;
  offsetDays: number;
  isActive: boolean;
  messageTemplate: string;
}

export interface SaveTaxInput {
  id?: string | null;
  companyId: string;
  name: string;
  rateBasisPoints: number;
  calculationType: TaxCalculationType;
  taxCategory: TaxCategory;
  isDefault: boolean;
}

export interface SaveUnitInput {
  id?: string | null;
  companyId: string;
  name: string;
  symbol: string;
}

export interface SavedProduct {
  itemId: string;
}

export interface SavedVariable {
  saved: boolean;
}

export interface SecurityStatus {
  enabled: boolean;
  autoLockMinutes: number;
  biometricEnabled: boolean;
  failedAttempts: number;
  lockedUntil: string | null;
}

export interface SendFailure {
  sourceId: string;
  displayNumber: string;
  message: string;
}

export interface SendPostlarkInput {
  companyId: string;
  messages: SendPostlarkMessageInput[];
}

export interface SendPostlarkMessageInput {
  sourceKind: EmailSourceKind;
  sourceId: string;
  displayNumber: string;
  toEmail: string;
  subject: string;
  textBody: string;
  htmlBody: string;
  attachmentBase64: string;
  attachmentFileName: string;
}

export interface SkuSettings {
  prefix: string;
  nextSequence: number;
  variantPrefix: string;
  variantSequence: number;
}

export interface StartTimerInput {
  companyId: string;
  projectId: string;
  taskId?: string | null;
  notes?: string | null;
  isBillable: boolean;
}

export interface StockEvent {
  id: string;
  owner: string;
  deltaScaled: number;
}

export interface StockEventArguments {
  id: string;
  owner: string;
  deltaScaled: number;
}

export interface SystemInfo {
  platform: string;
  architecture: string;
  appVersion: string;
}

export interface Tax {
  code: string;
  name: string;
  rateBasisPoints: number;
  calculationMode: TaxCalculationType;
}

export interface TaxArguments {
  code: string;
  name: string;
  rateBasisPoints: number;
  calculationMode: TaxCalculationType;
}

export interface TaxRecord {
  id: string;
  name: string;
  rateBasisPoints: number;
  calculationType: TaxCalculationType;
  taxCategory: TaxCategory;
  isDefault: boolean;
  isArchived: boolean;
}

export interface TimeEntryRecord {
  id: string;
  projectId: string;
  projectName: string;
  taskId: string | null;
  taskName: string | null;
  startedAt: string;
  endedAt: string | null;
  durationSeconds: number | null;
  notes: string | null;
  isBillable: boolean;
  invoiceId: string | null;
  revision: number;
}

export interface Unit {
  code: string;
  name: string;
  symbol: string;
  precision: number;
}

export interface UnitArguments {
  code: string;
  name: string;
  symbol: string;
  precision: number;
}

export interface UnitRecord {
  id: string;
  name: string;
  symbol: string;
  isSystem: boolean;
  isArchived: boolean;
}

export interface UpcomingInvoice {
  id: string;
  invoiceNumber: string;
  customerName: string;
  dueDate: string;
  balance: Money;
  daysUntilDue: number;
}

export interface UpdateBackupSettingsInput {
  companyId: string;
  frequency: BackupFrequency;
  retentionCount: number;
}

export interface UpdateCompanyProfileInput {
  companyId: string;
  revision: number;
  name: string;
  logoDataUrl?: string | null;
  registrationNumber?: string | null;
  taxNumber?: string | null;
  businessAddress?: string | null;
  businessAddressHtml?: string | null;
  phone?: string | null;
  email?: string | null;
  website?: string | null;
  currencyCode: string;
  locale: string;
  fiscalYearStartMonth: number;
  invoiceFooter?: string | null;
  invoiceFooterHtml?: string | null;
  termsAndConditions?: string | null;
  termsAndConditionsHtml?: string | null;
  bankDetails?: string | null;
  bankDetailsHtml?: string | null;
  signatureDataUrl?: string | null;
  companyChopDataUrl?: string | null;
  showInvoiceQr: boolean;
  templateContentScope: TemplateContentScope;
  defaultPaymentTermsDays: number;
  defaultInvoiceTemplateId?: string | null;
  defaultQuoteTemplateId?: string | null;
  defaultReceiptTemplateId?: string | null;
  defaultCreditNoteTemplateId?: string | null;
  defaultShowLineDiscount: boolean;
  defaultShowDocumentDiscount: boolean;
  defaultShowShipping: boolean;
  defaultShowTax: boolean;
  defaultShowSignature: boolean;
  defaultDocumentDiscountType: DiscountType;
  defaultShippingMinor: number;
  defaultRoundingMinor: number;
  defaultChopStyle: ChopStyle;
  customFields: CompanyCustomFieldArguments[];
}

export interface UpdateContactSyncInput {
  companyId: string;
  mode: ContactSyncMode;
  appId?: string | null;
  enabled?: boolean | null;
}

export interface UpdateCustomerInput {
  companyId: string;
  customerId: string;
  customerType: CustomerType;
  firstName: string;
  lastName: string;
  displayName: string;
  displayNameCustom: boolean;
  email?: string | null;
  phone?: string | null;
  address?: string | null;
  postalCode?: string | null;
  countryName?: string | null;
  countryCode?: string | null;
  company?: string | null;
  jobTitle?: string | null;
  birthday?: string | null;
  preferredLanguage?: string | null;
  languageCode?: string | null;
  taxNumber?: string | null;
  leadSource?: string | null;
  consentStatus: ConsentStatus;
  currencyCode: string;
  paymentTermsDays: number;
  notes?: string | null;
  customFields?: Record<string, string>;
}

export interface UpdateLockInput {
  currentSecret: string;
  newSecret?: string | null;
  autoLockMinutes: number;
  biometricEnabled: boolean;
}

export interface UpdateNotificationSettingsInput {
  companyId: string;
  enabled: boolean;
  invoiceDueSoon: boolean;
  invoiceOverdue: boolean;
  quoteExpiring: boolean;
  paymentReminders: boolean;
  recurringActivity: boolean;
  lowStock: boolean;
  backupReminders: boolean;
  timerReminders: boolean;
  dueSoonDays: number;
  quoteExpiryDays: number;
  timerHours: number;
  revision: number;
}

export interface UpdateNumberSequenceInput {
  companyId: string;
  sequenceId: string;
  prefix: string;
  suffix: string;
  padding: number;
  nextValue: number;
  randomizeValue: boolean;
  resetYearly: boolean;
  revision: number;
}

export interface UpdatePaymentInput {
  companyId: string;
  paymentId: string;
  revision: number;
  paymentDate: string;
  method: string;
  reference?: string | null;
  notes?: string | null;
}

export interface UpdatePostlarkIntegrationInput {
  companyId: string;
  enabled: boolean;
  smtpAccountId?: number | null;
}

export interface UpdatePreferencesInput {
  locale?: Locale | null;
  theme?: ColorTheme | null;
  appTheme?: AppTheme | null;
}

export interface UpdateStatus {
  configured: boolean;
  currentVersion: string;
  latestVersion: string | null;
  available: boolean;
  ignored: boolean;
  notes: string | null;
  publishedAt: string | null;
  downloadUrl: string;
  message: string;
  lastCheckedAt: string | null;
  lastSuccessAt: string | null;
  ignoredVersion: string | null;
  lastError: string | null;
}

export interface Values {
  currencyCode: string;
  priceMinorUnits: number | null;
  stocksScaled: number | null;
  validFrom: string | null;
  validTo: string | null;
  lengthScaled: number | null;
  widthScaled: number | null;
  heightScaled: number | null;
  dimensionUnit: DimensionUnit;
  weightScaled: number | null;
  weightUnit: string;
  description: string;
  status: ProductStatus;
}

export interface ValuesArguments {
  currencyCode?: string;
  priceMinorUnits?: number | null;
  stocksScaled?: number | null;
  validFrom?: string | null;
  validTo?: string | null;
  lengthScaled?: number | null;
  widthScaled?: number | null;
  heightScaled?: number | null;
  dimensionUnit?: DimensionUnit;
  weightScaled?: number | null;
  weightUnit?: string;
  description?: string;
  status?: ProductStatus;
}

export interface Variable {
  archived: boolean;
  label: string;
  variableType: ProductVariableType;
  required: boolean;
  searchable: boolean;
  options: string[];
  value: string;
}

export interface VariableArguments {
  archived?: boolean;
  label: string;
  variableType: ProductVariableType;
  required: boolean;
  searchable: boolean;
  options: string[];
  value: string;
}

export interface Variant {
  name: string;
  sku: string;
  optionValues: unknown;
  baseUnitCode: string;
  saleUnitCode: string;
  purchaseUnitCode: string;
  costMinorUnits: number | null;
  status: ProductStatus;
  codes: Code[];
  prices: Price[];
  weightScaled: number | null;
  dimensions: unknown;
  variables: Record<string, Variable>;
}

export interface VariantArguments {
  name?: string;
  sku?: string;
  optionValues?: unknown;
  baseUnitCode?: string;
  saleUnitCode?: string;
  purchaseUnitCode?: string;
  costMinorUnits?: number | null;
  status?: ProductStatus;
  codes?: CodeArguments[];
  prices?: PriceArguments[];
  weightScaled?: number | null;
  dimensions?: unknown;
  variables?: Record<string, VariableArguments>;
}

export interface VariantMatch {
  productId: string;
  item: CatalogItemRecord;
}

/** The actions of WorkspaceInput, named by its member "action": each one's arguments and answer. */
export interface WorkspaceInputActions {
  get: {
    arguments: { companyId: string; action: 'get'; itemId: string };
    answer: LoadedProduct;
  };
  save: {
    arguments: { companyId: string; action: 'save'; itemId?: string | null; expectedRevision?: number | null; product: ProductArguments };
    answer: SavedProduct;
  };
  status: {
    arguments: { companyId: string; action: 'status' };
    answer: ProductSyncStatus;
  };
  settings: {
    arguments: { companyId: string; action: 'settings'; mode: ProductSyncMode; peer?: string | null; enabled?: boolean | null };
    answer: ProductSyncStatus;
  };
  sync: {
    arguments: { companyId: string; action: 'sync'; automatic: boolean };
    answer: ProductSyncReport | ProductSyncIdle;
  };
  export: {
    arguments: { companyId: string; action: 'export'; format: ProductFileFormat };
    answer: ExportedProducts;
  };
  template: {
    arguments: { companyId: string; action: 'template'; format: ProductFileFormat };
    answer: ProductTemplateFile;
  };
  preview: {
    arguments: { companyId: string; action: 'preview'; format: ProductFileFormat; contents: string };
    answer: ProductFilePreview;
  };
  import: {
    arguments: { companyId: string; action: 'import'; products: ProductArguments[]; continueValid: boolean; operationId: string };
    answer: ImportedProducts | ReplayedImport;
  };
  variables: {
    arguments: { companyId: string; action: 'variables' };
    answer: ProductVariableEntry[];
  };
  variable: {
    arguments: { companyId: string; action: 'variable'; key: string; variable: VariableArguments; delete: boolean; expectedRevision?: number | null };
    answer: SavedVariable;
  };
  sku: {
    arguments: { companyId: string; action: 'sku'; prefix: string; nextSequence: number; variantPrefix: string; variantSequence: number; parentSku?: string | null };
    answer: ProposedSku;
  };
  skuSettings: {
    arguments: { companyId: string; action: 'skuSettings' };
    answer: SkuSettings;
  };
  masters: {
    arguments: { companyId: string; action: 'masters' };
    answer: ProductMasters;
  };
  prices: {
    arguments: { companyId: string; action: 'prices'; itemId: string; currencyCode: string; issueDate: string };
    answer: (ProductPriceOffer | DescribedPriceOffer)[];
  };
}

export type WorkspaceInput = WorkspaceInputActions[keyof WorkspaceInputActions]['arguments'];

/** Every command: its arguments by key and its answer. */
export interface Commands {
  system_info_get: {
    arguments: {};
    answer: SystemInfo;
  };
  update_status: {
    arguments: {};
    answer: UpdateStatus;
  };
  update_ignore: {
    arguments: { version: string };
    answer: UpdateStatus;
  };
  update_clear_ignored: {
    arguments: {};
    answer: UpdateStatus;
  };
  update_check: {
    arguments: { manual: boolean };
    answer: UpdateStatus;
  };
  about_open_url: {
    arguments: { url: string };
    answer: null;
  };
  bootstrap_get: {
    arguments: {};
    answer: BootstrapPayload;
  };
  company_create: {
    arguments: { input: CreateCompanyInput };
    answer: BootstrapPayload;
  };
  company_profile_get: {
    arguments: { companyId: string };
    answer: CompanyProfile;
  };
  company_profile_update: {
    arguments: { input: UpdateCompanyProfileInput };
    answer: CompanyProfile;
  };
  company_number_sequences_list: {
    arguments: { companyId: string };
    answer: NumberSequenceRecord[];
  };
  company_number_sequence_update: {
    arguments: { input: UpdateNumberSequenceInput };
    answer: NumberSequenceRecord;
  };
  company_set_active: {
    arguments: { companyId: string };
    answer: BootstrapPayload;
  };
  preferences_update: {
    arguments: { input: UpdatePreferencesInput };
    answer: BootstrapPayload;
  };
  invoice_calculate_preview: {
    arguments: { input: CalculateInvoiceInput };
    answer: DocumentCalculation;
  };
  document_get: {
    arguments: { kind: DocumentKind; companyId: string; documentId: string };
    answer: SalesDocument;
  };
  document_save_draft: {
    arguments: { input: SaveDocumentDraftInput };
    answer: SalesDocument;
  };
  document_create_group_drafts: {
    arguments: { input: CreateGroupDocumentsInput };
    answer: GroupDocumentResult;
  };
  document_create_group_issued: {
    arguments: { input: CreateGroupDocumentsInput };
    answer: GroupDocumentResult;
  };
  document_number_preview: {
    arguments: { companyId: string; kind: DocumentKind; issueDate: string };
    answer: DocumentNumberPreview;
  };
  document_issue: {
    arguments: { input: DocumentActionInput };
    answer: SalesDocument;
  };
  document_list: {
    arguments: { input: ListDocumentsInput };
    answer: PageDocumentListRecord;
  };
  quote_accept: {
    arguments: { input: DocumentActionInput };
    answer: SalesDocument;
  };
  quote_reject: {
    arguments: { input: DocumentActionInput };
    answer: SalesDocument;
  };
  quote_convert: {
    arguments: { input: ConvertQuoteInput };
    answer: SalesDocument;
  };
  invoice_void: {
    arguments: { input: DocumentActionInput };
    answer: SalesDocument;
  };
  document_archive: {
    arguments: { input: DocumentActionInput };
    answer: null;
  };
  document_restore: {
    arguments: { input: DocumentActionInput };
    answer: null;
  };
  document_delete: {
    arguments: { input: DocumentActionInput };
    answer: null;
  };
  document_archive_many: {
    arguments: { input: BulkDocumentActionInput };
    answer: number;
  };
  document_restore_many: {
    arguments: { input: BulkDocumentActionInput };
    answer: number;
  };
  document_delete_many: {
    arguments: { input: BulkDocumentActionInput };
    answer: number;
  };
  document_duplicate: {
    arguments: { input: DocumentActionInput };
    answer: SalesDocument;
  };
  customer_create: {
    arguments: { input: CreateCustomerInput };
    answer: CustomerRecord;
  };
  customer_update: {
    arguments: { input: UpdateCustomerInput };
    answer: CustomerRecord;
  };
  customer_list: {
    arguments: { input: ListCustomersInput };
    answer: CustomerPage;
  };
  customer_archive: {
    arguments: { companyId: string; customerId: string };
    answer: null;
  };
  customer_restore: {
    arguments: { companyId: string; customerId: string };
    answer: null;
  };
  customer_delete: {
    arguments: { companyId: string; customerId: string };
    answer: null;
  };
  customer_delete_many: {
    arguments: { input: BulkCustomerIdsInput };
    answer: number;
  };
  customer_bulk_update: {
    arguments: { input: BulkCustomerUpdateInput };
    answer: number;
  };
  contact_variable_list: {
    arguments: { companyId: string; includeArchived: boolean };
    answer: ContactVariableRecord[];
  };
  contact_variable_save: {
    arguments: { input: SaveContactVariableInput };
    answer: ContactVariableRecord;
  };
  contact_variable_set_archived: {
    arguments: { companyId: string; variableId: string; archived: boolean };
    answer: null;
  };
  contact_variable_delete: {
    arguments: { companyId: string; variableId: string };
    answer: null;
  };
  contact_group_list: {
    arguments: { companyId: string };
    answer: ContactGroupRecord[];
  };
  contact_group_save: {
    arguments: { input: SaveContactGroupInput };
    answer: ContactGroupRecord;
  };
  contact_group_delete: {
    arguments: { input: DeleteContactGroupInput };
    answer: null;
  };
  catalog_get: {
    arguments: { companyId: string };
    answer: CatalogLookups;
  };
  unit_save: {
    arguments: { input: SaveUnitInput };
    answer: CatalogLookups;
  };
  category_save: {
    arguments: { input: SaveCategoryInput };
    answer: CatalogLookups;
  };
  tax_save: {
    arguments: { input: SaveTaxInput };
    answer: CatalogLookups;
  };
  tax_clear_default: {
    arguments: { companyId: string };
    answer: CatalogLookups;
  };
  catalog_delete: {
    arguments: { companyId: string; kind: CatalogEntryKind; id: string };
    answer: CatalogLookups;
  };
  item_save: {
    arguments: { input: SaveItemInput };
    answer: CatalogItemRecord;
  };
  item_list: {
    arguments: { input: ListItemsInput };
    answer: ItemPage;
  };
  item_archive: {
    arguments: { companyId: string; itemId: string };
    answer: null;
  };
  item_restore: {
    arguments: { companyId: string; itemId: string };
    answer: null;
  };
  item_delete: {
    arguments: { companyId: string; itemId: string };
    answer: null;
  };
  invoice_template_list: {
    arguments: { companyId: string; documentType: string };
    answer: InvoiceTemplateRecord[];
  };
  invoice_template_save: {
    arguments: { input: SaveInvoiceTemplateInput };
    answer: InvoiceTemplateRecord;
  };
  invoice_template_archive: {
    arguments: { input: ArchiveInvoiceTemplateInput };
    answer: null;
  };
  document_delivery_record: {
    arguments: { input: RecordDeliveryInput };
    answer: null;
  };
  document_pdf_generate: {
    arguments: { input: GeneratePdfInput };
    answer: PdfArtifact;
  };
  payment_get: {
    arguments: { companyId: string; paymentId: string };
    answer: PaymentDetail;
  };
  payment_record: {
    arguments: { input: RecordPaymentInput };
    answer: PaymentDetail;
  };
  payment_record_group: {
    arguments: { input: RecordGroupPaymentsInput };
    answer: GroupPaymentsResult;
  };
  payment_allocate: {
    arguments: { input: AllocatePaymentInput };
    answer: PaymentDetail;
  };
  payment_reverse: {
    arguments: { input: PaymentActionInput };
    answer: PaymentDetail;
  };
  payment_bulk_reverse: {
    arguments: { input: BulkPaymentActionInput };
    answer: number;
  };
  payment_update: {
    arguments: { input: UpdatePaymentInput };
    answer: PaymentDetail;
  };
  payment_bulk_update: {
    arguments: { input: BulkPaymentUpdateInput };
    answer: number;
  };
  payment_archive: {
    arguments: { input: BulkPaymentActionInput };
    answer: number;
  };
  payment_restore: {
    arguments: { input: BulkPaymentActionInput };
    answer: number;
  };
  payment_list: {
    arguments: { input: ListPaymentsInput };
    answer: PagePaymentListRecord;
  };
  payment_open_invoices: {
    arguments: { companyId: string; customerId?: string | null };
    answer: OpenInvoiceRecord[];
  };
  customer_credit_get: {
    arguments: { companyId: string; customerId: string; currencyCode: string };
    answer: CustomerCreditSummary;
  };
  credit_note_get: {
    arguments: { companyId: string; creditNoteId: string };
    answer: CreditNoteDetail;
  };
  credit_note_create_from_invoice: {
    arguments: { companyId: string; invoiceId: string; issueDate: string };
    answer: CreditNoteDetail;
  };
  credit_note_save_draft: {
    arguments: { input: SaveCreditDraftInput };
    answer: CreditNoteDetail;
  };
  credit_note_issue: {
    arguments: { input: CreditActionInput };
    answer: CreditNoteDetail;
  };
  credit_note_void: {
    arguments: { input: CreditActionInput };
    answer: CreditNoteDetail;
  };
  credit_note_apply: {
    arguments: { input: ApplyCreditInput };
    answer: CreditNoteDetail;
  };
  credit_note_refund: {
    arguments: { input: RecordRefundInput };
    answer: CreditNoteDetail;
  };
  credit_note_refund_reverse: {
    arguments: { input: RefundActionInput };
    answer: CreditNoteDetail;
  };
  credit_note_list: {
    arguments: { input: ListCreditNotesInput };
    answer: PageCreditNoteListRecord;
  };
  credit_note_archive: {
    arguments: { input: CreditActionInput };
    answer: null;
  };
  credit_note_restore: {
    arguments: { input: CreditActionInput };
    answer: null;
  };
  credit_note_archive_many: {
    arguments: { input: BulkCreditArchiveInput };
    answer: number;
  };
  credit_note_restore_many: {
    arguments: { input: BulkCreditArchiveInput };
    answer: number;
  };
  project_save: {
    arguments: { input: SaveProjectInput };
    answer: ProjectRecord;
  };
  project_list: {
    arguments: { companyId: string; archived?: boolean | null };
    answer: ProjectRecord[];
  };
  project_set_archived: {
    arguments: { companyId: string; projectId: string; revision: number; archived: boolean };
    answer: ProjectRecord;
  };
  project_task_save: {
    arguments: { input: SaveProjectTaskInput };
    answer: ProjectTaskRecord;
  };
  project_task_list: {
    arguments: { companyId: string; projectId: string };
    answer: ProjectTaskRecord[];
  };
  time_entry_add: {
    arguments: { input: ManualTimeInput };
    answer: TimeEntryRecord;
  };
  timer_start: {
    arguments: { input: StartTimerInput };
    answer: TimeEntryRecord;
  };
  timer_stop: {
    arguments: { companyId: string; entryId: string };
    answer: TimeEntryRecord;
  };
  project_invoice_create: {
    arguments: { companyId: string; projectId: string; issueDate: string; dueDate: string };
    answer: string;
  };
  time_entry_list: {
    arguments: { companyId: string; projectId?: string | null };
    answer: TimeEntryRecord[];
  };
  inventory_list: {
    arguments: { companyId: string };
    answer: InventoryLevelRecord[];
  };
  inventory_history: {
    arguments: { companyId: string; itemId?: string | null };
    answer: InventoryMovementRecord[];
  };
  inventory_configure: {
    arguments: { input: ConfigureInventoryInput };
    answer: null;
  };
  inventory_adjust: {
    arguments: { input: AdjustInventoryInput };
    answer: InventoryMovementRecord;
  };
  report_run: {
    arguments: { input: RunReportInput };
    answer: ReportValue;
  };
  report_export: {
    arguments: { input: ExportReportInput };
    answer: ExportedFile;
  };
  security_status: {
    arguments: {};
    answer: SecurityStatus;
  };
  security_configure: {
    arguments: { input: ConfigureLockInput };
    answer: SecurityStatus;
  };
  security_update: {
    arguments: { input: UpdateLockInput };
    answer: SecurityStatus;
  };
  security_disable: {
    arguments: { secret: string };
    answer: SecurityStatus;
  };
  security_unlock: {
    arguments: { secret: string };
    answer: null;
  };
  biometric_status: {
    arguments: {};
    answer: BiometricStatus;
  };
  biometric_authenticate: {
    arguments: {};
    answer: null;
  };
  recurring_profile_save: {
    arguments: { input: SaveRecurringProfileInput };
    answer: RecurringProfileRecord;
  };
  recurring_profile_list: {
    arguments: { companyId: string; archived?: boolean | null };
    answer: RecurringProfileRecord[];
  };
  recurring_profile_archive: {
    arguments: { input: RecurringArchiveInput };
    answer: null;
  };
  recurring_profile_restore: {
    arguments: { input: RecurringArchiveInput };
    answer: null;
  };
  recurring_evaluate: {
    arguments: { companyId: string; throughDate: string };
    answer: RecurringEvaluation;
  };
  recurring_run_list: {
    arguments: { companyId: string };
    answer: RecurringRunRecord[];
  };
  reminder_rule_list: {
    arguments: { companyId: string; archived?: boolean | null };
    answer: ReminderRuleRecord[];
  };
  reminder_rule_save: {
    arguments: { input: SaveReminderRuleInput };
    answer: ReminderRuleRecord;
  };
  reminder_rule_archive: {
    arguments: { input: RecurringArchiveInput };
    answer: null;
  };
  reminder_rule_restore: {
    arguments: { input: RecurringArchiveInput };
    answer: null;
  };
  reminder_evaluate: {
    arguments: { companyId: string; throughDate: string };
    answer: number;
  };
  reminder_history_list: {
    arguments: { companyId: string };
    answer: ReminderHistoryRecord[];
  };
  reminder_notify: {
    arguments: { companyId: string; historyId: string };
    answer: null;
  };
  reminder_mark_shared: {
    arguments: { companyId: string; historyId: string };
    answer: null;
  };
  notification_settings_get: {
    arguments: { companyId: string };
    answer: NotificationSettings;
  };
  notification_settings_update: {
    arguments: { input: UpdateNotificationSettingsInput };
    answer: NotificationSettings;
  };
  notification_permission_request: {
    arguments: {};
    answer: string;
  };
  notification_test: {
    arguments: {};
    answer: null;
  };
  notification_evaluate: {
    arguments: { companyId: string };
    answer: number;
  };
  backup_create: {
    arguments: { input: CreateBackupInput };
    answer: ExportedFile;
  };
  backup_restore: {
    arguments: { input: RestoreBackupInput };
    answer: RestoreBackupResult;
  };
  backup_settings_get: {
    arguments: { companyId: string };
    answer: BackupSettingsRecord;
  };
  backup_settings_update: {
    arguments: { input: UpdateBackupSettingsInput };
    answer: BackupSettingsRecord;
  };
  backup_history_list: {
    arguments: { companyId: string };
    answer: BackupHistoryRecord[];
  };
  csv_preview: {
    arguments: { input: CsvInput };
    answer: CsvPreview;
  };
  csv_import: {
    arguments: { input: CsvInput };
    answer: CsvImportResult;
  };
  csv_export: {
    arguments: { input: CsvExportInput };
    answer: CsvExport;
  };
  expense_vendor_save: {
    arguments: { input: SaveLookupInput };
    answer: LookupRecord;
  };
  expense_category_save: {
    arguments: { input: SaveLookupInput };
    answer: LookupRecord;
  };
  expense_lookups: {
    arguments: { companyId: string };
    answer: ExpenseLookups;
  };
  expense_save: {
    arguments: { input: SaveExpenseInput };
    answer: ExpenseRecord;
  };
  expense_list: {
    arguments: { input: ListExpensesInput };
    answer: ExpenseList;
  };
  expense_archive: {
    arguments: { companyId: string; expenseId: string; revision: number };
    answer: null;
  };
  attachment_add: {
    arguments: { input: AddAttachmentInput };
    answer: AttachmentRecord;
  };
  attachment_export: {
    arguments: { companyId: string; attachmentId: string };
    answer: ExportedFile;
  };
  attachment_missing_list: {
    arguments: { companyId: string; entityType: AttachmentOwner; entityId: string };
    answer: string[];
  };
  attachment_remove: {
    arguments: { companyId: string; attachmentId: string };
    answer: null;
  };
  attachment_replace: {
    arguments: { input: ReplaceAttachmentInput };
    answer: AttachmentRecord;
  };
  postlark_integration_status: {
    arguments: { companyId: string };
    answer: PostlarkIntegrationStatus;
  };
  postlark_integration_update: {
    arguments: { input: UpdatePostlarkIntegrationInput };
    answer: PostlarkIntegrationStatus;
  };
  postlark_integration_send: {
    arguments: { input: SendPostlarkInput };
    answer: PostlarkSendResult;
  };
  product_workspace: {
    arguments: { input: WorkspaceInput };
    answer: WorkspaceInputActions[keyof WorkspaceInputActions]['answer'];
  };
  contact_sync_status: {
    arguments: { companyId?: string | null };
    answer: ContactSyncStatus;
  };
  contact_sync_update: {
    arguments: { input: UpdateContactSyncInput };
    answer: ContactSyncStatus;
  };
  contact_sync_run: {
    arguments: { companyId: string; automatic: boolean };
    answer: ContactSyncRunResult;
  };
}

export type CommandName = keyof Commands;
export type ArgumentsOf<C extends CommandName> = Commands[C]['arguments'];
export type AnswerOf<C extends CommandName> = Commands[C]['answer'];

/** How an answer value is read: the runtime form of the types above. */
export type Shape =
  | 'text'
  | 'integer'
  | 'boolean'
  | 'null'
  | 'unknown'
  | { readonly enum: string }
  | { readonly record: string }
  | { readonly optional: Shape }
  | { readonly list: Shape }
  | { readonly map: Shape }
  | { readonly oneOf: readonly Shape[] }
  | { readonly byAction: string; readonly argument: string };

/** The texts of each enumeration, in the program's order. */
export const enumTexts = {
  AppTheme: ['classic', 'office'],
  AttachmentOwner: ['invoice', 'quote', 'credit_note', 'expense'],
  BackupFrequency: ['manual', 'daily', 'weekly', 'monthly'],
  BackupStatus: ['created', 'validated', 'failed', 'restored'],
  CatalogEntryKind: ['unit', 'category', 'tax'],
  ChopStyle: ['none', 'classic', 'round', 'minimal', 'bold', 'company'],
  ColorTheme: ['light', 'dark'],
  ConsentStatus: ['unknown', 'opt_in', 'opt_out'],
  ContactSyncMode: ['manual', 'live'],
  ConversionRounding: ['up', 'down', 'exact', 'half_up'],
  CreditNoteSort: ['credit_date', 'total', 'available'],
  CreditNoteStatus: ['draft', 'issued', 'partially_applied', 'applied', 'void'],
  CsvEntity: ['customers', 'items'],
  CsvFormat: ['csv', 'txt'],
  CustomerType: ['company', 'individual'],
  DeliveryAction: ['export', 'print', 'share', 'email'],
  DimensionUnit: ['cm', 'mm', 'inches'],
  DiscountType: ['none', 'fixed', 'percentage'],
  DocumentKind: ['quote', 'invoice'],
  DocumentSort: ['issue_date', 'due_date', 'total', 'balance'],
  DocumentStatus: ['draft', 'issued', 'accepted', 'rejected', 'expired', 'converted', 'partially_paid', 'paid', 'overdue', 'void'],
  DuplicateStrategy: ['update', 'skip', 'duplicate'],
  EmailSourceKind: ['quote', 'invoice', 'payment_receipt'],
  ItemListStatus: ['active', 'archived', 'all'],
  ItemSort: ['newest', 'oldest', 'name', 'price_asc', 'price_desc'],
  ItemType: ['product', 'service'],
  Locale: ['en', 'zh-CN', 'ms-MY'],
  MetricKey: ['invoiced', 'outstanding', 'collected', 'expenses'],
  MovementType: ['opening', 'adjustment', 'invoice', 'credit_return'],
  NumberedDocument: ['invoice', 'quote', 'credit_note', 'receipt'],
  PaperSize: ['a4', 'letter'],
  PaymentSort: ['payment_date', 'amount', 'unallocated'],
  PaymentStatus: ['posted', 'reversed'],
  PrintableKind: ['quote', 'invoice', 'payment_receipt', 'credit_note'],
  ProductCodeSource: ['alias', 'generated', 'supplied', 'imported', 'supplier'],
  ProductCodeType: ['sku', 'gtin', 'alias', 'supplier', 'qr_internal', 'code128_internal'],
  ProductFileFormat: ['csv', 'txt'],
  ProductStatus: ['active', 'archived'],
  ProductSyncMode: ['manual', 'live'],
  ProductType: ['physical', 'digital', 'service', 'non_stock', 'others'],
  ProductVariableType: ['text', 'number', 'boolean', 'date', 'single_select', 'multi_select'],
  ProjectStatus: ['planned', 'active', 'paused', 'completed', 'archived'],
  ProjectTaskStatus: ['open', 'completed'],
  RecurringFrequency: ['weekly', 'monthly', 'quarterly', 'yearly', 'custom'],
  RecurringRunStatus: ['created', 'skipped', 'failed'],
  RecurringStatus: ['active', 'paused', 'completed'],
  RefundStatus: ['posted', 'reversed'],
  ReminderDeliveryType: ['local_notification', 'manual_share'],
  ReminderStatus: ['pending', 'delivered', 'dismissed', 'failed'],
  ReportFormat: ['csv', 'pdf'],
  ReportKind: ['sales', 'payments', 'outstanding', 'aging', 'tax', 'expenses', 'profit', 'customers', 'items', 'discounts', 'credit_notes', 'payment_methods'],
  SortDirection: ['asc', 'desc'],
  SourceKind: ['quote', 'invoice', 'payment_receipt', 'credit_note'],
  TaxCalculationType: ['exclusive', 'inclusive'],
  TaxCategory: ['standard', 'zero_rated', 'exempt'],
  TemplateContentScope: ['new_only', 'all_templates'],
  TemplateDocumentType: ['invoice', 'quote', 'credit_note', 'receipt'],
  TemplateStyle: ['modern', 'minimal', 'corporate', 'classic', 'compact'],
  VariableType: ['text', 'number', 'boolean', 'date', 'single_select', 'multi_select'],
} as const satisfies Readonly<Record<string, readonly string[]>>;

/** The fields of each record found in an answer, by key. */
export const recordShapes: Readonly<Record<string, Readonly<Record<string, Shape>>>> = {
  AllocationRecord: { id: 'text', invoiceId: 'text', invoiceNumber: 'text', amountMinor: 'integer', createdAt: 'text' },
  AttachmentRecord: { id: 'text', fileName: 'text', contentType: { optional: 'text' }, sizeBytes: 'integer', sha256: 'text', createdAt: 'text' },
  BackupHistoryRecord: { id: 'text', fileName: 'text', backupVersion: 'integer', status: { enum: 'BackupStatus' }, encrypted: 'boolean', sizeBytes: { optional: 'integer' }, sha256: { optional: 'text' }, filePath: { optional: 'text' }, errorCode: { optional: 'text' }, createdAt: 'text' },
  BackupSettingsRecord: { frequency: { enum: 'BackupFrequency' }, retentionCount: 'integer', lastBackupAt: { optional: 'text' } },
  BiometricStatus: { isAvailable: 'boolean', strongBiometric: 'boolean', error: { optional: 'text' } },
  BootstrapPayload: { activeCompanyId: { optional: 'text' }, companies: { list: { record: 'CompanySummaryRecord' } }, dashboard: { optional: { record: 'DashboardSummary' } }, platform: 'text', appVersion: 'text', locale: 'text', theme: 'text', appTheme: 'text' },
  CatalogItemRecord: { productType: { enum: 'ProductType' }, id: 'text', itemType: { enum: 'ItemType' }, sku: { optional: 'text' }, name: 'text', description: { optional: 'text' }, imageDataUrl: { optional: 'text' }, unitId: { optional: 'text' }, unitName: { optional: 'text' }, unitSymbol: { optional: 'text' }, categoryId: { optional: 'text' }, categoryName: { optional: 'text' }, sellingPriceMinor: 'integer', priceIsConfigured: 'boolean', hasVariants: 'boolean', costMinor: { optional: 'integer' }, currencyCode: 'text', defaultTaxId: { optional: 'text' }, taxName: { optional: 'text' }, isActive: 'boolean', createdAt: 'text', updatedAt: 'text' },
  CatalogLookups: { units: { list: { record: 'UnitRecord' } }, categories: { list: { record: 'CategoryRecord' } }, taxes: { list: { record: 'TaxRecord' } } },
  CategoryRecord: { id: 'text', name: 'text', isArchived: 'boolean' },
  Child: { id: 'text', name: 'text', sku: 'text', values: { record: 'Values' }, coverIndex: { optional: 'integer' } },
  Code: { codeType: { enum: 'ProductCodeType' }, namespace: 'text', value: 'text', isPrimary: 'boolean', source: { enum: 'ProductCodeSource' } },
  CompanyCustomField: { label: 'text', value: 'text' },
  CompanyProfile: { id: 'text', name: 'text', logoDataUrl: { optional: 'text' }, registrationNumber: { optional: 'text' }, taxNumber: { optional: 'text' }, businessAddress: { optional: 'text' }, businessAddressHtml: { optional: 'text' }, phone: { optional: 'text' }, email: { optional: 'text' }, website: { optional: 'text' }, currencyCode: 'text', locale: 'text', fiscalYearStartMonth: 'integer', invoiceFooter: { optional: 'text' }, invoiceFooterHtml: { optional: 'text' }, termsAndConditions: { optional: 'text' }, termsAndConditionsHtml: { optional: 'text' }, bankDetails: { optional: 'text' }, bankDetailsHtml: { optional: 'text' }, signatureDataUrl: { optional: 'text' }, companyChopDataUrl: { optional: 'text' }, showInvoiceQr: 'boolean', templateContentScope: { enum: 'TemplateContentScope' }, defaultPaymentTermsDays: 'integer', defaultInvoiceTemplateId: { optional: 'text' }, defaultQuoteTemplateId: { optional: 'text' }, defaultReceiptTemplateId: { optional: 'text' }, defaultCreditNoteTemplateId: { optional: 'text' }, defaultShowLineDiscount: 'boolean', defaultShowDocumentDiscount: 'boolean', defaultShowShipping: 'boolean', defaultShowTax: 'boolean', defaultShowSignature: 'boolean', defaultDocumentDiscountType: { enum: 'DiscountType' }, defaultShippingMinor: 'integer', defaultRoundingMinor: 'integer', defaultChopStyle: { enum: 'ChopStyle' }, customFields: { list: { record: 'CompanyCustomField' } }, revision: 'integer' },
  CompanySummaryRecord: { id: 'text', name: 'text', currencyCode: 'text', isActive: 'boolean' },
  ContactGroupRecord: { id: 'text', companyId: 'text', name: 'text', description: { optional: 'text' }, memberCount: 'integer', revision: 'integer', updatedAt: 'text', customerIds: { list: 'text' } },
  ContactSyncPeer: { appId: 'text', name: 'text', detected: 'boolean', enabled: 'boolean' },
  ContactSyncRunResult: { published: 'integer', applied: 'integer', archived: 'integer', deleted: 'integer', skipped: 'integer', completedAt: 'integer' },
  ContactSyncStatus: { supported: 'boolean', mode: { enum: 'ContactSyncMode' }, peers: { list: { record: 'ContactSyncPeer' } }, lastSyncAt: { optional: 'integer' }, boundCompanyId: { optional: 'text' }, availableForCompany: 'boolean', lastError: { optional: 'text' } },
  ContactVariableRecord: { id: 'text', companyId: 'text', label: 'text', variableKey: 'text', variableType: { enum: 'VariableType' }, options: { list: 'text' }, isArchived: 'boolean', revision: 'integer' },
  Conversion: { fromCode: 'text', toCode: 'text', numerator: 'integer', denominator: 'integer', roundingRule: { enum: 'ConversionRounding' } },
  CreditNoteDetail: { id: 'text', companyId: 'text', customerId: 'text', invoiceId: { optional: 'text' }, invoiceNumber: { optional: 'text' }, creditNoteNumber: { optional: 'text' }, status: { enum: 'CreditNoteStatus' }, issueDate: 'text', currencyCode: 'text', customerName: 'text', customerAddress: { optional: 'text' }, customerTaxNumber: { optional: 'text' }, companyName: 'text', companyAddress: { optional: 'text' }, companyTaxNumber: { optional: 'text' }, reason: { optional: 'text' }, notes: { optional: 'text' }, internalNotes: { optional: 'text' }, subtotalMinor: 'integer', taxMinor: 'integer', totalMinor: 'integer', appliedMinor: 'integer', refundedMinor: 'integer', availableMinor: 'integer', issuedAt: { optional: 'text' }, voidedAt: { optional: 'text' }, revision: 'integer', createdAt: 'text', updatedAt: 'text', isArchived: 'boolean', lines: { list: { record: 'CreditNoteLineRecord' } }, allocations: { list: { record: 'AllocationRecord' } }, refunds: { list: { record: 'RefundRecord' } } },
  CreditNoteLineRecord: { id: 'text', invoiceItemId: { optional: 'text' }, description: 'text', unit: { optional: 'text' }, quantityScaled: 'integer', quantityScale: 'integer', unitPriceMinor: 'integer', discountBasisPoints: 'integer', taxId: { optional: 'text' }, taxName: { optional: 'text' }, taxRateBasisPoints: 'integer', taxCalculationType: { enum: 'TaxCalculationType' }, subtotalMinor: 'integer', discountMinor: 'integer', taxableMinor: 'integer', taxMinor: 'integer', totalMinor: 'integer' },
  CreditNoteListRecord: { id: 'text', creditNoteNumber: { optional: 'text' }, status: { enum: 'CreditNoteStatus' }, issueDate: 'text', customerName: 'text', invoiceNumber: { optional: 'text' }, currencyCode: 'text', totalMinor: 'integer', availableMinor: 'integer', revision: 'integer', updatedAt: 'text', isArchived: 'boolean' },
  CsvExport: { fileName: 'text', content: 'text', rowCount: 'integer' },
  CsvImportResult: { entity: { enum: 'CsvEntity' }, importedCount: 'integer', skippedCount: 'integer', incompleteCount: 'integer' },
  CsvPreview: { entity: { enum: 'CsvEntity' }, headers: { list: 'text' }, rowCount: 'integer', validCount: 'integer', invalidCount: 'integer', recoverableCount: 'integer', rows: { list: { record: 'CsvPreviewRow' } } },
  CsvPreviewRow: { rowNumber: 'integer', values: { list: 'text' }, errors: { list: 'text' }, recoverable: 'boolean' },
  CurrencyTotal: { currencyCode: 'text', totalMinor: 'integer' },
  CustomerCreditSummary: { unallocatedPaymentMinor: 'integer', availableCreditNoteMinor: 'integer', totalCreditMinor: 'integer', currencyCode: 'text' },
  CustomerPage: { items: { list: { record: 'CustomerRecord' } }, currencies: { list: 'text' }, total: 'integer', limit: 'integer', offset: 'integer' },
  CustomerRecord: { id: 'text', customerType: { enum: 'CustomerType' }, firstName: 'text', lastName: 'text', displayName: 'text', displayNameCustom: 'boolean', email: { optional: 'text' }, phone: { optional: 'text' }, address: { optional: 'text' }, postalCode: { optional: 'text' }, countryName: { optional: 'text' }, countryCode: { optional: 'text' }, company: { optional: 'text' }, jobTitle: { optional: 'text' }, birthday: { optional: 'text' }, preferredLanguage: { optional: 'text' }, languageCode: { optional: 'text' }, taxNumber: { optional: 'text' }, leadSource: { optional: 'text' }, consentStatus: { enum: 'ConsentStatus' }, notes: { optional: 'text' }, currencyCode: 'text', paymentTermsDays: 'integer', isIncomplete: 'boolean', customFields: { map: 'text' }, isArchived: 'boolean', updatedAt: 'text' },
  DashboardMetric: { key: { enum: 'MetricKey' }, label: 'text', value: { record: 'Money' }, changeBasisPoints: { optional: 'integer' } },
  DashboardSummary: { metrics: { list: { record: 'DashboardMetric' } }, monthlyRevenue: { list: 'integer' }, recentInvoices: { list: { record: 'RecentInvoice' } }, upcomingInvoices: { list: { record: 'UpcomingInvoice' } } },
  DescribedPriceOffer: { itemId: 'text', name: 'text', variant: 'text', description: 'text', sku: 'text', list: 'text', unit: 'text', amountMinorUnits: { optional: 'integer' }, taxId: { optional: 'text' }, currencyCode: 'text' },
  Details: { sku: 'text', haveVariants: 'boolean', taxInclusion: { enum: 'TaxCalculationType' }, values: { record: 'Values' }, variants: { list: { record: 'Child' } }, coverIndex: { optional: 'integer' }, galleryIndexes: { list: 'integer' }, stockEvents: { list: { record: 'StockEvent' } } },
  DocumentCalculation: { currencyCode: 'text', lines: { list: { record: 'LineAmounts' } }, subtotalMinor: 'integer', lineDiscountMinor: 'integer', documentDiscountMinor: 'integer', taxMinor: 'integer', shippingMinor: 'integer', roundingMinor: 'integer', totalMinor: 'integer' },
  DocumentLineRecord: { id: 'text', itemId: { optional: 'text' }, description: 'text', subDescription: { optional: 'text' }, unit: { optional: 'text' }, quantityScaled: 'integer', quantityScale: 'integer', unitPriceMinor: 'integer', discountBasisPoints: 'integer', taxId: { optional: 'text' }, taxName: { optional: 'text' }, taxRateBasisPoints: 'integer', taxCalculationType: { enum: 'TaxCalculationType' }, subtotalMinor: 'integer', lineDiscountMinor: 'integer', documentDiscountMinor: 'integer', taxableMinor: 'integer', taxMinor: 'integer', totalMinor: 'integer' },
  DocumentListRecord: { id: 'text', number: { optional: 'text' }, status: { enum: 'DocumentStatus' }, customerName: 'text', issueDate: 'text', dueDate: 'text', currencyCode: 'text', totalMinor: 'integer', balanceMinor: 'integer', revision: 'integer', updatedAt: 'text' },
  DocumentNumberPreview: { kind: { enum: 'DocumentKind' }, value: 'text' },
  ExpenseList: { items: { list: { record: 'ExpenseRecord' } }, total: 'integer', totalMinor: 'integer', otherCurrencyTotals: { list: { record: 'CurrencyTotal' } }, limit: 'integer', offset: 'integer' },
  ExpenseLookups: { vendors: { list: { record: 'LookupRecord' } }, categories: { list: { record: 'LookupRecord' } } },
  ExpenseRecord: { id: 'text', vendorId: { optional: 'text' }, vendorName: { optional: 'text' }, categoryId: { optional: 'text' }, categoryName: { optional: 'text' }, customerId: { optional: 'text' }, projectId: { optional: 'text' }, expenseDate: 'text', description: 'text', amountMinor: 'integer', taxMinor: 'integer', currencyCode: 'text', paymentMethod: { optional: 'text' }, isBillable: 'boolean', revision: 'integer', updatedAt: 'text', attachments: { list: { record: 'AttachmentRecord' } } },
  ExportedFile: { fileName: 'text', mediaType: 'text', bytesBase64: 'text', sizeBytes: 'integer' },
  ExportedProducts: { contents: 'text', count: 'integer', skipped: 'integer' },
  GroupDocumentResult: { ids: { list: 'text' }, count: 'integer' },
  GroupPaymentsResult: { ids: { list: 'text' }, count: 'integer' },
  Image: { variantSku: { optional: 'text' }, displayName: 'text', mediaType: 'text', bytes: { list: 'integer' } },
  ImportedProducts: { count: 'integer' },
  InventoryLevelRecord: { itemId: 'text', name: 'text', sku: { optional: 'text' }, trackInventory: 'boolean', quantityScaled: 'integer', quantityScale: 'integer', reorderLevelScaled: 'integer', isLowStock: 'boolean', costMinor: { optional: 'integer' }, sellingPriceMinor: 'integer', currencyCode: 'text' },
  InventoryMovementRecord: { id: 'text', itemId: 'text', itemName: 'text', movementType: { enum: 'MovementType' }, quantityScaled: 'integer', quantityScale: 'integer', referenceType: { optional: 'text' }, referenceId: { optional: 'text' }, notes: { optional: 'text' }, createdAt: 'text' },
  InvoiceTemplateRecord: { id: 'text', companyId: 'text', documentType: { enum: 'TemplateDocumentType' }, name: 'text', description: { optional: 'text' }, htmlContent: 'text', cssContent: 'text', revision: 'integer', updatedAt: 'text' },
  ItemPage: { items: { list: { record: 'CatalogItemRecord' } }, total: 'integer', limit: 'integer', offset: 'integer', variantMatch: { optional: { record: 'VariantMatch' } } },
  LineAmounts: { subtotalMinor: 'integer', discountMinor: 'integer', documentDiscountMinor: 'integer', taxableMinor: 'integer', taxMinor: 'integer', totalMinor: 'integer' },
  LoadedProduct: { product: { record: 'Product' }, revision: 'integer' },
  LookupRecord: { id: 'text', name: 'text' },
  MasterTax: { name: 'text', rateBasisPoints: 'integer', calculationMode: { enum: 'TaxCalculationType' } },
  Money: { minorUnits: 'integer', currencyCode: 'text' },
  NotificationSettings: { companyId: 'text', enabled: 'boolean', invoiceDueSoon: 'boolean', invoiceOverdue: 'boolean', quoteExpiring: 'boolean', paymentReminders: 'boolean', recurringActivity: 'boolean', lowStock: 'boolean', backupReminders: 'boolean', timerReminders: 'boolean', dueSoonDays: 'integer', quoteExpiryDays: 'integer', timerHours: 'integer', revision: 'integer', permissionState: 'text' },
  NumberSequenceRecord: { id: 'text', documentType: { enum: 'NumberedDocument' }, prefix: 'text', suffix: 'text', padding: 'integer', nextValue: 'integer', randomizeValue: 'boolean', resetYearly: 'boolean', currentYear: { optional: 'integer' }, revision: 'integer' },
  OpenInvoiceRecord: { id: 'text', invoiceNumber: 'text', customerId: 'text', customerName: 'text', issueDate: 'text', dueDate: 'text', currencyCode: 'text', totalMinor: 'integer', balanceMinor: 'integer' },
  PageCreditNoteListRecord: { items: { list: { record: 'CreditNoteListRecord' } }, total: 'integer', limit: 'integer', offset: 'integer' },
  PageDocumentListRecord: { items: { list: { record: 'DocumentListRecord' } }, total: 'integer', limit: 'integer', offset: 'integer' },
  PagePaymentListRecord: { items: { list: { record: 'PaymentListRecord' } }, total: 'integer', limit: 'integer', offset: 'integer' },
  PaymentDetail: { id: 'text', companyId: 'text', customerId: 'text', paymentNumber: 'text', paymentDate: 'text', method: 'text', amountMinor: 'integer', allocatedMinor: 'integer', unallocatedMinor: 'integer', currencyCode: 'text', reference: { optional: 'text' }, notes: { optional: 'text' }, status: { enum: 'PaymentStatus' }, customerName: 'text', customerEmail: { optional: 'text' }, customerAddress: { optional: 'text' }, customerTaxNumber: { optional: 'text' }, companyName: 'text', companyAddress: { optional: 'text' }, companyTaxNumber: { optional: 'text' }, reversedAt: { optional: 'text' }, revision: 'integer', createdAt: 'text', updatedAt: 'text', isArchived: 'boolean', allocations: { list: { record: 'AllocationRecord' } } },
  PaymentListRecord: { id: 'text', paymentNumber: 'text', paymentDate: 'text', customerName: 'text', method: 'text', amountMinor: 'integer', allocatedMinor: 'integer', unallocatedMinor: 'integer', currencyCode: 'text', reference: { optional: 'text' }, status: { enum: 'PaymentStatus' }, revision: 'integer', updatedAt: 'text', isArchived: 'boolean' },
  PdfArtifact: { fileName: 'text', mediaType: 'text', dataBase64: 'text', pageCount: 'integer', template: { enum: 'TemplateStyle' }, pageSize: { enum: 'PaperSize' } },
  PostlarkIntegrationStatus: { enabled: 'boolean', installed: 'boolean', ready: 'boolean', appVersion: { optional: 'text' }, smtpAccounts: { list: { record: 'PostlarkSmtpAccount' } }, selectedSmtpAccountId: { optional: 'integer' }, smtpAccountName: { optional: 'text' }, smtpFromEmail: { optional: 'text' }, message: 'text' },
  PostlarkSendResult: { sentCount: 'integer', failedCount: 'integer', failures: { list: { record: 'SendFailure' } }, smtpAccountName: { optional: 'text' }, smtpFromEmail: { optional: 'text' }, message: 'text' },
  PostlarkSmtpAccount: { id: 'integer', name: 'text', fromEmail: 'text' },
  Price: { list: 'text', unitCode: 'text', amountMinorUnits: 'integer', taxInclusion: { enum: 'TaxCalculationType' }, effectiveFrom: { optional: 'text' }, effectiveTo: { optional: 'text' }, priority: 'integer' },
  PriceList: { name: 'text', currencyCode: 'text', priority: 'integer', validFrom: { optional: 'text' }, validTo: { optional: 'text' }, status: { enum: 'ProductStatus' } },
  Product: { standard: { optional: { record: 'Details' } }, name: 'text', productType: { enum: 'ProductType' }, currencyCode: 'text', shortDescription: 'text', longDescription: 'text', notes: 'text', category: { list: 'text' }, brand: { optional: 'text' }, tax: { optional: { record: 'Tax' } }, isSellable: 'boolean', isPurchasable: 'boolean', units: { list: { record: 'Unit' } }, conversions: { list: { record: 'Conversion' } }, priceLists: { list: { record: 'PriceList' } }, variants: { list: { record: 'Variant' } }, variables: { map: { record: 'Variable' } }, images: { list: { record: 'Image' } } },
  ProductFilePreview: { errors: { list: { record: 'ProductRowError' } }, products: { list: { record: 'Product' } } },
  ProductMasters: { categories: { list: 'text' }, brands: { list: 'text' }, taxes: { list: { record: 'MasterTax' } } },
  ProductPriceOffer: { itemId: 'text', name: 'text', variant: 'text', sku: 'text', list: 'text', unit: 'text', amountMinorUnits: 'integer', taxId: { optional: 'text' }, currencyCode: 'text' },
  ProductRowError: { row: 'integer', messageKey: 'text' },
  ProductSyncIdle: { idle: 'boolean' },
  ProductSyncPeer: { businessName: { optional: 'text' }, detected: 'boolean', enabled: 'boolean', id: 'text', ready: 'boolean', scopeMatches: 'boolean' },
  ProductSyncReport: { applied: 'integer', archived: 'integer', deleted: 'integer', notReady: 'integer', published: 'integer', skipped: 'integer' },
  ProductSyncStatus: { businessId: { optional: 'text' }, currentBusinessId: 'text', lastSyncAt: { optional: 'integer' }, mode: { enum: 'ProductSyncMode' }, peers: { list: { record: 'ProductSyncPeer' } }, supported: 'boolean' },
  ProductTemplateFile: { contents: 'text' },
  ProductVariableEntry: { key: 'text', variable: { record: 'Variable' }, revision: 'integer' },
  ProjectRecord: { id: 'text', customerId: { optional: 'text' }, customerName: { optional: 'text' }, name: 'text', status: { enum: 'ProjectStatus' }, hourlyRateMinor: { optional: 'integer' }, currencyCode: { optional: 'text' }, revision: 'integer', unbilledSeconds: 'integer', unbilledExpenseMinor: 'integer', unbilledExpenseCount: 'integer', runningEntryId: { optional: 'text' }, updatedAt: 'text' },
  ProjectTaskRecord: { id: 'text', projectId: 'text', name: 'text', status: { enum: 'ProjectTaskStatus' } },
  ProposedSku: { sku: 'text', nextSequence: 'integer', variantSequence: 'integer' },
  RecentInvoice: { id: 'text', invoiceNumber: 'text', customerName: 'text', issueDate: 'text', dueDate: 'text', total: { record: 'Money' }, balance: { record: 'Money' }, status: { enum: 'DocumentStatus' } },
  RecurringEvaluation: { created: 'integer', failed: 'integer', skippedExisting: 'integer' },
  RecurringProfileRecord: { id: 'text', customerId: 'text', customerName: 'text', name: 'text', frequency: { enum: 'RecurringFrequency' }, intervalValue: 'integer', startDate: 'text', endDate: { optional: 'text' }, nextRunDate: 'text', lastRunDate: { optional: 'text' }, status: { enum: 'RecurringStatus' }, autoIssue: 'boolean', revision: 'integer', templateJson: 'text', runCount: 'integer', updatedAt: 'text', isArchived: 'boolean' },
  RecurringRunRecord: { id: 'text', profileId: 'text', profileName: 'text', scheduledDate: 'text', invoiceId: { optional: 'text' }, invoiceNumber: { optional: 'text' }, status: { enum: 'RecurringRunStatus' }, errorCode: { optional: 'text' }, createdAt: 'text' },
  RefundRecord: { id: 'text', refundDate: 'text', amountMinor: 'integer', method: 'text', reference: { optional: 'text' }, notes: { optional: 'text' }, status: { enum: 'RefundStatus' }, reversedAt: { optional: 'text' }, revision: 'integer', createdAt: 'text' },
  ReminderHistoryRecord: { id: 'text', ruleId: 'text', ruleName: 'text', invoiceId: 'text', invoiceNumber: 'text', customerName: 'text', scheduledDate: 'text', deliveredAt: { optional: 'text' }, deliveryType: { enum: 'ReminderDeliveryType' }, status: { enum: 'ReminderStatus' }, messageSnapshot: { optional: 'text' }, createdAt: 'text' },
  ReminderRuleRecord: { id: 'text', name: 'text', offsetDays: 'integer', isActive: 'boolean', messageTemplate: 'text', revision: 'integer', updatedAt: 'text', isArchived: 'boolean' },
  ReplayedImport: { count: 'integer', replayed: 'boolean' },
  ReportCurrencyTotal: { currencyCode: 'text', totalMinor: 'integer', secondaryTotalMinor: { optional: 'integer' } },
  ReportValue: { kind: { enum: 'ReportKind' }, title: 'text', startDate: 'text', endDate: 'text', currencyCode: 'text', columns: { list: 'text' }, rows: { list: { list: 'text' } }, totalMinor: 'integer', secondaryTotalMinor: { optional: 'integer' }, series: { list: 'integer' }, currencyTotals: { list: { record: 'ReportCurrencyTotal' } } },
  RestoreBackupResult: { restartRequired: 'boolean', safetyBackupCreated: 'boolean', manifestCreatedAt: 'text', attachmentCount: 'integer' },
  SalesDocument: { id: 'text', kind: { enum: 'DocumentKind' }, number: { optional: 'text' }, status: { enum: 'DocumentStatus' }, companyId: 'text', customerId: 'text', sourceQuoteId: { optional: 'text' }, convertedInvoiceId: { optional: 'text' }, issueDate: 'text', dueDate: 'text', customerReference: { optional: 'text' }, currencyCode: 'text', customerName: 'text', customerAddress: { optional: 'text' }, customerTaxNumber: { optional: 'text' }, customerEmail: { optional: 'text' }, customerPhone: { optional: 'text' }, companyName: 'text', companyAddress: { optional: 'text' }, companyAddressHtml: { optional: 'text' }, companyTaxNumber: { optional: 'text' }, companyEmail: { optional: 'text' }, companyPhone: { optional: 'text' }, companyWebsite: { optional: 'text' }, companyRegistrationNumber: { optional: 'text' }, companyLogo: { optional: 'text' }, companyInvoiceFooterHtml: { optional: 'text' }, companyTermsHtml: { optional: 'text' }, companyBankDetailsHtml: { optional: 'text' }, companySignature: { optional: 'text' }, companyChop: { optional: 'text' }, showInvoiceQr: 'boolean', presentationJson: 'text', verificationCode: { optional: 'text' }, companyCustomFieldsJson: 'text', invoiceTemplateId: { optional: 'text' }, invoiceTemplateHtml: { optional: 'text' }, invoiceTemplateCss: { optional: 'text' }, documentDiscountType: { enum: 'DiscountType' }, documentDiscountValue: 'integer', subtotalMinor: 'integer', lineDiscountMinor: 'integer', documentDiscountMinor: 'integer', taxMinor: 'integer', shippingMinor: 'integer', roundingMinor: 'integer', totalMinor: 'integer', paidMinor: 'integer', creditMinor: 'integer', balanceMinor: 'integer', customerNotes: { optional: 'text' }, internalNotes: { optional: 'text' }, terms: { optional: 'text' }, revision: 'integer', issuedAt: { optional: 'text' }, voidedAt: { optional: 'text' }, createdAt: 'text', updatedAt: 'text', lines: { list: { record: 'DocumentLineRecord' } } },
  SavedProduct: { itemId: 'text' },
  SavedVariable: { saved: 'boolean' },
  SecurityStatus: { enabled: 'boolean', autoLockMinutes: 'integer', biometricEnabled: 'boolean', failedAttempts: 'integer', lockedUntil: { optional: 'text' } },
  SendFailure: { sourceId: 'text', displayNumber: 'text', message: 'text' },
  SkuSettings: { prefix: 'text', nextSequence: 'integer', variantPrefix: 'text', variantSequence: 'integer' },
  StockEvent: { id: 'text', owner: 'text', deltaScaled: 'integer' },
  SystemInfo: { platform: 'text', architecture: 'text', appVersion: 'text' },
  Tax: { code: 'text', name: 'text', rateBasisPoints: 'integer', calculationMode: { enum: 'TaxCalculationType' } },
  TaxRecord: { id: 'text', name: 'text', rateBasisPoints: 'integer', calculationType: { enum: 'TaxCalculationType' }, taxCategory: { enum: 'TaxCategory' }, isDefault: 'boolean', isArchived: 'boolean' },
  TimeEntryRecord: { id: 'text', projectId: 'text', projectName: 'text', taskId: { optional: 'text' }, taskName: { optional: 'text' }, startedAt: 'text', endedAt: { optional: 'text' }, durationSeconds: { optional: 'integer' }, notes: { optional: 'text' }, isBillable: 'boolean', invoiceId: { optional: 'text' }, revision: 'integer' },
  Unit: { code: 'text', name: 'text', symbol: 'text', precision: 'integer' },
  UnitRecord: { id: 'text', name: 'text', symbol: 'text', isSystem: 'boolean', isArchived: 'boolean' },
  UpcomingInvoice: { id: 'text', invoiceNumber: 'text', customerName: 'text', dueDate: 'text', balance: { record: 'Money' }, daysUntilDue: 'integer' },
  UpdateStatus: { configured: 'boolean', currentVersion: 'text', latestVersion: { optional: 'text' }, available: 'boolean', ignored: 'boolean', notes: { optional: 'text' }, publishedAt: { optional: 'text' }, downloadUrl: 'text', message: 'text', lastCheckedAt: { optional: 'text' }, lastSuccessAt: { optional: 'text' }, ignoredVersion: { optional: 'text' }, lastError: { optional: 'text' } },
  Values: { currencyCode: 'text', priceMinorUnits: { optional: 'integer' }, stocksScaled: { optional: 'integer' }, validFrom: { optional: 'text' }, validTo: { optional: 'text' }, lengthScaled: { optional: 'integer' }, widthScaled: { optional: 'integer' }, heightScaled: { optional: 'integer' }, dimensionUnit: { enum: 'DimensionUnit' }, weightScaled: { optional: 'integer' }, weightUnit: 'text', description: 'text', status: { enum: 'ProductStatus' } },
  Variable: { archived: 'boolean', label: 'text', variableType: { enum: 'ProductVariableType' }, required: 'boolean', searchable: 'boolean', options: { list: 'text' }, value: 'text' },
  Variant: { name: 'text', sku: 'text', optionValues: 'unknown', baseUnitCode: 'text', saleUnitCode: 'text', purchaseUnitCode: 'text', costMinorUnits: { optional: 'integer' }, status: { enum: 'ProductStatus' }, codes: { list: { record: 'Code' } }, prices: { list: { record: 'Price' } }, weightScaled: { optional: 'integer' }, dimensions: 'unknown', variables: { map: { record: 'Variable' } } },
  VariantMatch: { productId: 'text', item: { record: 'CatalogItemRecord' } },
};

/** The answer of each command. */
export const answerShapes: { readonly [C in CommandName]: Shape } = {
  system_info_get: { record: 'SystemInfo' },
  update_status: { record: 'UpdateStatus' },
  update_ignore: { record: 'UpdateStatus' },
  update_clear_ignored: { record: 'UpdateStatus' },
  update_check: { record: 'UpdateStatus' },
  about_open_url: 'null',
  bootstrap_get: { record: 'BootstrapPayload' },
  company_create: { record: 'BootstrapPayload' },
  company_profile_get: { record: 'CompanyProfile' },
  company_profile_update: { record: 'CompanyProfile' },
  company_number_sequences_list: { list: { record: 'NumberSequenceRecord' } },
  company_number_sequence_update: { record: 'NumberSequenceRecord' },
  company_set_active: { record: 'BootstrapPayload' },
  preferences_update: { record: 'BootstrapPayload' },
  invoice_calculate_preview: { record: 'DocumentCalculation' },
  document_get: { record: 'SalesDocument' },
  document_save_draft: { record: 'SalesDocument' },
  document_create_group_drafts: { record: 'GroupDocumentResult' },
  document_create_group_issued: { record: 'GroupDocumentResult' },
  document_number_preview: { record: 'DocumentNumberPreview' },
  document_issue: { record: 'SalesDocument' },
  document_list: { record: 'PageDocumentListRecord' },
  quote_accept: { record: 'SalesDocument' },
  quote_reject: { record: 'SalesDocument' },
  quote_convert: { record: 'SalesDocument' },
  invoice_void: { record: 'SalesDocument' },
  document_archive: 'null',
  document_restore: 'null',
  document_delete: 'null',
  document_archive_many: 'integer',
  document_restore_many: 'integer',
  document_delete_many: 'integer',
  document_duplicate: { record: 'SalesDocument' },
  customer_create: { record: 'CustomerRecord' },
  customer_update: { record: 'CustomerRecord' },
  customer_list: { record: 'CustomerPage' },
  customer_archive: 'null',
  customer_restore: 'null',
  customer_delete: 'null',
  customer_delete_many: 'integer',
  customer_bulk_update: 'integer',
  contact_variable_list: { list: { record: 'ContactVariableRecord' } },
  contact_variable_save: { record: 'ContactVariableRecord' },
  contact_variable_set_archived: 'null',
  contact_variable_delete: 'null',
  contact_group_list: { list: { record: 'ContactGroupRecord' } },
  contact_group_save: { record: 'ContactGroupRecord' },
  contact_group_delete: 'null',
  catalog_get: { record: 'CatalogLookups' },
  unit_save: { record: 'CatalogLookups' },
  category_save: { record: 'CatalogLookups' },
  tax_save: { record: 'CatalogLookups' },
  tax_clear_default: { record: 'CatalogLookups' },
  catalog_delete: { record: 'CatalogLookups' },
  item_save: { record: 'CatalogItemRecord' },
  item_list: { record: 'ItemPage' },
  item_archive: 'null',
  item_restore: 'null',
  item_delete: 'null',
  invoice_template_list: { list: { record: 'InvoiceTemplateRecord' } },
  invoice_template_save: { record: 'InvoiceTemplateRecord' },
  invoice_template_archive: 'null',
  document_delivery_record: 'null',
  document_pdf_generate: { record: 'PdfArtifact' },
  payment_get: { record: 'PaymentDetail' },
  payment_record: { record: 'PaymentDetail' },
  payment_record_group: { record: 'GroupPaymentsResult' },
  payment_allocate: { record: 'PaymentDetail' },
  payment_reverse: { record: 'PaymentDetail' },
  payment_bulk_reverse: 'integer',
  payment_update: { record: 'PaymentDetail' },
  payment_bulk_update: 'integer',
  payment_archive: 'integer',
  payment_restore: 'integer',
  payment_list: { record: 'PagePaymentListRecord' },
  payment_open_invoices: { list: { record: 'OpenInvoiceRecord' } },
  customer_credit_get: { record: 'CustomerCreditSummary' },
  credit_note_get: { record: 'CreditNoteDetail' },
  credit_note_create_from_invoice: { record: 'CreditNoteDetail' },
  credit_note_save_draft: { record: 'CreditNoteDetail' },
  credit_note_issue: { record: 'CreditNoteDetail' },
  credit_note_void: { record: 'CreditNoteDetail' },
  credit_note_apply: { record: 'CreditNoteDetail' },
  credit_note_refund: { record: 'CreditNoteDetail' },
  credit_note_refund_reverse: { record: 'CreditNoteDetail' },
  credit_note_list: { record: 'PageCreditNoteListRecord' },
  credit_note_archive: 'null',
  credit_note_restore: 'null',
  credit_note_archive_many: 'integer',
  credit_note_restore_many: 'integer',
  project_save: { record: 'ProjectRecord' },
  project_list: { list: { record: 'ProjectRecord' } },
  project_set_archived: { record: 'ProjectRecord' },
  project_task_save: { record: 'ProjectTaskRecord' },
  project_task_list: { list: { record: 'ProjectTaskRecord' } },
  time_entry_add: { record: 'TimeEntryRecord' },
  timer_start: { record: 'TimeEntryRecord' },
  timer_stop: { record: 'TimeEntryRecord' },
  project_invoice_create: 'text',
  time_entry_list: { list: { record: 'TimeEntryRecord' } },
  inventory_list: { list: { record: 'InventoryLevelRecord' } },
  inventory_history: { list: { record: 'InventoryMovementRecord' } },
  inventory_configure: 'null',
  inventory_adjust: { record: 'InventoryMovementRecord' },
  report_run: { record: 'ReportValue' },
  report_export: { record: 'ExportedFile' },
  security_status: { record: 'SecurityStatus' },
  security_configure: { record: 'SecurityStatus' },
  security_update: { record: 'SecurityStatus' },
  security_disable: { record: 'SecurityStatus' },
  security_unlock: 'null',
  biometric_status: { record: 'BiometricStatus' },
  biometric_authenticate: 'null',
  recurring_profile_save: { record: 'RecurringProfileRecord' },
  recurring_profile_list: { list: { record: 'RecurringProfileRecord' } },
  recurring_profile_archive: 'null',
  recurring_profile_restore: 'null',
  recurring_evaluate: { record: 'RecurringEvaluation' },
  recurring_run_list: { list: { record: 'RecurringRunRecord' } },
  reminder_rule_list: { list: { record: 'ReminderRuleRecord' } },
  reminder_rule_save: { record: 'ReminderRuleRecord' },
  reminder_rule_archive: 'null',
  reminder_rule_restore: 'null',
  reminder_evaluate: 'integer',
  reminder_history_list: { list: { record: 'ReminderHistoryRecord' } },
  reminder_notify: 'null',
  reminder_mark_shared: 'null',
  notification_settings_get: { record: 'NotificationSettings' },
  notification_settings_update: { record: 'NotificationSettings' },
  notification_permission_request: 'text',
  notification_test: 'null',
  notification_evaluate: 'integer',
  backup_create: { record: 'ExportedFile' },
  backup_restore: { record: 'RestoreBackupResult' },
  backup_settings_get: { record: 'BackupSettingsRecord' },
  backup_settings_update: { record: 'BackupSettingsRecord' },
  backup_history_list: { list: { record: 'BackupHistoryRecord' } },
  csv_preview: { record: 'CsvPreview' },
  csv_import: { record: 'CsvImportResult' },
  csv_export: { record: 'CsvExport' },
  expense_vendor_save: { record: 'LookupRecord' },
  expense_category_save: { record: 'LookupRecord' },
  expense_lookups: { record: 'ExpenseLookups' },
  expense_save: { record: 'ExpenseRecord' },
  expense_list: { record: 'ExpenseList' },
  expense_archive: 'null',
  attachment_add: { record: 'AttachmentRecord' },
  attachment_export: { record: 'ExportedFile' },
  attachment_missing_list: { list: 'text' },
  attachment_remove: 'null',
  attachment_replace: { record: 'AttachmentRecord' },
  postlark_integration_status: { record: 'PostlarkIntegrationStatus' },
  postlark_integration_update: { record: 'PostlarkIntegrationStatus' },
  postlark_integration_send: { record: 'PostlarkSendResult' },
  product_workspace: { byAction: 'WorkspaceInput', argument: 'input' },
  contact_sync_status: { record: 'ContactSyncStatus' },
  contact_sync_update: { record: 'ContactSyncStatus' },
  contact_sync_run: { record: 'ContactSyncRunResult' },
};

/** The answers of the requests keyed by an action, by the request's name: the member naming the action,
 * and each action's answer. */
export const actionAnswerShapes: Readonly<
  Record<string, { readonly key: string; readonly answers: Readonly<Record<string, Shape>> }>
> = {
  WorkspaceInput: {
    key: 'action',
    answers: {
      get: { record: 'LoadedProduct' },
      save: { record: 'SavedProduct' },
      status: { record: 'ProductSyncStatus' },
      settings: { record: 'ProductSyncStatus' },
      sync: { oneOf: [{ record: 'ProductSyncReport' }, { record: 'ProductSyncIdle' }] },
      export: { record: 'ExportedProducts' },
      template: { record: 'ProductTemplateFile' },
      preview: { record: 'ProductFilePreview' },
      import: { oneOf: [{ record: 'ImportedProducts' }, { record: 'ReplayedImport' }] },
      variables: { list: { record: 'ProductVariableEntry' } },
      variable: { record: 'SavedVariable' },
      sku: { record: 'ProposedSku' },
      skuSettings: { record: 'SkuSettings' },
      masters: { record: 'ProductMasters' },
      prices: { list: { oneOf: [{ record: 'ProductPriceOffer' }, { record: 'DescribedPriceOffer' }] } },
    },
  },
};

/** What an input field holds, as the program checks it. */
export type FieldKind = 'singleLine' | 'multiLine' | 'richText' | 'image' | 'date' | 'id' | 'amount';

/** An input field's rule: its kind and its limit in characters (0 where the kind has its own). */
export interface FieldRule {
  readonly kind: FieldKind;
  readonly max: number;
}

/** The rules of the fields that declare one, by record and key: of the argument records and of the
 * records a self-reading argument carries (named with its name for them in front). */
export const fieldRules = {
  AddAttachmentInput: { companyId: { kind: 'id', max: 64 }, entityType: { kind: 'singleLine', max: 40 }, fileName: { kind: 'singleLine', max: 180 }, contentType: { kind: 'singleLine', max: 100 } },
  AdjustInventoryInput: { notes: { kind: 'multiLine', max: 500 } },
  AllocatePaymentInput: { companyId: { kind: 'id', max: 64 }, paymentId: { kind: 'id', max: 64 } },
  ApplyCreditInput: { companyId: { kind: 'id', max: 64 }, creditNoteId: { kind: 'id', max: 64 }, invoiceId: { kind: 'id', max: 64 } },
  ArchiveInvoiceTemplateInput: { companyId: { kind: 'id', max: 64 }, templateId: { kind: 'id', max: 64 } },
  BulkCreditArchiveInput: { companyId: { kind: 'id', max: 64 } },
  BulkCustomerIdsInput: { companyId: { kind: 'id', max: 64 } },
  BulkCustomerUpdateInput: { companyId: { kind: 'id', max: 64 } },
  BulkPaymentActionInput: { companyId: { kind: 'id', max: 64 } },
  BulkPaymentUpdateInput: { companyId: { kind: 'id', max: 64 } },
  CompanyCustomFieldArguments: { label: { kind: 'singleLine', max: 80 }, value: { kind: 'multiLine', max: 500 } },
  CreateCompanyInput: { name: { kind: 'singleLine', max: 160 }, logoDataUrl: { kind: 'image', max: 0 }, registrationNumber: { kind: 'singleLine', max: 80 }, taxNumber: { kind: 'singleLine', max: 80 }, email: { kind: 'singleLine', max: 254 }, phone: { kind: 'singleLine', max: 50 }, address: { kind: 'multiLine', max: 1000 }, currencyCode: { kind: 'singleLine', max: 3 }, locale: { kind: 'singleLine', max: 35 }, defaultInvoiceTemplateId: { kind: 'singleLine', max: 160 }, defaultQuoteTemplateId: { kind: 'singleLine', max: 160 }, defaultReceiptTemplateId: { kind: 'singleLine', max: 160 }, defaultCreditNoteTemplateId: { kind: 'singleLine', max: 160 } },
  CreateCustomerInput: { companyId: { kind: 'id', max: 64 }, customerType: { kind: 'singleLine', max: 20 }, firstName: { kind: 'singleLine', max: 80 }, lastName: { kind: 'singleLine', max: 80 }, displayName: { kind: 'singleLine', max: 160 }, email: { kind: 'singleLine', max: 254 }, phone: { kind: 'singleLine', max: 50 }, address: { kind: 'multiLine', max: 1000 }, postalCode: { kind: 'singleLine', max: 30 }, countryName: { kind: 'singleLine', max: 120 }, countryCode: { kind: 'singleLine', max: 2 }, company: { kind: 'singleLine', max: 160 }, jobTitle: { kind: 'singleLine', max: 120 }, birthday: { kind: 'singleLine', max: 10 }, preferredLanguage: { kind: 'singleLine', max: 120 }, languageCode: { kind: 'singleLine', max: 2 }, taxNumber: { kind: 'singleLine', max: 80 }, leadSource: { kind: 'singleLine', max: 120 }, currencyCode: { kind: 'singleLine', max: 3 }, notes: { kind: 'multiLine', max: 4000 } },
  CreateDefaultTaxInput: { name: { kind: 'singleLine', max: 80 } },
  CreditActionInput: { companyId: { kind: 'id', max: 64 }, creditNoteId: { kind: 'id', max: 64 } },
  CreditSelectionInput: { creditNoteId: { kind: 'id', max: 64 } },
  CsvExportInput: { companyId: { kind: 'id', max: 64 } },
  CsvInput: { companyId: { kind: 'id', max: 64 } },
  DeleteContactGroupInput: { companyId: { kind: 'id', max: 64 }, groupId: { kind: 'id', max: 64 } },
  DocumentPresentation: { chopLabel: { kind: 'singleLine', max: 40 } },
  ListCreditNotesInput: { companyId: { kind: 'id', max: 64 }, search: { kind: 'singleLine', max: 160 } },
  ListCustomersInput: { companyId: { kind: 'id', max: 64 }, search: { kind: 'singleLine', max: 500 } },
  ListDocumentsInput: { search: { kind: 'singleLine', max: 500 } },
  ListExpensesInput: { companyId: { kind: 'id', max: 64 } },
  ListItemsInput: { search: { kind: 'singleLine', max: 500 } },
  ListPaymentsInput: { companyId: { kind: 'id', max: 64 }, search: { kind: 'singleLine', max: 160 }, method: { kind: 'singleLine', max: 80 } },
  ManualTimeInput: { notes: { kind: 'multiLine', max: 500 } },
  PaymentActionInput: { companyId: { kind: 'id', max: 64 }, paymentId: { kind: 'id', max: 64 } },
  PaymentAllocationInput: { invoiceId: { kind: 'id', max: 64 } },
  PaymentSelectionInput: { paymentId: { kind: 'id', max: 64 } },
  Product: { name: { kind: 'singleLine', max: 180 }, shortDescription: { kind: 'multiLine', max: 500 }, longDescription: { kind: 'multiLine', max: 10000 }, notes: { kind: 'multiLine', max: 10000 }, category: { kind: 'singleLine', max: 120 }, brand: { kind: 'singleLine', max: 120 } },
  ProductChild: { name: { kind: 'singleLine', max: 180 }, sku: { kind: 'singleLine', max: 120 } },
  ProductCode: { namespace: { kind: 'singleLine', max: 32 }, value: { kind: 'singleLine', max: 160 } },
  ProductDetails: { sku: { kind: 'singleLine', max: 120 } },
  ProductImage: { displayName: { kind: 'singleLine', max: 160 } },
  ProductPriceList: { name: { kind: 'singleLine', max: 120 } },
  ProductSkuAction: { prefix: { kind: 'singleLine', max: 40 }, variantPrefix: { kind: 'singleLine', max: 40 }, parentSku: { kind: 'singleLine', max: 120 } },
  ProductTax: { code: { kind: 'singleLine', max: 24 }, name: { kind: 'singleLine', max: 80 } },
  ProductUnit: { code: { kind: 'singleLine', max: 24 }, name: { kind: 'singleLine', max: 80 }, symbol: { kind: 'singleLine', max: 16 } },
  ProductValues: { weightUnit: { kind: 'singleLine', max: 24 }, description: { kind: 'multiLine', max: 10000 } },
  ProductVariable: { label: { kind: 'singleLine', max: 120 }, options: { kind: 'singleLine', max: 120 }, value: { kind: 'singleLine', max: 4000 } },
  ProductVariableAction: { key: { kind: 'singleLine', max: 64 } },
  ProductVariant: { name: { kind: 'singleLine', max: 180 }, sku: { kind: 'singleLine', max: 120 } },
  RecordGroupPaymentsInput: { companyId: { kind: 'id', max: 64 }, groupId: { kind: 'id', max: 64 }, paymentDate: { kind: 'date', max: 0 }, method: { kind: 'singleLine', max: 80 }, reference: { kind: 'singleLine', max: 160 }, notes: { kind: 'multiLine', max: 4000 } },
  RecordPaymentInput: { companyId: { kind: 'id', max: 64 }, customerId: { kind: 'id', max: 64 }, paymentDate: { kind: 'date', max: 0 }, method: { kind: 'singleLine', max: 80 }, reference: { kind: 'singleLine', max: 160 }, notes: { kind: 'multiLine', max: 4000 } },
  RecordRefundInput: { companyId: { kind: 'id', max: 64 }, creditNoteId: { kind: 'id', max: 64 }, refundDate: { kind: 'date', max: 0 }, method: { kind: 'singleLine', max: 80 }, reference: { kind: 'singleLine', max: 160 }, notes: { kind: 'multiLine', max: 4000 } },
  RecurringArchiveInput: { companyId: { kind: 'id', max: 64 }, id: { kind: 'id', max: 64 } },
  RefundActionInput: { companyId: { kind: 'id', max: 64 }, refundId: { kind: 'id', max: 64 } },
  ReplaceAttachmentInput: { fileName: { kind: 'singleLine', max: 180 }, contentType: { kind: 'singleLine', max: 100 } },
  SaveCategoryInput: { name: { kind: 'singleLine', max: 80 } },
  SaveContactGroupInput: { companyId: { kind: 'id', max: 64 }, name: { kind: 'singleLine', max: 120 }, description: { kind: 'multiLine', max: 500 } },
  SaveContactVariableInput: { companyId: { kind: 'id', max: 64 }, label: { kind: 'singleLine', max: 80 }, variableKey: { kind: 'singleLine', max: 64 }, options: { kind: 'singleLine', max: 120 } },
  SaveCreditDraftInput: { companyId: { kind: 'id', max: 64 }, invoiceId: { kind: 'id', max: 64 }, issueDate: { kind: 'date', max: 0 }, reason: { kind: 'singleLine', max: 500 }, notes: { kind: 'multiLine', max: 4000 }, internalNotes: { kind: 'multiLine', max: 4000 } },
  SaveCreditLineInput: { invoiceItemId: { kind: 'id', max: 64 }, description: { kind: 'multiLine', max: 4000 }, unit: { kind: 'singleLine', max: 80 }, taxId: { kind: 'id', max: 64 } },
  SaveDocumentDraftInput: { companyId: { kind: 'id', max: 64 }, customerName: { kind: 'singleLine', max: 160 }, customerEmail: { kind: 'singleLine', max: 254 }, customerPhone: { kind: 'singleLine', max: 50 }, customerAddress: { kind: 'multiLine', max: 1000 }, customerTaxNumber: { kind: 'singleLine', max: 80 }, issueDate: { kind: 'date', max: 0 }, dueDate: { kind: 'date', max: 0 }, customerReference: { kind: 'singleLine', max: 120 }, customerNotes: { kind: 'multiLine', max: 4000 }, internalNotes: { kind: 'multiLine', max: 4000 }, terms: { kind: 'multiLine', max: 8000 } },
  SaveDocumentLineInput: { itemId: { kind: 'id', max: 64 }, description: { kind: 'multiLine', max: 4000 }, subDescription: { kind: 'multiLine', max: 4000 }, unit: { kind: 'singleLine', max: 80 }, taxId: { kind: 'id', max: 64 } },
  SaveExpenseInput: { companyId: { kind: 'id', max: 64 }, description: { kind: 'singleLine', max: 500 } },
  SaveInvoiceTemplateInput: { companyId: { kind: 'id', max: 64 }, documentType: { kind: 'singleLine', max: 32 }, name: { kind: 'singleLine', max: 120 }, description: { kind: 'singleLine', max: 500 }, htmlContent: { kind: 'multiLine', max: 200000 } },
  SaveItemInput: { itemType: { kind: 'singleLine', max: 20 }, sku: { kind: 'singleLine', max: 80 }, name: { kind: 'singleLine', max: 160 }, description: { kind: 'multiLine', max: 4000 }, imageDataUrl: { kind: 'image', max: 0 } },
  SaveLookupInput: { companyId: { kind: 'id', max: 64 }, name: { kind: 'singleLine', max: 120 } },
  SaveProjectInput: { companyId: { kind: 'id', max: 64 }, name: { kind: 'singleLine', max: 160 } },
  SaveProjectTaskInput: { name: { kind: 'singleLine', max: 160 } },
  SaveRecurringProfileInput: { companyId: { kind: 'id', max: 64 }, name: { kind: 'singleLine', max: 160 } },
  SaveReminderRuleInput: { companyId: { kind: 'id', max: 64 }, name: { kind: 'singleLine', max: 120 }, messageTemplate: { kind: 'multiLine', max: 500 } },
  SaveTaxInput: { name: { kind: 'singleLine', max: 80 } },
  SaveUnitInput: { name: { kind: 'singleLine', max: 80 }, symbol: { kind: 'singleLine', max: 20 } },
  SendPostlarkMessageInput: { sourceId: { kind: 'id', max: 64 }, subject: { kind: 'singleLine', max: 200 } },
  StartTimerInput: { notes: { kind: 'multiLine', max: 500 } },
  UpdateCompanyProfileInput: { companyId: { kind: 'id', max: 64 }, name: { kind: 'singleLine', max: 160 }, registrationNumber: { kind: 'singleLine', max: 80 }, taxNumber: { kind: 'singleLine', max: 80 }, businessAddress: { kind: 'multiLine', max: 1000 }, businessAddressHtml: { kind: 'richText', max: 16000 }, phone: { kind: 'singleLine', max: 50 }, email: { kind: 'singleLine', max: 254 }, website: { kind: 'singleLine', max: 500 }, currencyCode: { kind: 'singleLine', max: 3 }, locale: { kind: 'singleLine', max: 35 }, invoiceFooter: { kind: 'multiLine', max: 4000 }, invoiceFooterHtml: { kind: 'richText', max: 16000 }, termsAndConditions: { kind: 'multiLine', max: 8000 }, termsAndConditionsHtml: { kind: 'richText', max: 32000 }, bankDetails: { kind: 'multiLine', max: 4000 }, bankDetailsHtml: { kind: 'richText', max: 16000 }, signatureDataUrl: { kind: 'image', max: 0 }, companyChopDataUrl: { kind: 'image', max: 0 }, templateContentScope: { kind: 'singleLine', max: 20 }, defaultInvoiceTemplateId: { kind: 'singleLine', max: 160 }, defaultQuoteTemplateId: { kind: 'singleLine', max: 160 }, defaultReceiptTemplateId: { kind: 'singleLine', max: 160 }, defaultCreditNoteTemplateId: { kind: 'singleLine', max: 160 }, defaultDocumentDiscountType: { kind: 'singleLine', max: 16 }, defaultChopStyle: { kind: 'singleLine', max: 16 } },
  UpdateCustomerInput: { companyId: { kind: 'id', max: 64 }, customerId: { kind: 'id', max: 64 }, customerType: { kind: 'singleLine', max: 20 }, firstName: { kind: 'singleLine', max: 80 }, lastName: { kind: 'singleLine', max: 80 }, displayName: { kind: 'singleLine', max: 160 }, email: { kind: 'singleLine', max: 254 }, phone: { kind: 'singleLine', max: 50 }, address: { kind: 'multiLine', max: 1000 }, postalCode: { kind: 'singleLine', max: 30 }, countryName: { kind: 'singleLine', max: 120 }, countryCode: { kind: 'singleLine', max: 2 }, company: { kind: 'singleLine', max: 160 }, jobTitle: { kind: 'singleLine', max: 120 }, birthday: { kind: 'singleLine', max: 10 }, preferredLanguage: { kind: 'singleLine', max: 120 }, languageCode: { kind: 'singleLine', max: 2 }, taxNumber: { kind: 'singleLine', max: 80 }, leadSource: { kind: 'singleLine', max: 120 }, currencyCode: { kind: 'singleLine', max: 3 }, notes: { kind: 'multiLine', max: 4000 } },
  UpdateNumberSequenceInput: { companyId: { kind: 'id', max: 64 }, sequenceId: { kind: 'id', max: 64 }, prefix: { kind: 'singleLine', max: 40 }, suffix: { kind: 'singleLine', max: 40 } },
  UpdatePaymentInput: { companyId: { kind: 'id', max: 64 }, paymentId: { kind: 'id', max: 64 }, paymentDate: { kind: 'date', max: 0 }, method: { kind: 'singleLine', max: 80 }, reference: { kind: 'singleLine', max: 160 }, notes: { kind: 'multiLine', max: 4000 } },
} as const satisfies Readonly<Record<string, Readonly<Record<string, FieldRule>>>>;
