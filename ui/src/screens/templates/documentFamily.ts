// What the receipt and credit-note catalogues share: the design record, the
// merge with stored templates, the page frame of a built-in sheet, the
// renderer of stored templates and the editable starting source. The two
// catalogues differ only in the data they carry.
import type { InvoiceTemplateRecord } from '../../api/types';
import {
  cleanStyleSheet,
  escapeHtmlAndApostrophe,
  finishDocumentSafety,
  parseDocument,
  safeImageSource,
  sanitizeDocumentHtml,
  SECURITY_POLICY_META,
  serializeDocument,
} from './documentHtml';
import { NO_LOGO } from './salesTemplateData';
import { emptyDocument } from './salesRenderer';
import { DataMarks, fillPlaceholders, repeatMarkedRows, type PlaceholderLookup } from './templateFilling';

/** One design of a receipt or credit note; a stored template's entry also carries its record. */
export interface FamilyDesign {
  id: string;
  name: string;
  description: string;
  variant: string;
  accent: string;
  soft: string;
  font: string;
  custom?: InvoiceTemplateRecord;
}

/** The page's logo: the profile's logo data URL when not blank, else none. */
export function logoOf(profile: { logoDataUrl: string | null } | null | undefined): string {
  const logo = profile?.logoDataUrl ?? '';
  return logo.trim() !== '' ? logo : NO_LOGO;
}

/** Built-in designs first, then one entry per stored template (classic look); sorted by name. */
export function combineFamily(
  builtIn: readonly FamilyDesign[],
  stored: readonly InvoiceTemplateRecord[],
  storedDescription: string,
): FamilyDesign[] {
  const custom = stored.map((record) =>
    storedEntry(record, record.description !== null && record.description.trim() !== '' ? record.description : storedDescription),
  );
  return [...builtIn, ...custom].sort((first, second) => first.name.localeCompare(second.name));
}

export const STORED_LOOK = { variant: 'classic', accent: '#26364a', soft: '#eef2f6', font: 'Arial,sans-serif' } as const;

/** "&", "<", ">", the double quote and the apostrophe as entities. */
export const e = escapeHtmlAndApostrophe;

/** A picture address the page may show (or a placeholder of one), else empty: no picture. */
export function imageSource(address: string): string {
  return safeImageSource(address) ?? (/^\{\{.*\}\}$/.test(address) ? address : NO_LOGO);
}

/** The company's logo image, or nothing when the company has none. */
function logoImage(address: string): string {
  const source = imageSource(address);
  return source === '' ? '' : `<img class="sheet-logo" src="${e(source)}" alt="Company logo">`;
}

/** The complete page of a built-in sheet. */
export function sheetPage(title: string, css: string, body: string): string {
  return `<!doctype html><html lang="en"><head>${SECURITY_POLICY_META}<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1"><title>${e(title)}</title><style>${SHEET_CSS}${css}</style></head>
<body>${body}</body></html>`;
}

/**
 * What both sheets share: an A4-wide sheet at least 1040 px tall on a grey
 * ground, the header of logo, company and title, panels with fact lists,
 * notes, the footer pushed to the sheet's foot, the print and narrow-screen
 * rules. Each catalogue sets --ground, --muted, --sheet-padding and
 * --sheet-text and adds its own parts and variants.
 */
const SHEET_CSS = `
*,*::before,*::after{box-sizing:border-box}
:root{--ink:#171b24}
body{margin:0;padding:26px;background:var(--ground);color:var(--ink);font-family:var(--font);font-size:var(--sheet-text);line-height:1.5;overflow-wrap:anywhere;-webkit-print-color-adjust:exact;print-color-adjust:exact}
.sheet{display:flex;flex-direction:column;width:min(794px,100%);min-height:1040px;margin:0 auto;padding:var(--sheet-padding);background:#fff;box-shadow:0 10px 30px rgba(23,27,36,.12)}
.sheet-header{display:grid;grid-template-columns:minmax(0,1.3fr) minmax(0,1fr);gap:24px;align-items:start}
.sheet-brand{display:flex;gap:16px;align-items:flex-start;min-width:0}
.sheet-brand>div{min-width:0}
.sheet-logo{flex:none;width:62px;height:62px;object-fit:contain}
.sheet-company{font-size:17px;font-weight:700}
.sheet-address,.sheet-tax{color:var(--muted);white-space:pre-line}
.sheet-title-block{min-width:0;text-align:right}
.sheet-title{color:var(--accent);font-size:24px;font-weight:800;letter-spacing:.07em;line-height:1.15}
.sheet-number{margin-top:4px;font-size:14px;font-weight:700}
.sheet-panels{display:grid;grid-template-columns:repeat(2,minmax(0,1fr));gap:16px;margin-top:24px}
.sheet-panel{min-width:0;padding:14px 16px;border:1px solid #dfe3ea}
.sheet-panel h2{margin:0 0 6px;font-size:10px;text-transform:uppercase;letter-spacing:.08em;color:var(--muted)}
.sheet-panel p{margin:0 0 2px;white-space:pre-line}
.sheet-party{font-weight:700}
.sheet-facts{display:grid;grid-template-columns:minmax(0,auto) minmax(0,1fr);gap:4px 12px;margin:0}
.sheet-facts dt{color:var(--muted)}
.sheet-facts dd{margin:0;font-weight:600;text-align:right}
.sheet-notes{margin-top:24px;break-inside:avoid}
.sheet-notes h2{margin:0 0 4px;font-size:10px;text-transform:uppercase;letter-spacing:.08em;color:var(--muted)}
.sheet-notes p{margin:0;white-space:pre-line}
.sheet-footer{display:flex;justify-content:space-between;gap:16px;margin-top:auto;padding-top:32px;color:var(--muted);font-size:11px}
.sheet-footer span{min-width:0}
table{break-inside:auto}
tr{break-inside:avoid}
@media (max-width:640px){body{padding:0}.sheet{padding:24px;min-height:0}.sheet-header,.sheet-panels{grid-template-columns:minmax(0,1fr)}.sheet-title-block{text-align:left}}
.modern .sheet-header{margin:calc(-1 * var(--sheet-padding)) calc(-1 * var(--sheet-padding)) 0;padding:32px var(--sheet-padding);background:var(--accent);color:#fff}
.modern .sheet-title,.modern .sheet-address,.modern .sheet-tax{color:#fff}
.minimal{box-shadow:none}
.corporate .sheet-title-block{padding:10px 14px;background:var(--soft)}
.elegant .sheet-title{font-weight:300;letter-spacing:.14em}
.bold .sheet-title{font-size:42px;line-height:1.05}
.compact{min-height:0}
@page{size:A4;margin:0}
@media print{body{padding:0;background:#fff}.sheet{width:210mm;min-height:297mm;margin:0;box-shadow:none}}
`;

/** The part of a sheet's data that its header and panels show. */
export interface SheetParties {
  companyName: string;
  companyAddress: string;
  companyTaxNumber: string;
  companyLogo: string;
  customerName: string;
  customerAddress: string;
  customerTaxNumber: string;
}

/** The party placeholders of stored templates with their values. */
export function partyValues(data: SheetParties): Record<string, string> {
  return {
    'company.name': data.companyName,
    'company.address': data.companyAddress,
    'company.taxNumber': data.companyTaxNumber,
    'company.logo': data.companyLogo,
    'customer.name': data.customerName,
    'customer.address': data.customerAddress,
    'customer.taxNumber': data.customerTaxNumber,
  };
}

/** The parties written as their own placeholders (the editable starting source). */
export const PLACEHOLDER_PARTIES: SheetParties = {
  companyName: '{{company.name}}',
  companyAddress: '{{company.address}}',
  companyTaxNumber: '{{company.taxNumber}}',
  companyLogo: '{{company.logo}}',
  customerName: '{{customer.name}}',
  customerAddress: '{{customer.address}}',
  customerTaxNumber: '{{customer.taxNumber}}',
};

/** The tax-number line, or nothing without a number. */
function taxLine(label: string, number: string): string {
  return number.trim() === '' ? '' : `<div class="sheet-tax">${e(label)}: ${e(number)}</div>`;
}

/** The opening of a sheet (main element with the design's colours) and its header. */
export function sheetOpening(
  design: FamilyDesign,
  kind: 'receipt' | 'credit',
  data: SheetParties,
  taxLabel: string,
  titleBlock: string,
): string {
  return `<main class="sheet ${kind} ${e(design.variant)}" data-${kind}-template="${e(design.id)}" style="--accent:${e(design.accent)};--soft:${e(design.soft)};--font:${e(design.font)}">
<header class="sheet-header"><div class="sheet-brand">${logoImage(data.companyLogo)}
<div><div class="sheet-company">${e(data.companyName)}</div><div class="sheet-address">${e(data.companyAddress)}</div>${taxLine(taxLabel, data.companyTaxNumber)}</div></div>
<div class="sheet-title-block">${titleBlock}</div></header>`;
}

/** The customer's panel: heading, name, address and tax line. */
export function customerPanel(heading: string, data: SheetParties, taxLabel: string): string {
  return `<div class="sheet-panel"><h2>${e(heading)}</h2><p class="sheet-party">${e(data.customerName)}</p><p>${e(data.customerAddress)}</p>${taxLine(taxLabel, data.customerTaxNumber)}</div>`;
}

/** A panel of label and value pairs. */
export function factsPanel(facts: [string, string][]): string {
  return `<div class="sheet-panel"><dl class="sheet-facts">${facts.map(([label, value]) => `<dt>${e(label)}</dt><dd>${e(value)}</dd>`).join('')}</dl></div>`;
}

/** The notes section, only when there are notes. */
export function notesSection(label: string, notes: string): string {
  return notes.trim() === '' ? '' : `<section class="sheet-notes"><h2>${e(label)}</h2><p>${e(notes)}</p></section>`;
}

/** The footer and the end of the sheet. */
export function sheetClosing(left: string, right: string): string {
  return `<footer class="sheet-footer"><span>${e(left)}</span><span>${e(right)}</span></footer>\n</main>`;
}

/** A stored template's own source, as the editor starts from it. */
export function storedSource(record: InvoiceTemplateRecord) {
  return { name: record.name, description: record.description ?? '', html: record.htmlContent, css: record.cssContent };
}

/** The entry of a stored template in a receipt or credit-note list: the classic look, its own name. */
export function storedEntry(record: InvoiceTemplateRecord, description: string): FamilyDesign {
  return { id: record.id, name: record.name, description, ...STORED_LOOK, custom: record };
}

/** The built-in designs of a catalogue from their table rows. */
export function familyDesigns(
  prefix: 'receipt' | 'credit',
  rows: [variant: string, name: string, accent: string, soft: string, font: string, description: string][],
): FamilyDesign[] {
  return rows.map(([variant, name, accent, soft, font, description]) => ({
    id: `${prefix}:${variant}`,
    name,
    description,
    variant,
    accent,
    soft,
    font,
  }));
}

export interface StoredFamilyRender<Row> {
  record: InvoiceTemplateRecord;
  marker: string;
  rows: readonly Row[];
  rowLookup: (row: Row) => PlaceholderLookup;
  values: Record<string, string>;
  /** What stands in place of the marked row when there are no rows (null: nothing). */
  emptyRow?: (doc: Document) => Node;
}

/**
 * A stored receipt or credit-note template: its HTML (made safe) inside a
 * main element, the marked row repeated, every placeholder filled (unknown
 * keys empty), and a head holding only its own CSS (made safe).
 */
export function renderStoredFamily<Row>(render: StoredFamilyRender<Row>): string {
  const doc = emptyDocument();
  const marks = new DataMarks();
  const main = doc.createElement('main');
  main.innerHTML = sanitizeDocumentHtml(render.record.htmlContent);
  doc.body.append(main);
  repeatMarkedRows(main, render.marker, render.rows, render.rowLookup, marks, {
    ...(render.emptyRow === undefined ? {} : { empty: () => render.emptyRow!(doc) }),
  });
  fillPlaceholders(main, (key) => render.values[key] ?? '', marks);
  // A picture left without an address (the company has no logo) is no picture.
  for (const image of Array.from(main.querySelectorAll('img'))) {
    if ((image.getAttribute('src') ?? '').trim() === '') image.remove();
  }
  const style = doc.createElement('style');
  style.textContent = cleanStyleSheet(render.record.cssContent);
  doc.head.append(style);
  finishDocumentSafety(doc.body);
  return serializeDocument(doc);
}

/** The editor's copy of a built-in sheet: its page body with the first table row marked, and its CSS. */
export function editableSheetSource(page: string, marker: string): { html: string; css: string } {
  const doc = parseDocument(page);
  const firstRow = doc.querySelector('tbody tr');
  if (firstRow !== null) firstRow.setAttribute('data-tallowen', marker);
  return {
    html: doc.body.innerHTML.trim(),
    css: Array.from(doc.querySelectorAll('style'))
      .map((style) => style.textContent ?? '')
      .join('\n'),
  };
}

/** What a family of sheets (receipts, credit notes) gives to be rendered and edited. */
export interface FamilySheets<Data extends { number: string; labels: { title: string } }, Row> {
  /** The built-in designs' CSS beside the shared sheet's. */
  css: string;
  /** The built-in page's body for a design. */
  body: (design: FamilyDesign, data: Data) => string;
  /** The marker of the table row a stored template repeats. */
  marker: string;
  rows: (data: Data) => readonly Row[];
  rowLookup: (row: Row) => PlaceholderLookup;
  /** A stored template's placeholders and their values. */
  values: (data: Data) => Record<string, string>;
  /** What stands in a stored template for the marked row when there are no rows. */
  emptyRow?: (data: Data) => (doc: Document) => Node;
  /** The data whose every value is its own placeholder, for the editor's copy. */
  placeholders: Data;
}

/**
 * A family's renderer (a built-in design's page or a stored template filled
 * in) and the editor's starting source (a stored template's own, or a
 * built-in design with placeholders).
 */
export function familySheets<Data extends { number: string; labels: { title: string } }, Row>(sheets: FamilySheets<Data, Row>) {
  const render = (design: FamilyDesign, data: Data): string => {
    if (design.custom === undefined) return sheetPage(`${data.labels.title} ${data.number}`, sheets.css, sheets.body(design, data));
    const emptyRow = sheets.emptyRow?.(data);
    return renderStoredFamily({
      record: design.custom,
      marker: sheets.marker,
      rows: sheets.rows(data),
      rowLookup: sheets.rowLookup,
      values: sheets.values(data),
      ...(emptyRow === undefined ? {} : { emptyRow }),
    });
  };
  const editableSource = (design: FamilyDesign) => {
    if (design.custom !== undefined) return storedSource(design.custom);
    const page = render(design, sheets.placeholders);
    return { name: design.name, description: design.description, ...editableSheetSource(page, sheets.marker) };
  };
  return { render, editableSource };
}
