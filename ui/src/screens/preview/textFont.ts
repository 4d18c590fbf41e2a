// The font of a painted PDF's invisible text: a TrueType font made for one
// document, with one empty glyph (500 units wide in 1000) for each of the
// characters its words use. The PDF writer embeds it with a map from each
// glyph back to its character, so the text layer holds every character the
// page shows (the minus sign, Chinese, any script of the basic plane) while
// the font carries no outlines: the text is never drawn, only found.
//
// Input: the characters (UTF-16 code units that are not surrogates and not
// controls; others are left out). Answers the font file as a binary string,
// as the PDF writer takes fonts, and the characters it covers.

export const TEXT_FONT_NAME = 'TallowenText';
const UNITS_PER_EM = 1000;
const ADVANCE = 500;
/** Glyph 0 is the font's "missing" glyph, so at most 65,534 characters. */
const MAX_CHARACTERS = 0xfffe;

/** Whether a character can stand in the text layer: printable, in the basic plane, not a surrogate half. */
export function isTextLayerCharacter(code: number): boolean {
  return code > 0x20 && code !== 0x7f && !(code >= 0x80 && code < 0xa0) && !(code >= 0xd800 && code <= 0xdfff) && code < 0xffff;
}

class Writer {
  bytes: number[] = [];
  u8(value: number) {
    this.bytes.push(value & 0xff);
  }
  u16(value: number) {
    this.u8(value >> 8);
    this.u8(value);
  }
  u32(value: number) {
    this.u16(Math.floor(value / 0x10000) & 0xffff);
    this.u16(value & 0xffff);
  }
  ascii(text: string) {
    for (const character of text) this.u8(character.charCodeAt(0));
  }
}

function table(fill: (writer: Writer) => void): number[] {
  const writer = new Writer();
  fill(writer);
  return writer.bytes;
}

function checksum(bytes: readonly number[]): number {
  let sum = 0;
  for (let at = 0; at < bytes.length; at += 4) {
    const word = ((bytes[at] ?? 0) << 24) | ((bytes[at + 1] ?? 0) << 16) | ((bytes[at + 2] ?? 0) << 8) | (bytes[at + 3] ?? 0);
    sum = (sum + (word >>> 0)) % 0x100000000;
  }
  return sum;
}

/** Runs of consecutive characters (their glyphs are consecutive too): [first, last, first glyph]. */
function runs(characters: readonly number[]): [number, number, number][] {
  const found: [number, number, number][] = [];
  characters.forEach((code, index) => {
    const last = found[found.length - 1];
    if (last !== undefined && last[1] === code - 1) last[1] = code;
    else found.push([code, code, index + 1]);
  });
  return found;
}

function cmapTable(characters: readonly number[]): number[] {
  const segments = [...runs(characters), [0xffff, 0xffff, 1] as [number, number, number]];
  const count = segments.length;
  const power = 2 ** Math.floor(Math.log2(count));
  return table((w) => {
    w.u16(0); // version
    w.u16(1); // one encoding: Windows, Unicode basic plane
    w.u16(3);
    w.u16(1);
    w.u32(12);
    w.u16(4); // format 4
    w.u16(16 + 8 * count);
    w.u16(0);
    w.u16(count * 2);
    w.u16(power * 2);
    w.u16(Math.log2(power));
    w.u16(count * 2 - power * 2);
    for (const [, last] of segments) w.u16(last);
    w.u16(0);
    for (const [first] of segments) w.u16(first);
    for (const [first, , glyph] of segments) w.u16((glyph - first + 0x10000) % 0x10000);
    for (let index = 0; index < count; index += 1) w.u16(0);
  });
}

function nameTable(): number[] {
  const names: [number, string][] = [
    [1, TEXT_FONT_NAME],
    [2, 'Regular'],
    [4, TEXT_FONT_NAME],
    [6, TEXT_FONT_NAME],
  ];
  return table((w) => {
    w.u16(0);
    w.u16(names.length);
    w.u16(6 + 12 * names.length);
    let offset = 0;
    for (const [id, text] of names) {
      w.u16(1); // Macintosh, Roman: one byte a character
      w.u16(0);
      w.u16(0);
      w.u16(id);
      w.u16(text.length);
      w.u16(offset);
      offset += text.length;
    }
    for (const [, text] of names) w.ascii(text);
  });
}

/** The font file of empty glyphs for the characters, and the characters it covers in glyph order. */
export function textLayerFont(characters: Iterable<number>): { binary: string; characters: number[] } {
  const covered = [...new Set(Array.from(characters).filter(isTextLayerCharacter))].sort((a, b) => a - b).slice(0, MAX_CHARACTERS);
  const glyphs = covered.length + 1;
  const tables: [string, number[]][] = [
    ['OS/2', table((w) => {
      w.u16(1); // version
      w.u16(ADVANCE); // average width
      w.u16(400); // weight
      w.u16(5); // width class
      w.u16(0); // embedding: installable
      for (let index = 0; index < 10; index += 1) w.u16(0); // sub- and superscript, strikeout
      w.u16(0); // family class
      for (let index = 0; index < 10; index += 1) w.u8(0); // panose
      for (let index = 0; index < 4; index += 1) w.u32(0); // unicode ranges
      w.ascii('NONE');
      w.u16(0x40); // selection: regular
      w.u16(covered[0] ?? 0x20);
      w.u16(Math.min(covered[covered.length - 1] ?? 0x20, 0xffff));
      w.u16(800); // typographic ascender, descender, line gap
      w.u16(-200 & 0xffff);
      w.u16(0);
      w.u16(800); // Windows ascent, descent
      w.u16(200);
      w.u32(0); // code page ranges
      w.u32(0);
    })],
    ['cmap', cmapTable(covered)],
    ['glyf', []],
    ['head', table((w) => {
      w.u32(0x00010000);
      w.u32(0x00010000);
      w.u32(0); // checksum adjustment
      w.u32(0x5f0f3cf5);
      w.u16(0x000b);
      w.u16(UNITS_PER_EM);
      for (let index = 0; index < 4; index += 1) w.u32(0); // created, modified
      w.u16(0); // bounding box
      w.u16(-200 & 0xffff);
      w.u16(ADVANCE);
      w.u16(800);
      w.u16(0); // style
      w.u16(8); // smallest readable size
      w.u16(2);
      w.u16(0); // short offsets
      w.u16(0);
    })],
    ['hhea', table((w) => {
      w.u32(0x00010000);
      w.u16(800);
      w.u16(-200 & 0xffff);
      w.u16(0);
      w.u16(ADVANCE); // widest advance
      w.u16(0);
      w.u16(0);
      w.u16(ADVANCE);
      w.u16(1); // caret
      w.u16(0);
      w.u16(0);
      for (let index = 0; index < 5; index += 1) w.u16(0);
      w.u16(glyphs); // every glyph has its own metrics
    })],
    ['hmtx', table((w) => {
      for (let index = 0; index < glyphs; index += 1) {
        w.u16(ADVANCE);
        w.u16(0);
      }
    })],
    ['loca', table((w) => {
      for (let index = 0; index <= glyphs; index += 1) w.u16(0);
    })],
    ['maxp', table((w) => {
      w.u32(0x00010000);
      w.u16(glyphs);
      w.u16(0); // points, contours, composite points and contours
      w.u16(0);
      w.u16(0);
      w.u16(0);
      w.u16(2); // zones
      for (let index = 0; index < 8; index += 1) w.u16(0);
    })],
    ['name', nameTable()],
    ['post', table((w) => {
      w.u32(0x00030000); // no glyph names
      w.u32(0); // italic angle
      w.u16(-100 & 0xffff);
      w.u16(50);
      for (let index = 0; index < 5; index += 1) w.u32(0);
    })],
  ];

  const file = new Writer();
  const count = tables.length;
  const power = 2 ** Math.floor(Math.log2(count));
  file.u32(0x00010000);
  file.u16(count);
  file.u16(power * 16);
  file.u16(Math.log2(power));
  file.u16(count * 16 - power * 16);
  let offset = 12 + 16 * count;
  const padded = tables.map(([tag, bytes]) => {
    const body = [...bytes];
    while (body.length % 4 !== 0) body.push(0);
    return { tag, bytes, body };
  });
  for (const { tag, bytes, body } of padded) {
    file.ascii(tag);
    file.u32(checksum(body));
    file.u32(offset);
    file.u32(bytes.length);
    offset += body.length;
  }
  for (const { body } of padded) file.bytes.push(...body);
  let binary = '';
  for (let at = 0; at < file.bytes.length; at += 8192) binary += String.fromCharCode(...file.bytes.slice(at, at + 8192));
  return { binary, characters: covered };
}

/** The writer calls the text layer needs (a jsPDF document has them). */
export interface TextLayerWriter {
  addFileToVFS(fileName: string, binary: string): unknown;
  addFont(fileName: string, id: string, fontStyle: string, fontWeight: string, encoding: 'Identity-H'): unknown;
  setFont(id: string, fontStyle: string): unknown;
}

/** Adds the font of the texts' characters to the PDF and makes it the current font. */
export function setTextLayerFont(pdf: TextLayerWriter, texts: Iterable<string>): void {
  const characters = new Set<number>();
  for (const text of texts) for (let index = 0; index < text.length; index += 1) characters.add(text.charCodeAt(index));
  const fileName = `${TEXT_FONT_NAME}.ttf`;
  pdf.addFileToVFS(fileName, textLayerFont(characters).binary);
  pdf.addFont(fileName, TEXT_FONT_NAME, 'normal', 'normal', 'Identity-H');
  pdf.setFont(TEXT_FONT_NAME, 'normal');
}
