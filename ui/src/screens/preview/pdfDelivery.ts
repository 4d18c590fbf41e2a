// Handing a finished PDF to the user: save it where the user chooses, open it
// for printing, share it, or write it into a folder. The program's file
// dialogs, file writing and opener are its plug-ins ("plugin:dialog|save",
// "plugin:fs|write_file", "plugin:opener|open_path", ...). Where the program
// has no dialogs (the page opened in a browser, or served headless) and in a
// plain browser, files are downloaded instead.
//
// Failures of the plug-ins reach the caller as they come (plain text); a
// cancelled dialog is no failure. Every function runs on the page's thread;
// each writes only the file it names.
import type { DocumentKind } from '../../api/generated/contract';
import { invokeCommand, invokeWithBytes, isDesktopRuntime } from '../../api/invoke';
import { base64ToBytes, type PdfFile } from './pdfPaging';

export const EXPORT_DIALOG_TITLE = 'Export PDF';
export const FOLDER_DIALOG_TITLE = 'Choose a folder for the PDF files';
export const NO_FOLDER_MESSAGE = 'Choose a folder before exporting PDF files.';
const PDF_FILTER = { name: 'PDF document', extensions: ['pdf'] };
/** The number by which the program names its cache folder. */
const APP_CACHE_DIRECTORY = 16;
/** What the program answers when it has no file dialogs. */
const NO_DIALOGS = 'plugin dialog not found';
const MOBILE_PLATFORMS = new Set(['android', 'ios']);

export type ShareOutcome = 'shared' | 'exported' | 'cancelled';
export type PrintOutcome = ShareOutcome | 'opened';

const plugin = <T>(module: string, command: string, args: Record<string, unknown>) =>
  invokeCommand<T>(`plugin:${module}|${command}`, args);

/** Answers the dialog's choice, or `undefined` when the program has no dialogs. */
async function dialog<T>(command: 'save' | 'open', options: Record<string, unknown>): Promise<T | null | undefined> {
  if (!isDesktopRuntime()) return undefined;
  try {
    return await plugin<T | null>('dialog', command, { options });
  } catch (error) {
    if (error === NO_DIALOGS) return undefined;
    throw error;
  }
}

function pdfBlob(artifact: PdfFile): Blob {
  return new Blob([base64ToBytes(artifact.dataBase64) as BlobPart], { type: 'application/pdf' });
}

/** A browser download of what the address holds, under the name. */
export function downloadAddressAs(address: string, fileName: string): void {
  const link = document.createElement('a');
  link.href = address;
  link.download = fileName;
  link.rel = 'noopener';
  link.hidden = true;
  document.body.append(link);
  link.click();
  link.remove();
}

/** A browser download of the bytes (Base64) under the name, with their media type. */
export function downloadBytes(dataBase64: string, fileName: string, mediaType: string): void {
  const address = URL.createObjectURL(new Blob([base64ToBytes(dataBase64) as BlobPart], { type: mediaType }));
  downloadAddressAs(address, fileName);
  setTimeout(() => URL.revokeObjectURL(address), 60_000);
}

/** A browser download of the file under its name. */
export function downloadPdf(artifact: PdfFile): void {
  downloadBytes(artifact.dataBase64, artifact.fileName, 'application/pdf');
}

/** Writes the bytes (Base64) to the path through the program's file plug-in. */
export async function writeFileBytes(path: string, dataBase64: string): Promise<void> {
  await invokeWithBytes('plugin:fs|write_file', base64ToBytes(dataBase64), { path: encodeURIComponent(path) });
}

async function writeBytes(path: string, artifact: PdfFile): Promise<void> {
  await writeFileBytes(path, artifact.dataBase64);
}

/** Where a single file goes: a chosen path, no choice (cancelled), or a browser download. */
export type SaveTarget = { kind: 'path'; path: string } | { kind: 'cancelled' } | { kind: 'download' };

/** The program's save dialog; a download where there are no dialogs. */
export async function chooseSaveTarget(options: {
  title: string;
  defaultPath: string;
  filter: { name: string; extensions: string[] };
}): Promise<SaveTarget> {
  const path = await dialog<string>('save', { title: options.title, defaultPath: options.defaultPath, filters: [options.filter] });
  if (path === undefined) return { kind: 'download' };
  if (path === null || path === '') return { kind: 'cancelled' };
  return { kind: 'path', path };
}

const joinPaths = (...paths: string[]) => plugin<string>('path', 'join', { paths });

/** The save dialog, then the bytes written to the chosen path; false when cancelled. A download where there are no dialogs. */
export async function exportPdf(artifact: PdfFile): Promise<boolean> {
  const target = await chooseSaveTarget({ title: EXPORT_DIALOG_TITLE, defaultPath: artifact.fileName, filter: PDF_FILTER });
  if (target.kind === 'download') {
    downloadPdf(artifact);
    return true;
  }
  if (target.kind === 'cancelled') return false;
  await writeBytes(target.path, artifact);
  return true;
}

/** The system's file sharing when it takes the file, else an export. */
export async function sharePdf(artifact: PdfFile): Promise<ShareOutcome> {
  const share = typeof navigator === 'undefined' ? undefined : navigator.share?.bind(navigator);
  if (share !== undefined && typeof File !== 'undefined') {
    const file = new File([pdfBlob(artifact)], artifact.fileName, { type: 'application/pdf' });
    const data = { files: [file], title: artifact.fileName };
    if (typeof navigator.canShare !== 'function' || navigator.canShare(data)) {
      await share(data);
      return 'shared';
    }
  }
  return (await exportPdf(artifact)) ? 'exported' : 'cancelled';
}

/** Shows the PDF in a hidden frame and calls the browser's print once it has loaded. */
function printInBrowser(artifact: PdfFile): void {
  const address = URL.createObjectURL(pdfBlob(artifact));
  const frame = document.createElement('iframe');
  frame.setAttribute('aria-hidden', 'true');
  frame.tabIndex = -1;
  Object.assign(frame.style, { position: 'fixed', width: '0', height: '0', border: '0', right: '0', bottom: '0' });
  frame.addEventListener(
    'load',
    () => {
      frame.contentWindow?.print();
      setTimeout(() => {
        frame.remove();
        URL.revokeObjectURL(address);
      }, 1000);
    },
    { once: true },
  );
  frame.src = address;
  document.body.append(frame);
}

/**
 * On a desktop: the file written to the cache folder "generated" under its
 * name (an earlier one of that name is replaced) and opened with the default
 * application. On Android and iOS: shared.
 */
export async function printPdf(artifact: PdfFile, platform: string): Promise<PrintOutcome> {
  if (MOBILE_PLATFORMS.has(platform)) return sharePdf(artifact);
  if (!isDesktopRuntime()) {
    printInBrowser(artifact);
    return 'opened';
  }
  const folder = await plugin<string>('path', 'resolve_directory', { directory: APP_CACHE_DIRECTORY, path: 'generated' });
  await plugin('fs', 'mkdir', { path: folder, options: { recursive: true } });
  const path = await joinPaths(folder, artifact.fileName);
  await writeBytes(path, artifact);
  await plugin('opener', 'open_path', { path });
  return 'opened';
}

/** Where a batch of files goes: a folder, no choice (cancelled), or browser downloads. */
export type FolderChoice = { kind: 'folder'; path: string } | { kind: 'cancelled' } | { kind: 'downloads' };

/** The folder dialog; downloads where there are no dialogs. */
export async function choosePdfFolder(): Promise<FolderChoice> {
  const path = await dialog<string>('open', { title: FOLDER_DIALOG_TITLE, directory: true, multiple: false });
  if (path === undefined) return { kind: 'downloads' };
  if (path === null || path === '') return { kind: 'cancelled' };
  return { kind: 'folder', path };
}

/** The current UTC time as "20261216-131500-123". */
export function batchTimestamp(now: Date): string {
  return now.toISOString().replace(/[-:]/g, '').replace('T', '-').replace('Z', '').replace('.', '-');
}

/** The name of a batch's own folder: "Tallowen-Invoices-" or "Tallowen-Quotes-" and the time stamp. */
export function batchFolderName(kind: DocumentKind, now: Date): string {
  return `Tallowen-${kind === 'invoice' ? 'Invoices' : 'Quotes'}-${batchTimestamp(now)}`;
}

/** Makes the batch's folder (with its parents) inside the chosen one; answers its path. */
export async function makeBatchFolder(folder: string, kind: DocumentKind, now: Date = new Date()): Promise<string> {
  const path = await joinPaths(folder, batchFolderName(kind, now));
  await plugin('fs', 'mkdir', { path, options: { recursive: true } });
  return path;
}

/** Writes the file into the folder under its name; downloads it when the batch goes to downloads. */
export async function writePdfIntoFolder(target: FolderChoice, artifact: PdfFile): Promise<void> {
  if (target.kind === 'downloads') {
    downloadPdf(artifact);
    return;
  }
  if (target.kind !== 'folder' || target.path === '') throw new Error(NO_FOLDER_MESSAGE);
  await writeBytes(await joinPaths(target.path, artifact.fileName), artifact);
}
