// The credit-note catalogue, loaded on demand: ten built-in designs, their
// merge with the company's stored credit-note templates, the mapping of a
// credit note to template data with labels in the three languages, the
// renderer and the editable starting source.
import type { CreditNoteDetail, InvoiceTemplateRecord } from '../../api/types';
import { toIntlLocale } from '../../i18n/language';
import { formatDocumentMoney, formatScaledQuantity } from '../../lib/money';
import { printedTotals } from '../../lib/printedTotals';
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
import { creditNoteLabels, labelLanguage, recordStatusLabel, type CreditNoteLabels } from './familyLabels';

export { creditNoteLabels } from './familyLabels';

export type CreditNoteDesign = FamilyDesign;

const CREDIT_ROWS: [variant: string, name: string, accent: string, soft: string, font: string, description: string][] = [
  ['classic', 'Classic Credit', '#26364a', '#eef2f6', 'Georgia,serif', 'Traditional business credit note with formal borders and balanced details.'],
  ['modern', 'Modern Credit', '#e9584f', '#fff0ee', 'Arial,sans-serif', 'Contemporary color header with clear correction and balance summaries.'],
  ['minimal', 'Minimal Credit', '#171b24', '#f6f7f8', 'Arial,sans-serif', 'Whitespace-led design with quiet rules and highly readable figures.'],
  ['professional', 'Professional Credit', '#205c4f', '#e9f5f1', 'Arial,sans-serif', 'Structured service-business layout for formal client corrections.'],
  ['corporate', 'Corporate Credit', '#173f73', '#eaf1fa', 'Arial,sans-serif', 'Strong branded bands and detailed company and tax information.'],
  ['elegant', 'Elegant Credit', '#7b5b3d', '#f8f1e9', 'Georgia,serif', 'Refined serif typography for premium customer correspondence.'],
  ['bold', 'Bold Credit', '#111827', '#f3f4f6', 'Arial,sans-serif', 'Oversized credit number and available-credit total for quick recognition.'],
  ['compact', 'Compact Credit', '#4b5563', '#f3f4f6', 'Arial,sans-serif', 'Dense layout that fits longer credit item lists onto fewer pages.'],
  ['detailed', 'Detailed Credit', '#6d3bc1', '#f2ebfd', 'Arial,sans-serif', 'Expanded quantity, unit, discount, tax, and balance presentation.'],
  ['tax', 'Tax Credit', '#9b3b16', '#fff1e9', 'Arial,sans-serif', 'Tax-forward credit note with registration and tax totals made prominent.'],
];

/** The ten built-in credit-note designs; "credit:classic" is the default. */
export const CREDIT_NOTE_TEMPLATES: readonly CreditNoteDesign[] = familyDesigns('credit', CREDIT_ROWS);

export interface CreditNoteTemplateLine {
  description: string;
  quantity: string;
  unit: string;
  unitPrice: string;
  discount: string;
  tax: string;
  total: string;
}

export interface CreditNoteTemplateData extends SheetParties {
  number: string;
  status: string;
  issueDate: string;
  sourceInvoice: string;
  currency: string;
  reason: string;
  notes: string;
  subtotal: string;
  tax: string;
  total: string;
  applied: string;
  refunded: string;
  available: string;
  lines: CreditNoteTemplateLine[];
  labels: CreditNoteLabels;
}

const present = (text: string | null | undefined): string | null =>
  text !== null && text !== undefined && text.trim() !== '' ? text : null;

/** A credit note as template data in the page's language. */
export function creditNoteToTemplateData(
  credit: CreditNoteDetail,
  language: string,
  profile: { logoDataUrl: string | null } | null = null,
): CreditNoteTemplateData {
  const locale = toIntlLocale(labelLanguage(language));
  const money = (minorUnits: number) => formatDocumentMoney(minorUnits, credit.currencyCode);
  const numbers = new Intl.NumberFormat(locale, { maximumFractionDigits: 20 });
  // As on invoices: a line's amount is its quantity times its price less its
  // own discount, and the totals read down from their sum to the total.
  const printed = printedTotals(credit.lines.map((line) => ({ ...line, lineDiscountMinor: line.discountMinor })));
  return {
    number: credit.creditNoteNumber ?? 'DRAFT',
    status: recordStatusLabel(credit.status, language),
    issueDate: credit.issueDate,
    sourceInvoice: present(credit.invoiceNumber) ?? '—',
    currency: credit.currencyCode,
    reason: present(credit.reason) ?? '—',
    notes: credit.notes ?? '',
    companyName: credit.companyName,
    companyAddress: credit.companyAddress ?? '',
    companyTaxNumber: credit.companyTaxNumber ?? '',
    companyLogo: logoOf(profile),
    customerName: credit.customerName,
    customerAddress: credit.customerAddress ?? '',
    customerTaxNumber: credit.customerTaxNumber ?? '',
    subtotal: money(printed.subtotalMinor),
    tax: money(printed.addedTaxMinor),
    total: money(credit.totalMinor),
    applied: money(credit.appliedMinor),
    refunded: money(credit.refundedMinor),
    available: money(credit.availableMinor),
    lines: credit.lines.map((line, index) => ({
      description: line.description,
      quantity: numbers.format(formatScaledQuantity(line.quantityScaled, line.quantityScale) as `${number}`),
      unit: present(line.unit) ?? '—',
      unitPrice: money(line.unitPriceMinor),
      discount: money(line.discountMinor),
      tax: present(line.taxName) === null ? money(line.taxMinor) : `${line.taxName} · ${money(line.taxMinor)}`,
      total: money(printed.lineAmounts[index] ?? 0),
    })),
    labels: creditNoteLabels(language),
  };
}

/** Built-in designs plus one entry per stored credit-note template, sorted by name. */
export function combineCreditNoteTemplates(stored: readonly InvoiceTemplateRecord[]): CreditNoteDesign[] {
  return combineFamily(CREDIT_NOTE_TEMPLATES, stored, 'Customized credit-note template.');
}

// --- the built-in page ----------------------------------------------------------------------

const CREDIT_CSS = `
:root{--ground:#edf0f4;--muted:#606b79;--sheet-padding:52px;--sheet-text:12px}
.credit .sheet-title{font-size:26px}
.credit-status{display:inline-block;margin-top:6px;padding:2px 12px;border-radius:999px;background:var(--soft);color:var(--accent);font-weight:700;text-transform:capitalize}
.credit-reason{display:flex;flex-wrap:wrap;gap:6px 12px;margin-top:16px;padding:10px 14px;background:var(--soft)}
.credit-reason strong{color:var(--accent)}
.credit-lines{width:100%;margin-top:20px;border-collapse:collapse;table-layout:fixed;font-size:11px}
.credit-lines th{padding:7px 6px;background:var(--accent);color:#fff;font-size:10px;text-align:right;text-transform:uppercase;letter-spacing:.04em}
.credit-lines td{padding:7px 6px;border-bottom:1px solid #e3e6ec;text-align:right;vertical-align:top}
.credit-lines th:first-child,.credit-lines td:first-child{width:28%;text-align:left}
.credit-lines td:first-child{font-weight:700}
.credit-totals{width:min(320px,100%);margin:16px 0 0 auto;break-inside:avoid}
.credit-totals div{display:flex;justify-content:space-between;gap:12px;padding:5px 0;border-bottom:1px solid #e3e6ec}
.credit-totals span:last-child{text-align:right;min-width:0}
.credit-totals .credit-emphasis{font-size:14px;font-weight:800;border-bottom:2px solid var(--ink)}
.minimal .sheet-panel{border:0;padding:0}
.minimal .credit-lines th{background:#fff;color:var(--ink);border-bottom:1px solid var(--ink)}
.professional .sheet-panel,.professional .credit-reason{border-radius:12px}
.corporate{border-top:15px solid var(--accent)}
.elegant{border:7px solid var(--soft)}
.bold .credit-available{font-size:23px}
.compact{padding:24px;font-size:11px}
.compact .credit-lines th,.compact .credit-lines td{padding:4px 5px}
.compact .sheet-footer{margin-top:20px}
.detailed .credit-lines{font-size:10px}
.detailed .credit-reason{background:linear-gradient(90deg,var(--soft),#fff)}
.tax .sheet-facts{padding:10px 12px;border:2px solid var(--accent)}
.tax .credit-tax-total{color:var(--accent);font-weight:800}
`;

function creditBody(design: CreditNoteDesign, data: CreditNoteTemplateData): string {
  const { labels } = data;
  const lines = data.lines
    .map(
      (line) =>
        `<tr><td>${e(line.description)}</td><td>${e(line.quantity)}</td><td>${e(line.unit)}</td><td>${e(line.unitPrice)}</td><td>${e(line.discount)}</td><td>${e(line.tax)}</td><td>${e(line.total)}</td></tr>`,
    )
    .join('');
  const total = (label: string, value: string, className = '') =>
    `<div${className === '' ? '' : ` class="${className}"`}><span>${e(label)}</span><span>${e(value)}</span></div>`;
  const headings = [labels.description, labels.quantity, labels.unit, labels.unitPrice, labels.discount, labels.tax, labels.amount];
  const title = `<div class="sheet-title">${e(labels.title)}</div><div class="sheet-number">${e(data.number)}</div><span class="credit-status">${e(data.status)}</span>`;
  return `${sheetOpening(design, 'credit', data, labels.taxNumber, title)}
<section class="sheet-panels">${customerPanel(labels.creditTo, data, labels.taxNumber)}${factsPanel([
    [labels.creditDate, data.issueDate],
    [labels.sourceInvoice, data.sourceInvoice],
    ['Currency', data.currency],
  ])}</section>
<section class="credit-reason"><strong>${e(labels.reason)}</strong><span>${e(data.reason)}</span></section>
<table class="credit-lines"><thead><tr>${headings.map((heading) => `<th>${e(heading)}</th>`).join('')}</tr></thead><tbody>${lines}</tbody></table>
<section class="credit-totals">${total(labels.subtotal, data.subtotal)}${total(labels.tax, data.tax, 'credit-tax-total')}${total(labels.totalCredit, data.total, 'credit-emphasis')}${total(labels.applied, data.applied)}${total(labels.refunded, data.refunded)}${total(labels.available, data.available, 'credit-emphasis credit-available')}</section>
${notesSection(labels.notes, data.notes)}
${sheetClosing(`${labels.adjusts} ${data.sourceInvoice}`, data.number)}`;
}

function storedValues(data: CreditNoteTemplateData): Record<string, string> {
  return {
    'credit.number': data.number,
    'credit.status': data.status,
    'credit.date': data.issueDate,
    'credit.sourceInvoice': data.sourceInvoice,
    'credit.currency': data.currency,
    'credit.reason': data.reason,
    'credit.notes': data.notes,
    'credit.subtotal': data.subtotal,
    'credit.tax': data.tax,
    'credit.total': data.total,
    'credit.applied': data.applied,
    'credit.refunded': data.refunded,
    'credit.available': data.available,
    ...partyValues(data),
  };
}

function lineValues(line: CreditNoteTemplateLine): Record<string, string> {
  return {
    'line.description': line.description,
    'line.quantity': line.quantity,
    'line.unit': line.unit,
    'line.unitPrice': line.unitPrice,
    'line.discount': line.discount,
    'line.tax': line.tax,
    'line.total': line.total,
  };
}

const PLACEHOLDER_DATA: CreditNoteTemplateData = {
  number: '{{credit.number}}',
  status: '{{credit.status}}',
  issueDate: '{{credit.date}}',
  sourceInvoice: '{{credit.sourceInvoice}}',
  currency: '{{credit.currency}}',
  reason: '{{credit.reason}}',
  notes: '{{credit.notes}}',
  ...PLACEHOLDER_PARTIES,
  subtotal: '{{credit.subtotal}}',
  tax: '{{credit.tax}}',
  total: '{{credit.total}}',
  applied: '{{credit.applied}}',
  refunded: '{{credit.refunded}}',
  available: '{{credit.available}}',
  lines: [
    {
      description: '{{line.description}}',
      quantity: '{{line.quantity}}',
      unit: '{{line.unit}}',
      unitPrice: '{{line.unitPrice}}',
      discount: '{{line.discount}}',
      tax: '{{line.tax}}',
      total: '{{line.total}}',
    },
  ],
  labels: creditNoteLabels('en'),
};

const CREDIT_SHEETS = familySheets<CreditNoteTemplateData, CreditNoteTemplateLine>({
  css: CREDIT_CSS,
  body: creditBody,
  marker: 'credit-line-template',
  rows: (data) => data.lines,
  rowLookup: (line) => {
    const values = lineValues(line);
    return (key) => values[key];
  },
  values: storedValues,
  placeholders: PLACEHOLDER_DATA,
});

/** The complete HTML document of a credit note in a built-in design or a stored template. */
export const renderCreditNoteTemplate = CREDIT_SHEETS.render;

/** The editor's starting source: a stored template's own, or a built-in design with placeholders. */
export const getEditableCreditNoteTemplateSource = CREDIT_SHEETS.editableSource;
