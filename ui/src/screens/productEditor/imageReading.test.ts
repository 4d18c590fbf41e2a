import { describe, expect, it } from 'vitest';
import { IMAGE_SLICE_BYTES, ImageRefused, readImageFile, readImageFiles } from './imageReading';

const file = (size: number, type = 'image/png', name = 'p.png') => {
  const bytes = new Uint8Array(size);
  for (let at = 0; at < size; at += 1) bytes[at] = at % 251;
  return new File([bytes], name, { type });
};

describe('reading pictures', () => {
  it('reads slice by slice, reporting progress after each and giving the page a turn in between', async () => {
    const size = IMAGE_SLICE_BYTES * 2 + 10;
    const shares: number[] = [];
    let turns = 0;
    const timer = setInterval(() => (turns += 1), 0);
    const image = await readImageFile(file(size), (share) => shares.push(share));
    clearInterval(timer);
    expect(image.bytes).toHaveLength(size);
    expect(image.bytes[IMAGE_SLICE_BYTES + 3]).toBe((IMAGE_SLICE_BYTES + 3) % 251);
    expect(shares[0]).toBe(0);
    expect(shares.at(-1)).toBe(1);
    expect(shares.filter((share) => share > 0 && share < 1)).toHaveLength(2);
    expect(turns).toBeGreaterThan(0);
    expect(image).toMatchObject({ displayName: 'p.png', mediaType: 'image/png', variantSku: null });
  });

  it('refuses every file before reading any when one is of the wrong type', async () => {
    const shares: number[] = [];
    await expect(readImageFiles([file(10), file(10, 'image/gif', 'a.gif')], (share) => shares.push(share))).rejects.toBeInstanceOf(ImageRefused);
    expect(shares).toEqual([]);
  });

  it('reports the share of all chosen files together', async () => {
    const shares: number[] = [];
    const images = await readImageFiles([file(100), file(300, 'image/webp', 'b.webp')], (share) => shares.push(share));
    expect(images.map((image) => image.bytes.length)).toEqual([100, 300]);
    expect(shares.at(-1)).toBe(1);
    expect(shares).toContain(0.25);
  });
});
