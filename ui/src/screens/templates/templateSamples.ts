// The three sample documents that previews of the designs show: an invoice
// (also shown as a quote), a payment receipt and a credit note.
import type { CreditNoteTemplateData } from './creditNoteDesigns';
import type { SheetParties } from './documentFamily';
import { creditNoteLabels, receiptLabels } from './familyLabels';
import type { ReceiptTemplateData } from './receiptDesigns';
import { DEFAULT_PRESENTATION, type TemplateData } from './salesTemplateData';

/** The number the screens show when they preview a quote. */
export const SAMPLE_QUOTE_NUMBER = 'QUO-2026-00001';

export function sampleSalesDocument(): TemplateData {
  return {
    documentType: 'invoice',
    number: 'INV-2026-00001',
    issueDate: '2026-08-24',
    dueDate: '2026-09-23',
    status: 'draft',
    currencyCode: 'MYR',
    customerReference: 'PO-2026-1042',
    companyName: 'Tallowen Studio',
    companyAddress: 'Kuala Lumpur, Malaysia',
    companyEmail: 'billing@studio.example.com',
    companyPhone: '+60 3-5550 0100',
    companyWebsite: 'https://studio.example.com',
    companyTaxNumber: 'TAX-12345',
    companyRegistrationNumber: '202601000001',
    companyLogo: '/logo.png',
    companyCustomFields: [],
    customerName: 'Bina Cipta Sdn. Bhd.',
    customerAddress: '18 Jalan Ampang, 50450 Kuala Lumpur',
    customerEmail: 'accounts@binacipta.example.com',
    customerPhone: '+60 12-555 0123',
    customerTaxNumber: 'C258790310',
    lines: [
      {
        description: 'Professional consulting',
        subDescription: 'Discovery workshop and recommendations',
        quantity: '2',
        unitPrice: 'RM 250.00',
        total: 'RM 500.00',
        discount: '',
      },
    ],
    subtotal: 'RM 500.00',
    lineDiscount: 'RM 0.00',
    documentDiscount: 'RM 0.00',
    tax: 'RM 30.00',
    addedTaxes: [{ label: 'Tax', value: 'RM 30.00' }],
    includedTaxes: [],
    shipping: 'RM 0.00',
    rounding: 'RM 0.00',
    total: 'RM 530.00',
    balance: 'RM 530.00',
    notes: 'Thank you for your business.',
    terms: 'Payment due within 30 days.',
    businessAddressHtml: '<p>Kuala Lumpur, Malaysia</p>',
    invoiceFooterHtml: '<p>Thank you for your business.</p>',
    termsHtml: '<p>Payment due within 30 days.</p>',
    bankDetailsHtml: '<p>Demo Bank · 1234567890</p>',
    signatureImage: '',
    companyChopImage: '',
    showQr: false,
    verificationCode: '',
    presentation: { ...DEFAULT_PRESENTATION, chopStyle: 'none' },
  };
}

/**
 * The sales pickers' own neutral sample: a generic company and customer, one
 * service line and a plain classic chop without a label.
 */
export function pickerSalesDocument(): TemplateData {
  const sample = sampleSalesDocument();
  return {
    ...sample,
    companyName: 'Your Company',
    companyAddress: 'Business address',
    companyEmail: 'billing@company.example.com',
    companyWebsite: 'https://company.example.com',
    companyTaxNumber: 'TAX-100',
    companyRegistrationNumber: 'REG-100',
    customerName: 'Sample Customer',
    customerAddress: 'Customer address',
    customerEmail: 'accounts@customer.example.com',
    customerTaxNumber: 'TAX-200',
    lines: [{ description: 'Professional service', subDescription: 'Planning, delivery, and handover', quantity: '1', unitPrice: 'RM 500.00', discount: '', total: 'RM 500.00' }],
    subtotal: 'RM 500.00',
    tax: 'RM 30.00',
    total: 'RM 530.00',
    balance: 'RM 530.00',
    businessAddressHtml: '<p>Business address</p>',
    bankDetailsHtml: '<p>Bank · 1234567890</p>',
    showQr: false,
    presentation: { ...DEFAULT_PRESENTATION, chopLabel: '', chopStyle: 'classic' },
  };
}

/** The sample company and customer of the receipt and credit-note previews. */
const SAMPLE_PARTIES: SheetParties = {
  companyName: 'Tallowen Studio',
  companyAddress: 'Kuala Lumpur, Malaysia',
  companyTaxNumber: 'TAX-12345',
  companyLogo: '/logo.png',
  customerName: 'Bina Cipta Sdn. Bhd.',
  customerAddress: '',
  customerTaxNumber: 'C258790310',
};

export function sampleReceipt(): ReceiptTemplateData {
  return {
    number: 'REC-2026-00001',
    paymentDate: '2026-08-24',
    method: 'Bank transfer',
    reference: 'PAY-1042',
    status: 'posted',
    amount: 'RM 530.00',
    unallocated: 'RM 0.00',
    ...SAMPLE_PARTIES,
    notes: 'Payment received with thanks.',
    allocations: [{ invoiceNumber: 'INV-2026-00001', amount: 'RM 530.00' }],
    labels: receiptLabels('en'),
  };
}

export function sampleCreditNote(): CreditNoteTemplateData {
  return {
    number: 'CN-2026-00001',
    status: 'issued',
    issueDate: '2026-08-24',
    sourceInvoice: 'INV-2026-00001',
    currency: 'MYR',
    reason: 'Service adjustment',
    notes: 'Credit issued for the adjusted service.',
    ...SAMPLE_PARTIES,
    subtotal: 'RM 100.00',
    tax: 'RM 6.00',
    total: 'RM 106.00',
    applied: 'RM 0.00',
    refunded: 'RM 0.00',
    available: 'RM 106.00',
    lines: [
      {
        description: 'Service adjustment',
        quantity: '1',
        unit: 'service',
        unitPrice: 'RM 100.00',
        discount: 'RM 0.00',
        tax: 'SST 6% · RM 6.00',
        total: 'RM 100.00',
      },
    ],
    labels: creditNoteLabels('en'),
  };
}
