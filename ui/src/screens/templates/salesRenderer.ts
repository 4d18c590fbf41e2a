// Rendering a quote or invoice into one complete HTML document, from a
// built-in design (its sample page filled through its class names and
// markers) or from a stored template (its placeholders and markers filled),
// with the standard details block, and the editable starting source that
// the template editor begins from.
//
// Stored templates and the company's HTML fragments pass the document
// sanitiser first; the document's own texts go in as text. Quotes read
// "Quote" wherever a design's own labels say invoice; the document's data is
// never reworded.
import type { InvoiceTemplateRecord } from '../../api/types';
import { DOCUMENT_MINUS } from '../../lib/money';
import { sanitizeUserHtml } from '../../lib/userHtml';
import { rememberTexts } from '../../lib/rememberTexts';
import {
  cleanStyleSheet,
  ensureSecurityPolicy,
  escapeHtml,
  finishDocumentSafety,
  parseDocument,
  safeImageSource,
  sanitizeDocumentHtml,
  serializeDocument,
} from './documentHtml';
import { qrPayload, qrSvgElement } from './qrCode';
import { visibleFragment, type TemplateData, type TemplateLine } from './salesTemplateData';
import {
  DataMarks,
  fillPlaceholders,
  isOnlyPlaceholder,
  ownTextNodes,
  repeatMarkedRows,
  type PlaceholderLookup,
  type PlaceholderValue,
} from './templateFilling';

/** One entry of a template list: a built-in design (its page) or a stored template. */
export interface TemplateEntry {
  id: string;
  name: string;
  description?: string;
  collection: 'Default' | 'Custom';
  sourceHtml?: string;
  custom?: InvoiceTemplateRecord;
}

/** What the template editor starts from. */
export interface EditableTemplateSource {
  name: string;
  description: string;
  html: string;
  css: string;
}

// --- class names the renderer looks for -------------------------------------------------

const CUSTOMER_PANEL = '.invoice-to-content, .invo-to-wrap';
const COMPANY_PANEL = '.invoice-pay-content, .invo-pay-to-wrap';
const PANEL_HEADING = 'h1, h2, .invo-to-owner, .font-lg';
const META_CELLS = '.invo-head-wrap';
const LINE_TABLE_BODY = '.invoice-table tbody, .invo-tb-body';
const TOTALS_ROWS = '.invo-total-table tr';
const NOTES = '.add-info-desc, .add-info-desc-dark, .invo-add-info-content p';
const LOGO_FALLBACKS = [
  '.invoice-logo img',
  'img.invoice-logo',
  '.logo-flight img',
  '.fitness-logo img',
  '.restaurant-logo img',
  '.logo-movie img',
  '.logo-car img',
  '.logo-stadium img',
  'img.photo-logo',
  'a.logo img',
  "img[alt*='logo' i]",
];

// --- shared CSS ------------------------------------------------------------------------

const STANDARD_DETAILS_CSS = `
.tallowen-standard-details{width:100%;max-width:900px;margin:0 auto;padding:24px 0 0;color:#171b24;font-size:12px;line-height:1.45;overflow-wrap:anywhere;break-inside:auto}
.tallowen-standard-totals{width:min(340px,100%);margin-left:auto;break-inside:avoid}
.tallowen-standard-row{display:flex;justify-content:space-between;gap:16px;padding:5px 0;border-bottom:1px solid #e3e6ec}
.tallowen-standard-row>span:first-child{color:#5d6573}
.tallowen-standard-row>span:last-child{text-align:right;min-width:0}
.tallowen-standard-total{border-bottom:0;border-top:2px solid #171b24;font-size:14px;font-weight:800}
.tallowen-standard-total>span:first-child{color:#171b24}
.tallowen-standard-included{border-bottom:0;font-size:11px}
.tallowen-company-content{display:grid;grid-template-columns:repeat(auto-fit,minmax(200px,1fr));gap:14px;margin-top:22px}
.tallowen-company-panel{min-width:0;padding:12px 14px;border:1px solid #e3e6ec;border-radius:6px;break-inside:avoid;overflow:hidden}
.tallowen-company-panel h3{margin:0 0 6px;font-size:10px;letter-spacing:.08em;text-transform:uppercase;color:#5d6573}
.tallowen-company-panel p{margin:0 0 4px}
.tallowen-company-panel img{max-width:100%;height:auto}
.tallowen-assets{display:flex;flex-wrap:wrap;align-items:flex-end;gap:24px;margin-top:24px;break-inside:avoid}
.tallowen-assets figure{margin:0;text-align:center}
.tallowen-assets figcaption{margin-top:4px;font-size:10px;color:#5d6573}
.tallowen-assets img{display:block;max-width:180px;max-height:90px;object-fit:contain;margin:0 auto}
.tallowen-status-chop{display:inline-block;max-width:240px;padding:8px 16px;border:4px double #c53b3b;border-radius:6px;color:#c53b3b;font-size:18px;font-weight:800;letter-spacing:.12em;text-transform:uppercase;transform:rotate(-7deg);text-align:center}
.tallowen-status-chop--round{display:flex;align-items:center;justify-content:center;width:104px;height:104px;padding:8px;border-radius:50%;font-size:13px;overflow:hidden}
.tallowen-status-chop--minimal{padding:4px 10px;border:1px solid #c53b3b;font-size:12px;transform:none}
.tallowen-status-chop--bold{border:6px solid #c53b3b;background:#fdecec}
.tallowen-qr svg{display:block;width:104px;height:104px;margin:0 auto}
.tallowen-qr-code{display:block;margin-top:2px;font-family:"Cascadia Code",Consolas,monospace;font-size:9px;color:#5d6573}
.tallowen-line-items{margin-top:20px}
.tallowen-line-items table{width:100%;border-collapse:collapse;table-layout:fixed}
.tallowen-line-items th,.tallowen-line-items td{padding:7px 8px;border-bottom:1px solid #e3e6ec;text-align:right;vertical-align:top}
.tallowen-line-items th:first-child,.tallowen-line-items td:first-child{width:55%;text-align:left}
.tallowen-line-items tr{break-inside:avoid}
`;

const CUSTOM_BASE_CSS = `
*,*::before,*::after{box-sizing:border-box}
html,body{margin:0;padding:0;background:#fff;color:#171b24}
body{overflow-wrap:anywhere}
.custom-invoice{width:100%;max-width:900px;margin:0 auto}
a{color:inherit}
img{max-width:100%}
.invoice-line-sub-description{display:block;color:#5d6573;font-size:.9em}
@media print{.d-print-none{display:none!important}}
@page{margin:0}
`;

// --- values ------------------------------------------------------------------------------

/** A formatted amount whose digits are all zero ("MYR 0.00"). */
function isZeroAmount(text: string): boolean {
  return !/[1-9]/.test(text);
}

/** A printed amount taken off the total ("MYR 12.34" reads "MYR \u221212.34"), as documents write negatives (lib/money). */
function deducted(text: string): string {
  if (isZeroAmount(text) || text.includes(DOCUMENT_MINUS)) return text;
  const code = /^\S+ /.exec(text);
  return code === null ? `${DOCUMENT_MINUS}${text}` : `${code[0]}${DOCUMENT_MINUS}${text.slice(code[0].length)}`;
}

/** The company's formatted texts through the user HTML sanitiser, then the visible-text test. */
const cleanFragment = rememberTexts((html: string) => visibleFragment(sanitizeUserHtml(visibleFragment(html))));

function cleanFragments(data: TemplateData): TemplateData {
  return {
    ...data,
    businessAddressHtml: cleanFragment(data.businessAddressHtml),
    invoiceFooterHtml: cleanFragment(data.invoiceFooterHtml),
    termsHtml: cleanFragment(data.termsHtml),
    bankDetailsHtml: cleanFragment(data.bankDetailsHtml),
  };
}

/** The slug of a custom field's label: lower case, other runs as one "_", none at either end. */
export function customFieldSlug(label: string): string {
  return label
    .toLowerCase()
    .replace(/[^a-z0-9]+/g, '_')
    .replace(/^_+|_+$/g, '');
}

function fieldValues(data: TemplateData): Record<string, string> {
  return {
    'invoice.number': data.number,
    'invoice.issueDate': data.issueDate,
    'invoice.dueDate': data.dueDate,
    'invoice.status': data.status,
    'invoice.currency': data.currencyCode,
    'invoice.reference': data.customerReference,
    'invoice.balance': data.balance,
    'company.name': data.companyName,
  };
}

function placeholderValues(data: TemplateData): Record<string, PlaceholderValue> {
  const values: Record<string, PlaceholderValue> = {
    'invoice.number': data.number,
    'invoice.issueDate': data.issueDate,
    'invoice.dueDate': data.dueDate,
    'invoice.currency': data.currencyCode,
    'invoice.reference': data.customerReference,
    'invoice.status': data.status,
    'invoice.subtotal': data.subtotal,
    'invoice.lineDiscount': data.lineDiscount,
    'invoice.documentDiscount': data.documentDiscount,
    'invoice.tax': data.tax,
    'invoice.shipping': data.shipping,
    'invoice.rounding': data.rounding,
    'invoice.total': data.total,
    'invoice.balance': data.balance,
    'invoice.notes': data.notes,
    'invoice.terms': data.terms,
    'company.name': data.companyName,
    'company.address': data.companyAddress,
    'company.email': data.companyEmail,
    'company.phone': data.companyPhone,
    'company.website': data.companyWebsite,
    'company.taxNumber': data.companyTaxNumber,
    'company.registrationNumber': data.companyRegistrationNumber,
    'company.customFields': {
      lines: data.companyCustomFields.map((field) => labelled(field.label, field.value)).filter((line) => line !== ''),
    },
    'company.bankDetails': { html: data.bankDetailsHtml },
    'company.invoiceFooter': { html: data.invoiceFooterHtml },
    'customer.name': data.customerName,
    'customer.address': data.customerAddress,
    'customer.email': data.customerEmail,
    'customer.phone': data.customerPhone,
    'customer.taxNumber': data.customerTaxNumber,
  };
  // A later field of the same slug wins.
  for (const field of data.companyCustomFields) {
    const slug = customFieldSlug(field.label);
    if (slug !== '') values[`company.custom.${slug}`] = field.value;
  }
  return values;
}

function lineLookup(line: TemplateLine): PlaceholderLookup {
  const values: Record<string, string> = {
    'line.description': line.description,
    'line.subDescription': line.subDescription,
    'line.quantity': line.quantity,
    'line.unitPrice': line.unitPrice,
    'line.total': line.total,
  };
  return (key) => values[key];
}

// --- building blocks ---------------------------------------------------------------------

function element<K extends keyof HTMLElementTagNameMap>(doc: Document, tag: K, className = '', text?: string) {
  const created = doc.createElement(tag);
  if (className !== '') created.className = className;
  if (text !== undefined) created.textContent = text;
  return created;
}

function setData(target: Element, text: string, marks: DataMarks): void {
  target.textContent = text;
  marks.mark(target);
}

/** The non-empty items, one per line. */
function setDataLines(target: Element, items: string[], marks: DataMarks): void {
  target.replaceChildren();
  items
    .filter((item) => item.trim() !== '')
    .forEach((item, index) => {
      if (index > 0) target.append(target.ownerDocument.createElement('br'));
      target.append(target.ownerDocument.createTextNode(item));
    });
  marks.mark(target);
}

function setFragment(target: Element, html: string, marks: DataMarks): void {
  target.innerHTML = html;
  marks.mark(target);
}

function subDescriptionElement(doc: Document, text: string, marks: DataMarks): HTMLElement {
  return marks.mark(element(doc, 'small', 'invoice-line-sub-description', text));
}

/** The line's discount rate under its description ("Line discount 10%"); its amount is already net of it. */
function lineDiscountElement(doc: Document, text: string, marks: DataMarks): HTMLElement {
  return marks.mark(element(doc, 'small', 'invoice-line-sub-description invoice-line-discount', text));
}

/** A four-column table of the lines (Description, Qty, Rate, Total). */
function generatedLineTable(doc: Document, lines: TemplateLine[], marks: DataMarks, showDiscount: boolean): HTMLTableElement {
  const table = element(doc, 'table', 'tallowen-lines');
  const head = table.createTHead().insertRow();
  for (const heading of ['Description', 'Qty', 'Rate', 'Total']) head.append(element(doc, 'th', '', heading));
  const body = table.createTBody();
  for (const line of lines) {
    const row = body.insertRow();
    const description = row.insertCell();
    setData(description, line.description, marks);
    if (line.subDescription !== '') description.append(subDescriptionElement(doc, line.subDescription, marks));
    if (showDiscount && line.discount !== '') description.append(lineDiscountElement(doc, line.discount, marks));
    for (const value of [line.quantity, line.unitPrice, line.total]) setData(row.insertCell(), value, marks);
  }
  return table;
}

function fillLogo(doc: Document, logo: string): void {
  let targets = Array.from(doc.querySelectorAll('[data-tallowen="logo"]'));
  if (targets.length === 0) {
    for (const selector of LOGO_FALLBACKS) {
      const found = doc.querySelector(selector);
      if (found !== null) {
        targets = [found];
        break;
      }
    }
  }
  // A company without a logo prints none: the picture is taken out.
  const source = safeImageSource(logo);
  for (const target of targets) {
    if (source === null) {
      target.remove();
      continue;
    }
    target.setAttribute('src', source);
    target.setAttribute('alt', 'Company logo');
  }
}

function fillPanel(panel: Element | null, label: string, name: string, items: string[], marks: DataMarks): void {
  if (panel === null) return;
  const paragraphs = Array.from(panel.querySelectorAll('p'));
  const labelElement = paragraphs[0] ?? panel.querySelector('.invo-to');
  if (labelElement !== null) labelElement.textContent = label;
  const heading = panel.querySelector(PANEL_HEADING);
  if (heading !== null) setData(heading, name, marks);
  const others = paragraphs.filter((paragraph) => paragraph !== labelElement);
  const last = others[others.length - 1];
  if (last !== undefined) setDataLines(last, items, marks);
}

/** "Label: value", or nothing (no line at all) when the value is blank. */
function labelled(label: string, value: string): string {
  return value.trim() === '' ? '' : `${label}: ${value}`;
}

function customerItems(data: TemplateData): string[] {
  return [data.customerAddress, data.customerPhone, data.customerEmail, labelled('Tax', data.customerTaxNumber)];
}

function companyItems(data: TemplateData): string[] {
  return [
    data.companyAddress,
    data.companyPhone,
    data.companyEmail,
    data.companyWebsite,
    labelled('Registration', data.companyRegistrationNumber),
    labelled('Tax', data.companyTaxNumber),
    ...data.companyCustomFields.map((field) => labelled(field.label, field.value)),
  ];
}

/** The meta cell rule: which value a cell holds, by its lower-cased text. */
function metaKind(text: string): 'number' | 'issueDate' | 'dueDate' | null {
  const lower = text.toLowerCase();
  if (lower.includes('invoice no') || lower.includes('invoice number')) return 'number';
  if (lower.includes('invoice date')) return 'issueDate';
  if (lower.includes('due date')) return 'dueDate';
  return null;
}

/** The totals rule: which value a row holds, by its lower-cased text. */
function totalsKind(text: string): 'subtotal' | 'tax' | 'total' | null {
  const lower = text.toLowerCase();
  if (lower.includes('sub total') || lower.includes('subtotal')) return 'subtotal';
  if (lower.includes('tax')) return 'tax';
  if (lower.includes('grand total') || lower.includes('total')) return 'total';
  return null;
}

/** The data cells of a row (its td children). */
function cellsOf(row: Element): Element[] {
  return Array.from(row.children).filter((cell) => cell.nodeName === 'TD');
}

function fillLineTable(doc: Document, lines: TemplateLine[], marks: DataMarks, showDiscount: boolean): void {
  const body = doc.querySelector(LINE_TABLE_BODY);
  if (body === null) {
    const section = element(doc, 'section', 'tallowen-line-items');
    section.append(generatedLineTable(doc, lines, marks, showDiscount));
    doc.body.append(section);
    return;
  }
  const pattern = body.querySelector('tr') ?? doc.createElement('tr');
  body.replaceChildren();
  for (const line of lines) {
    const row = pattern.cloneNode(true) as HTMLTableRowElement;
    let cells = cellsOf(row);
    if (cells.length === 0) {
      for (let index = 0; index < 5; index += 1) row.append(doc.createElement('td'));
      cells = cellsOf(row);
    }
    const wide = cells.length >= 5;
    const values = wide
      ? [line.description, line.description, line.quantity, line.unitPrice, line.total]
      : [line.description, line.quantity, line.unitPrice, line.total];
    values.forEach((value, index) => {
      const cell = cells[index];
      if (cell !== undefined) setData(cell, value, marks);
    });
    const subTarget = wide ? cells[1] : cells[0];
    if (line.subDescription !== '' && subTarget !== undefined) {
      subTarget.append(subDescriptionElement(doc, line.subDescription, marks));
    }
    if (showDiscount && line.discount !== '' && subTarget !== undefined) subTarget.append(lineDiscountElement(doc, line.discount, marks));
    body.append(row);
  }
}

/** Texts that state a fact about the business: kept only when the company's detail they need is present. */
function fillNeeds(doc: Document, data: TemplateData): void {
  const present: Record<string, string> = { 'company.taxNumber': data.companyTaxNumber };
  for (const target of Array.from(doc.querySelectorAll('[data-tallowen-needs]'))) {
    const value = present[target.getAttribute('data-tallowen-needs') ?? ''] ?? '';
    if (value.trim() === '') target.remove();
    else target.removeAttribute('data-tallowen-needs');
  }
}

function fillFieldMarkers(doc: Document, data: TemplateData, marks: DataMarks): void {
  fillNeeds(doc, data);
  const values = fieldValues(data);
  for (const target of Array.from(doc.querySelectorAll('[data-tallowen-field]'))) {
    setData(target, values[target.getAttribute('data-tallowen-field') ?? ''] ?? '', marks);
  }
  for (const target of Array.from(doc.querySelectorAll<HTMLElement>('[data-tallowen-visible-field]'))) {
    const value = values[target.getAttribute('data-tallowen-visible-field') ?? ''] ?? '';
    if (value.trim() === '') {
      target.hidden = true;
      target.style.display = 'none';
    } else {
      target.hidden = false;
      if (target.style.display === 'none') target.style.removeProperty('display');
    }
  }
}

// --- the standard details block ----------------------------------------------------------

function standardDetails(doc: Document, data: TemplateData, marks: DataMarks): HTMLElement {
  const section = element(doc, 'section', 'tallowen-standard-details');
  const totals = element(doc, 'div', 'tallowen-standard-totals');
  const row = (label: string, value: string, emphasised = false) => {
    const line = element(doc, 'div', emphasised ? 'tallowen-standard-row tallowen-standard-total' : 'tallowen-standard-row');
    line.append(element(doc, 'span', '', label), marks.mark(element(doc, 'span', '', value)));
    totals.append(line);
  };
  // The rows read down to the total: a switch that is off hides its row only
  // while its amount is 0, since the total counts every amount there is.
  const { presentation } = data;
  row('Subtotal', data.subtotal);
  if (presentation.showDocumentDiscount || !isZeroAmount(data.documentDiscount)) row('Document discount', deducted(data.documentDiscount));
  for (const tax of data.addedTaxes) row(tax.label, tax.value);
  if (data.addedTaxes.length === 0 && presentation.showTax) row('Tax', data.tax);
  if (presentation.showShipping || !isZeroAmount(data.shipping)) row('Shipping / charges', data.shipping);
  if (!isZeroAmount(data.rounding)) row('Rounding', data.rounding);
  row('Total', data.total, true);
  // Taxes the prices include: after the total, adding nothing to it.
  for (const tax of data.includedTaxes) {
    const line = element(doc, 'div', 'tallowen-standard-row tallowen-standard-included');
    line.append(element(doc, 'span', '', tax.label), marks.mark(element(doc, 'span', '', tax.value)));
    totals.append(line);
  }
  section.append(totals);

  const panels: [string, string][] = [
    ['Business address', data.businessAddressHtml],
    ['Bank / payment details', data.bankDetailsHtml],
    ['Terms and conditions', data.termsHtml],
    ['Invoice footer', data.invoiceFooterHtml],
  ];
  const present = panels.filter(([, html]) => html !== '');
  if (present.length > 0) {
    const content = element(doc, 'div', 'tallowen-company-content');
    for (const [heading, html] of present) {
      const panel = element(doc, 'section', 'tallowen-company-panel');
      const body = element(doc, 'div', 'tallowen-company-fragment');
      setFragment(body, html, marks);
      panel.append(element(doc, 'h3', '', heading), body);
      content.append(panel);
    }
    section.append(content);
  }

  const assets = element(doc, 'div', 'tallowen-assets');
  const figure = (className: string, source: string, alt: string, caption: string) => {
    const holder = element(doc, 'figure', className);
    const image = element(doc, 'img');
    image.setAttribute('src', source);
    image.setAttribute('alt', alt);
    holder.append(image, element(doc, 'figcaption', '', caption));
    assets.append(holder);
  };
  const signature = safeImageSource(data.signatureImage);
  if (presentation.showSignature && data.signatureImage.trim() !== '' && signature !== null) {
    figure('tallowen-signature', signature, 'Signature', 'Authorized signature');
  }
  const chop = safeImageSource(data.companyChopImage);
  if (presentation.chopStyle === 'company' && data.companyChopImage.trim() !== '' && chop !== null) {
    figure('tallowen-company-chop', chop, 'Company chop', 'Company chop');
  }
  const label = presentation.chopLabel.trim();
  if (presentation.chopStyle !== 'none' && presentation.chopStyle !== 'company' && label !== '') {
    assets.append(
      marks.mark(element(doc, 'div', `tallowen-status-chop tallowen-status-chop--${presentation.chopStyle}`, label)),
    );
  }
  if (data.showQr && data.verificationCode.trim() !== '') {
    const qr = element(doc, 'figure', 'tallowen-qr');
    const text = qrPayload({
      number: data.number,
      issueDate: data.issueDate,
      total: data.total,
      currencyCode: data.currencyCode,
      verificationCode: data.verificationCode,
    });
    const caption = element(doc, 'figcaption', '', 'Scan to compare invoice details');
    caption.append(marks.mark(element(doc, 'code', 'tallowen-qr-code', data.verificationCode)));
    qr.append(qrSvgElement(doc, text), caption);
    assets.append(qr);
  }
  if (assets.childElementCount > 0) section.append(assets);
  return section;
}

function appendStandardDetails(doc: Document, host: Element, data: TemplateData, marks: DataMarks): void {
  host.append(standardDetails(doc, data, marks));
}

// --- quote wording -------------------------------------------------------------------------

/** "INVOICE", "Invoice" and "invoice" as their quote words. */
export function quoteWording(text: string): string {
  return text.replace(/INVOICE/g, 'QUOTE').replace(/Invoice/g, 'Quote').replace(/invoice/g, 'quote');
}

/** Rewords the template's own texts and the title; the document's data stays as it is. */
function applyQuoteWording(doc: Document, marks: DataMarks): void {
  for (const text of ownTextNodes(doc.body, marks)) {
    const reworded = quoteWording(text.data);
    if (reworded !== text.data) text.data = reworded;
  }
  if (doc.title !== '') doc.title = quoteWording(doc.title);
}

// --- rendering -------------------------------------------------------------------------------

function renderBuiltIn(sourceHtml: string, data: TemplateData): string {
  const doc = parseDocument(sourceHtml);
  const marks = new DataMarks();
  const quote = data.documentType === 'quote';
  fillLogo(doc, data.companyLogo);
  fillPanel(doc.querySelector(CUSTOMER_PANEL), quote ? 'Prepared for:' : 'Bill to:', data.customerName, customerItems(data), marks);
  fillPanel(doc.querySelector(COMPANY_PANEL), quote ? 'Prepared by:' : 'Bill from:', data.companyName, companyItems(data), marks);
  for (const cell of Array.from(doc.querySelectorAll(META_CELLS))) {
    const kind = metaKind(cell.textContent ?? '');
    const target = cell.lastElementChild;
    if (kind === null || target === null) continue;
    setData(target, kind === 'number' ? data.number : kind === 'issueDate' ? data.issueDate : data.dueDate, marks);
  }
  for (const link of Array.from(doc.querySelectorAll('a[href^="tel:" i]'))) {
    link.setAttribute('href', `tel:${data.companyPhone}`);
    setData(link, data.companyPhone, marks);
  }
  for (const link of Array.from(doc.querySelectorAll('a[href^="mailto:" i]'))) {
    link.setAttribute('href', `mailto:${data.companyEmail}`);
    setData(link, data.companyEmail, marks);
  }
  fillLineTable(doc, data.lines, marks, data.presentation.showLineDiscount);
  for (const row of Array.from(doc.querySelectorAll(TOTALS_ROWS))) {
    const kind = totalsKind(row.textContent ?? '');
    const cell = row.lastElementChild;
    if (kind === null || cell === null) continue;
    setData(cell, kind === 'subtotal' ? data.subtotal : kind === 'tax' ? data.tax : data.total, marks);
  }
  for (const notes of Array.from(doc.querySelectorAll(NOTES))) setData(notes, data.notes, marks);
  fillFieldMarkers(doc, data, marks);
  appendStandardDetails(doc, doc.querySelector('.template-page') ?? doc.body, data, marks);
  addStyle(doc, STANDARD_DETAILS_CSS);
  if (quote) applyQuoteWording(doc, marks);
  finishDocumentSafety(doc.body);
  ensureSecurityPolicy(doc);
  return serializeDocument(doc);
}

function addStyle(doc: Document, css: string): void {
  const style = doc.createElement('style');
  style.textContent = css.trim();
  doc.head.append(style);
}

const OPTIONAL_KEYS = ['company.address', 'company.bankDetails', 'company.invoiceFooter', 'invoice.terms'] as const;

function optionalIsBlank(key: (typeof OPTIONAL_KEYS)[number], data: TemplateData): boolean {
  switch (key) {
    case 'company.address':
      return data.businessAddressHtml === '';
    case 'company.bankDetails':
      return data.bankDetailsHtml === '';
    case 'company.invoiceFooter':
      return data.invoiceFooterHtml === '';
    case 'invoice.terms':
      return data.terms.trim() === '';
  }
}

/** An empty page with a head of charset, viewport and the document policy. */
export function emptyDocument(): Document {
  const doc = parseDocument(
    '<!doctype html><html><head><meta charset="utf-8"><meta name="viewport" content="width=device-width, initial-scale=1"></head><body></body></html>',
  );
  ensureSecurityPolicy(doc);
  return doc;
}

function renderStored(record: InvoiceTemplateRecord, data: TemplateData): string {
  const doc = emptyDocument();
  const marks = new DataMarks();
  const main = element(doc, 'main', 'custom-invoice');
  main.innerHTML = sanitizeDocumentHtml(record.htmlContent);
  doc.body.append(main);

  repeatMarkedRows(main, 'line-template', data.lines, lineLookup, marks, {
    finish: (copy, line, source) => {
      const cells = Array.from(copy.querySelectorAll('td, th'));
      const target = cells.length >= 5 ? cells[1] : cells[0];
      if (line.subDescription !== '' && !source.outerHTML.includes('line.subDescription')) {
        (target ?? copy).append(subDescriptionElement(doc, line.subDescription, marks));
      }
      if (data.presentation.showLineDiscount && line.discount !== '') (target ?? copy).append(lineDiscountElement(doc, line.discount, marks));
    },
  });
  for (const holder of Array.from(main.querySelectorAll('[data-tallowen="lines"]'))) {
    holder.replaceWith(generatedLineTable(doc, data.lines, marks, data.presentation.showLineDiscount));
  }
  for (const key of OPTIONAL_KEYS) {
    if (!optionalIsBlank(key, data)) continue;
    for (const optional of Array.from(main.querySelectorAll(`[data-tallowen-optional="${key}"]`))) optional.remove();
    for (const leaf of Array.from(main.querySelectorAll('*'))) {
      if (leaf.childElementCount === 0 && isOnlyPlaceholder(leaf, key)) leaf.remove();
    }
  }
  const values = placeholderValues(data);
  fillPlaceholders(main, (key) => values[key] ?? '', marks);
  fillFieldMarkers(doc, data, marks);
  fillLogo(doc, data.companyLogo);
  appendStandardDetails(doc, doc.body, data, marks);
  addStyle(doc, `${CUSTOM_BASE_CSS}\n${STANDARD_DETAILS_CSS}\n${cleanStyleSheet(record.cssContent)}`);
  if (data.documentType === 'quote') applyQuoteWording(doc, marks);
  finishDocumentSafety(doc.body);
  return serializeDocument(doc);
}

/** The complete HTML document of the data in the entry's design or stored template. */
export function renderInvoiceTemplate(entry: TemplateEntry, data: TemplateData): string {
  const clean = cleanFragments(data);
  if (entry.custom !== undefined) return renderStored(entry.custom, clean);
  return renderBuiltIn(entry.sourceHtml ?? '', clean);
}

// --- the editable starting source --------------------------------------------------------------

export const DEFAULT_CUSTOM_TEMPLATE_HTML = `<div class="custom-sheet">
  <header class="custom-header">
    <img class="custom-logo" data-tallowen="logo" src="/logo.png" alt="Company logo">
    <div class="custom-title">
      <h1>INVOICE</h1>
      <p>{{invoice.number}}</p>
    </div>
  </header>
  <section class="custom-parties">
    <div>
      <h2>Bill from</h2>
      <p class="custom-party-name">{{company.name}}</p>
      <div data-tallowen-optional="company.address">{{company.address}}</div>
      <p>{{company.phone}} · {{company.email}}</p>
    </div>
    <div>
      <h2>Bill to</h2>
      <p class="custom-party-name">{{customer.name}}</p>
      <p>{{customer.address}}</p>
      <p>{{customer.phone}}</p>
      <p>{{customer.email}}</p>
    </div>
  </section>
  <div data-tallowen="lines"></div>
  <table class="custom-totals">
    <tr><th>Subtotal</th><td>{{invoice.subtotal}}</td></tr>
    <tr><th>Document discount</th><td>{{invoice.documentDiscount}}</td></tr>
    <tr><th>Tax</th><td>{{invoice.tax}}</td></tr>
    <tr><th>Shipping / charges</th><td>{{invoice.shipping}}</td></tr>
    <tr><th>Rounding</th><td>{{invoice.rounding}}</td></tr>
    <tr class="custom-grand-total"><th>Total</th><td>{{invoice.total}}</td></tr>
  </table>
  <footer class="custom-footer">
    <p>{{invoice.notes}}</p>
    <div data-tallowen-optional="invoice.terms">{{invoice.terms}}</div>
    <div data-tallowen-optional="company.bankDetails">{{company.bankDetails}}</div>
    <div data-tallowen-optional="company.invoiceFooter">{{company.invoiceFooter}}</div>
  </footer>
</div>`;

export const DEFAULT_CUSTOM_TEMPLATE_CSS = `.custom-sheet { width: 800px; max-width: 100%; margin: 0 auto; padding: 48px; font: 14px/1.5 Inter, "Segoe UI", Arial, sans-serif; color: #171b24; }
.custom-header { display: flex; justify-content: space-between; align-items: flex-start; gap: 24px; }
.custom-logo { max-width: 160px; max-height: 64px; object-fit: contain; }
.custom-title { text-align: right; }
.custom-title h1 { margin: 0; font-size: 30px; letter-spacing: 0.06em; }
.custom-title p { margin: 4px 0 0; font-weight: 700; }
.custom-parties { display: grid; grid-template-columns: repeat(2, minmax(0, 1fr)); gap: 24px; margin-top: 32px; }
.custom-parties h2 { margin: 0 0 6px; font-size: 11px; letter-spacing: 0.08em; text-transform: uppercase; color: #69707d; }
.custom-parties p { margin: 0 0 2px; }
.custom-party-name { font-weight: 700; }
.tallowen-lines { width: 100%; margin-top: 28px; border-collapse: collapse; table-layout: fixed; }
.tallowen-lines th { background: #171b24; color: #ffffff; font-size: 12px; text-align: left; padding: 8px 10px; }
.tallowen-lines td { padding: 8px 10px; border-bottom: 1px solid #e3e6ec; vertical-align: top; }
.tallowen-lines th:not(:first-child), .tallowen-lines td:not(:first-child) { text-align: right; }
.tallowen-lines th:first-child { width: 55%; }
.custom-totals { width: 320px; max-width: 100%; margin: 20px 0 0 auto; border-collapse: collapse; }
.custom-totals th { text-align: left; font-weight: 400; color: #69707d; padding: 4px 0; }
.custom-totals td { text-align: right; padding: 4px 0; }
.custom-grand-total th, .custom-grand-total td { border-top: 2px solid #171b24; font-weight: 800; color: #171b24; padding-top: 8px; }
.custom-footer { margin-top: 32px; padding-top: 16px; border-top: 1px solid #e3e6ec; color: #3b4150; }`;

const CUSTOMIZED_DESCRIPTION = 'Customized from a built-in Tallowen design.';

function placeholderLines(target: Element | undefined, items: string[]): void {
  if (target === undefined) return;
  target.replaceChildren();
  items.forEach((item, index) => {
    if (index > 0) target.append(target.ownerDocument.createElement('br'));
    target.append(target.ownerDocument.createTextNode(item));
  });
}

function editablePanel(panel: Element | null, label: string, name: string, items: string[]): void {
  if (panel === null) return;
  const paragraphs = Array.from(panel.querySelectorAll('p'));
  const labelElement = paragraphs[0] ?? panel.querySelector('.invo-to');
  if (labelElement !== null) labelElement.textContent = label;
  const heading = panel.querySelector(PANEL_HEADING);
  if (heading !== null) heading.textContent = name;
  const others = paragraphs.filter((paragraph) => paragraph !== labelElement);
  placeholderLines(others[others.length - 1], items);
}

function builtInSource(entry: TemplateEntry): EditableTemplateSource {
  const doc = parseDocument(entry.sourceHtml ?? '');
  // (a) the logo
  let logos = Array.from(doc.querySelectorAll('[data-tallowen="logo"]'));
  if (logos.length === 0) {
    const fallback = LOGO_FALLBACKS.map((selector) => doc.querySelector(selector)).find((found) => found !== null);
    logos = fallback ? [fallback] : [];
  }
  for (const logo of logos) logo.setAttribute('data-tallowen', 'logo');
  // (b) field markers
  for (const target of Array.from(doc.querySelectorAll('[data-tallowen-field]'))) {
    target.textContent = `{{${target.getAttribute('data-tallowen-field') ?? ''}}}`;
  }
  // (c) the party panels
  editablePanel(doc.querySelector(CUSTOMER_PANEL), 'Bill to:', '{{customer.name}}', [
    '{{customer.address}}',
    '{{customer.phone}}',
    '{{customer.email}}',
    'Tax: {{customer.taxNumber}}',
  ]);
  editablePanel(doc.querySelector(COMPANY_PANEL), 'Bill from:', '{{company.name}}', [
    '{{company.address}}',
    '{{company.phone}}',
    '{{company.email}}',
    '{{company.website}}',
    'Registration: {{company.registrationNumber}}',
    'Tax: {{company.taxNumber}}',
    '{{company.customFields}}',
  ]);
  // (d) the meta cells
  for (const cell of Array.from(doc.querySelectorAll(META_CELLS))) {
    const kind = metaKind(cell.textContent ?? '');
    const target = cell.lastElementChild;
    if (kind !== null && target !== null) target.textContent = `{{invoice.${kind}}}`;
  }
  // (e) one pattern row of the line table
  const body = doc.querySelector(LINE_TABLE_BODY);
  if (body !== null) {
    const row = (body.querySelector('tr')?.cloneNode(true) as HTMLTableRowElement | undefined) ?? doc.createElement('tr');
    let cells = cellsOf(row);
    if (cells.length === 0) {
      for (let index = 0; index < 5; index += 1) row.append(doc.createElement('td'));
      cells = cellsOf(row);
    }
    const placeholders =
      cells.length >= 5
        ? ['{{line.description}}', '{{line.description}}', '{{line.quantity}}', '{{line.unitPrice}}', '{{line.total}}']
        : ['{{line.description}}', '{{line.quantity}}', '{{line.unitPrice}}', '{{line.total}}'];
    placeholders.forEach((text, index) => {
      const cell = cells[index];
      if (cell !== undefined) cell.textContent = text;
    });
    row.setAttribute('data-tallowen', 'line-template');
    body.replaceChildren(row);
  }
  // (f) totals and notes
  for (const row of Array.from(doc.querySelectorAll(TOTALS_ROWS))) {
    const kind = totalsKind(row.textContent ?? '');
    const cell = row.lastElementChild;
    if (kind !== null && cell !== null) cell.textContent = `{{invoice.${kind}}}`;
  }
  for (const notes of Array.from(doc.querySelectorAll(NOTES))) notes.textContent = '{{invoice.notes}}';
  // (g) the CSS and the body wrapped in one div
  const css = Array.from(doc.querySelectorAll('style'))
    .map((style) => style.textContent ?? '')
    .join('\n');
  const key = /\binvoice-template--([\w-]+)/.exec(doc.body.className)?.[1] ?? '';
  const variables = key === '' ? '' : (new RegExp(`\\.invoice-template--${key}\\s*\\{([^}]*)\\}`).exec(css)?.[1] ?? '');
  const style = variables === '' ? '' : ` style="${escapeHtml(variables.trim())}"`;
  const html = `<div class="${escapeHtml(doc.body.className)}"${style}>${doc.body.innerHTML.trim()}</div>`;
  return { name: entry.name, description: CUSTOMIZED_DESCRIPTION, html, css };
}

/** The source the template editor starts from: the default custom template, a stored one, or a built-in design's page. */
export function getEditableTemplateSource(entry?: TemplateEntry | null): EditableTemplateSource {
  if (entry === undefined || entry === null) {
    return {
      name: 'Invoice template',
      description: '',
      html: DEFAULT_CUSTOM_TEMPLATE_HTML,
      css: DEFAULT_CUSTOM_TEMPLATE_CSS,
    };
  }
  if (entry.custom !== undefined) {
    return {
      name: entry.custom.name,
      description: entry.custom.description ?? '',
      html: entry.custom.htmlContent,
      css: entry.custom.cssContent,
    };
  }
  return builtInSource(entry);
}
