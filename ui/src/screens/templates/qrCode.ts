// The verification QR code printed on quotes and invoices: its text, and the
// code drawn as an SVG of one square per dark module.
import { create } from 'qrcode';

const SVG_NAMESPACE = 'http://www.w3.org/2000/svg';

/** The fields the QR text is made of, as printed. */
export interface QrFields {
  number: string;
  issueDate: string;
  /** The total exactly as printed (currency code, space, amount). */
  total: string;
  currencyCode: string;
  verificationCode: string;
}

/** "TALLOWEN|1|number|issue date|printed total|currency|verification code". */
export function qrPayload(fields: QrFields): string {
  return ['TALLOWEN', '1', fields.number, fields.issueDate, fields.total, fields.currencyCode, fields.verificationCode].join(
    '|',
  );
}

/**
 * The code of `text` (error correction M) as an SVG element of `doc`: the
 * view box from -4 to the module count plus 4 both ways, a white square over
 * it, one 1 by 1 square per dark module in #111827, shown 104 px square.
 */
export function qrSvgElement(doc: Document, text: string): SVGSVGElement {
  const { modules } = create(text, { errorCorrectionLevel: 'M' });
  const size = modules.size;
  const svg = doc.createElementNS(SVG_NAMESPACE, 'svg');
  svg.setAttribute('xmlns', SVG_NAMESPACE);
  svg.setAttribute('viewBox', `-4 -4 ${size + 8} ${size + 8}`);
  svg.setAttribute('width', '104');
  svg.setAttribute('height', '104');
  svg.setAttribute('role', 'img');
  svg.setAttribute('aria-label', 'Invoice verification QR');
  svg.setAttribute('shape-rendering', 'crispEdges');
  const square = (x: number, y: number, side: number, fill: string) => {
    const rect = doc.createElementNS(SVG_NAMESPACE, 'rect');
    rect.setAttribute('x', String(x));
    rect.setAttribute('y', String(y));
    rect.setAttribute('width', String(side));
    rect.setAttribute('height', String(side));
    rect.setAttribute('fill', fill);
    svg.append(rect);
  };
  square(-4, -4, size + 8, '#ffffff');
  for (let row = 0; row < size; row += 1) {
    for (let column = 0; column < size; column += 1) {
      if (modules.get(row, column)) square(column, row, 1, '#111827');
    }
  }
  return svg;
}
