import { describe, expect, it } from 'vitest';
import { answerInPreview, resetPreviewStore } from '../../api/preview/store';
import { adjustmentThousandths, fieldOfRefusal, formatQuantity, formatSignedQuantity, reorderThousandths, storedMoment } from './inventoryForm';

describe('inventory quantities', () => {
  it.each([
    [8500, 'en', '8.5'],
    [1234567, 'en', '1,234.567'],
    [-2500, 'en', '-2.5'],
    [0, 'en', '0'],
    [1500, 'zh-CN', '1.5'],
  ])('%i thousandths read %s in %s', (scaled, locale, shown) => {
    expect(formatQuantity(scaled, 1000, locale)).toBe(shown);
  });

  it('puts a plus before stock put back', () => {
    expect(formatSignedQuantity(2000, 1000, 'en')).toBe('+2');
    expect(formatSignedQuantity(-2000, 1000, 'en')).toBe('-2');
  });

  it.each([
    ['-2.5', -2500],
    ['5', 5000],
    ['1.2345', 1235],
    ['0', null],
    ['0.0004', null],
    ['', null],
    ['abc', null],
  ])('the change %j is %j thousandths', (typed, scaled) => {
    expect(adjustmentThousandths(typed)).toBe(scaled);
  });

  it.each([
    ['1.2345', 1235],
    ['0', 0],
    ['-0', 0],
    ['-0.0001', null],
    ['-1', null],
    ['', null],
  ])('the reorder level %j is %j thousandths', (typed, scaled) => {
    expect(reorderThousandths(typed)).toBe(scaled);
  });

  it('reads the stored UTC time and names the field of a refusal', () => {
    expect(storedMoment('2026-03-01 08:00:00')?.toISOString()).toBe('2026-03-01T08:00:00.000Z');
    expect(storedMoment('not a time')).toBeNull();
    expect(fieldOfRefusal({ code: 'validation', field: 'notes', message: 'This field is required.' })).toBe('reason');
    expect(fieldOfRefusal({ code: 'validation', field: 'itemId', message: 'x' })).toBeNull();
  });
});

describe('the preview stock', () => {
  it('adjusts the demonstration item and refuses what the program would refuse', async () => {
    resetPreviewStore();
    const adjust = (quantityScaled: number, itemId = 'item-demo') =>
      answerInPreview('inventory_adjust', { input: { companyId: 'c', itemId, quantityScaled, notes: 'Count' } });
    await expect(adjust(0)).rejects.toMatchObject({ code: 'validation', message: 'Enter a non-zero stock adjustment.' });
    await expect(adjust(1, 'elsewhere')).rejects.toMatchObject({ message: 'Inventory item not found.' });
    await expect(adjust(-8501)).rejects.toMatchObject({ code: 'conflict', message: 'This adjustment would make stock negative.' });
    await expect(adjust(2000)).resolves.toMatchObject({ movementType: 'adjustment', quantityScaled: 2000, notes: 'Count' });
    await expect(answerInPreview('inventory_list', { companyId: 'c' })).resolves.toEqual([
      expect.objectContaining({ itemId: 'item-demo', quantityScaled: 10500, isLowStock: false }),
    ]);
    await expect(answerInPreview('inventory_history', { companyId: 'c', itemId: null })).resolves.toHaveLength(1);
  });
});
