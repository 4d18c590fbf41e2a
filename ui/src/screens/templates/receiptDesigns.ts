// The payment receipt catalogue, loaded on demand: ten built-in designs,
// their merge with the company's stored receipt templates, the mapping of a
// payment to receipt data with labels in the three languages, the renderer
// and the editable starting source.
import type { InvoiceTemplateRecord, PaymentDetail } from '../../api/types';
import { formatDocumentMoney } from '../../lib/money';
import {
  combineFamily,
  customerPanel,
  e,
  factsPanel,
  familyDesigns,
  familySheets,
  logoOf,
  notesSection,
  partyValues,
  PLACEHOLDER_PARTIES,
  sheetClosing,
  sheetOpening,
  type FamilyDesign,
  type SheetParties,
} from './documentFamily';
import { paymentMethodLabel, receiptLabels, recordStatusLabel, type ReceiptLabels } from './familyLabels';

export { paymentMethodLabel, receiptLabels } from './familyLabels';

export type ReceiptDesign = FamilyDesign;

const RECEIPT_ROWS: [variant: string, name: string, accent: string, soft: string, font: string, description: string][] = [
  ['classic', 'Classic Receipt', '#26364a', '#eef2f6', 'Georgia,serif', 'Traditional bordered receipt with a formal payment summary.'],
  ['modern', 'Modern Receipt', '#e9584f', '#fff0ee', 'Arial,sans-serif', 'Contemporary split header with a bright payment accent.'],
  ['minimal', 'Minimal Receipt', '#171b24', '#f6f7f8', 'Arial,sans-serif', 'Whitespace-led layout with restrained rules and typography.'],
  ['professional', 'Professional Receipt', '#205c4f', '#e9f5f1', 'Arial,sans-serif', 'Structured service-business receipt with balanced details.'],
  ['corporate', 'Corporate Receipt', '#173f73', '#eaf1fa', 'Arial,sans-serif', 'Strong branded bands for established companies.'],
  ['elegant', 'Elegant Receipt', '#7b5b3d', '#f8f1e9', 'Georgia,serif', 'Refined serif receipt for premium client experiences.'],
  ['bold', 'Bold Receipt', '#111827', '#f3f4f6', 'Arial,sans-serif', 'Oversized amount and high-contrast receipt number.'],
  ['compact', 'Compact Receipt', '#4b5563', '#f3f4f6', 'Arial,sans-serif', 'Dense A4 layout for fast review and filing.'],
  ['retail', 'Retail Receipt', '#111111', '#f5f5f5', 'Courier New,monospace', 'Narrow point-of-sale inspired receipt with clear totals.'],
  ['letterhead', 'Letterhead Receipt', '#6d3bc1', '#f2ebfd', 'Arial,sans-serif', 'Formal stationery-style header with company-first branding.'],
];

/** The ten built-in receipt designs; "receipt:classic" is the default. */
export const RECEIPT_TEMPLATES: readonly ReceiptDesign[] = familyDesigns('receipt', RECEIPT_ROWS);

export interface ReceiptAllocation {
  invoiceNumber: string;
  amount: string;
}

export interface ReceiptTemplateData extends SheetParties {
  number: string;
  paymentDate: string;
  method: string;
  reference: string;
  status: string;
  amount: string;
  unallocated: string;
  notes: string;
  allocations: ReceiptAllocation[];
  labels: ReceiptLabels;
}

/** A payment as receipt data in the page's language. */
export function paymentToReceiptData(
  payment: PaymentDetail,
  language: string,
  profile: { logoDataUrl: string | null } | null = null,
): ReceiptTemplateData {
  const money = (minorUnits: number) => formatDocumentMoney(minorUnits, payment.currencyCode);
  return {
    number: payment.paymentNumber,
    paymentDate: payment.paymentDate,
    method: paymentMethodLabel(payment.method, language),
    reference: payment.reference !== null && payment.reference.trim() !== '' ? payment.reference : '—',
    status: recordStatusLabel(payment.status, language),
    amount: money(payment.amountMinor),
    unallocated: money(payment.unallocatedMinor),
    companyName: payment.companyName,
    companyAddress: payment.companyAddress ?? '',
    companyTaxNumber: payment.companyTaxNumber ?? '',
    companyLogo: logoOf(profile),
    customerName: payment.customerName,
    customerAddress: payment.customerAddress ?? '',
    customerTaxNumber: payment.customerTaxNumber ?? '',
    notes: payment.notes ?? '',
    allocations: payment.allocations.map((allocation) => ({
      invoiceNumber: allocation.invoiceNumber,
      amount: money(allocation.amountMinor),
    })),
    labels: receiptLabels(language),
  };
}

/** Built-in designs plus one entry per stored receipt template, sorted by name. */
export function combineReceiptTemplates(stored: readonly InvoiceTemplateRecord[]): ReceiptDesign[] {
  return combineFamily(RECEIPT_TEMPLATES, stored, 'Customized receipt template.');
}

// --- the built-in page ---------------------------------------------------------------------

const RECEIPT_CSS = `
:root{--ground:#eef1f5;--muted:#677080;--sheet-padding:54px;--sheet-text:13px}
.receipt-amount{display:flex;flex-wrap:wrap;justify-content:space-between;align-items:center;gap:12px;margin-top:32px;padding:20px 24px;background:var(--soft);border:1px solid var(--soft)}
.receipt-amount-label{color:var(--muted);text-transform:uppercase;letter-spacing:.08em;font-size:11px}
.receipt-amount-value{color:var(--accent);font-size:32px;font-weight:800;line-height:1.2}
.receipt-status{padding:3px 12px;border-radius:999px;background:#fff;border:1px solid var(--accent);color:var(--accent);font-weight:700;text-transform:capitalize}
.receipt-allocations{width:100%;margin-top:24px;border-collapse:collapse;table-layout:fixed}
.receipt-allocations th{padding:8px 10px;background:var(--accent);color:#fff;text-align:left;font-size:11px;letter-spacing:.06em;text-transform:uppercase}
.receipt-allocations td{padding:8px 10px;border-bottom:1px solid #e3e6ec}
.receipt-allocations th:last-child,.receipt-allocations td:last-child{text-align:right}
.receipt-allocations td.empty{text-align:left;color:var(--muted)}
.receipt-unallocated{display:flex;justify-content:space-between;gap:12px;margin-top:10px;padding:8px 10px;background:var(--soft)}
.modern .receipt-amount{border-radius:16px}
.minimal .receipt-amount{background:none;border:0;border-top:1px solid var(--ink);border-bottom:1px solid var(--ink);padding:16px 0}
.minimal .sheet-panel{border:0;border-top:1px solid #dfe3ea;padding:12px 0}
.minimal .receipt-allocations th{background:none;color:var(--ink);border-bottom:1px solid var(--ink)}
.professional .sheet-panel,.professional .receipt-amount{border-radius:12px}
.corporate{border-top:16px solid var(--accent)}
.elegant{border:14px solid var(--soft)}
.bold .receipt-amount-value{font-size:52px}
.compact{padding:34px;font-size:12px}
.compact .sheet-footer{margin-top:24px}
.retail{width:min(430px,100%);min-height:900px;font-family:"Courier New",monospace}
.retail .sheet-header,.retail .sheet-panels{grid-template-columns:minmax(0,1fr)}
.retail .sheet-title-block{text-align:left}
.retail .receipt-amount{background:none;border:2px dashed var(--ink)}
.retail .sheet-panel{border:0;border-top:1px dashed var(--ink);padding:10px 0}
.retail .receipt-allocations th{background:none;color:var(--ink);border-top:1px dashed var(--ink);border-bottom:1px dashed var(--ink)}
.retail .receipt-allocations td{border-bottom:1px dashed #9aa1ad}
.letterhead .sheet-header{margin:-54px -54px 0;padding:40px 54px 24px;border-bottom:8px solid var(--soft)}
`;

function receiptBody(design: ReceiptDesign, data: ReceiptTemplateData): string {
  const { labels } = data;
  const rows =
    data.allocations.length === 0
      ? `<tr><td class="empty" colspan="2">${e(labels.noAllocations)}</td></tr>`
      : data.allocations
          .map((allocation) => `<tr><td>${e(allocation.invoiceNumber)}</td><td>${e(allocation.amount)}</td></tr>`)
          .join('');
  const title = `<div class="sheet-title">${e(labels.title.toUpperCase())}</div><div class="sheet-number">${e(data.number)}</div>`;
  return `${sheetOpening(design, 'receipt', data, labels.taxNumber, title)}
<section class="receipt-amount"><div><div class="receipt-amount-label">${e(labels.amountReceived)}</div><div class="receipt-amount-value">${e(data.amount)}</div></div><span class="receipt-status">${e(data.status)}</span></section>
<section class="sheet-panels">${customerPanel(labels.receivedFrom, data, labels.taxNumber)}${factsPanel([
    [labels.date, data.paymentDate],
    [labels.method, data.method],
    [labels.reference, data.reference],
  ])}</section>
<table class="receipt-allocations"><thead><tr><th>${e(labels.allocations)}</th><th>${e(labels.amountReceived)}</th></tr></thead><tbody>${rows}</tbody></table>
<div class="receipt-unallocated"><span>${e(labels.unallocated)}</span><strong>${e(data.unallocated)}</strong></div>
${notesSection(labels.notes, data.notes)}
${sheetClosing(data.companyName, data.number)}`;
}

function storedValues(data: ReceiptTemplateData): Record<string, string> {
  return {
    'receipt.number': data.number,
    'receipt.date': data.paymentDate,
    'receipt.method': data.method,
    'receipt.reference': data.reference,
    'receipt.status': data.status,
    'receipt.amount': data.amount,
    'receipt.unallocated': data.unallocated,
    'receipt.notes': data.notes,
    ...partyValues(data),
  };
}

const PLACEHOLDER_DATA: ReceiptTemplateData = {
  number: '{{receipt.number}}',
  paymentDate: '{{receipt.date}}',
  method: '{{receipt.method}}',
  reference: '{{receipt.reference}}',
  status: '{{receipt.status}}',
  amount: '{{receipt.amount}}',
  unallocated: '{{receipt.unallocated}}',
  ...PLACEHOLDER_PARTIES,
  notes: '{{receipt.notes}}',
  allocations: [{ invoiceNumber: '{{allocation.invoiceNumber}}', amount: '{{allocation.amount}}' }],
  labels: receiptLabels('en'),
};

const RECEIPT_SHEETS = familySheets<ReceiptTemplateData, ReceiptAllocation>({
  css: RECEIPT_CSS,
  body: receiptBody,
  marker: 'allocation-template',
  rows: (data) => data.allocations,
  rowLookup: (allocation) => (key) =>
    key === 'allocation.invoiceNumber' ? allocation.invoiceNumber : key === 'allocation.amount' ? allocation.amount : undefined,
  values: storedValues,
  emptyRow: (data) => (doc) => {
    const row = doc.createElement('tr');
    const cell = doc.createElement('td');
    cell.className = 'empty';
    cell.colSpan = 2;
    cell.textContent = data.labels.noAllocations;
    row.append(cell);
    return row;
  },
  placeholders: PLACEHOLDER_DATA,
});

/** The complete HTML document of a receipt in a built-in design or a stored template. */
export const renderReceiptTemplate = RECEIPT_SHEETS.render;

/** The editor's starting source: a stored template's own, or a built-in design with placeholders. */
export const getEditableReceiptTemplateSource = RECEIPT_SHEETS.editableSource;
