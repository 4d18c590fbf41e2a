// The payment receipt as a file in the standard layout: the program renders
// the PDF (document_pdf_generate); the receipt dialog's export and the e-mail
// dialog take it from here.
import * as api from '../../api/client';
import type { LanguageCode } from '../../i18n/types';
import { safePdfFileName, type PdfFile } from '../preview/pdfPaging';

/** The built-in style and paper of an exported receipt. */
export const RECEIPT_TEMPLATE = 'modern';
export const RECEIPT_PAGE_SIZE = 'a4';

/**
 * Renders the receipt of one payment with the labels of the interface
 * language; the file is named as the program names it, else (a blank name)
 * by the receipt number. Rejects with the command's failure, or with an
 * error object when the answered PDF is empty.
 */
export async function generateReceipt(companyId: string, payment: { id: string; paymentNumber: string }, locale: LanguageCode): Promise<PdfFile> {
  const answer = await api.generateDocumentPdf({
    companyId,
    sourceKind: 'payment_receipt',
    sourceId: payment.id,
    template: RECEIPT_TEMPLATE,
    pageSize: RECEIPT_PAGE_SIZE,
    locale,
  });
  if (answer.dataBase64 === '') throw { code: 'internal', message: '' };
  return {
    fileName: safePdfFileName(answer.fileName.trim() === '' ? payment.paymentNumber : answer.fileName),
    mediaType: 'application/pdf',
    dataBase64: answer.dataBase64,
    pageCount: answer.pageCount,
  };
}
