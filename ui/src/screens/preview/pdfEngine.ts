// The page's HTML-to-PDF engine: a complete rendered document is laid out in
// a hidden frame that runs no scripts, painted onto a canvas 900 CSS pixels
// wide at twice the resolution, cut into page-tall slices and placed as
// images on the pages of a portrait PDF on A4 or Letter, with the document's
// words as invisible text at their places, in a font made for the document
// that covers every character they use (so the PDF can be searched in any
// language).
//
// Input: the document's HTML (from the design renderers), a file name, the
// paper and the template's identifier. Answers a PdfArtifact. Failures
// (rejected Error objects): the frame did not load within 15 s ("The selected
// template took too long to render."); it has no body ("The selected template
// could not be rendered."); no 2-D canvas for a slice ("The selected template
// could not be converted to PDF."); the caller's signal stopped it ("aborted",
// as the command client does). The frame is removed in every case.
//
// The painter and the PDF writer load on first use. Each call makes its own
// frame, so calls may overlap; all work is on the page's main thread.
import {
  RASTER_SCALE,
  RENDER_WIDTH,
  bytesToBase64,
  contentHeightOf,
  documentSlices,
  lastInkRow,
  pageSliceRows,
  replaceUnsupportedColorFunctions,
  safePdfFileName,
  slicesOfHeight,
  type PageSlice,
  type PaperSize,
  type PdfArtifact,
} from './pdfPaging';
import { setTextLayerFont } from './textFont';
import { collectWords, wordsOnPage } from './textLayer';

export const FRAME_LOAD_TIMEOUT_MS = 15_000;
/** The longest wait for fonts and pictures after the frame has loaded. */
export const SETTLE_TIMEOUT_MS = 15_000;
export const ENGINE_MESSAGES = {
  tooSlow: 'The selected template took too long to render.',
  notRendered: 'The selected template could not be rendered.',
  notConverted: 'The selected template could not be converted to PDF.',
} as const;

/**
 * Canvas rows painted at once. Browsers refuse canvases much taller than
 * 32,000 rows (they stay blank), so a longer document is painted in bands of
 * whole pages, one after another, each released before the next.
 */
export const MAX_BAND_ROWS = 16_384;

export interface HtmlPdfRequest {
  html: string;
  fileName: string;
  pageSize: PaperSize;
  templateId: string;
  /** Stops the work between its steps (the answer is then no longer wanted); it rejects with "aborted". */
  signal?: AbortSignal;
}

function checkNotAborted(signal: AbortSignal | undefined): void {
  if (signal?.aborted) throw 'aborted';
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

function context2d(canvas: HTMLCanvasElement): CanvasRenderingContext2D | null {
  return canvas.getContext('2d', { willReadFrequently: true });
}

/** The content's rows in a painted band; the full band when the canvas cannot be read. */
function bandContentRows(canvas: HTMLCanvasElement, lastBand: boolean): number {
  const context = context2d(canvas);
  if (context === null) return canvas.height;
  const read = (top: number, height: number) => context.getImageData(0, top, canvas.width, height).data;
  if (lastBand) return contentHeightOf(canvas.width, canvas.height, read);
  return lastInkRow(canvas.width, canvas.height, read) === null ? 0 : canvas.height;
}

/** A slice of the painted band on a white canvas of its own size. */
function sliceCanvas(source: HTMLCanvasElement, slice: PageSlice): HTMLCanvasElement {
  const canvas = document.createElement('canvas');
  canvas.width = source.width;
  canvas.height = slice.height;
  // Opaque: the PDF writer then stores no transparency mask (a third faster, same pixels).
  const context = canvas.getContext('2d', { alpha: false });
  if (context === null) throw new Error(ENGINE_MESSAGES.notConverted);
  context.fillStyle = '#ffffff';
  context.fillRect(0, 0, canvas.width, canvas.height);
  context.drawImage(source, 0, slice.offset, source.width, slice.height, 0, 0, source.width, slice.height);
  return canvas;
}

/** The PDF of a rendered document; see the file's opening comment. */
export async function createHtmlTemplatePdfArtifact(request: HtmlPdfRequest): Promise<PdfArtifact> {
  const [{ default: html2canvas }, { jsPDF }] = await Promise.all([import('html2canvas'), import('jspdf')]);
  const frame = hiddenFrame();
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
    const bands = paintBands(cssHeight * RASTER_SCALE, sliceRows);

    let pageCount = 0;
    for (const [index, band] of bands.entries()) {
      checkNotAborted(request.signal);
      const painted = await html2canvas(body, {
        backgroundColor: '#ffffff',
        scale: RASTER_SCALE,
        width: RENDER_WIDTH,
        height: band.rows / RASTER_SCALE,
        y: band.top / RASTER_SCALE,
        x: 0,
        windowWidth: RENDER_WIDTH,
        windowHeight: cssHeight,
        scrollX: 0,
        scrollY: 0,
        useCORS: false,
        allowTaint: false,
        logging: false,
      });
      const lastBand = index === bands.length - 1;
      const contentRows = bandContentRows(painted, lastBand);
      // A band past the end of the ink adds no page (a whole document always has one).
      if (contentRows === 0 && pageCount > 0) break;
      const slices = bands.length === 1 ? documentSlices(painted.width, contentRows, pageWidth, pageHeight) : slicesOfHeight(contentRows || 1, sliceRows);
      for (const slice of slices) {
        checkNotAborted(request.signal);
        if (pageCount > 0) pdf.addPage(request.pageSize, 'portrait');
        const image = sliceCanvas(painted, slice);
        let imageHeight = (slice.height * pageWidth) / painted.width;
        if (slices.length === 1 && bands.length === 1) imageHeight = Math.min(imageHeight, pageHeight);
        pdf.addImage(image, 'PNG', 0, 0, pageWidth, imageHeight, undefined, 'FAST');
        const placed = { offset: band.top + slice.offset, rows: slice.height, across: pageWidth / painted.width, down: imageHeight / slice.height };
        for (const word of wordsOnPage(words, placed, RASTER_SCALE)) {
          pdf.setFontSize(word.size);
          const natural = pdf.getTextWidth(word.text);
          const horizontalScale = natural > 0 ? word.width / natural : 1;
          pdf.text(word.text, word.x, word.y, { renderingMode: 'invisible', baseline: 'alphabetic', horizontalScale });
        }
        image.width = 0;
        image.height = 0;
        pageCount += 1;
      }
      painted.width = 0;
      painted.height = 0;
    }

    const bytes = new Uint8Array(pdf.output('arraybuffer'));
    return {
      fileName: safePdfFileName(request.fileName),
      mediaType: 'application/pdf',
      dataBase64: bytesToBase64(bytes),
      pageCount,
      template: request.templateId,
      templateId: request.templateId,
      pageSize: request.pageSize,
    };
  } finally {
    frame.remove();
  }
}
