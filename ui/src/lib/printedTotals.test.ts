import { describe, expect, it } from 'vitest';
import { printedTotals, taxRowLabel, type PrintedLineInput } from './printedTotals';

function line(taxName: string | null, rate: number, taxMinor: number, type = 'exclusive'): PrintedLineInput {
  return { subtotalMinor: 10_000, lineDiscountMinor: 500, taxMinor, taxName, taxRateBasisPoints: rate, taxCalculationType: type };
}

const words = { tax: 'Tax', inclusive: 'inclusive' };

describe('printedTotals', () => {
  it.each([
    {
      name: 'one tax name at two rates is two rows',
      lines: [line('SST', 600, 570), line('SST', 800, 760), line('SST', 600, 570)],
      added: ['SST 6%:1140', 'SST 8%:760'],
      included: [],
    },
    {
      name: 'one rate added and included is two rows',
      lines: [line('VAT', 1000, 950), line('VAT', 1000, 864, 'inclusive')],
      added: ['VAT 10%:950'],
      included: ['VAT 10% inclusive:864'],
    },
    {
      name: 'two names at one rate are two rows',
      lines: [line('SST', 600, 570), line('Service tax', 600, 570)],
      added: ['SST 6%:570', 'Service tax 6%:570'],
      included: [],
    },
    {
      name: 'a tax of nothing is not printed; one added tax is the plain label',
      lines: [line('SST', 600, 570), line('Zero', 0, 0), line(null, 0, 0)],
      added: ['Tax:570'],
      included: [],
    },
  ])('$name', ({ lines, added, included }) => {
    const totals = printedTotals(lines);
    const rows = (taxes: typeof totals.addedTaxes) => taxes.map((tax) => `${taxRowLabel(tax, totals, words)}:${tax.amountMinor}`);
    expect(rows(totals.addedTaxes)).toEqual(added);
    expect(rows(totals.includedTaxes)).toEqual(included);
    expect(totals.addedTaxMinor).toBe(totals.addedTaxes.reduce((sum, tax) => sum + tax.amountMinor, 0));
    expect(totals.lineAmounts).toEqual(lines.map(() => 9_500));
    expect(totals.subtotalMinor).toBe(9_500 * lines.length);
  });
});
