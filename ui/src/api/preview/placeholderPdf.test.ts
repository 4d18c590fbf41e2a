import { describe, expect, it } from 'vitest';
import { buildPlaceholderPdf, placeholderFileName } from './placeholderPdf';

describe('placeholder PDF', () => {
  it.each([
    ['invoice', '0190a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a5b', 'invoice-0190a1b2-c3d.pdf'],
    ['payment_receipt', 'ab/cd:ef', 'payment_receipt-ab-cd-ef.pdf'],
    ['credit_note', 'x.y..', 'credit_note-x-y.pdf'],
  ])('names a %s with id %s as %s', (kind, id, expected) => {
    expect(placeholderFileName(kind, id)).toBe(expected);
  });

  it('writes a PDF 1.4 whose cross-reference offsets point at its objects', () => {
    const text = new TextDecoder().decode(buildPlaceholderPdf({ sourceKind: 'quote', sourceId: 'q1', template: 'minimal', pageSize: 'a4' }));
    expect(text.startsWith('%PDF-1.4\n')).toBe(true);
    expect(text).toContain('/MediaBox [0 0 595 842]');
    expect(text).toContain('(Source: quote q1) Tj');
    const offsets = [...text.matchAll(/^(\d{10}) 00000 n $/gm)].map((match) => Number(match[1]));
    offsets.forEach((offset, index) => expect(text.slice(offset)).toMatch(new RegExp(`^${index + 1} 0 obj`)));
    const startxref = Number(/startxref\n(\d+)/.exec(text)?.[1]);
    expect(text.slice(startxref).startsWith('xref')).toBe(true);
  });
});
