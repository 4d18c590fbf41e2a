// Quotes and invoices as rendered HTML and as PDFs made in the page: the
// merged list of designs and stored templates of a kind, the choice of the
// entry to render, the document's own saved layout, and the renderer that
// the batch export uses (one document at a time, loaded from the program).
//
// Failures: a failing load of the document or the templates reaches the
// caller as it comes; a kind without any template fails with "The selected
// <kind> template is not available."; the engine's own failures pass up.
import * as api from '../../api/client';
import type { DocumentKind } from '../../api/generated/contract';
import type { InvoiceTemplateRecord, SalesDocument } from '../../api/types';
import type { LanguageCode } from '../../i18n/types';
import { loadTemplates } from '../templates/templateCommands';
import type { TemplateEntry } from '../templates/salesCatalog';
import type { PaperSize, PdfFile } from './pdfPaging';

export type SalesKind = DocumentKind;

export const DEFAULT_TEMPLATE_ID = 'builtin:default';
export const SAVED_LAYOUT_NAME = 'Saved document layout';

/** The catalogue of designs, loaded on first use. */
export const loadSalesCatalog = () => import('../templates/salesCatalog');

/** The built-in designs of the kind merged with the company's stored templates, sorted by name. */
export async function loadSalesTemplates(companyId: string, kind: SalesKind): Promise<TemplateEntry[]> {
  const [catalog, stored] = await Promise.all([loadSalesCatalog(), loadTemplates(companyId, kind)]);
  return catalog.combineSalesDocumentTemplates(kind, stored);
}

/** The entry with the chosen id, else the default design, else the first entry. */
export function pickTemplate(entries: readonly TemplateEntry[], chosenId: string | null | undefined): TemplateEntry | undefined {
  return (
    entries.find((entry) => entry.id === chosenId) ?? entries.find((entry) => entry.id === DEFAULT_TEMPLATE_ID) ?? entries[0]
  );
}

/**
 * The layout the document was saved with, as an entry of the "Custom"
 * collection; null when the document carries no saved template HTML.
 */
function savedLayoutEntry(document: SalesDocument): TemplateEntry | null {
  if (document.invoiceTemplateHtml === null || document.invoiceTemplateHtml.trim() === '') return null;
  const id = document.invoiceTemplateId ?? 'snapshot';
  const record: InvoiceTemplateRecord = {
    id,
    companyId: document.companyId,
    documentType: document.kind,
    name: SAVED_LAYOUT_NAME,
    description: null,
    htmlContent: document.invoiceTemplateHtml,
    cssContent: document.invoiceTemplateCss ?? '',
    revision: 1,
    updatedAt: document.updatedAt,
  };
  return { id, name: SAVED_LAYOUT_NAME, collection: 'Custom', custom: record };
}

/**
 * The entry a preview renders: the document's saved layout when the choice
 * is the document's own template and the layout is stored, else the pick of
 * the merged list.
 */
export function previewTemplate(
  entries: readonly TemplateEntry[],
  document: SalesDocument,
  chosenId: string | null | undefined,
): TemplateEntry | undefined {
  const saved = savedLayoutEntry(document);
  if (saved !== null && chosenId !== null && chosenId !== undefined && chosenId === document.invoiceTemplateId) return saved;
  return pickTemplate(entries, chosenId);
}

/** The document's HTML in the entry's design, from its own snapshots. */
export async function renderSalesDocument(entry: TemplateEntry, document: SalesDocument): Promise<string> {
  const catalog = await loadSalesCatalog();
  return catalog.renderInvoiceTemplate(entry, catalog.documentToTemplateData(document));
}

/** The engine, loaded on first use. */
export const loadPdfEngine = () => import('./pdfEngine');

export interface RenderRequest {
  documentId: string;
  displayNumber: string;
  kind: SalesKind;
  language: LanguageCode;
  pageSize: PaperSize;
  templateId: string;
}

export type DocumentRenderer = (request: RenderRequest) => Promise<PdfFile>;

/** The file name of a document's PDF before it is made safe: its display number, else kind and id. */
export function documentFileName(displayNumber: string, kind: SalesKind, documentId: string): string {
  return displayNumber.trim() === '' ? `${kind}-${documentId}.pdf` : `${displayNumber}.pdf`;
}

/** Makes PDFs of a company's saved documents, one per call. */
export function createDocumentRenderer(companyId: string): DocumentRenderer {
  return async (request) => {
    const [document, entries, engine] = await Promise.all([
      api.getDocument(companyId, request.kind, request.documentId),
      loadSalesTemplates(companyId, request.kind),
      loadPdfEngine(),
    ]);
    const entry = pickTemplate(entries, request.templateId);
    if (entry === undefined) throw new Error(`The selected ${request.kind} template is not available.`);
    const html = await renderSalesDocument(entry, document);
    return engine.createHtmlTemplatePdfArtifact({
      html,
      fileName: documentFileName(request.displayNumber, request.kind, request.documentId),
      pageSize: request.pageSize,
      templateId: entry.id,
    });
  };
}
