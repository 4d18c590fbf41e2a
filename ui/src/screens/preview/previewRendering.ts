// What the preview dialog renders: a quote or invoice, a payment receipt or
// a credit note, in the chosen design of its family. Catalogues load on
// first use.
//
// Failures of the loads pass up, except the company profile of a receipt or
// credit note, whose failure only leaves the logo and the default out.
import type { CreditNoteDetail, PaymentDetail, SalesDocument } from '../../api/types';
import type { LanguageCode } from '../../i18n/types';
import type { CompanyProfile } from '../settings/profile';
import { loadCompanyProfile } from '../settings/settingsCommands';
import { loadTemplates } from '../templates/templateCommands';
import { DEFAULT_TEMPLATE_ID, loadSalesTemplates, previewTemplate, renderSalesDocument } from './documentRenderer';

/** The record a preview shows. */
export type PreviewRecord =
  | { kind: 'sales'; document: SalesDocument }
  | { kind: 'receipt'; payment: PaymentDetail }
  | { kind: 'credit'; creditNote: CreditNoteDetail };

export interface RenderedPreview {
  html: string;
  templateId: string;
  templateName: string;
}

const FAMILY_DEFAULTS = { receipt: 'receipt:classic', credit: 'credit:classic' } as const;

/**
 * The identifier the dialog starts from: the caller's choice, else for a
 * quote or invoice its own template (else the default design), for a
 * receipt or credit note null (the company's default, read while rendering).
 */
export function startingChoice(record: PreviewRecord, selectedTemplateId: string | null | undefined): string | null {
  if (selectedTemplateId !== null && selectedTemplateId !== undefined && selectedTemplateId !== '') return selectedTemplateId;
  if (record.kind === 'sales') return record.document.invoiceTemplateId ?? DEFAULT_TEMPLATE_ID;
  return null;
}

/** Renders the record in the chosen design (null: the company's default of the family). */
export async function renderPreview(
  companyId: string,
  record: PreviewRecord,
  chosenId: string | null,
  language: LanguageCode,
): Promise<RenderedPreview> {
  if (record.kind === 'sales') {
    const entries = await loadSalesTemplates(companyId, record.document.kind);
    const entry = previewTemplate(entries, record.document, chosenId ?? DEFAULT_TEMPLATE_ID);
    if (entry === undefined) throw new Error(`The selected ${record.document.kind} template is not available.`);
    return { html: await renderSalesDocument(entry, record.document), templateId: entry.id, templateName: entry.name };
  }
  const type = record.kind === 'receipt' ? 'receipt' : 'credit_note';
  const [stored, profile] = await Promise.all([
    loadTemplates(companyId, type),
    loadCompanyProfile(companyId).catch((): CompanyProfile | null => null),
  ]);
  const preferred =
    chosenId ??
    ((record.kind === 'receipt' ? profile?.defaultReceiptTemplateId : profile?.defaultCreditNoteTemplateId) || FAMILY_DEFAULTS[record.kind]);
  if (record.kind === 'receipt') {
    const receipts = await import('../templates/receiptDesigns');
    const designs = receipts.combineReceiptTemplates(stored);
    const design = designs.find((candidate) => candidate.id === preferred) ?? designs[0];
    if (design === undefined) throw new Error('The receipt template is unavailable.');
    const html = receipts.renderReceiptTemplate(design, receipts.paymentToReceiptData(record.payment, language, profile));
    return { html, templateId: design.id, templateName: design.name };
  }
  const credits = await import('../templates/creditNoteDesigns');
  const designs = credits.combineCreditNoteTemplates(stored);
  const design = designs.find((candidate) => candidate.id === preferred) ?? designs[0];
  if (design === undefined) throw new Error('The credit-note template is unavailable.');
  const html = credits.renderCreditNoteTemplate(design, credits.creditNoteToTemplateData(record.creditNote, language, profile));
  return { html, templateId: design.id, templateName: design.name };
}

/** The record's identity for re-rendering: its id and revision or last change. */
export function recordKey(record: PreviewRecord): string {
  if (record.kind === 'sales') return JSON.stringify([record.document.id, record.document.revision, record.document.updatedAt]);
  if (record.kind === 'receipt') return JSON.stringify([record.payment.id, record.payment.revision, record.payment.updatedAt]);
  return JSON.stringify([record.creditNote.id, record.creditNote.revision, record.creditNote.updatedAt]);
}
