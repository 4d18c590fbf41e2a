// The picture of one PDF page as the PDF stores it: the painted pixels laid
// on white paper (a page has no transparency), as rows of red, green and blue
// bytes, each row led by the PNG filter byte of the "Up" filter (every byte
// less the one above it), compressed with deflate in the zlib format. A PDF
// reader undoes it with FlateDecode and the PNG predictors, so the page is
// the lossless image it would be as a PNG file, without ever making one.
//
// Input: RGBA pixels as a canvas gives them (not premultiplied), with their
// width and height. Answers the compressed bytes. Pure: runs in the page's
// thread or in a worker alike.

/** The filter byte of the PNG "Up" filter. */
const FILTER_UP = 2;

/** The image's entries that tell a PDF reader how to undo the predictor. */
export function pageImageDecodeParameters(width: number): string {
  return `/Predictor 15 /Colors 3 /BitsPerComponent 8 /Columns ${width}`;
}

/** A channel of a pixel with coverage `alpha` (0–255) laid on white. */
function onWhite(channel: number, alpha: number): number {
  return Math.round((channel * alpha + 255 * (255 - alpha)) / 255);
}

/**
 * The rows of the picture as the predictor expects them: for each row the
 * filter byte, then each red, green and blue byte less the one above it
 * (modulo 256; the row above the first is zeros).
 */
export function pageImageRows(rgba: ArrayLike<number>, width: number, height: number): Uint8Array {
  if (rgba.length < width * height * 4) throw new RangeError(`${width} × ${height} pixels need ${width * height * 4} bytes, not ${rgba.length}`);
  const stride = width * 3;
  const out = new Uint8Array(height * (stride + 1));
  let above = new Uint8Array(stride);
  let row = new Uint8Array(stride);
  for (let y = 0; y < height; y += 1) {
    let from = y * width * 4;
    for (let x = 0; x < stride; x += 3, from += 4) {
      const alpha = rgba[from + 3] ?? 255;
      if (alpha === 255) {
        row[x] = rgba[from] ?? 0;
        row[x + 1] = rgba[from + 1] ?? 0;
        row[x + 2] = rgba[from + 2] ?? 0;
      } else {
        row[x] = onWhite(rgba[from] ?? 0, alpha);
        row[x + 1] = onWhite(rgba[from + 1] ?? 0, alpha);
        row[x + 2] = onWhite(rgba[from + 2] ?? 0, alpha);
      }
    }
    const at = y * (stride + 1);
    out[at] = FILTER_UP;
    for (let index = 0; index < stride; index += 1) out[at + 1 + index] = ((row[index] ?? 0) - (above[index] ?? 0)) & 0xff;
    [above, row] = [row, above];
  }
  return out;
}

/** The bytes compressed with deflate in the zlib format, by the browser's own compressor. */
export async function deflate(bytes: Uint8Array): Promise<Uint8Array> {
  const compressor = new CompressionStream('deflate');
  const writer = compressor.writable.getWriter();
  const written = writer.write(bytes as Uint8Array<ArrayBuffer>).then(() => writer.close());
  const chunks: Uint8Array[] = [];
  const reader = compressor.readable.getReader();
  for (let read = await reader.read(); !read.done; read = await reader.read()) chunks.push(read.value);
  await written;
  const out = new Uint8Array(chunks.reduce((length, chunk) => length + chunk.length, 0));
  let at = 0;
  for (const chunk of chunks) {
    out.set(chunk, at);
    at += chunk.length;
  }
  return out;
}

/** The page's picture as the PDF stores it; see the file's opening comment. */
export function encodePageImage(rgba: ArrayLike<number>, width: number, height: number): Promise<Uint8Array> {
  return deflate(pageImageRows(rgba, width, height));
}
