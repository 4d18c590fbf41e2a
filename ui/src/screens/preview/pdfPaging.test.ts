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
  slicesBetweenParts,
  type KeptPart,
  type PageSlice,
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

describe('page breaks between the parts that stay whole', () => {
  const slices = (...pairs: [number, number][]): PageSlice[] => pairs.map(([offset, height]) => ({ offset, height }));
  it.each<[string, KeptPart[], PageSlice[]]>([
    ['without parts the pages are full', [], slices([0, 2545], [2545, 2545], [5090, 910])],
    ['a row across the edge goes to the next page whole', [{ top: 2500, bottom: 2600 }], slices([0, 2500], [2500, 2545], [5045, 955])],
    ['a part that ends on the edge stays', [{ top: 2445, bottom: 2545 }], slices([0, 2545], [2545, 2545], [5090, 910])],
    [
      'the row above one that moved only touches it and stays',
      [
        { top: 2400, bottom: 2500 },
        { top: 2500, bottom: 2600 },
      ],
      slices([0, 2500], [2500, 2545], [5045, 955]),
    ],
    [
      'lines that overlap all the way up are cut where the page ends rather than leave it less than half full',
      Array.from({ length: 200 }, (_unused, index) => ({ top: 30 * index + 1, bottom: 30 * index + 41 })),
      slices([0, 2545], [2545, 2545], [5090, 910]),
    ],
    [
      'the break moves above a word that crosses the row it moved to',
      [
        { top: 2500, bottom: 2600 },
        { top: 2470, bottom: 2510 },
      ],
      slices([0, 2470], [2470, 2545], [5015, 985]),
    ],
    [
      'a part taller than a page is cut, but not through the words in it',
      [
        { top: 1000, bottom: 4000 },
        { top: 2530, bottom: 2570 },
      ],
      slices([0, 2530], [2530, 2545], [5075, 925]),
    ],
  ])('%s', (_name, parts, expected) => {
    expect(slicesBetweenParts(6000, 2545, parts)).toEqual(expected);
  });

  it('breaks a long invoice table between its rows, on pages no taller than the paper', () => {
    // A heading of 700 rows, then 100 rows of 68 canvas rows (every seventh 104 tall), then the totals.
    const rows: KeptPart[] = [];
    let top = 700;
    for (let index = 1; index <= 100; index += 1) {
      const height = index % 7 === 0 ? 104 : 68;
      rows.push({ top, bottom: top + height });
      top += height;
    }
    const content = top + 900;
    const pages = documentSlices(WIDTH, content, ...A4, rows);
    expect(pages.length).toBeGreaterThan(2);
    expect(pages[0]!.offset).toBe(0);
    pages.forEach((page, index) => {
      expect(page.height).toBeLessThanOrEqual(2545);
      if (index > 0) expect(page.offset).toBe(pages[index - 1]!.offset + pages[index - 1]!.height);
      if (index < pages.length - 1) {
        const end = page.offset + page.height;
        expect(rows.filter((row) => row.top < end && row.bottom > end)).toEqual([]);
      }
    });
    expect(pages.at(-1)!.offset + pages.at(-1)!.height).toBe(content);
    // Cut every 2,545 rows instead, some rows would be split.
    const fixed = pageSlices(WIDTH, content, ...A4).slice(0, -1);
    expect(fixed.some((page) => rows.some((row) => row.top < page.offset + page.height && row.bottom > page.offset + page.height))).toBe(true);
  });

  it('keeps a document that fits on one page whole', () => {
    expect(documentSlices(WIDTH, 2800, ...A4, [{ top: 2500, bottom: 2600 }])).toEqual([{ offset: 0, height: 2800 }]);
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
