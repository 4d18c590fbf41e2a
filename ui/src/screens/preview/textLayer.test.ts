import { describe, expect, it } from 'vitest';
import { collectWords, wordsOnPage, type PlacedWord } from './textLayer';

describe('wordsOnPage', () => {
  const words: PlacedWord[] = [
    { text: 'INV-1', left: 100, top: 10, width: 50, height: 20 },
    { text: 'Total', left: 0, top: 1300, width: 40, height: 20 },
  ];

  it('places the words whose top falls in the slice, relative to the slice', () => {
    const first = wordsOnPage(words, { offset: 0, rows: 2545, across: 0.1, down: 0.1 }, 2);
    expect(first).toHaveLength(1);
    expect(first[0]?.text).toBe('INV-1');
    expect(first[0]?.x).toBeCloseTo(20);
    expect(first[0]?.width).toBeCloseTo(10);
    expect(first[0]?.y).toBeCloseTo((20 + 32) * 0.1);
    const second = wordsOnPage(words, { offset: 2545, rows: 2545, across: 0.1, down: 0.1 }, 2);
    expect(second.map((word) => [word.text, Math.round(word.y * 10)])).toEqual([['Total', 2600 - 2545 + 32]]);
  });
});

describe('collectWords', () => {
  it('takes the words of the body in any script, not of styles, and not words with a character beyond the basic plane', () => {
    const doc = document.implementation.createHTMLDocument('x');
    doc.body.innerHTML = '<style>.a{}</style><p>Invoice INV-7 总计 RM \u22121,000.00 Terima\u{1F600}</p>';
    // The test document has no layout: give every range a box.
    doc.createRange = ((create) => () => {
      const range = create();
      range.getClientRects = () => [{ left: 1, top: 2, width: 3, height: 4 }] as unknown as DOMRectList;
      return range;
    })(doc.createRange.bind(doc));
    expect(collectWords(doc).map((word) => word.text)).toEqual(['Invoice', 'INV-7', '总计', 'RM', '\u22121,000.00']);
  });
});
