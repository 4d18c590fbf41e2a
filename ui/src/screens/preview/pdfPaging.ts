// The arithmetic of turning one tall painted document into PDF pages, kept
// apart from the engine so that it loads without the renderer and the PDF
// writer: safe file names, the colour functions the painter cannot read,
// where the painted content ends, and how it is cut into page slices.
import { enumTexts, type PaperSize, type PdfArtifact } from '../../api/generated/contract';

/**
 * A finished PDF file as the page passes it around: made by the page's engine
 * (which names the template it used by its id), or the program's own
 * (document_pdf_generate answers one as the contract's PdfArtifact, which fits
 * this shape as it is). The PDF bytes are in standard Base64.
 */
export type PdfFile = Pick<PdfArtifact, 'fileName' | 'mediaType' | 'dataBase64' | 'pageCount'> &
  Partial<Pick<PdfArtifact, 'pageSize'>> & {
    template?: string;
    templateId?: string;
  };

export type { PaperSize };

export const PAPER_SIZES: readonly PaperSize[] = enumTexts.PaperSize;

/** The width the document is laid out at, in CSS pixels. */
export const RENDER_WIDTH = 900;
/** Canvas pixels per CSS pixel. */
export const RASTER_SCALE = 2;
/** A document up to this many times one page tall is squeezed onto one page. */
export const SINGLE_PAGE_TOLERANCE = 1.12;
/** A channel value below this is ink; at or above it, paper. */
export const WHITE_THRESHOLD = 248;
/** Canvas rows kept below the last row of ink. */
export const BOTTOM_MARGIN_ROWS = 32 * RASTER_SCALE;
/** Rows read from the canvas at once while looking for the last row of ink. */
export const SCAN_BAND_ROWS = 32;

// Below 32, and < > : " / \ | ? *
// eslint-disable-next-line no-control-regex
const UNSAFE_FILE_NAME_CHARACTERS = /[\u0000-\u001f<>:"/\\|?*]/g;

/** A name that every file system takes, ending in ".pdf"; "document.pdf" when nothing is left. */
export function safePdfFileName(name: string): string {
  const cleaned = name
    .replace(UNSAFE_FILE_NAME_CHARACTERS, '-')
    .replace(/\.pdf$/i, '')
    .replace(/[. ]+$/, '')
    .trim();
  return `${cleaned === '' ? 'document' : cleaned}.pdf`;
}

const UNSUPPORTED_COLOR_FUNCTIONS = ['color-mix', 'oklch', 'oklab', 'lab', 'lch'] as const;
/** What a design that uses one of those functions prints instead. */
export const REPLACEMENT_COLOR = '#dfe3e8';

/**
 * The text with every call of color-mix, oklch, oklab, lab and lch (in that
 * order, names in any letter case) replaced whole, arguments and nested calls
 * included, by a plain grey. A call whose parentheses never close is replaced
 * up to the end of the text.
 */
export function replaceUnsupportedColorFunctions(text: string): string {
  let result = text;
  for (const name of UNSUPPORTED_COLOR_FUNCTIONS) {
    const pattern = new RegExp(`${name}\\(`, 'gi');
    let out = '';
    let from = 0;
    for (let match = pattern.exec(result); match !== null; match = pattern.exec(result)) {
      // "lab(" inside "oklab(" was replaced already; inside another word ("collab(") it is no call.
      const before = match.index > 0 ? result[match.index - 1] ?? '' : '';
      if (/[\w-]/.test(before)) continue;
      let depth = 0;
      let end = match.index + match[0].length - 1;
      for (; end < result.length; end += 1) {
        if (result[end] === '(') depth += 1;
        else if (result[end] === ')') {
          depth -= 1;
          if (depth === 0) break;
        }
      }
      out += result.slice(from, match.index) + REPLACEMENT_COLOR;
      from = Math.min(end + 1, result.length);
      pattern.lastIndex = from;
    }
    result = out + result.slice(from);
  }
  return result;
}

/** One page's part of the canvas: its first row and its number of rows. */
export interface PageSlice {
  offset: number;
  height: number;
}

/** Canvas rows of one full page at the canvas's width, before rounding. */
function fullPageRows(canvasWidth: number, pageWidth: number, pageHeight: number): number {
  return (canvasWidth * pageHeight) / pageWidth;
}

/** Rows of one page slice: at least 1 (2,545 for A4 and 2,329 for Letter at 1,800 rows wide). */
export function pageSliceRows(canvasWidth: number, pageWidth: number, pageHeight: number): number {
  return Math.max(1, Math.floor(fullPageRows(canvasWidth, pageWidth, pageHeight)));
}

/** Slices of `sliceHeight` rows from the top of `contentHeight` rows, the last one shorter. */
export function slicesOfHeight(contentHeight: number, sliceHeight: number): PageSlice[] {
  const slices: PageSlice[] = [];
  for (let offset = 0; offset < contentHeight; offset += sliceHeight) {
    slices.push({ offset, height: Math.min(sliceHeight, contentHeight - offset) });
  }
  return slices;
}

/** Page-tall slices from the top, the last one shorter. */
export function pageSlices(canvasWidth: number, contentHeight: number, pageWidth: number, pageHeight: number): PageSlice[] {
  return slicesOfHeight(contentHeight, pageSliceRows(canvasWidth, pageWidth, pageHeight));
}

/** Whether the content is at most 12 % taller than one page, and so goes onto one page. */
export function shouldFitOnSinglePage(canvasWidth: number, contentHeight: number, pageWidth: number, pageHeight: number): boolean {
  return contentHeight <= SINGLE_PAGE_TOLERANCE * fullPageRows(canvasWidth, pageWidth, pageHeight);
}

/**
 * A part of the document that a page break must not cut (a table row, a
 * picture, a line of text): its first canvas row and the row after its last.
 */
export interface KeptPart {
  top: number;
  bottom: number;
}

/**
 * Where the page that starts at `offset` ends when it may hold at most
 * `sliceRows` rows: above the first part that would cross its lower edge,
 * again and again until no part crosses it (parts that only touch do not
 * cross). A part taller than a page, or one that starts at the page's top,
 * cannot be kept whole and is cut where the page ends; so is the page's
 * content when keeping its parts whole would leave the page less than half
 * full (parts that overlap all the way up, which no break can go between).
 */
function pageEnd(offset: number, sliceRows: number, parts: readonly KeptPart[]): number {
  const full = offset + sliceRows;
  let end = full;
  for (let moved = true; moved; ) {
    moved = false;
    for (const part of parts) {
      if (part.top > offset && part.top < end && part.bottom > end && part.bottom - part.top <= sliceRows) {
        end = part.top;
        moved = true;
      }
    }
  }
  return end - offset < sliceRows / 2 ? full : end;
}

/**
 * Page-tall slices from the top, each ending between the parts rather than
 * through one; a slice is never taller than a page, the last one shorter.
 */
export function slicesBetweenParts(contentHeight: number, sliceRows: number, parts: readonly KeptPart[]): PageSlice[] {
  const slices: PageSlice[] = [];
  for (let offset = 0; offset < contentHeight; ) {
    const end = offset + sliceRows >= contentHeight ? contentHeight : pageEnd(offset, sliceRows, parts);
    slices.push({ offset, height: end - offset });
    offset = end;
  }
  return slices;
}

/**
 * The slices of a document whose content is `contentHeight` rows tall: the
 * whole content when it fits on one page, else page-tall slices whose breaks
 * fall between the parts that must stay whole.
 */
export function documentSlices(
  canvasWidth: number,
  contentHeight: number,
  pageWidth: number,
  pageHeight: number,
  parts: readonly KeptPart[] = [],
): PageSlice[] {
  if (shouldFitOnSinglePage(canvasWidth, contentHeight, pageWidth, pageHeight)) return [{ offset: 0, height: contentHeight }];
  return slicesBetweenParts(contentHeight, pageSliceRows(canvasWidth, pageWidth, pageHeight), parts);
}

/** Reads `height` rows of RGBA pixels starting at row `top`. */
export type RowReader = (top: number, height: number) => Uint8ClampedArray;

/**
 * The last row holding a pixel that is not transparent and darker than the
 * white threshold in red, green or blue (every second pixel of a row is read,
 * bottom band first); null when there is none.
 */
export function lastInkRow(width: number, height: number, read: RowReader): number | null {
  for (let bandEnd = height; bandEnd > 0; bandEnd -= SCAN_BAND_ROWS) {
    const top = Math.max(0, bandEnd - SCAN_BAND_ROWS);
    const data = read(top, bandEnd - top);
    for (let row = bandEnd - top - 1; row >= 0; row -= 1) {
      for (let column = 0; column < width; column += 2) {
        const at = (row * width + column) * 4;
        if ((data[at + 3] ?? 0) === 0) continue;
        if ((data[at] ?? 255) < WHITE_THRESHOLD || (data[at + 1] ?? 255) < WHITE_THRESHOLD || (data[at + 2] ?? 255) < WHITE_THRESHOLD) {
          return top + row;
        }
      }
    }
  }
  return null;
}

/** The content's height in rows: the last row of ink, plus one, plus the bottom margin, at most the canvas's height; 1 without ink. */
export function contentHeightOf(width: number, height: number, read: RowReader): number {
  const last = lastInkRow(width, height, read);
  return last === null ? 1 : Math.min(height, last + 1 + BOTTOM_MARGIN_ROWS);
}

const BASE64_CHUNK = 32_768;

/** Standard Base64 of the bytes, built a chunk of 32,768 bytes at a time. */
export function bytesToBase64(bytes: Uint8Array): string {
  const parts: string[] = [];
  for (let start = 0; start < bytes.length; start += BASE64_CHUNK) {
    parts.push(String.fromCharCode(...bytes.subarray(start, start + BASE64_CHUNK)));
  }
  return btoa(parts.join(''));
}

/** The bytes of standard Base64 text. */
export function base64ToBytes(base64: string): Uint8Array {
  const binary = atob(base64);
  const bytes = new Uint8Array(binary.length);
  for (let index = 0; index < binary.length; index += 1) bytes[index] = binary.charCodeAt(index);
  return bytes;
}

/**
 * Distinct names for files written into one folder: the first of a name
 * stays, later ones get " (2)", " (3)" and so on before ".pdf", skipping
 * any name already taken. Compared without regard to letter case, as some
 * file systems do.
 */
export class FileNameAllocator {
  private readonly taken = new Set<string>();

  next(fileName: string): string {
    const stem = fileName.replace(/\.pdf$/i, '');
    let candidate = fileName;
    for (let count = 2; this.taken.has(candidate.toLowerCase()); count += 1) candidate = `${stem} (${count}).pdf`;
    this.taken.add(candidate.toLowerCase());
    return candidate;
  }
}
