// The inventory screen's pure rules: how quantities and times are shown, how
// the dialogs' fields become the commands' thousandths, and which field a
// refusal of the back end belongs to.
import { parseSignedThousandths } from '../../lib/money';

/** A quantity in the locale's number format, at most three decimals ("8.5", "1,250"). */
export function formatQuantity(quantityScaled: number, quantityScale: number, locale: string): string {
  return new Intl.NumberFormat(locale, { maximumFractionDigits: 3 }).format(quantityScaled / (quantityScale || 1000));
}

/** A movement's quantity with its sign: "+2", "-0.5". */
export function formatSignedQuantity(quantityScaled: number, quantityScale: number, locale: string): string {
  const shown = formatQuantity(quantityScaled, quantityScale, locale);
  return quantityScaled > 0 ? `+${shown}` : shown;
}

export { formatStoredTime, storedMoment } from '../../lib/format';

export type { MovementType } from '../../api/generated/contract';

/** The sentences the program itself writes as a movement's notes, by the text of the screen that says each. */
const PROGRAM_NOTES = {
  'Stock reduced when invoice issued': 'note.invoiceIssued',
  'Stock restored when invoice voided': 'note.invoiceVoided',
  'Stock restored by issued credit note': 'note.creditIssued',
  'Credit-note stock return reversed when voided': 'note.creditVoided',
  'Product Stocks update': 'note.productStocks',
} as const;

export type ProgramNoteKey = (typeof PROGRAM_NOTES)[keyof typeof PROGRAM_NOTES];

/**
 * The key of the screen's text for a movement's notes when the program wrote
 * them (invoices, credit notes, the product workspace and its sync); null for
 * a reason a person typed (a manual adjustment), which is shown as typed.
 */
export function programNoteKey(movement: { referenceType?: string | null; notes?: string | null }): ProgramNoteKey | null {
  const { referenceType, notes } = movement;
  if (referenceType === 'manual' || notes === undefined || notes === null || !Object.hasOwn(PROGRAM_NOTES, notes)) return null;
  return PROGRAM_NOTES[notes as keyof typeof PROGRAM_NOTES];
}

/** A field of the dialogs. */
export type InventoryField = 'quantity' | 'reason' | 'reorder';

/** The thousandths of an adjustment's "Quantity change", or null when it is not a non-zero number. */
export function adjustmentThousandths(quantity: string): number | null {
  const scaled = parseSignedThousandths(quantity);
  return scaled === null || scaled === 0 ? null : scaled;
}

/** The thousandths of a "Reorder level", or null when it is not a number of zero or more. */
export function reorderThousandths(level: string): number | null {
  const scaled = parseSignedThousandths(level);
  const belowZero = /^\s*-/.test(level) && /[1-9]/.test(level);
  return scaled === null || belowZero ? null : scaled;
}

/** The dialog field that a refusal of the back end names, if it names one. */
export function fieldOfRefusal(error: unknown): InventoryField | null {
  if (typeof error !== 'object' || error === null) return null;
  switch ((error as { field?: unknown }).field) {
    case 'quantity':
      return 'quantity';
    case 'notes':
      return 'reason';
    case 'reorderLevel':
      return 'reorder';
    default:
      return null;
  }
}
