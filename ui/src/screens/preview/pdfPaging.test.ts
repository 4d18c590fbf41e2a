import { describe, expect, it } from 'vitest';
import {
  FileNameAllocator,
  REPLACEMENT_COLOR,
  base64ToBytes,
  bytesToBase64,
  contentHeightOf,
  documentSlices,
  pageSlices,
  replaceUnsupportedColorFunctions,
  safePdfFileName,
  shouldFitOnSinglePage,
} from './pdfPaging';
import { paintBands } from './pdfEngine';

// The PDF writer's pages in millimetres.
const A4 = [210.0015555555555, 297.0000833333333] as const;
const LETTER = [215.9, 279.4] as const;
const WIDTH = 1800;

describe('safePdfFileName', () => {
  it.each([
    ['INV/2026:01?.PDF', 'INV-2026-01-.pdf'],
    ['', 'document.pdf'],
    [' . . ', 'document.pdf'],
    ['a.pdf.pdf', 'a.pdf.pdf'],
    ['Draft', 'Draft.pdf'],
    ['a<b>c"d\\e|f*g', 'a-b-c-d-e-f-g.pdf'],
    ['tab\there\u0001', 'tab-here-.pdf'],
    ['report. ', 'report.pdf'],
    ['报价单 QUO-1', '报价单 QUO-1.pdf'],
  ])('%j becomes %j', (name, expected) => {
    expect(safePdfFileName(name)).toBe(expected);
  });
});

describe('replaceUnsupportedColorFunctions', () => {
  const G = REPLACEMENT_COLOR;
  it.each([
    ['color:oklch(70% 0.1 200)', `color:${G}`],
    ['a{background:OKLAB(0.5 0.1 0.1)} b{color:lab(50% 20 30)}', `a{background:${G}} b{color:${G}}`],
    ['x:color-mix(in srgb, oklch(1 0 0) 40%, lch(50 30 20)) y', `x:${G} y`],
    ['c:lch(1 2 3);d:rgb(1,2,3)', `c:${G};d:rgb(1,2,3)`],
    ['collab(1) stays', 'collab(1) stays'],
    ['unclosed oklch(1 2', `unclosed ${G}`],
  ])('%j', (text, expected) => {
    expect(replaceUnsupportedColorFunctions(text)).toBe(expected);
  });
});

describe('page slices', () => {
  it('cuts A4 into 2,545-row slices and Letter into 2,329-row slices, the last one shorter', () => {
    expect(pageSlices(WIDTH, 6000, ...A4)).toEqual([
      { offset: 0, height: 2545 },
      { offset: 2545, height: 2545 },
      { offset: 5090, height: 910 },
    ]);
    expect(pageSlices(WIDTH, 2329 * 2, ...LETTER)).toEqual([
      { offset: 0, height: 2329 },
      { offset: 2329, height: 2329 },
    ]);
  });

  it.each([
    [2545, true],
    [2851, true],
    [2852, false],
  ])('on A4 a content of %i rows fits one page: %s', (height, fits) => {
    expect(shouldFitOnSinglePage(WIDTH, height, ...A4)).toBe(fits);
    expect(documentSlices(WIDTH, height, ...A4).length).toBe(fits ? 1 : 2);
  });

  it('slices are at least one row tall', () => {
    expect(pageSlices(1, 3, 1000, 1)).toEqual([
      { offset: 0, height: 1 },
      { offset: 1, height: 1 },
      { offset: 2, height: 1 },
    ]);
  });

  it('paints a tall document in bands of whole pages, a short one at once', () => {
    expect(paintBands(12_000, 2545)).toEqual([{ top: 0, rows: 12_000 }]);
    expect(paintBands(40_000, 2545, 16_384)).toEqual([
      { top: 0, rows: 15_270 },
      { top: 15_270, rows: 15_270 },
      { top: 30_540, rows: 9_460 },
    ]);
  });
});

/** A canvas of `height` rows, `width` wide, white but for ink on the given rows. */
function canvasWith(width: number, height: number, inkRows: number[], alpha = 255) {
  const data = new Uint8ClampedArray(width * height * 4).fill(255);
  for (const row of inkRows) {
    for (let column = 0; column < width; column += 1) {
      const at = (row * width + column) * 4;
      data[at] = 10;
      data[at + 3] = alpha;
    }
  }
  return (top: number, rows: number) => data.slice(top * width * 4, (top + rows) * width * 4);
}

describe('contentHeightOf', () => {
  it.each([
    ['ink near the top keeps 64 rows below it', [10], 75],
    ['ink in the last row is capped at the canvas', [299], 300],
    ['a white canvas counts as one row', [], 1],
    ['the lowest ink wins', [5, 120], 185],
  ])('%s', (_name, rows, expected) => {
    expect(contentHeightOf(8, 300, canvasWith(8, 300, rows))).toBe(expected);
  });

  it('transparent pixels are no ink', () => {
    expect(contentHeightOf(8, 300, canvasWith(8, 300, [100], 0))).toBe(1);
  });
});

describe('Base64', () => {
  it('encodes more than one chunk and reads it back', () => {
    const bytes = new Uint8Array(100_000).map((_, index) => (index * 7) % 256);
    const text = bytesToBase64(bytes);
    expect(text).toBe(Buffer.from(bytes).toString('base64'));
    expect(base64ToBytes(text)).toEqual(bytes);
  });
});

describe('FileNameAllocator', () => {
  it('keeps the first of a name and numbers the later ones, skipping names already taken', () => {
    const names = new FileNameAllocator();
    expect(['Draft.pdf', 'Draft.pdf', 'INV-1.pdf', 'draft.pdf', 'Draft (2).pdf', 'Draft.pdf'].map((name) => names.next(name))).toEqual([
      'Draft.pdf',
      'Draft (2).pdf',
      'INV-1.pdf',
      'draft (3).pdf',
      'Draft (2) (2).pdf',
      'Draft (4).pdf',
    ]);
  });
});
