// The payment receipt as a file: the program renders the PDF
// (document_pdf_generate) and the preview's delivery hands it to the user
// (the save dialog and the file writer in the program's window, a download
// where there are no file dialogs).
import * as api from '../../api/client';
import type { LanguageCode } from '../../i18n/types';
import { exportPdf } from '../preview/pdfDelivery';
import { safePdfFileName, type PdfArtifact } from '../preview/pdfPaging';

/** The built-in style and paper of an exported receipt. */
export const RECEIPT_TEMPLATE = 'modern';
export const RECEIPT_PAGE_SIZE = 'a4';

/**
 * Renders the receipt of one payment with the labels of the interface
 * language; the file is named as the program names it, else by the receipt
 * number. Rejects with the command's failure, or with an error object when
 * the answer holds no PDF.
 */
export async function generateReceipt(companyId: string, payment: { id: string; paymentNumber: string }, locale: LanguageCode): Promise<PdfArtifact> {
  const answer = (await api.generateDocumentPdf({
    companyId,
    sourceKind: 'payment_receipt',
    sourceId: payment.id,
    template: RECEIPT_TEMPLATE,
    pageSize: RECEIPT_PAGE_SIZE,
    locale,
  })) as Partial<Record<keyof PdfArtifact, unknown>> | null;
  if (typeof answer?.dataBase64 !== 'string' || answer.dataBase64 === '') throw { code: 'internal', message: '' };
  const named = typeof answer.fileName === 'string' && answer.fileName.trim() !== '' ? answer.fileName : payment.paymentNumber;
  return {
    fileName: safePdfFileName(named),
    mediaType: 'application/pdf',
    dataBase64: answer.dataBase64,
    pageCount: typeof answer.pageCount === 'number' ? answer.pageCount : 1,
  };
}

/** Renders the receipt and hands it to the user; false when the user cancelled the save dialog. */
export async function exportReceipt(companyId: string, payment: { id: string; paymentNumber: string }, locale: LanguageCode): Promise<boolean> {
  return exportPdf(await generateReceipt(companyId, payment, locale));
}
