// Paints a laid-out document onto canvases one strip at a time, with the
// HTML-to-canvas renderer's own parts, the way its single call does: the
// document is copied into a frame of its own (pseudo-elements made real),
// its boxes and text are read into the renderer's tree, and the renderer
// paints them at twice the resolution. What every strip shares is done once:
// the copy and the reading; a strip then paints only the boxes that reach
// into it (with a margin for shadows and outlines). Reading goes in short
// turns, and the caller paints strip by strip, so the page stays responsive
// however long the document is.
//
// Input: the body of the document in the engine's hidden frame, its width
// and height in CSS pixels, and the raster scale. Answers a painter whose
// `paint(top, rows)` answers the pixels of those canvas rows, and
// `release()` drops the copy. Failures of the copy or the reading reject as
// they come.
import { CacheStorage } from 'html2canvas/dist/lib/core/cache-storage';
import { Context } from 'html2canvas/dist/lib/core/context';
import { Bounds } from 'html2canvas/dist/lib/css/layout/bounds';
import { COLORS, parseColor } from 'html2canvas/dist/lib/css/types/color';
import { DocumentCloner } from 'html2canvas/dist/lib/dom/document-cloner';
import { ElementContainer } from 'html2canvas/dist/lib/dom/element-container';
import { LIElementContainer } from 'html2canvas/dist/lib/dom/elements/li-element-container';
import { OLElementContainer } from 'html2canvas/dist/lib/dom/elements/ol-element-container';
import { SelectElementContainer } from 'html2canvas/dist/lib/dom/elements/select-element-container';
import { TextareaElementContainer } from 'html2canvas/dist/lib/dom/elements/textarea-element-container';
import { CanvasElementContainer } from 'html2canvas/dist/lib/dom/replaced-elements/canvas-element-container';
import { IFrameElementContainer } from 'html2canvas/dist/lib/dom/replaced-elements/iframe-element-container';
import { ImageElementContainer } from 'html2canvas/dist/lib/dom/replaced-elements/image-element-container';
import { InputElementContainer } from 'html2canvas/dist/lib/dom/replaced-elements/input-element-container';
import { SVGElementContainer } from 'html2canvas/dist/lib/dom/replaced-elements/svg-element-container';
import { TextContainer } from 'html2canvas/dist/lib/dom/text-container';
import { CanvasRenderer } from 'html2canvas/dist/lib/render/canvas/canvas-renderer';

/** The renderer's flags of a box (its own values). */
const CREATES_STACKING_CONTEXT = 2;
const CREATES_REAL_STACKING_CONTEXT = 4;
const IS_LIST_OWNER = 8;
const LIST_OWNERS = new Set(['OL', 'UL', 'MENU']);

/** The longest stretch of reading before the page gets a turn, in milliseconds. */
export const READING_TURN_MS = 12;
/** Canvas rows painted in one turn: about a quarter of a page. */
const PAINT_BAND_ROWS = 640;
/** CSS pixels around a strip whose boxes are painted too: what shadows and outlines reach past their box. */
const STRIP_MARGIN = 96;
/** Images and fonts of the copy load at most this long, as the single call allows. */
const IMAGE_TIMEOUT_MS = 15_000;

/** Lets the page take its next turn (input, painting) before the work goes on. */
export function nextTurn(): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, 0));
}

function createContainer(context: Context, element: Element): ElementContainer {
  switch (element.tagName) {
    case 'IMG':
      return new ImageElementContainer(context, element as HTMLImageElement);
    case 'CANVAS':
      return new CanvasElementContainer(context, element as HTMLCanvasElement);
    case 'svg':
      return new SVGElementContainer(context, element as SVGSVGElement);
    case 'LI':
      return new LIElementContainer(context, element as HTMLLIElement);
    case 'OL':
      return new OLElementContainer(context, element as HTMLOListElement);
    case 'INPUT':
      return new InputElementContainer(context, element as HTMLInputElement);
    case 'SELECT':
      return new SelectElementContainer(context, element as HTMLSelectElement);
    case 'TEXTAREA':
      return new TextareaElementContainer(context, element as HTMLTextAreaElement);
    case 'IFRAME':
      return new IFrameElementContainer(context, element as HTMLIFrameElement);
    default:
      return new ElementContainer(context, element);
  }
}

/** Hands out nodes one at a time; null when there are none left. */
type NodeSource = () => Node | null;

function childrenOf(parent: Node): NodeSource {
  let next = parent.firstChild;
  return () => {
    const current = next;
    next = current?.nextSibling ?? null;
    return current;
  };
}

/** The children of each assigned node of a slot, one node after another (as the renderer reads a slot). */
function slotChildren(slot: HTMLSlotElement): NodeSource {
  const assigned = slot.assignedNodes();
  let index = 0;
  let current: NodeSource | null = null;
  return () => {
    for (;;) {
      const node = current?.();
      if (node !== null && node !== undefined) return node;
      const owner = assigned[index++];
      if (owner === undefined) return null;
      current = childrenOf(owner);
    }
  };
}

/**
 * The renderer's tree of the copy's body, read as the renderer reads it (each
 * visible element a box with its flags, each text with its bounds), in turns
 * of at most READING_TURN_MS.
 */
async function readTree(context: Context, element: HTMLElement): Promise<ElementContainer> {
  const root = createContainer(context, element);
  root.flags |= CREATES_REAL_STACKING_CONTEXT;
  const stack: { parent: ElementContainer; next: NodeSource }[] = [{ parent: root, next: childrenOf(element) }];
  let turnStarted = performance.now();
  while (stack.length > 0) {
    const top = stack[stack.length - 1]!;
    const node = top.next();
    if (node === null) {
      stack.pop();
      continue;
    }
    if (node.nodeType === Node.TEXT_NODE) {
      if ((node as Text).data.trim().length > 0) top.parent.textNodes.push(new TextContainer(context, node as Text, top.parent.styles));
    } else if (node.nodeType === Node.ELEMENT_NODE) {
      const child = node as Element;
      if (child.tagName === 'SLOT' && typeof (child as HTMLSlotElement).assignedNodes === 'function') {
        stack.push({ parent: top.parent, next: slotChildren(child as HTMLSlotElement) });
      } else {
        const container = createContainer(context, child);
        if (container.styles.isVisible()) {
          const styles = container.styles;
          if (
            styles.isPositionedWithZIndex() ||
            styles.opacity < 1 ||
            styles.isTransformed() ||
            (child.tagName === 'BODY' && root.styles.isTransparent())
          ) {
            container.flags |= CREATES_REAL_STACKING_CONTEXT;
          } else if (styles.isPositioned() || styles.isFloating()) {
            container.flags |= CREATES_STACKING_CONTEXT;
          }
          if (LIST_OWNERS.has(child.tagName)) container.flags |= IS_LIST_OWNER;
          top.parent.elements.push(container);
          if (child.shadowRoot) stack.push({ parent: container, next: childrenOf(child.shadowRoot) });
          else if (child.tagName !== 'TEXTAREA' && child.tagName !== 'svg' && child.tagName !== 'SELECT') {
            stack.push({ parent: container, next: childrenOf(child) });
          }
        }
      }
    }
    if (performance.now() - turnStarted > READING_TURN_MS) {
      await nextTurn();
      turnStarted = performance.now();
    }
  }
  return root;
}

/** The CSS pixel rows a box and everything in it reach: [top, bottom). */
type Reach = readonly [number, number];

function measureReach(container: ElementContainer, reach: Map<ElementContainer, Reach>): Reach {
  let top = container.bounds.top;
  let bottom = container.bounds.top + container.bounds.height;
  for (const text of container.textNodes) {
    for (const box of text.textBounds) {
      top = Math.min(top, box.bounds.top);
      bottom = Math.max(bottom, box.bounds.top + box.bounds.height);
    }
  }
  for (const child of container.elements) {
    const [childTop, childBottom] = measureReach(child, reach);
    top = Math.min(top, childTop);
    bottom = Math.max(bottom, childBottom);
  }
  const measured: Reach = [top, bottom];
  reach.set(container, measured);
  return measured;
}

/**
 * A copy of the box with only what reaches into [top, bottom): its boxes (each
 * pruned the same way) and its texts. The box itself is kept as it is, so its
 * background, borders and effects paint as before.
 */
function pruned(container: ElementContainer, top: number, bottom: number, reach: Map<ElementContainer, Reach>): ElementContainer {
  const inside = ([from, to]: Reach) => to > top && from < bottom;
  const copy = Object.assign(Object.create(Object.getPrototypeOf(container) as object) as ElementContainer, container) as ElementContainer & {
    elements: ElementContainer[];
    textNodes: TextContainer[];
  };
  copy.elements = container.elements.filter((child) => inside(reach.get(child) ?? [0, Infinity])).map((child) => pruned(child, top, bottom, reach));
  copy.textNodes = container.textNodes.filter((text) => text.textBounds.some((box) => inside([box.bounds.top, box.bounds.top + box.bounds.height])));
  return copy;
}

export interface DocumentPainter {
  /**
   * The RGBA pixels of `rows` canvas rows from canvas row `top`, the full
   * width (`width` × scale columns); null when no 2-D canvas can be had.
   */
  paint(top: number, rows: number): Promise<Uint8ClampedArray | null>;
  /** Drops the copy of the document and the canvas. */
  release(): void;
}

let cacheContextSet = false;

/** Copies and reads the document once; see the file's opening comment. */
export async function prepareDocumentPainter(body: HTMLElement, width: number, height: number, scale: number): Promise<DocumentPainter> {
  const view = body.ownerDocument.defaultView;
  if (view === null) throw new Error('The document is not in a window.');
  if (!cacheContextSet) {
    // Where pictures come from is judged against the page's own address.
    CacheStorage.setContext(window);
    cacheContextSet = true;
  }
  const windowBounds = new Bounds(0, 0, width, height);
  const context = new Context({ logging: false, imageTimeout: IMAGE_TIMEOUT_MS, useCORS: false, allowTaint: false }, windowBounds);
  const cloner = new DocumentCloner(context, body, { allowTaint: false, inlineImages: false, copyStyles: false });
  const copied = cloner.clonedReferenceElement;
  if (copied === undefined) throw new Error('The document could not be copied.');
  const container = await cloner.toIFrame(body.ownerDocument, windowBounds);
  try {
    await nextTurn();
    const backgroundColor = parseColor(context, '#ffffff');
    const root = await readTree(context, copied);
    if (root.styles.backgroundColor === backgroundColor) (root.styles as { backgroundColor: number }).backgroundColor = COLORS.TRANSPARENT!;
    const reach = new Map<ElementContainer, Reach>();
    measureReach(root, reach);
    // One canvas serves every strip: made once, as tall as the tallest strip,
    // and kept in memory the page reads from.
    const canvas = document.createElement('canvas');
    canvas.width = Math.floor(width * scale);
    canvas.height = 0;
    const drawing = canvas.getContext('2d', { willReadFrequently: true });
    return {
      async paint(top, rows) {
        if (drawing === null) return null;
        if (canvas.height < rows) canvas.height = rows;
        // In bands of a few dozen rows of text, each painted in a turn of its
        // own and clipped to its rows, so that what crosses a band's edge is
        // painted once on each side of it, to the same pixels.
        for (let done = 0; done < rows; done += PAINT_BAND_ROWS) {
          const bandRows = Math.min(PAINT_BAND_ROWS, rows - done);
          const cssTop = (top + done) / scale;
          const cssRows = bandRows / scale;
          drawing.setTransform(1, 0, 0, 1, 0, done);
          drawing.save();
          drawing.beginPath();
          drawing.rect(0, 0, canvas.width, bandRows);
          drawing.clip();
          const renderer = new CanvasRenderer(context, { canvas, backgroundColor, scale, x: 0, y: cssTop, width, height: cssRows });
          await renderer.render(pruned(root, cssTop - STRIP_MARGIN, cssTop + cssRows + STRIP_MARGIN, reach));
          drawing.restore();
          if (done + bandRows < rows) await nextTurn();
        }
        drawing.setTransform(1, 0, 0, 1, 0, 0);
        return drawing.getImageData(0, 0, canvas.width, rows).data;
      },
      release() {
        canvas.width = 0;
        canvas.height = 0;
        DocumentCloner.destroy(container);
      },
    };
  } catch (error) {
    DocumentCloner.destroy(container);
    throw error;
  }
}
