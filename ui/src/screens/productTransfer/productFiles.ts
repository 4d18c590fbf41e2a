// Files of the product import/export dialog: the operation id of an import,
// the format a chosen file is read in, reading it in slices with progress,
// and saving an exported text where the user chooses.
import type { ProductFileFormat } from '../../api/productWorkspace';
import { chooseSaveTarget, downloadBytes, writeFileBytes } from '../preview/pdfDelivery';
import { bytesToBase64 } from '../preview/pdfPaging';

/** The largest file the dialog reads (100 MiB). */
export const MAX_IMPORT_FILE_BYTES = 104_857_600;
/** Bytes read between two progress reports. */
export const READ_SLICE_BYTES = 4 * 1024 * 1024;

const hex = (bytes: Uint8Array) => Array.from(bytes, (byte) => byte.toString(16).padStart(2, '0')).join('');

/** A random UUID of version 4. */
export function newOperationId(): string {
  if (typeof crypto.randomUUID === 'function') return crypto.randomUUID();
  const bytes = crypto.getRandomValues(new Uint8Array(16));
  bytes[6] = (bytes[6]! & 0x0f) | 0x40;
  bytes[8] = (bytes[8]! & 0x3f) | 0x80;
  const text = hex(bytes);
  return [text.slice(0, 8), text.slice(8, 12), text.slice(12, 16), text.slice(16, 20), text.slice(20)].join('-');
}

/** "txt" for a name ending in ".txt" in any letter case, else "csv". */
export const formatOfFileName = (name: string): ProductFileFormat => (name.toLowerCase().endsWith('.txt') ? 'txt' : 'csv');

/** The file name of a chosen path (after its last slash or backslash). */
export const baseName = (path: string) => path.slice(Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\')) + 1);

function readSlice(slice: Blob): Promise<ArrayBuffer> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(reader.result as ArrayBuffer);
    reader.onerror = () => reject(reader.error ?? new Error('unreadable file'));
    reader.readAsArrayBuffer(slice);
  });
}

/**
 * The file's text decoded as UTF-8 (a leading byte order mark dropped), read
 * slice by slice so that the page keeps answering; `onProgress` hears the
 * bytes read so far after every slice.
 */
export async function readFileText(
  file: Blob,
  onProgress: (done: number, total: number) => void,
  sliceBytes: number = READ_SLICE_BYTES,
): Promise<string> {
  const decoder = new TextDecoder('utf-8');
  const parts: string[] = [];
  const total = file.size;
  onProgress(0, total);
  for (let start = 0; start < total; start += sliceBytes) {
    const end = Math.min(total, start + sliceBytes);
    parts.push(decoder.decode(new Uint8Array(await readSlice(file.slice(start, end))), { stream: true }));
    onProgress(end, total);
  }
  parts.push(decoder.decode());
  return parts.join('');
}

export type SavedText = { kind: 'saved'; fileName: string } | { kind: 'downloaded'; fileName: string } | { kind: 'cancelled' };

/**
 * Offers `contents` for saving under `fileName` in the program's save dialog
 * (one filter named by the extension in capitals), then writes it as UTF-8;
 * where there are no dialogs the browser downloads it ("downloaded").
 */
export async function saveProductText(title: string, fileName: string, format: ProductFileFormat, contents: string): Promise<SavedText> {
  const target = await chooseSaveTarget({ title, defaultPath: fileName, filter: { name: format.toUpperCase(), extensions: [format] } });
  if (target.kind === 'cancelled') return target;
  const base64 = bytesToBase64(new TextEncoder().encode(contents));
  if (target.kind === 'download') {
    downloadBytes(base64, fileName, format === 'csv' ? 'text/csv;charset=utf-8' : 'text/plain;charset=utf-8');
    return { kind: 'downloaded', fileName };
  }
  await writeFileBytes(target.path, base64);
  return { kind: 'saved', fileName: baseName(target.path) };
}
