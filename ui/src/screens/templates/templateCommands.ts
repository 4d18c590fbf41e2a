// The commands of the template store and of delivery records, answering the
// records the template screens hold. Argument objects are built by the API
// module; answers are read here into complete records.
import * as api from '../../api/client';
import type {
  DeliveryAction,
  DeliverySourceKind,
  InvoiceTemplateRecord,
  TemplateDocumentType,
} from '../../api/types';

type Raw = Record<string, unknown>;

const DOCUMENT_TYPES: readonly TemplateDocumentType[] = ['quote', 'invoice', 'receipt', 'credit_note'];

const text = (value: unknown): string => (typeof value === 'string' ? value : '');

/** A template answer as a complete record. */
export function normalizeTemplateRecord(raw: unknown): InvoiceTemplateRecord {
  const source: Raw = typeof raw === 'object' && raw !== null ? (raw as Raw) : {};
  return {
    id: text(source.id),
    companyId: text(source.companyId),
    documentType: DOCUMENT_TYPES.includes(source.documentType as TemplateDocumentType)
      ? (source.documentType as TemplateDocumentType)
      : 'invoice',
    name: text(source.name),
    description: typeof source.description === 'string' ? source.description : null,
    htmlContent: text(source.htmlContent),
    cssContent: text(source.cssContent),
    revision: typeof source.revision === 'number' && Number.isSafeInteger(source.revision) ? source.revision : 1,
    updatedAt: text(source.updatedAt),
  };
}

/** The company's stored templates of one type, most recently changed first. */
export async function loadTemplates(companyId: string, documentType: TemplateDocumentType): Promise<InvoiceTemplateRecord[]> {
  const list = await api.listInvoiceTemplates(companyId, documentType);
  return Array.isArray(list) ? list.map(normalizeTemplateRecord) : [];
}

/** A template to save: the record's own fields; id and revision absent for a new one. */
export interface TemplateDraft
  extends Pick<InvoiceTemplateRecord, 'companyId' | 'documentType' | 'name' | 'description' | 'htmlContent' | 'cssContent'> {
  id?: string | null;
  revision?: number | null;
}

/** Creates or updates a template and answers the stored record with its new revision. */
export async function saveTemplate(draft: TemplateDraft): Promise<InvoiceTemplateRecord> {
  return normalizeTemplateRecord(await api.saveInvoiceTemplate({ ...draft }));
}

/** Archives a template at the revision last read. */
export async function archiveTemplate(companyId: string, template: Pick<InvoiceTemplateRecord, 'id' | 'revision'>): Promise<void> {
  await api.archiveInvoiceTemplate(companyId, template.id, template.revision);
}

/** Records that a document left the program (saved, printed, shared or e-mailed). */
export async function recordDelivery(
  companyId: string,
  sourceKind: DeliverySourceKind,
  sourceId: string,
  action: DeliveryAction,
): Promise<void> {
  await api.recordDocumentDelivery({ companyId, sourceKind, sourceId, action });
}
