// The commands of an expense's saved receipts that only the program answers:
// which files are missing, and removing or replacing a receipt.
import { invokeInProgram } from '../../api/call';
import type { AttachmentRecord } from '../../api/generated/contract';

/** The ids of the expense's receipts whose stored file is missing. */
export async function listMissingReceipts(companyId: string, expenseId: string): Promise<string[]> {
  return invokeInProgram('attachment_missing_list', { companyId, entityType: 'expense', entityId: expenseId });
}

export async function removeReceipt(companyId: string, attachmentId: string): Promise<void> {
  await invokeInProgram('attachment_remove', { companyId, attachmentId });
}

/** Puts the file in the receipt's place; answers the new receipt. */
export async function replaceReceipt(
  companyId: string,
  attachmentId: string,
  file: { fileName: string; contentType: string; bytesBase64: string },
): Promise<AttachmentRecord> {
  return invokeInProgram('attachment_replace', { input: { companyId, attachmentId, ...file } });
}
