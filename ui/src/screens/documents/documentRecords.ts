// The stored quote or invoice and the calculation preview as the editor holds
// them: the program's answers as the contract gives them, read strictly by the
// command client.
import type { DiscountType, DocumentCalculation, DocumentLineRecord, LineAmounts, SalesDocument } from '../../api/generated/contract';

/** How the document's own discount is given. */
export type { DiscountType };

/** One stored line with the amounts the calculator gave it. */
export type DocumentLine = DocumentLineRecord;

/** The document as every document command answers it. */
export type { SalesDocument };

/** A line's figures from the calculator. */
export type CalculatedLine = LineAmounts;

/** The figures of the calculation preview. */
export type { DocumentCalculation };

/** The stored figures of a document in the form of a calculation (the totals' fallback). */
export function storedCalculation(document: SalesDocument): DocumentCalculation {
  return {
    currencyCode: document.currencyCode,
    lines: document.lines.map((line) => ({
      subtotalMinor: line.subtotalMinor,
      discountMinor: line.lineDiscountMinor,
      documentDiscountMinor: line.documentDiscountMinor,
      taxableMinor: line.taxableMinor,
      taxMinor: line.taxMinor,
      totalMinor: line.totalMinor,
    })),
    subtotalMinor: document.subtotalMinor,
    lineDiscountMinor: document.lineDiscountMinor,
    documentDiscountMinor: document.documentDiscountMinor,
    taxMinor: document.taxMinor,
    shippingMinor: document.shippingMinor,
    roundingMinor: document.roundingMinor,
    totalMinor: document.totalMinor,
  };
}
