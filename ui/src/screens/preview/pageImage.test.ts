import { inflateSync } from 'node:zlib';
import { describe, expect, it } from 'vitest';
import { encodePageImage, pageImageDecodeParameters, pageImageRows } from './pageImage';

/** Undoes the "Up" predictor: the RGB rows the reader sees. */
function unfiltered(rows: Uint8Array, width: number): number[][] {
  const stride = width * 3;
  const out: number[][] = [];
  let above = new Array<number>(stride).fill(0);
  for (let at = 0; at < rows.length; at += stride + 1) {
    expect(rows[at]).toBe(2);
    const row = Array.from(rows.subarray(at + 1, at + 1 + stride), (value, index) => (value + (above[index] ?? 0)) & 0xff);
    out.push(row);
    above = row;
  }
  return out;
}

describe('pageImageRows', () => {
  it.each([
    ['opaque pixels keep their colours', [10, 20, 30, 255, 250, 251, 252, 255], [10, 20, 30, 250, 251, 252]],
    ['a transparent pixel is paper', [0, 0, 0, 0, 10, 20, 30, 255], [255, 255, 255, 10, 20, 30]],
    ['a half-covered black pixel is grey on white', [0, 0, 0, 128, 255, 0, 0, 128], [127, 127, 127, 255, 127, 127]],
  ])('%s', (_, pixel, expected) => {
    // Two rows of the same two pixels: the second row is all zeros after the filter.
    const rgba = [...pixel, ...pixel];
    const rows = pageImageRows(rgba, 2, 2);
    expect(rows).toHaveLength(2 * (1 + 6));
    expect(Array.from(rows.subarray(8, 14))).toEqual([0, 0, 0, 0, 0, 0]);
    expect(unfiltered(rows, 2)).toEqual([expected, expected]);
  });

  it('refuses pixels too few for the size', () => {
    expect(() => pageImageRows(new Uint8ClampedArray(12), 2, 2)).toThrow(RangeError);
  });
});

describe('encodePageImage', () => {
  it('answers zlib data that a reader inflates and unfilters back to the picture', async () => {
    const width = 3;
    const height = 4;
    const rgba = new Uint8ClampedArray(width * height * 4).map((_, index) => (index % 4 === 3 ? 255 : (index * 37) % 256));
    const bytes = await encodePageImage(rgba, width, height);
    const rows = unfiltered(new Uint8Array(inflateSync(bytes)), width);
    const expected = Array.from({ length: height }, (_, y) =>
      Array.from({ length: width * 3 }, (_, index) => rgba[(y * width + Math.floor(index / 3)) * 4 + (index % 3)]),
    );
    expect(rows).toEqual(expected);
    expect(pageImageDecodeParameters(width)).toBe('/Predictor 15 /Colors 3 /BitsPerComponent 8 /Columns 3');
  });
});
