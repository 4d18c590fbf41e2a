// The payment receipt as a file: the program renders the PDF
// (document_pdf_generate) and the page hands it to the user as a download,
// which the native window turns into its save dialog and a plain browser
// saves to its downloads folder.
import * as api from '../../api/client';
import type { LanguageCode } from '../../i18n/types';

/** The printed receipt: its file name and bytes. */
export interface ReceiptFile {
  fileName: string;
  bytes: Uint8Array<ArrayBuffer>;
}

/** The built-in style and paper of an exported receipt. */
export const RECEIPT_TEMPLATE = 'modern';
export const RECEIPT_PAGE_SIZE = 'a4';

/** The bytes of standard Base64 text; null when the text is not Base64. */
export function base64Bytes(text: string): Uint8Array<ArrayBuffer> | null {
  let binary: string;
  try {
    binary = atob(text);
  } catch {
    return null;
  }
  const bytes = new Uint8Array(binary.length);
  for (let index = 0; index < binary.length; index += 1) bytes[index] = binary.charCodeAt(index);
  return bytes;
}

/** A file name that keeps letters, digits, dots, dashes and underscores, ending in ".pdf". */
export function receiptFileName(answered: string, paymentNumber: string): string {
  const stem = (answered.trim() === '' ? paymentNumber : answered.replace(/\.pdf$/i, '')).replace(/[^\p{L}\p{N}._-]+/gu, '-');
  return `${stem === '' || stem === '-' ? 'receipt' : stem}.pdf`;
}

/**
 * Renders the receipt of one payment with the labels of the interface
 * language. Rejects with the command's failure, or with an error object when
 * the answer holds no PDF.
 */
export async function generateReceipt(companyId: string, payment: { id: string; paymentNumber: string }, locale: LanguageCode): Promise<ReceiptFile> {
  const answer = (await api.generateDocumentPdf({
    companyId,
    sourceKind: 'payment_receipt',
    sourceId: payment.id,
    template: RECEIPT_TEMPLATE,
    pageSize: RECEIPT_PAGE_SIZE,
    locale,
  })) as Record<string, unknown> | null;
  const bytes = typeof answer?.dataBase64 === 'string' ? base64Bytes(answer.dataBase64) : null;
  if (bytes === null || bytes.length === 0) throw { code: 'internal', message: '' };
  return { fileName: receiptFileName(typeof answer?.fileName === 'string' ? answer.fileName : '', payment.paymentNumber), bytes };
}

/** Offers the file as a download under its name. */
export function deliverFile(file: ReceiptFile): void {
  const url = URL.createObjectURL(new Blob([file.bytes], { type: 'application/pdf' }));
  const link = document.createElement('a');
  link.href = url;
  link.download = file.fileName;
  link.rel = 'noopener';
  link.hidden = true;
  document.body.append(link);
  link.click();
  link.remove();
  // The download has taken the data by the time the next task runs.
  window.setTimeout(() => URL.revokeObjectURL(url), 0);
}
