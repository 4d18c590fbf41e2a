// The commands of the template store and of delivery records, answering the
// records the template screens hold. Argument objects are built by the API
// module, which reads the answers strictly.
import * as api from '../../api/client';
import type {
  DeliveryAction,
  DeliverySourceKind,
  InvoiceTemplateRecord,
  TemplateDocumentType,
} from '../../api/types';

/** The company's stored templates of one type, most recently changed first. */
export async function loadTemplates(companyId: string, documentType: TemplateDocumentType): Promise<InvoiceTemplateRecord[]> {
  return api.listInvoiceTemplates(companyId, documentType);
}

/** A template to save: the record's own fields; id and revision absent for a new one. */
export interface TemplateDraft
  extends Pick<InvoiceTemplateRecord, 'companyId' | 'documentType' | 'name' | 'description' | 'htmlContent' | 'cssContent'> {
  id?: string | null;
  revision?: number | null;
}

/** Creates or updates a template and answers the stored record with its new revision. */
export async function saveTemplate(draft: TemplateDraft): Promise<InvoiceTemplateRecord> {
  return api.saveInvoiceTemplate({ ...draft });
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
