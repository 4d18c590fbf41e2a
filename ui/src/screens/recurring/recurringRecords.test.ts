import { describe, expect, it } from 'vitest';
import { catalogItem, customerPage, customerRecord, itemPage, taxRecord } from '../../test/records';
import { customerChoices, defaultTaxId, itemChoices, taxChoices } from './recurringRecords';

describe('the choices of the profile dialog', () => {
  it('offers contacts by the name they are shown with', () => {
    const page = customerPage([
      customerRecord({ id: 'k1', displayName: ' Harbour Lane ' }),
      customerRecord({ id: 'k2', displayName: '', firstName: 'Aina', lastName: 'Rahman' }),
    ]);
    expect(customerChoices(page)).toEqual([
      { id: 'k1', name: 'Harbour Lane' },
      { id: 'k2', name: 'Aina Rahman' },
    ]);
  });

  it.each([
    ['the first live default', [taxRecord({ id: 'old', isDefault: true, isArchived: true }), taxRecord({ id: 'sst', isDefault: true })], 'sst'],
    ['none without a live default', [taxRecord({ id: 'old', isDefault: true, isArchived: true }), taxRecord({ id: 'sst' })], null],
  ])('takes %s as the line tax', (_case, taxes, expected) => {
    expect(defaultTaxId({ units: [], categories: [], taxes })).toBe(expected);
  });

  it('offers the live taxes only', () => {
    const taxes = [taxRecord({ id: 'old', name: 'Old', isArchived: true }), taxRecord({ id: 'sst', name: 'SST' })];
    expect(taxChoices({ units: [], categories: [], taxes })).toEqual([{ id: 'sst', name: 'SST' }]);
  });

  it.each([
    ['its symbol', { unitSymbol: 'hr', unitName: 'Hour' }, 'hr'],
    ['its name without a symbol', { unitSymbol: null, unitName: 'Hour' }, 'Hour'],
    ['none without either', { unitSymbol: null, unitName: null }, null],
  ])('fills an item line with the unit by %s', (_case, unit, expected) => {
    const [choice] = itemChoices(itemPage([catalogItem({ id: 'it9', name: 'Support', defaultTaxId: 'sst', ...unit })]));
    expect(choice).toEqual({ id: 'it9', name: 'Support', description: null, sellingPriceMinor: 0, currencyCode: 'MYR', defaultTaxId: 'sst', unit: expected });
  });
});
