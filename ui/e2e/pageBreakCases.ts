// Runs in Chromium, served by Vite from the page's own sources (designs.html):
// long documents in every built-in design (100 lines of a quote or invoice in
// each sales design, 100 allocations of a receipt, 100 lines of a credit
// note) made into PDFs by the page's own engine. For each it answers the PDF
// and, from a layout of its own at the engine's width, where every table row
// lies in canvas rows, so that the walk (designs.mjs) can read the PDF back
// and check that no page break cuts through a row.
import { createHtmlTemplatePdfArtifact } from '../src/screens/preview/pdfEngine';
import { RASTER_SCALE, RENDER_WIDTH, replaceUnsupportedColorFunctions } from '../src/screens/preview/pdfPaging';
import { combineCreditNoteTemplates, creditNoteToTemplateData, renderCreditNoteTemplate } from '../src/screens/templates/creditNoteDesigns';
import { combineReceiptTemplates, paymentToReceiptData, renderReceiptTemplate } from '../src/screens/templates/receiptDesigns';
import { documentToTemplateData, getBuiltInInvoiceTemplates, getBuiltInQuoteTemplates, renderInvoiceTemplate } from '../src/screens/templates/salesCatalog';
import { creditNoteDetail, documentLine, paymentDetail, salesDocument } from '../src/screens/templates/testing';

export const LONG_DOCUMENT_ROWS = 100;

interface PageBreakCase {
  name: string;
  html: string;
  /** The texts that name each row, one per row, each to be found in the PDF's text. */
  rowTexts: string[];
}

const lineNumbers = Array.from({ length: LONG_DOCUMENT_ROWS }, (_unused, index) => index + 1);

function salesCases(): PageBreakCase[] {
  const lines = lineNumbers.map((number) =>
    documentLine({
      id: `line-${number}`,
      description: `Line item ${number}`,
      // Some rows are taller than others, so the rows fall differently on each page edge.
      subDescription: number % 7 === 0 ? `Detail of line ${number}` : null,
      unitPriceMinor: 1000 + number,
      subtotalMinor: 1000 + number,
      taxableMinor: 1000 + number,
      totalMinor: 1000 + number,
    }),
  );
  const cases: PageBreakCase[] = [];
  for (const [kind, designs] of [
    ['invoice', getBuiltInInvoiceTemplates()],
    ['quote', getBuiltInQuoteTemplates()],
  ] as const) {
    for (const entry of designs) {
      const data = documentToTemplateData(salesDocument({ kind, lines }));
      cases.push({ name: `${kind} ${entry.id}`, html: renderInvoiceTemplate(entry, data), rowTexts: lineNumbers.map((number) => `Line item ${number}`) });
    }
  }
  return cases;
}

function familyCases(): PageBreakCase[] {
  const cases: PageBreakCase[] = [];
  const allocations = lineNumbers.map((number) => ({
    id: `a${number}`,
    invoiceId: `i${number}`,
    invoiceNumber: `INV-ROW-${number}`,
    amountMinor: 1000 + number,
    createdAt: '',
  }));
  for (const design of combineReceiptTemplates([])) {
    const data = paymentToReceiptData(paymentDetail({ allocations }), 'en');
    cases.push({ name: `receipt ${design.id}`, html: renderReceiptTemplate(design, data), rowTexts: lineNumbers.map((number) => `INV-ROW-${number}`) });
  }
  const template = creditNoteDetail().lines[0]!;
  const lines = lineNumbers.map((number) => ({ ...template, id: `cl${number}`, description: `Credit line ${number}` }));
  for (const design of combineCreditNoteTemplates([])) {
    const data = creditNoteToTemplateData(creditNoteDetail({ lines }), 'en');
    cases.push({ name: `credit note ${design.id}`, html: renderCreditNoteTemplate(design, data), rowTexts: lineNumbers.map((number) => `Credit line ${number}`) });
  }
  return cases;
}

/** A row's place in canvas rows: its first row and the row after its last. */
interface RowPlace {
  top: number;
  bottom: number;
}

/**
 * Where the document's table rows lie when it is laid out as the engine lays
 * it out (900 CSS pixels wide on white, the frame as tall as the document),
 * in canvas rows at the engine's scale.
 */
async function rowPlaces(html: string): Promise<RowPlace[]> {
  const frame = document.createElement('iframe');
  frame.setAttribute('sandbox', 'allow-same-origin');
  frame.style.cssText = `position:fixed;left:-10000px;top:0;width:${RENDER_WIDTH}px;height:1000px;border:0`;
  try {
    await new Promise<void>((resolve) => {
      frame.addEventListener('load', () => resolve(), { once: true });
      frame.srcdoc = replaceUnsupportedColorFunctions(html);
      document.body.append(frame);
    });
    const doc = frame.contentDocument!;
    doc.documentElement.style.background = '#ffffff';
    doc.body.style.background = '#ffffff';
    doc.body.style.minWidth = `${RENDER_WIDTH}px`;
    await doc.fonts.ready;
    const height = Math.max(doc.body.scrollHeight, doc.documentElement.scrollHeight, doc.body.offsetHeight, 1);
    frame.style.height = `${height}px`;
    return Array.from(doc.querySelectorAll('tr'), (row) => {
      const box = row.getBoundingClientRect();
      return { top: box.top * RASTER_SCALE, bottom: box.bottom * RASTER_SCALE };
    }).filter((place) => place.bottom > place.top);
  } finally {
    frame.remove();
  }
}

declare global {
  interface Window {
    pageBreakCaseNames: () => string[];
    makePageBreakCase: (index: number) => Promise<{ name: string; pdfBase64: string; rows: RowPlace[]; rowTexts: string[] }>;
  }
}

let cases: PageBreakCase[] | null = null;
const allCases = () => (cases ??= [...salesCases(), ...familyCases()]);

window.pageBreakCaseNames = () => allCases().map((item) => item.name);
window.makePageBreakCase = async (index) => {
  const item = allCases()[index]!;
  const pdf = await createHtmlTemplatePdfArtifact({ html: item.html, fileName: item.name, pageSize: 'a4', templateId: item.name });
  return { name: item.name, pdfBase64: pdf.dataBase64, rows: await rowPlaces(item.html), rowTexts: item.rowTexts };
};
