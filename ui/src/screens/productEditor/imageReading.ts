// Reading a chosen picture into the document's byte list without holding the
// page: the file is read one slice at a time, each slice's bytes are copied
// into the list, progress is reported after every slice and the page gets
// its turn between slices. The preview never decodes on the page's own
// thread: it is an object address of the file, which the browser decodes
// apart from the page.
import { acceptableImage, type ProductImage } from './productDocument';

/** Bytes read per slice. */
export const IMAGE_SLICE_BYTES = 512 * 1024;

export class ImageRefused extends Error {
  constructor() {
    super('productSync.imageInvalid');
  }
}

function readSlice(blob: Blob): Promise<ArrayBuffer> {
  if (typeof blob.arrayBuffer === 'function') return blob.arrayBuffer();
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(reader.result as ArrayBuffer);
    reader.onerror = () => reject(reader.error ?? new Error('read failed'));
    reader.readAsArrayBuffer(blob);
  });
}

const nextTurn = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

/**
 * Reads one chosen file as a product picture. Refuses (ImageRefused) a file
 * above 10 MiB or of a type other than PNG, JPEG or WebP before reading
 * anything. `onProgress` receives the share read, from 0 to 1.
 */
export async function readImageFile(
  file: File,
  onProgress: (share: number) => void = () => undefined,
  isCancelled: () => boolean = () => false,
): Promise<ProductImage> {
  if (!acceptableImage(file)) throw new ImageRefused();
  const bytes: number[] = new Array<number>(file.size);
  onProgress(0);
  for (let offset = 0; offset < file.size; offset += IMAGE_SLICE_BYTES) {
    const slice = new Uint8Array(await readSlice(file.slice(offset, offset + IMAGE_SLICE_BYTES)));
    for (let at = 0; at < slice.length; at += 1) bytes[offset + at] = slice[at] ?? 0;
    onProgress(Math.min(1, (offset + slice.length) / file.size));
    if (isCancelled()) throw new Error('cancelled');
    await nextTurn();
  }
  onProgress(1);
  return { variantSku: null, displayName: file.name, mediaType: file.type, bytes };
}

/** Reads every chosen file (one after the other), reporting the share of all bytes read. */
export async function readImageFiles(files: File[], onProgress: (share: number) => void, isCancelled: () => boolean = () => false): Promise<ProductImage[]> {
  if (files.some((file) => !acceptableImage(file))) throw new ImageRefused();
  const total = files.reduce((sum, file) => sum + file.size, 0) || 1;
  const images: ProductImage[] = [];
  let done = 0;
  for (const file of files) {
    images.push(await readImageFile(file, (share) => onProgress((done + share * file.size) / total), isCancelled));
    done += file.size;
  }
  return images;
}

const previews = new WeakMap<ProductImage, string>();

/** An object address showing the picture (made once per picture; the browser decodes it off the page's thread). */
export function imagePreviewUrl(image: ProductImage, file?: Blob): string {
  const known = previews.get(image);
  if (known !== undefined) return known;
  if (typeof URL.createObjectURL !== 'function') return '';
  const url = URL.createObjectURL(file ?? new Blob([Uint8Array.from(image.bytes)], { type: image.mediaType }));
  previews.set(image, url);
  return url;
}
