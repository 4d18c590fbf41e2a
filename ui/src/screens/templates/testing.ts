// Records for the design tests: a quote or invoice, a payment and a credit
// note as the commands answer them, and the hard cases every design must
// print (long texts, Chinese texts, currencies without and with three
// decimals, many lines, nothing optional).
import type { TaxCalculationType } from '../../api/generated/contract';
import type { CreditNoteDetail, DocumentLineRecord, PaymentDetail, SalesDocument } from '../../api/types';

export function documentLine(overrides: Partial<DocumentLineRecord> = {}): DocumentLineRecord {
  return {
    id: 'line-1',
    itemId: null,
    description: 'Professional consulting',
    subDescription: 'Discovery workshop',
    unit: 'hour',
    quantityScaled: 2000,
    quantityScale: 1000,
    unitPriceMinor: 25000,
    discountBasisPoints: 0,
    taxId: null,
    taxName: null,
    taxRateBasisPoints: 0,
    taxCalculationType: 'exclusive',
    subtotalMinor: 50000,
    lineDiscountMinor: 0,
    documentDiscountMinor: 0,
    taxableMinor: 50000,
    taxMinor: 0,
    totalMinor: 50000,
    ...overrides,
  };
}

export function salesDocument(overrides: Partial<SalesDocument> = {}): SalesDocument {
  return {
    id: 'doc-1',
    kind: 'invoice',
    number: 'INV-2026-00042',
    status: 'partially_paid',
    companyId: 'company-1',
    customerId: 'customer-1',
    sourceQuoteId: null,
    convertedInvoiceId: null,
    issueDate: '2026-03-01',
    dueDate: '2026-03-31',
    customerReference: 'PO-77',
    currencyCode: 'MYR',
    customerName: 'Bina Cipta Sdn. Bhd.',
    customerAddress: '18 Jalan Ampang\n50450 Kuala Lumpur',
    customerTaxNumber: 'C258790310',
    customerEmail: 'accounts@bina.example.com',
    customerPhone: '+60 12-555 0123',
    companyName: 'Tallowen Studio',
    companyAddress: 'Level 5, Menara Example',
    companyAddressHtml: '<p>Level 5, <b>Menara Example</b></p>',
    companyTaxNumber: 'TAX-12345',
    companyEmail: 'billing@studio.example.com',
    companyPhone: '+60 3-5550 0100',
    companyWebsite: 'https://studio.example.com',
    companyRegistrationNumber: '202601000001',
    companyLogo: null,
    companyInvoiceFooterHtml: '<p>Thank you.</p>',
    companyTermsHtml: null,
    companyBankDetailsHtml: '<p>Demo Bank 1234567890</p>',
    companySignature: null,
    companyChop: null,
    showInvoiceQr: false,
    presentationJson: '{}',
    verificationCode: 'VC-9F2K',
    companyCustomFieldsJson: '[{"label":"Bank Code (SWIFT)","value":"DEMOMYKL"}]',
    invoiceTemplateId: 'builtin:default',
    invoiceTemplateHtml: null,
    invoiceTemplateCss: null,
    documentDiscountType: 'none',
    documentDiscountValue: 0,
    subtotalMinor: 50000,
    lineDiscountMinor: 0,
    documentDiscountMinor: 0,
    taxMinor: 3000,
    shippingMinor: 0,
    roundingMinor: 0,
    totalMinor: 53000,
    paidMinor: 10000,
    creditMinor: 0,
    balanceMinor: 43000,
    customerNotes: 'Thank you for your business.',
    internalNotes: 'internal only',
    terms: 'Payment due within 30 days.',
    revision: 3,
    issuedAt: '2026-03-01 09:00:00',
    voidedAt: null,
    createdAt: '2026-03-01 08:00:00',
    updatedAt: '2026-03-02 08:00:00',
    lines: [documentLine({ taxId: 'tax-sst', taxName: 'SST', taxRateBasisPoints: 600, taxMinor: 3000, totalMinor: 53000 })],
    ...overrides,
  };
}

/**
 * An invoice as the calculator makes it: SST 6% and service tax 8% added,
 * VAT 10% included, line discounts of 10% and 5%, a fixed document discount
 * of 12.34, shipping of 15.00 and a rounding of −0.03. Its printed lines
 * come to 589.36 and its total to 621.65.
 */
export function twoRateDocument(overrides: Partial<SalesDocument> = {}): SalesDocument {
  const line = (
    id: string,
    description: string,
    quantity: number,
    price: number,
    discount: number,
    tax: [string, number, TaxCalculationType] | null,
    figures: [subtotal: number, lineDiscount: number, share: number, taxable: number, taxAmount: number, total: number],
  ) =>
    documentLine({
      id,
      description,
      subDescription: null,
      quantityScaled: quantity * 1000,
      unitPriceMinor: price,
      discountBasisPoints: discount,
      taxId: tax === null ? null : `tax-${tax[0]}`,
      taxName: tax?.[0] ?? null,
      taxRateBasisPoints: tax?.[1] ?? 0,
      taxCalculationType: tax?.[2] ?? 'exclusive',
      subtotalMinor: figures[0],
      lineDiscountMinor: figures[1],
      documentDiscountMinor: figures[2],
      taxableMinor: figures[3],
      taxMinor: figures[4],
      totalMinor: figures[5],
    });
  return salesDocument({
    documentDiscountType: 'fixed',
    documentDiscountValue: 1234,
    subtotalMinor: 62051,
    lineDiscountMinor: 3115,
    documentDiscountMinor: 1234,
    taxMinor: 3678,
    shippingMinor: 1500,
    roundingMinor: -3,
    totalMinor: 62165,
    paidMinor: 0,
    balanceMinor: 62165,
    lines: [
      line('l1', 'Fittings', 10, 2690, 1000, ['SST', 600, 'exclusive'], [26900, 2690, 507, 23703, 1422, 25125]),
      line('l2', 'Installation', 3, 4550, 0, ['Service tax', 800, 'exclusive'], [13650, 0, 286, 13364, 1069, 14433]),
      line('l3', 'Brackets', 7, 1215, 500, ['SST', 600, 'exclusive'], [8505, 425, 169, 7911, 475, 8386]),
      line('l4', 'Cable', 4, 1999, 0, ['VAT', 1000, 'inclusive'], [7996, 0, 167, 7117, 712, 7829]),
      line('l5', 'Advice', 1, 5000, 0, null, [5000, 0, 105, 4895, 0, 4895]),
    ],
    ...overrides,
  });
}

/** Minor units of a printed amount ("MYR 1,234.50", "MYR \u221212.34"). */
export function printedMinor(text: string): number {
  const digits = text.replace(/[^0-9]/g, '');
  const value = digits === '' ? 0 : Number.parseInt(digits, 10);
  return /[-\u2212]/.test(text) ? -value : value;
}

const LONG_WORD = 'Supercalifragilisticexpialidocious'.repeat(6);

/** The hard cases of a quote or invoice, each with what must be printed. */
export function hardSalesCases(): { name: string; document: SalesDocument }[] {
  const many = Array.from({ length: 25 }, (_unused, index) =>
    documentLine({ id: `line-${index}`, description: `Line item ${index + 1}`, totalMinor: 1000 + index }),
  );
  return [
    {
      name: 'long texts',
      document: salesDocument({
        customerName: `Customer ${LONG_WORD}`,
        companyName: `Company ${LONG_WORD}`,
        number: `INV-${'9'.repeat(40)}`,
        customerAddress: `${'Jalan Panjang Sekali '.repeat(20)}\n${LONG_WORD}`,
        customerNotes: 'Note '.repeat(200),
        lines: [documentLine({ description: `Service ${LONG_WORD}`, subDescription: `Detail ${LONG_WORD}` })],
      }),
    },
    {
      name: 'Chinese texts',
      document: salesDocument({
        customerName: '北京云帆科技有限公司',
        companyName: '吉隆坡创意工作室',
        companyAddress: '吉隆坡安邦路十八号',
        companyAddressHtml: null,
        customerNotes: '感谢您的惠顾。',
        lines: [documentLine({ description: '专业咨询服务', subDescription: '需求分析与建议' })],
      }),
    },
    {
      name: 'a currency without decimals',
      document: salesDocument({
        currencyCode: 'JPY',
        subtotalMinor: 125000,
        totalMinor: 125000,
        balanceMinor: 125000,
        lines: [documentLine({ unitPriceMinor: 62500, totalMinor: 125000 })],
      }),
    },
    {
      name: 'a currency with three decimals',
      document: salesDocument({
        currencyCode: 'KWD',
        subtotalMinor: 1250,
        totalMinor: 1250,
        balanceMinor: 1250,
        lines: [documentLine({ unitPriceMinor: 625, totalMinor: 1250, quantityScaled: 1500 })],
      }),
    },
    { name: 'many lines', document: salesDocument({ lines: many }) },
    {
      name: 'no optional data',
      document: salesDocument({
        number: null,
        status: 'draft',
        customerReference: null,
        customerAddress: null,
        customerTaxNumber: null,
        customerEmail: null,
        customerPhone: null,
        companyAddress: null,
        companyAddressHtml: null,
        companyTaxNumber: null,
        companyEmail: null,
        companyPhone: null,
        companyWebsite: null,
        companyRegistrationNumber: null,
        companyInvoiceFooterHtml: null,
        companyTermsHtml: null,
        companyBankDetailsHtml: null,
        verificationCode: null,
        companyCustomFieldsJson: '',
        presentationJson: 'not json',
        customerNotes: null,
        terms: null,
        lines: [documentLine({ subDescription: null })],
      }),
    },
  ];
}

export function paymentDetail(overrides: Partial<PaymentDetail> = {}): PaymentDetail {
  return {
    id: 'payment-1',
    companyId: 'company-1',
    customerId: 'customer-1',
    paymentNumber: 'REC-2026-00007',
    paymentDate: '2026-04-02',
    method: 'bank_transfer',
    amountMinor: 53000,
    allocatedMinor: 43000,
    unallocatedMinor: 10000,
    currencyCode: 'MYR',
    reference: 'PAY-1042',
    notes: 'Received with thanks.',
    status: 'posted',
    customerName: 'Bina Cipta Sdn. Bhd.',
    customerEmail: 'accounts@bina.example.com',
    customerAddress: '18 Jalan Ampang',
    customerTaxNumber: 'C258790310',
    companyName: 'Tallowen Studio',
    companyAddress: 'Kuala Lumpur',
    companyTaxNumber: 'TAX-12345',
    reversedAt: null,
    revision: 1,
    createdAt: '2026-04-02 09:00:00',
    updatedAt: '2026-04-02 09:00:00',
    isArchived: false,
    allocations: [
      { id: 'a1', invoiceId: 'i1', invoiceNumber: 'INV-2026-00042', amountMinor: 30000, createdAt: '2026-04-02' },
      { id: 'a2', invoiceId: 'i2', invoiceNumber: 'INV-2026-00043', amountMinor: 13000, createdAt: '2026-04-02' },
    ],
    ...overrides,
  };
}

export function creditNoteDetail(overrides: Partial<CreditNoteDetail> = {}): CreditNoteDetail {
  return {
    id: 'credit-1',
    companyId: 'company-1',
    customerId: 'customer-1',
    invoiceId: 'i1',
    invoiceNumber: 'INV-2026-00042',
    creditNoteNumber: 'CN-2026-00003',
    status: 'partially_applied',
    issueDate: '2026-04-05',
    currencyCode: 'MYR',
    customerName: 'Bina Cipta Sdn. Bhd.',
    customerAddress: '18 Jalan Ampang',
    customerTaxNumber: 'C258790310',
    companyName: 'Tallowen Studio',
    companyAddress: 'Kuala Lumpur',
    companyTaxNumber: 'TAX-12345',
    reason: 'Service adjustment',
    notes: 'Credit for the adjusted service.',
    internalNotes: null,
    subtotalMinor: 10000,
    taxMinor: 600,
    totalMinor: 10600,
    appliedMinor: 5000,
    refundedMinor: 1000,
    availableMinor: 4600,
    issuedAt: '2026-04-05 10:00:00',
    voidedAt: null,
    revision: 4,
    createdAt: '2026-04-05 09:00:00',
    updatedAt: '2026-04-05 10:00:00',
    isArchived: false,
    lines: [
      {
        id: 'cl1',
        invoiceItemId: 'line-1',
        description: 'Service adjustment',
        unit: 'service',
        quantityScaled: 1500,
        quantityScale: 1000,
        unitPriceMinor: 10000,
        discountBasisPoints: 0,
        taxId: 'tax-1',
        taxName: 'SST 6%',
        taxRateBasisPoints: 600,
        taxCalculationType: 'exclusive',
        subtotalMinor: 10000,
        discountMinor: 0,
        taxableMinor: 10000,
        taxMinor: 600,
        totalMinor: 10600,
      },
    ],
    allocations: [],
    refunds: [],
    ...overrides,
  };
}

/** The text of the first element matching `selector` in a rendered page, or null. */
export function textOf(page: Document, selector: string): string | null {
  return page.querySelector(selector)?.textContent?.trim() ?? null;
}

/** A rendered page as a document to assert on. */
export function parsePage(html: string): Document {
  return new DOMParser().parseFromString(html, 'text/html');
}
