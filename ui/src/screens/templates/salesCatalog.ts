// The catalogue of quote and invoice designs, loaded on demand as one module:
// the built-in lists, their merge with the company's stored templates, the
// data mapping, the renderer and the editable starting source.
import type { InvoiceTemplateRecord } from '../../api/types';
import { INVOICE_DESIGNS, QUOTE_DESIGNS, type SalesDesign } from './salesDesigns';
import { buildSalesDesignPage } from './salesDesignPage';
import type { TemplateEntry } from './salesRenderer';

export { applyCompanyProfileToTemplateData, documentToTemplateData } from './salesTemplateData';
export type { TemplateData } from './salesTemplateData';
export {
  DEFAULT_CUSTOM_TEMPLATE_CSS,
  DEFAULT_CUSTOM_TEMPLATE_HTML,
  getEditableTemplateSource,
  renderInvoiceTemplate,
} from './salesRenderer';
export type { EditableTemplateSource, TemplateEntry } from './salesRenderer';

const pages = new Map<string, string>();

function entryOf(design: SalesDesign): TemplateEntry {
  let sourceHtml = pages.get(design.id + design.key);
  if (sourceHtml === undefined) {
    sourceHtml = buildSalesDesignPage(design);
    pages.set(design.id + design.key, sourceHtml);
  }
  return { id: design.id, name: design.name, description: design.description, collection: 'Default', sourceHtml };
}

/** The 31 invoice designs ("builtin:" and the key). */
export function getBuiltInInvoiceTemplates(): TemplateEntry[] {
  return INVOICE_DESIGNS.map(entryOf);
}

/** The 10 quote designs ("builtin:default" for the first, "quote:" and the key for the others). */
export function getBuiltInQuoteTemplates(): TemplateEntry[] {
  return QUOTE_DESIGNS.map(entryOf);
}

/** The quote designs for "quote", the invoice designs for every other type. */
export function getBuiltInSalesDocumentTemplates(documentType: string): TemplateEntry[] {
  return documentType === 'quote' ? getBuiltInQuoteTemplates() : getBuiltInInvoiceTemplates();
}

/** Built-in entries first, then one per stored template; the whole list sorted by name. */
function combine(builtIn: TemplateEntry[], stored: readonly InvoiceTemplateRecord[]): TemplateEntry[] {
  const custom = stored.map(
    (record): TemplateEntry => ({
      id: record.id,
      name: record.name,
      ...(record.description === null ? {} : { description: record.description }),
      collection: 'Custom',
      custom: record,
    }),
  );
  return [...builtIn, ...custom].sort((first, second) => first.name.localeCompare(second.name));
}

export function combineInvoiceTemplates(stored: readonly InvoiceTemplateRecord[]): TemplateEntry[] {
  return combine(getBuiltInInvoiceTemplates(), stored);
}

export function combineSalesDocumentTemplates(
  documentType: string,
  stored: readonly InvoiceTemplateRecord[],
): TemplateEntry[] {
  return combine(getBuiltInSalesDocumentTemplates(documentType), stored);
}
