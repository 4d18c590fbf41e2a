// @vitest-environment node
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { jsPDF } from 'jspdf';
import { describe, expect, it } from 'vitest';
import { isTextLayerCharacter, textLayerFont, setTextLayerFont } from './textFont';

/** The text a PDF reader extracts from the bytes (poppler's pdftotext). */
function extractedText(bytes: ArrayBuffer): string {
  const dir = mkdtempSync(join(tmpdir(), 'tallowen-pdf-'));
  try {
    const file = join(dir, 'page.pdf');
    writeFileSync(file, new Uint8Array(bytes));
    return execFileSync('pdftotext', ['-raw', file, '-'], { encoding: 'utf8' });
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

describe('the text layer font', () => {
  it('keeps every word in the PDF text: the minus sign, Chinese, Malay and Latin-1', () => {
    const words = ['MYR', '\u221212.34', '北京云帆科技有限公司', '总计', 'Jumlah', 'Café', '1,000.00', 'INV-2026-00042'];
    const pdf = new jsPDF({ orientation: 'portrait', unit: 'mm', format: 'a4', compress: true, putOnlyUsedFonts: true });
    setTextLayerFont(pdf, words);
    words.forEach((word, index) => {
      pdf.setFontSize(10);
      pdf.text(word, 10, 20 + index * 10, { renderingMode: 'invisible', baseline: 'alphabetic' });
    });
    const lines = extractedText(pdf.output('arraybuffer'))
      .split('\n')
      .map((line) => line.trim())
      .filter((line) => line !== '');
    expect(lines).toEqual(words);
  });

  it('covers each printable character of the basic plane once, in order', () => {
    const font = textLayerFont([0x5317, 0x2212, 0x41, 0x42, 0x41, 0x20, 0x0a, 0xd83d, 0x1f600]);
    expect(font.characters).toEqual([0x41, 0x42, 0x2212, 0x5317]);
    expect(font.binary.slice(0, 4)).toBe('\x00\x01\x00\x00');
    expect([0x20, 0x9f, 0xdc00, 0xffff].some(isTextLayerCharacter)).toBe(false);
  });
});
