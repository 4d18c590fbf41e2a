// How a quote's or invoice's figures are shown, on screen and on paper, so
// that they add up as printed: each line's amount is its quantity times its
// price less its own discount; the totals block reads down to the total
// (subtotal of the line amounts, less the document discount, plus each
// added tax, shipping and rounding); taxes the prices already include are
// listed after the total and add nothing. Integer minor units only.
import { formatScaledQuantity } from './money';

/** What a line contributes to the printed figures. */
export interface PrintedLineInput {
  subtotalMinor: number;
  lineDiscountMinor: number;
  taxMinor: number;
  taxName: string | null;
  taxRateBasisPoints: number;
  /** "inclusive": the price holds the tax; anything else adds it. */
  taxCalculationType: string;
}

/** The tax of the lines sharing one tax (name, rate and calculation type). */
export interface PrintedTax {
  name: string | null;
  rateBasisPoints: number;
  inclusive: boolean;
  amountMinor: number;
}

export interface PrintedTotals {
  /** Each line's printed amount, in line order. */
  lineAmounts: number[];
  /** The sum of the line amounts. */
  subtotalMinor: number;
  /** Taxes added to the total, in the order they first appear; none of 0. */
  addedTaxes: PrintedTax[];
  /** Taxes the prices include, in the order they first appear; none of 0. */
  includedTaxes: PrintedTax[];
  /** The sum of the added taxes. */
  addedTaxMinor: number;
}

/** A line's printed amount: quantity times price, less the line's discount. */
export function printedLineAmount(line: Pick<PrintedLineInput, 'subtotalMinor' | 'lineDiscountMinor'>): number {
  return line.subtotalMinor - line.lineDiscountMinor;
}

export function printedTotals(lines: readonly PrintedLineInput[]): PrintedTotals {
  const taxes: PrintedTax[] = [];
  const lineAmounts = lines.map(printedLineAmount);
  for (const line of lines) {
    const inclusive = line.taxCalculationType === 'inclusive';
    const name = line.taxName ?? null;
    let tax = taxes.find((t) => t.name === name && t.rateBasisPoints === line.taxRateBasisPoints && t.inclusive === inclusive);
    if (tax === undefined) {
      tax = { name, rateBasisPoints: line.taxRateBasisPoints, inclusive, amountMinor: 0 };
      taxes.push(tax);
    }
    tax.amountMinor += line.taxMinor;
  }
  const shown = taxes.filter((tax) => tax.amountMinor !== 0);
  const addedTaxes = shown.filter((tax) => !tax.inclusive);
  return {
    lineAmounts,
    subtotalMinor: lineAmounts.reduce((sum, amount) => sum + amount, 0),
    addedTaxes,
    includedTaxes: shown.filter((tax) => tax.inclusive),
    addedTaxMinor: addedTaxes.reduce((sum, tax) => sum + tax.amountMinor, 0),
  };
}

/** The words a tax row is labelled with, in the caller's language. */
export interface TaxLabelWords {
  /** "Tax" */
  tax: string;
  /** "inclusive" */
  inclusive: string;
}

/**
 * A tax row's label: the plain "Tax" when the document has one tax and adds
 * it; otherwise the tax's name (or "Tax") and rate, and "inclusive" for a tax
 * the prices hold ("SST 6%", "Service tax 8%", "VAT 10% inclusive").
 */
export function taxRowLabel(tax: PrintedTax, totals: PrintedTotals, words: TaxLabelWords): string {
  const count = totals.addedTaxes.length + totals.includedTaxes.length;
  if (count === 1 && !tax.inclusive) return words.tax;
  const name = tax.name !== null && tax.name.trim() !== '' ? tax.name : words.tax;
  const label = `${name} ${formatScaledQuantity(tax.rateBasisPoints, 100)}%`;
  return tax.inclusive ? `${label} ${words.inclusive}` : label;
}
