// The credit-note screens' commands, answering the records the screens hold.
// Argument objects are built by the API module and the forms; the API module
// reads the answers strictly.
import * as api from '../../api/client';
import type { CreditNoteSort, CreditNoteStatus, SortDirection } from '../../api/generated/contract';
import type { PdfFile } from '../preview';
import type { CreditNoteDetail, CreditNotePage, CreditNoteRow } from './creditNoteRecords';
import type { ApplyCreditInput, RefundCreditInput, SaveCreditDraftInput } from './creditNoteForm';

/** What the list screen asks for. */
export interface CreditNoteListQuery {
  search: string;
  /** "" for every status. */
  status: CreditNoteStatus | '';
  archived: boolean;
  sortBy: CreditNoteSort;
  sortDirection: SortDirection;
  limit: number;
  offset: number;
}

export async function listCreditNotes(companyId: string, query: CreditNoteListQuery): Promise<CreditNotePage> {
  return api.listCreditNotes(companyId, { ...query, status: query.status || null });
}

export async function getCreditNote(companyId: string, creditNoteId: string): Promise<CreditNoteDetail> {
  return api.getCreditNote(companyId, creditNoteId);
}

export async function createCreditNoteFromInvoice(companyId: string, invoiceId: string, issueDate: string): Promise<CreditNoteDetail> {
  return api.createCreditNoteFromInvoice(companyId, invoiceId, issueDate);
}

export async function saveCreditNoteDraft(input: SaveCreditDraftInput): Promise<CreditNoteDetail> {
  return api.saveCreditNoteDraft({ ...input });
}

export async function issueCreditNote(companyId: string, credit: { id: string; revision: number }): Promise<CreditNoteDetail> {
  return api.issueCreditNote(companyId, credit.id, credit.revision);
}

export async function voidCreditNote(companyId: string, credit: { id: string; revision: number }): Promise<CreditNoteDetail> {
  return api.voidCreditNote(companyId, credit.id, credit.revision);
}

export async function applyCreditNote(input: ApplyCreditInput): Promise<CreditNoteDetail> {
  return api.applyCreditNote({ ...input });
}

export async function refundCreditNote(input: RefundCreditInput): Promise<CreditNoteDetail> {
  return api.refundCreditNote({ ...input });
}

export async function reverseCreditRefund(companyId: string, refund: { id: string; revision: number }): Promise<CreditNoteDetail> {
  return api.reverseCreditRefund(companyId, refund.id, refund.revision);
}

/** Archives (or restores) one row; the command answers nothing. */
export async function setCreditNoteArchived(companyId: string, row: CreditNoteRow, archived: boolean): Promise<void> {
  await api.setCreditNoteArchived(companyId, row, archived);
}

/** Archives (or restores) the rows together; answers how many the command changed. */
export async function setCreditNotesArchived(companyId: string, rows: readonly CreditNoteRow[], archived: boolean): Promise<number> {
  return api.setCreditNotesArchived(companyId, [...rows], archived);
}

/** The program's PDF of the credit note (its number, or a draft's kind and id, as the file name). */
export async function generateCreditNotePdf(companyId: string, creditNoteId: string, locale: string): Promise<PdfFile> {
  return api.generateDocumentPdf({
    companyId,
    sourceKind: 'credit_note',
    sourceId: creditNoteId,
    template: 'modern',
    pageSize: 'a4',
    locale,
  });
}
