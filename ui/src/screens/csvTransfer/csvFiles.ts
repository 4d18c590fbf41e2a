// Saving the panel's text files (exports and the template) as UTF-8: the
// program's save dialog titled "Export file" with one filter named after the
// extension in capitals, then the file written; a download where there are
// no dialogs. A cancelled dialog is no failure.
import { extensionOf, writeExportedFile } from '../common/exportedFile';
import { chooseSaveTarget } from '../preview/pdfDelivery';
import { bytesToBase64 } from '../preview/pdfPaging';

export const EXPORT_DIALOG_TITLE = 'Export file';

/** False when the user cancelled the dialog. */
export async function saveTextFile(fileName: string, content: string, mediaType: string): Promise<boolean> {
  const extension = extensionOf(fileName);
  const target = await chooseSaveTarget({
    title: EXPORT_DIALOG_TITLE,
    defaultPath: fileName,
    filter: { name: extension.toUpperCase(), extensions: extension === '' ? [] : [extension] },
  });
  if (target.kind === 'cancelled') return false;
  const bytes = new TextEncoder().encode(content);
  await writeExportedFile(target, { fileName, mediaType, bytesBase64: bytesToBase64(bytes), sizeBytes: bytes.length });
  return true;
}
