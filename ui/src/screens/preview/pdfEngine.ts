// The page's HTML-to-PDF engine: a complete rendered document is laid out in
// a hidden frame that runs no scripts, painted by the page's HTML-to-canvas
// renderer 900 CSS pixels wide at twice the resolution, one page-tall slice
// at a time (each slice ending above the table row, picture or line of text
// that the paper's edge would cut, so that none is split between pages), and
// each slice placed as an image on a page of a portrait PDF on
// A4 or Letter, with the document's words as invisible text at their places,
// in a font made for the document that covers every character they use (so
// the PDF can be searched in any language).
//
// Input: the document's HTML (from the design renderers), a file name, the
// paper and the template's identifier; optionally a signal that stops it and
// a progress callback (pages written of pages expected). Answers a
// PdfFile. Failures (rejected Error objects): the frame did not load
// within 15 s ("The selected template took too long to render."); it has no
// body ("The selected template could not be rendered."); no 2-D canvas for a
// slice ("The selected template could not be converted to PDF."); the
// caller's signal stopped it ("aborted", as the command client does). The
// frame is removed in every case.
//
// The painter and the PDF writer load on first use. Each call makes its own
// frame, so calls may overlap. The document is copied and read once for all
// its slices (documentPainter.ts); reading and painting run on the page's
// thread in short turns, one slice at a time, and the slices' pictures are
// compressed in workers (pageImageEncoder.ts) while the next is painted.
import {
  BOTTOM_MARGIN_ROWS,
  RASTER_SCALE,
  RENDER_WIDTH,
  bytesToBase64,
  documentSlices,
  lastInkRow,
  pageSliceRows,
  replaceUnsupportedColorFunctions,
  safePdfFileName,
  type KeptPart,
  type PaperSize,
  type PdfFile,
} from './pdfPaging';
import { pageImageDecodeParameters } from './pageImage';
import { encodePageImageAway } from './pageImageEncoder';
import { setTextLayerFont } from './textFont';
import { collectWords, wordsOnPage, type PlacedWord } from './textLayer';

export const FRAME_LOAD_TIMEOUT_MS = 15_000;
/** The longest wait for fonts and pictures after the frame has loaded. */
export const SETTLE_TIMEOUT_MS = 15_000;
export const ENGINE_MESSAGES = {
  tooSlow: 'The selected template took too long to render.',
  notRendered: 'The selected template could not be rendered.',
  notConverted: 'The selected template could not be converted to PDF.',
} as const;

/**
 * Canvas rows painted at once at most. Browsers refuse canvases much taller
 * than 32,000 rows (they stay blank); the engine paints far less at a time.
 */
export const MAX_BAND_ROWS = 16_384;
/** Pages whose pixels are held while their pictures are encoded. */
const MAX_PAGES_IN_FLIGHT = 4;

export interface HtmlPdfRequest {
  html: string;
  fileName: string;
  pageSize: PaperSize;
  templateId: string;
  /** Stops the work between its steps (the answer is then no longer wanted); it rejects with "aborted". */
  signal?: AbortSignal;
  /** Told after each page is written: the pages done and the pages expected (the last call has both equal). */
  onProgress?: (done: number, total: number) => void;
}

function checkNotAborted(signal: AbortSignal | undefined): void {
  if (signal?.aborted) throw 'aborted';
}

/** Elements a page break goes around: table rows and pictures. */
const KEPT_ELEMENTS = 'tr, img, svg';

/**
 * The parts of the laid-out document that a page break must not cut, in
 * canvas rows at `scale`: every table row and picture, and every word (so
 * no line of text is cut, within a row or outside one). Edges are rounded
 * to the nearest row, so that parts which touch (one row under the next)
 * share their edge rather than overlap by a row.
 */
export function keptParts(doc: Document, words: readonly PlacedWord[], scale: number): KeptPart[] {
  const boxes: { top: number; bottom: number }[] = words.map((word) => ({ top: word.top, bottom: word.top + word.height }));
  for (const element of Array.from(doc.body.querySelectorAll(KEPT_ELEMENTS))) boxes.push(element.getBoundingClientRect());
  return boxes
    .map((box) => ({ top: Math.round(box.top * scale), bottom: Math.round(box.bottom * scale) }))
    .filter((part) => part.bottom > part.top);
}

/** One painted part of the document: its first canvas row and its number of rows. */
interface Band {
  top: number;
  rows: number;
}

/**
 * The bands a document of `rows` canvas rows is painted in: one when it is
 * short enough, else runs of whole slices of `sliceRows`.
 */
export function paintBands(rows: number, sliceRows: number, maxRows: number = MAX_BAND_ROWS): Band[] {
  if (rows <= maxRows) return [{ top: 0, rows }];
  const perBand = Math.max(1, Math.floor(maxRows / sliceRows)) * sliceRows;
  const bands: Band[] = [];
  for (let top = 0; top < rows; top += perBand) bands.push({ top, rows: Math.min(perBand, rows - top) });
  return bands;
}

function loadFrame(frame: HTMLIFrameElement, html: string): Promise<Document> {
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(ENGINE_MESSAGES.tooSlow)), FRAME_LOAD_TIMEOUT_MS);
    frame.addEventListener(
      'load',
      () => {
        clearTimeout(timer);
        const doc = frame.contentDocument;
        if (doc === null || doc.body === null) reject(new Error(ENGINE_MESSAGES.notRendered));
        else resolve(doc);
      },
      { once: true },
    );
    frame.srcdoc = html;
    document.body.append(frame);
  });
}

/**
 * Waits for the document's fonts and for every picture to load or fail (and
 * be decoded where it can), at most SETTLE_TIMEOUT_MS: what has not come by
 * then is painted as it is, rather than the PDF never coming.
 */
async function settle(doc: Document): Promise<void> {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const late = new Promise<void>((done) => (timer = setTimeout(done, SETTLE_TIMEOUT_MS)));
  await Promise.race([late, resourcesReady(doc)]);
  clearTimeout(timer);
}

async function resourcesReady(doc: Document): Promise<void> {
  await doc.fonts?.ready;
  await Promise.all(
    Array.from(doc.images, async (image) => {
      if (!image.complete) {
        await new Promise<void>((done) => {
          image.addEventListener('load', () => done(), { once: true });
          image.addEventListener('error', () => done(), { once: true });
        });
      }
      await image.decode?.().catch(() => undefined);
    }),
  );
}

function hiddenFrame(): HTMLIFrameElement {
  const frame = document.createElement('iframe');
  frame.setAttribute('sandbox', 'allow-same-origin');
  frame.setAttribute('aria-hidden', 'true');
  frame.tabIndex = -1;
  Object.assign(frame.style, {
    position: 'fixed',
    left: '-10000px',
    top: '0',
    width: `${RENDER_WIDTH}px`,
    height: '1000px',
    border: '0',
    pointerEvents: 'none',
  });
  return frame;
}

/**
 * Standard Base64 of the bytes, made by the browser's own reader away from
 * the page's turn (a many-page PDF is megabytes); in chunks here where the
 * reader is missing.
 */
function base64Away(bytes: Uint8Array): Promise<string> {
  if (typeof FileReader !== 'function') return Promise.resolve(bytesToBase64(bytes));
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => {
      const url = String(reader.result);
      resolve(url.slice(url.indexOf(',') + 1));
    };
    reader.onerror = () => reject(reader.error ?? new Error(ENGINE_MESSAGES.notConverted));
    reader.readAsDataURL(new Blob([bytes as BlobPart], { type: 'application/octet-stream' }));
  });
}

/**
 * The image format under which a page's encoded picture (pageImage.ts) goes
 * into the PDF writer: its bytes are stored as they are, with the predictor
 * that undoes their filter.
 */
const PAGE_IMAGE_FORMAT = 'TALLOWENPAGE';
const pageImageSizes = new WeakMap<Uint8Array, { width: number; height: number }>();

interface ImageWriterApi {
  __addimage__: { arrayBufferToBinaryString: (bytes: Uint8Array) => string };
  [process: string]: unknown;
}

function installPageImageFormat(writer: { API: unknown }): void {
  const api = writer.API as ImageWriterApi;
  const name = `process${PAGE_IMAGE_FORMAT}`;
  if (typeof api[name] === 'function') return;
  api[name] = (bytes: Uint8Array, index: number, alias: string) => {
    const size = pageImageSizes.get(bytes);
    if (size === undefined) return undefined;
    return {
      alias,
      index,
      data: api.__addimage__.arrayBufferToBinaryString(bytes),
      filter: 'FlateDecode',
      decodeParameters: pageImageDecodeParameters(size.width),
      predictor: 15,
      width: size.width,
      height: size.height,
      bitsPerComponent: 8,
      colorSpace: 'DeviceRGB',
    };
  };
}

/** A page whose picture is being encoded, with where its slice lies in the document. */
interface PendingPage {
  picture: Promise<Uint8Array>;
  width: number;
  rows: number;
  /** The slice's first canvas row in the whole document. */
  offset: number;
  /** The only page of a document that fits on one (squeezed to the page's height). */
  single: boolean;
}

/** The PDF of a rendered document; see the file's opening comment. */
export async function createHtmlTemplatePdfArtifact(request: HtmlPdfRequest): Promise<PdfFile> {
  const [{ nextTurn, prepareDocumentPainter }, { jsPDF }] = await Promise.all([import('./documentPainter'), import('jspdf')]);
  installPageImageFormat(jsPDF);
  const frame = hiddenFrame();
  const pending: PendingPage[] = [];
  try {
    const doc = await loadFrame(frame, replaceUnsupportedColorFunctions(request.html));
    const body = doc.body;
    doc.documentElement.style.background = '#ffffff';
    body.style.background = '#ffffff';
    body.style.minWidth = `${RENDER_WIDTH}px`;
    await settle(doc);
    checkNotAborted(request.signal);

    const cssHeight = Math.max(body.scrollHeight, doc.documentElement.scrollHeight, body.offsetHeight, 1);
    frame.style.height = `${cssHeight}px`;
    const words = collectWords(doc);

    const pdf = new jsPDF({ orientation: 'portrait', unit: 'mm', format: request.pageSize, compress: true, putOnlyUsedFonts: true });
    if (words.length > 0) setTextLayerFont(pdf, words.map((word) => word.text));
    const pageWidth = pdf.internal.pageSize.getWidth();
    const pageHeight = pdf.internal.pageSize.getHeight();
    const canvasWidth = RENDER_WIDTH * RASTER_SCALE;
    const sliceRows = pageSliceRows(canvasWidth, pageWidth, pageHeight);
    const documentRows = cssHeight * RASTER_SCALE;
    const unbroken = keptParts(doc, words, RASTER_SCALE);
    // The pages the whole painted height would make; white space at the end may make fewer.
    const expectedPages = Math.max(1, documentSlices(canvasWidth, documentRows, pageWidth, pageHeight, unbroken).length);

    let pageCount = 0;
    /** Writes the oldest encoded page into the PDF: its picture and its words. */
    const writeOldest = async () => {
      const page = pending[0];
      if (page === undefined) return;
      const picture = await page.picture;
      pending.shift();
      checkNotAborted(request.signal);
      if (pageCount > 0) pdf.addPage(request.pageSize, 'portrait');
      pageImageSizes.set(picture, { width: page.width, height: page.rows });
      let imageHeight = (page.rows * pageWidth) / page.width;
      if (page.single) imageHeight = Math.min(imageHeight, pageHeight);
      pdf.addImage(picture, PAGE_IMAGE_FORMAT, 0, 0, pageWidth, imageHeight, `page-${pageCount + 1}`, 'NONE');
      const placed = { offset: page.offset, rows: page.rows, across: pageWidth / page.width, down: imageHeight / page.rows };
      for (const word of wordsOnPage(words, placed, RASTER_SCALE)) {
        pdf.setFontSize(word.size);
        const natural = pdf.getTextWidth(word.text);
        const horizontalScale = natural > 0 ? word.width / natural : 1;
        pdf.text(word.text, word.x, word.y, { renderingMode: 'invisible', baseline: 'alphabetic', horizontalScale });
      }
      pageCount += 1;
      request.onProgress?.(pageCount, Math.max(pageCount, expectedPages));
    };

    const painter = await prepareDocumentPainter(body, RENDER_WIDTH, cssHeight, RASTER_SCALE);
    try {
      // The content's end: the last row of ink, found in page-tall parts
      // painted from the bottom up (usually the last one holds it); the
      // pixels of the part that holds it serve its page.
      let kept: { top: number; pixels: Uint8ClampedArray } | null = null;
      let contentRows = 1;
      const parts = paintBands(documentRows, sliceRows, sliceRows);
      for (let index = parts.length - 1; index >= 0; index -= 1) {
        checkNotAborted(request.signal);
        const part = parts[index]!;
        const pixels = await painter.paint(part.top, part.rows);
        if (pixels === null) {
          contentRows = documentRows;
          break;
        }
        const last = lastInkRow(canvasWidth, part.rows, (top, height) => pixels.subarray(top * canvasWidth * 4, (top + height) * canvasWidth * 4));
        if (last !== null) {
          contentRows = Math.min(documentRows, part.top + last + 1 + BOTTOM_MARGIN_ROWS);
          kept = { top: part.top, pixels };
          break;
        }
        await nextTurn();
      }

      const slices = documentSlices(canvasWidth, contentRows, pageWidth, pageHeight, unbroken);
      for (const slice of slices) {
        checkNotAborted(request.signal);
        // Encoding goes on beside the painting; only a few pages' pixels are held at once.
        while (pending.length >= MAX_PAGES_IN_FLIGHT) await writeOldest();
        const reuse = kept !== null && kept.top === slice.offset && kept.pixels.length >= canvasWidth * slice.height * 4;
        const pixels = reuse ? kept!.pixels : await painter.paint(slice.offset, slice.height);
        if (pixels === null) throw new Error(ENGINE_MESSAGES.notConverted);
        if (reuse) kept = null;
        pending.push({
          picture: encodePageImageAway(pixels, canvasWidth, slice.height),
          width: canvasWidth,
          rows: slice.height,
          offset: slice.offset,
          single: slices.length === 1,
        });
        await nextTurn();
      }
    } finally {
      painter.release();
    }
    while (pending.length > 0) await writeOldest();
    request.onProgress?.(pageCount, pageCount);

    const bytes = new Uint8Array(pdf.output('arraybuffer'));
    return {
      fileName: safePdfFileName(request.fileName),
      mediaType: 'application/pdf',
      dataBase64: await base64Away(bytes),
      pageCount,
      template: request.templateId,
      templateId: request.templateId,
      pageSize: request.pageSize,
    };
  } finally {
    frame.remove();
    // Pages still being encoded after a failure are not wanted.
    for (const page of pending) page.picture.catch(() => undefined);
  }
}
