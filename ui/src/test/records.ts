// Records as the program answers them, for the screens' tests: each builder
// fills every field the contract requires with a plain value, and a test
// names only the fields it is about.
import type {
  AllocationRecord,
  CatalogItemRecord,
  CategoryRecord,
  CompanyProfile,
  ContactGroupRecord,
  ContactVariableRecord,
  CreditNoteDetail,
  CreditNoteLineRecord,
  CreditNoteListRecord,
  CustomerRecord,
  DocumentCalculation,
  DocumentListRecord,
  InventoryLevelRecord,
  InventoryMovementRecord,
  InvoiceTemplateRecord,
  LineAmounts,
  NotificationSettings,
  OpenInvoiceRecord,
  PaymentDetail,
  PdfArtifact,
  RecurringProfileRecord,
  RefundRecord,
  ReminderHistoryRecord,
  TaxRecord,
  UnitRecord,
} from '../api/generated/contract';

const STAMP = '2026-03-01 09:00:00';

/** A page of a list as the list commands answer it. */
export function pageOf<T>(items: T[], limit = 25, offset = 0): { items: T[]; total: number; limit: number; offset: number } {
  return { items, total: items.length, limit, offset };
}

export function customerRecord(overrides: Partial<CustomerRecord> = {}): CustomerRecord {
  return {
    id: 'cu1',
    customerType: 'company',
    firstName: '',
    lastName: '',
    displayName: 'Acme Sdn Bhd',
    displayNameCustom: false,
    email: null,
    phone: null,
    address: null,
    postalCode: null,
    countryName: null,
    countryCode: null,
    company: null,
    jobTitle: null,
    birthday: null,
    preferredLanguage: null,
    languageCode: null,
    taxNumber: null,
    leadSource: null,
    consentStatus: 'unknown',
    notes: null,
    currencyCode: 'MYR',
    paymentTermsDays: 30,
    isIncomplete: false,
    customFields: {},
    isArchived: false,
    updatedAt: STAMP,
    ...overrides,
  };
}

/** A page of customers with the currencies they use. */
export function customerPage(items: CustomerRecord[], limit = 25, offset = 0) {
  return { ...pageOf(items, limit, offset), currencies: [...new Set(items.map((item) => item.currencyCode))] };
}

export function catalogItem(overrides: Partial<CatalogItemRecord> = {}): CatalogItemRecord {
  return {
    productType: 'service',
    id: 'it1',
    itemType: 'service',
    sku: null,
    name: 'Design work',
    description: null,
    imageDataUrl: null,
    unitId: null,
    unitName: null,
    unitSymbol: null,
    categoryId: null,
    categoryName: null,
    sellingPriceMinor: 0,
    priceIsConfigured: true,
    hasVariants: false,
    costMinor: null,
    currencyCode: 'MYR',
    defaultTaxId: null,
    taxName: null,
    isActive: true,
    createdAt: STAMP,
    updatedAt: STAMP,
    ...overrides,
  };
}

/** A page of catalogue items, without a variant match unless one is given. */
export function itemPage(items: CatalogItemRecord[], variantMatch: { productId: string; item: CatalogItemRecord } | null = null) {
  return { ...pageOf(items), variantMatch };
}

export function companyProfile(overrides: Partial<CompanyProfile> = {}): CompanyProfile {
  return {
    id: 'c1',
    name: 'Tallowen Test',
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
    defaultInvoiceTemplateId: null,
    defaultQuoteTemplateId: null,
    defaultReceiptTemplateId: null,
    defaultCreditNoteTemplateId: null,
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
    revision: 1,
    ...overrides,
  };
}

export function taxRecord(overrides: Partial<TaxRecord> = {}): TaxRecord {
  return {
    id: 'sst',
    name: 'SST',
    rateBasisPoints: 600,
    calculationType: 'exclusive',
    taxCategory: 'standard',
    isDefault: false,
    isArchived: false,
    ...overrides,
  };
}

export function unitRecord(overrides: Partial<UnitRecord> = {}): UnitRecord {
  return { id: 'u1', name: 'Each', symbol: 'ea', isSystem: false, isArchived: false, ...overrides };
}

export function categoryRecord(overrides: Partial<CategoryRecord> = {}): CategoryRecord {
  return { id: 'cat1', name: 'Services', isArchived: false, ...overrides };
}

export function contactGroup(overrides: Partial<ContactGroupRecord> = {}): ContactGroupRecord {
  return {
    id: 'g1',
    companyId: 'c1',
    name: 'Retainers',
    description: null,
    memberCount: 0,
    revision: 1,
    updatedAt: STAMP,
    customerIds: [],
    ...overrides,
  };
}

export function contactVariable(overrides: Partial<ContactVariableRecord> = {}): ContactVariableRecord {
  return {
    id: 'v1',
    companyId: 'c1',
    label: 'Region',
    variableKey: 'region',
    variableType: 'text',
    options: [],
    isArchived: false,
    revision: 1,
    ...overrides,
  };
}

export function documentListRecord(overrides: Partial<DocumentListRecord> = {}): DocumentListRecord {
  return {
    id: 'd1',
    number: 'INV-0001',
    status: 'issued',
    customerName: 'Acme Sdn Bhd',
    issueDate: '2026-03-01',
    dueDate: '2026-03-31',
    currencyCode: 'MYR',
    totalMinor: 10000,
    balanceMinor: 10000,
    revision: 1,
    updatedAt: STAMP,
    ...overrides,
  };
}

export function creditNoteListRecord(overrides: Partial<CreditNoteListRecord> = {}): CreditNoteListRecord {
  return {
    id: 'cn1',
    creditNoteNumber: 'CN-0001',
    status: 'issued',
    issueDate: '2026-03-01',
    customerName: 'Acme Sdn Bhd',
    invoiceNumber: null,
    currencyCode: 'MYR',
    totalMinor: 10000,
    availableMinor: 10000,
    revision: 1,
    updatedAt: STAMP,
    isArchived: false,
    ...overrides,
  };
}

export function openInvoice(overrides: Partial<OpenInvoiceRecord> = {}): OpenInvoiceRecord {
  return {
    id: 'i1',
    invoiceNumber: 'INV-0001',
    customerId: 'cu1',
    customerName: 'Acme Sdn Bhd',
    issueDate: '2026-03-01',
    dueDate: '2026-03-31',
    currencyCode: 'MYR',
    totalMinor: 10000,
    balanceMinor: 10000,
    ...overrides,
  };
}

export function invoiceTemplate(overrides: Partial<InvoiceTemplateRecord> = {}): InvoiceTemplateRecord {
  return {
    id: 't1',
    companyId: 'c1',
    documentType: 'invoice',
    name: 'House style',
    description: null,
    htmlContent: '',
    cssContent: '',
    revision: 1,
    updatedAt: STAMP,
    ...overrides,
  };
}

export function pdfArtifact(overrides: Partial<PdfArtifact> = {}): PdfArtifact {
  return {
    fileName: 'document.pdf',
    mediaType: 'application/pdf',
    dataBase64: 'JVBERi0=',
    pageCount: 1,
    template: 'classic',
    pageSize: 'a4',
    ...overrides,
  };
}

/** One line's amounts in a calculation: no discount and no tax unless given. */
export function lineAmounts(totalMinor: number, overrides: Partial<LineAmounts> = {}): LineAmounts {
  return {
    subtotalMinor: totalMinor,
    discountMinor: 0,
    documentDiscountMinor: 0,
    taxableMinor: totalMinor,
    taxMinor: 0,
    totalMinor,
    ...overrides,
  };
}

/** A calculation whose total is the sum of its lines. */
export function calculation(lines: LineAmounts[], overrides: Partial<DocumentCalculation> = {}): DocumentCalculation {
  const sum = (field: keyof LineAmounts) => lines.reduce((total, line) => total + line[field], 0);
  return {
    currencyCode: 'MYR',
    lines,
    subtotalMinor: sum('subtotalMinor'),
    lineDiscountMinor: sum('discountMinor'),
    documentDiscountMinor: 0,
    taxMinor: sum('taxMinor'),
    shippingMinor: 0,
    roundingMinor: 0,
    totalMinor: sum('totalMinor'),
    ...overrides,
  };
}

export function allocationRecord(overrides: Partial<AllocationRecord> = {}): AllocationRecord {
  return { id: 'a1', invoiceId: 'i1', invoiceNumber: 'INV-0001', amountMinor: 0, createdAt: STAMP, ...overrides };
}

export function refundRecord(overrides: Partial<RefundRecord> = {}): RefundRecord {
  return {
    id: 'r1',
    refundDate: '2026-03-02',
    amountMinor: 0,
    method: 'cash',
    reference: null,
    notes: null,
    status: 'posted',
    reversedAt: null,
    revision: 1,
    createdAt: STAMP,
    ...overrides,
  };
}

/** A credit-note line without tax or discount: its total is its subtotal. */
export function creditNoteLine(overrides: Partial<CreditNoteLineRecord> = {}): CreditNoteLineRecord {
  const totalMinor = overrides.totalMinor ?? 0;
  return {
    id: 'l1',
    invoiceItemId: null,
    description: 'Tea set',
    unit: null,
    quantityScaled: 1000,
    quantityScale: 1000,
    unitPriceMinor: totalMinor,
    discountBasisPoints: 0,
    taxId: null,
    taxName: null,
    taxRateBasisPoints: 0,
    taxCalculationType: 'exclusive',
    subtotalMinor: totalMinor,
    discountMinor: 0,
    taxableMinor: totalMinor,
    taxMinor: 0,
    totalMinor,
    ...overrides,
  };
}

/** A credit note with nothing optional filled in; lines, allocations and refunds may be given in part. */
export function creditNote(
  overrides: Omit<Partial<CreditNoteDetail>, 'lines' | 'allocations' | 'refunds'> & {
    lines?: Partial<CreditNoteLineRecord>[];
    allocations?: Partial<AllocationRecord>[];
    refunds?: Partial<RefundRecord>[];
  } = {},
): CreditNoteDetail {
  const { lines = [], allocations = [], refunds = [], ...fields } = overrides;
  return {
    id: 'cn1',
    companyId: 'c1',
    customerId: 'cu1',
    invoiceId: null,
    invoiceNumber: null,
    creditNoteNumber: null,
    status: 'draft',
    issueDate: '2026-03-01',
    currencyCode: 'MYR',
    customerName: 'Acme Sdn Bhd',
    customerAddress: null,
    customerTaxNumber: null,
    companyName: '',
    companyAddress: null,
    companyTaxNumber: null,
    reason: null,
    notes: null,
    internalNotes: null,
    subtotalMinor: 0,
    taxMinor: 0,
    totalMinor: 0,
    appliedMinor: 0,
    refundedMinor: 0,
    availableMinor: 0,
    issuedAt: null,
    voidedAt: null,
    revision: 1,
    createdAt: STAMP,
    updatedAt: STAMP,
    isArchived: false,
    ...fields,
    lines: lines.map(creditNoteLine),
    allocations: allocations.map(allocationRecord),
    refunds: refunds.map(refundRecord),
  };
}

/** A posted payment with nothing optional filled in; its allocations may be given in part. */
export function payment(
  overrides: Omit<Partial<PaymentDetail>, 'allocations'> & { allocations?: Partial<AllocationRecord>[] } = {},
): PaymentDetail {
  const { allocations = [], ...fields } = overrides;
  return {
    id: 'p1',
    companyId: 'c1',
    customerId: 'cu1',
    paymentNumber: 'RCPT-0001',
    paymentDate: '2026-03-01',
    method: 'bank_transfer',
    amountMinor: 0,
    allocatedMinor: 0,
    unallocatedMinor: 0,
    currencyCode: 'MYR',
    reference: null,
    notes: null,
    status: 'posted',
    customerName: 'Acme Sdn Bhd',
    customerEmail: null,
    customerAddress: null,
    customerTaxNumber: null,
    companyName: '',
    companyAddress: null,
    companyTaxNumber: null,
    reversedAt: null,
    revision: 1,
    createdAt: STAMP,
    updatedAt: STAMP,
    isArchived: false,
    ...fields,
    allocations: allocations.map(allocationRecord),
  };
}

/** A tracked item's stock level, in thousandths of a unit, not low. */
export function inventoryLevel(overrides: Partial<InventoryLevelRecord> = {}): InventoryLevelRecord {
  return {
    itemId: 'it1',
    name: 'Bolts',
    sku: null,
    trackInventory: true,
    quantityScaled: 0,
    quantityScale: 1000,
    reorderLevelScaled: 0,
    isLowStock: false,
    costMinor: null,
    sellingPriceMinor: 0,
    currencyCode: 'MYR',
    ...overrides,
  };
}

/** A manual stock movement, in thousandths of a unit. */
export function inventoryMovement(overrides: Partial<InventoryMovementRecord> = {}): InventoryMovementRecord {
  return {
    id: 'm1',
    itemId: 'it1',
    itemName: 'Bolts',
    movementType: 'adjustment',
    quantityScaled: 0,
    quantityScale: 1000,
    referenceType: 'manual',
    referenceId: null,
    notes: null,
    createdAt: STAMP,
    ...overrides,
  };
}

/** An active monthly profile for one customer; its template is given as JSON text. */
export function recurringProfile(overrides: Partial<RecurringProfileRecord> = {}): RecurringProfileRecord {
  return {
    id: 'prof-1',
    customerId: 'cu1',
    customerName: 'Acme Sdn Bhd',
    name: 'Monthly hosting',
    frequency: 'monthly',
    intervalValue: 1,
    startDate: '2026-01-01',
    endDate: null,
    nextRunDate: '2026-02-01',
    lastRunDate: null,
    status: 'active',
    autoIssue: false,
    revision: 1,
    templateJson: '{}',
    runCount: 0,
    updatedAt: STAMP,
    isArchived: false,
    ...overrides,
  };
}

/** A reminder waiting to be shared. */
export function reminderHistory(overrides: Partial<ReminderHistoryRecord> = {}): ReminderHistoryRecord {
  return {
    id: 'h1',
    ruleId: 'r1',
    ruleName: 'Due soon',
    invoiceId: 'i1',
    invoiceNumber: 'INV-0001',
    customerName: 'Acme Sdn Bhd',
    scheduledDate: '2026-03-01',
    deliveredAt: null,
    deliveryType: 'manual_share',
    status: 'pending',
    messageSnapshot: null,
    createdAt: STAMP,
    ...overrides,
  };
}

/** A company's notification settings as the program answers them: the defaults, notifications off. */
export function notificationSettings(overrides: Partial<NotificationSettings> = {}): NotificationSettings {
  return {
    companyId: 'c1',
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
    ...overrides,
  };
}

/** A copy of the record without one of its fields, as an answer that lacks it. */
export function without<R extends object, K extends keyof R>(record: R, field: K): Omit<R, K> {
  const copy = { ...record };
  delete copy[field];
  return copy;
}
