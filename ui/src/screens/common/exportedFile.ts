// Saving a file that a command hands over: in the program's window the save
// dialog "Save file" with the file's name and one filter "Tallowen file" for
// its extension, then the file written to the chosen path; where there are
// no dialogs, a download. A cancelled dialog is no failure. The dialog can be
// shown before the file exists, so that a command with lasting effects runs
// only once the user has chosen where its file goes.
//
// An `ExportedFile` carries its bytes (Base64), which the page writes or
// downloads. A `DownloadableFile` (a backup, of any size) stays in the
// program until it is saved: the program writes it to the chosen path, or
// the browser downloads it from the program, so the page never holds it.
import type { DownloadableFile, ExportedFile } from '../../api/generated/contract';
import { downloadAddress, invokeCommand } from '../../api/invoke';
import { chooseSaveTarget, downloadAddressAs, downloadBytes, writeFileBytes, type SaveTarget } from '../preview/pdfDelivery';

export type { DownloadableFile, ExportedFile };

/** A file to save: its bytes, or its download in the program. */
export type SavedFile = ExportedFile | DownloadableFile;

const isDownload = (file: SavedFile): file is DownloadableFile => 'downloadId' in file;

export const SAVE_DIALOG_TITLE = 'Save file';
export const SAVE_FILTER_NAME = 'Tallowen file';

/** The extension of a file name without its dot ("tallowen"); empty when it has none. */
export function extensionOf(fileName: string): string {
  const dot = fileName.lastIndexOf('.');
  return dot <= 0 || dot === fileName.length - 1 ? '' : fileName.slice(dot + 1);
}

/** The save dialog for a file of this name; a download where there are no dialogs. */
export function chooseExportTarget(fileName: string): Promise<SaveTarget> {
  const extension = extensionOf(fileName);
  return chooseSaveTarget({
    title: SAVE_DIALOG_TITLE,
    defaultPath: fileName,
    filter: { name: SAVE_FILTER_NAME, extensions: extension === '' ? [] : [extension] },
  });
}

/** Writes the file to the chosen target; nothing when the choice was cancelled. */
export async function writeExportedFile(target: SaveTarget, file: SavedFile): Promise<void> {
  if (isDownload(file)) {
    if (target.kind === 'download') downloadAddressAs(downloadAddress(file.downloadId), file.fileName);
    else if (target.kind === 'path') await invokeCommand('plugin:fs|write_file', { path: target.path, download: file.downloadId });
    return;
  }
  if (target.kind === 'download') downloadBytes(file.bytesBase64, file.fileName, file.mediaType);
  else if (target.kind === 'path') await writeFileBytes(target.path, file.bytesBase64);
}

/** The save dialog, then the file written; false when the dialog was cancelled. */
export async function saveExportedFile(file: SavedFile): Promise<boolean> {
  const target = await chooseExportTarget(file.fileName);
  if (target.kind === 'cancelled') return false;
  await writeExportedFile(target, file);
  return true;
}
