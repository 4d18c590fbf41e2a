// The one-page PDF that the browser preview answers in place of a generated
// document: it names the preview, the source and the settings, and says that
// the installed application renders the real document.

import type { GeneratePdfInput, PaperSize, PdfArtifact } from '../generated/contract';

export type PlaceholderPdfRequest = Pick<GeneratePdfInput, 'sourceKind' | 'sourceId' | 'template' | 'pageSize'>;

const PAGE_SIZES: Readonly<Record<PaperSize, [number, number]>> = { a4: [595, 842], letter: [612, 792] };

/** Source kind and the first 12 characters of the id, made safe for a file name. */
export function placeholderFileName(sourceKind: string, sourceId: string): string {
  const stem = `${sourceKind}-${sourceId.slice(0, 12)}`.replace(/[^A-Za-z0-9_-]/g, '-').replace(/-+$/, '');
  return `${stem}.pdf`;
}

/** Escapes text for a PDF string literal; characters outside Latin-1 become "?". */
function pdfString(text: string): string {
  let out = '';
  for (const char of text) {
    const code = char.codePointAt(0) ?? 63;
    if (char === '\\' || char === '(' || char === ')') out += `\\${char}`;
    else if (code < 32 || code > 126) out += '?';
    else out += char;
  }
  return `(${out})`;
}

/** Builds the PDF 1.4 bytes with a correct cross-reference table. */
export function buildPlaceholderPdf(request: PlaceholderPdfRequest): Uint8Array {
  const [width, height] = PAGE_SIZES[request.pageSize] ?? PAGE_SIZES.a4;
  const lines = [
    'Tallowen browser preview',
    `Source: ${request.sourceKind} ${request.sourceId}`,
    `Template: ${request.template}`,
    `Page size: ${request.pageSize}`,
    'The installed Tallowen application renders the authoritative document.',
  ];
  const content = [
    'BT',
    '/F1 14 Tf',
    `72 ${height - 96} Td`,
    '18 TL',
    ...lines.map((line, index) => `${index === 0 ? '' : 'T* '}${pdfString(line)} Tj`),
    'ET',
  ].join('\n');
  const objects = [
    '<< /Type /Catalog /Pages 2 0 R >>',
    '<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
    `<< /Type /Page /Parent 2 0 R /MediaBox [0 0 ${width} ${height}] /Resources << /Font << /F1 5 0 R >> >> /Contents 4 0 R >>`,
    `<< /Length ${content.length} >>\nstream\n${content}\nendstream`,
    '<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>',
  ];
  let body = '%PDF-1.4\n';
  const offsets: number[] = [];
  objects.forEach((object, index) => {
    offsets.push(body.length);
    body += `${index + 1} 0 obj\n${object}\nendobj\n`;
  });
  const xrefOffset = body.length;
  body += `xref\n0 ${objects.length + 1}\n0000000000 65535 f \n`;
  for (const offset of offsets) body += `${String(offset).padStart(10, '0')} 00000 n \n`;
  body += `trailer\n<< /Size ${objects.length + 1} /Root 1 0 R >>\nstartxref\n${xrefOffset}\n%%EOF\n`;
  return new TextEncoder().encode(body);
}

function toBase64(bytes: Uint8Array): string {
  let binary = '';
  for (const byte of bytes) binary += String.fromCharCode(byte);
  return btoa(binary);
}

export function placeholderPdfArtifact(request: PlaceholderPdfRequest): PdfArtifact {
  return {
    fileName: placeholderFileName(request.sourceKind, request.sourceId),
    mediaType: 'application/pdf',
    dataBase64: toBase64(buildPlaceholderPdf(request)),
    pageCount: 1,
    template: request.template,
    pageSize: request.pageSize,
  };
}
