// The invisible text of a painted PDF page: every word of the laid-out
// document at its place, so that the PDF's numbers, names and amounts can be
// searched, selected and read by tools, while the page shows the painting.
// The words are written in a font made for the document (textFont.ts), so
// every character of the basic plane is kept: the minus sign of a negative
// amount, Chinese, any script. A word with a character outside it (an emoji)
// is painted but left out of the text layer.
import { isTextLayerCharacter } from './textFont';

/** A word where the layout put it, in CSS pixels from the document's top-left corner. */
export interface PlacedWord {
  text: string;
  left: number;
  top: number;
  width: number;
  height: number;
}

function isTextLayerWord(word: string): boolean {
  for (let index = 0; index < word.length; index += 1) if (!isTextLayerCharacter(word.charCodeAt(index))) return false;
  return true;
}
const WORDS = /\S+/g;

/** The words of the document's visible text in reading order, each at its first box. */
export function collectWords(doc: Document): PlacedWord[] {
  const words: PlacedWord[] = [];
  const walker = doc.createTreeWalker(doc.body, NodeFilter.SHOW_TEXT);
  const range = doc.createRange();
  for (let node = walker.nextNode(); node !== null; node = walker.nextNode()) {
    const text = node.nodeValue ?? '';
    const parent = node.parentElement;
    if (parent === null || parent.closest('style, script, template, title') !== null) continue;
    for (const match of text.matchAll(WORDS)) {
      if (!isTextLayerWord(match[0])) continue;
      range.setStart(node, match.index);
      range.setEnd(node, match.index + match[0].length);
      const box = range.getClientRects()[0];
      if (box === undefined || box.width === 0 || box.height === 0) continue;
      words.push({ text: match[0], left: box.left, top: box.top, width: box.width, height: box.height });
    }
  }
  return words;
}

/** Where a slice of the painted canvas went on its page. */
export interface PlacedSlice {
  /** The slice's first canvas row in the whole document. */
  offset: number;
  /** Its canvas rows. */
  rows: number;
  /** Millimetres of the page per canvas row, across and down (down differs on a squeezed page). */
  across: number;
  down: number;
}

export interface PageWord {
  text: string;
  /** Millimetres from the page's left edge and from its top edge to the word's baseline. */
  x: number;
  y: number;
  /** Millimetres across that the word's painting takes. */
  width: number;
  /** Font size in points. */
  size: number;
}

const POINTS_PER_MM = 72 / 25.4;
/** The baseline sits at about 80 % of a line box's height. */
const BASELINE = 0.8;

/** The words whose top falls within the slice, placed on its page. */
export function wordsOnPage(words: readonly PlacedWord[], slice: PlacedSlice, scale: number): PageWord[] {
  const placed: PageWord[] = [];
  for (const word of words) {
    const row = word.top * scale;
    if (row < slice.offset || row >= slice.offset + slice.rows) continue;
    placed.push({
      text: word.text,
      x: word.left * scale * slice.across,
      width: word.width * scale * slice.across,
      y: (row - slice.offset + word.height * scale * BASELINE) * slice.down,
      size: Math.max(1, word.height * scale * slice.down * POINTS_PER_MM * BASELINE),
    });
  }
  return placed;
}
