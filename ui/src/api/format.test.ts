import { describe, expect, it } from 'vitest';
import { currencyMinorDigits, formatMinorAsDecimal, formatMoneyAmount, parseMoneyToMinor } from './format';

describe('client money helpers', () => {
  it('format 123456 minor units with the code and a plain space', () => {
    expect(formatMoneyAmount({ minorUnits: 123456, currencyCode: 'MYR' }, 'en-MY')).toBe('MYR 1,234.56');
    expect(formatMoneyAmount({ minorUnits: 123456, currencyCode: 'JPY' }, 'en-MY')).toBe('JPY 123,456');
  });

  it('use the shared digits both ways', () => {
    expect(currencyMinorDigits('kwd')).toBe(3);
    expect(formatMinorAsDecimal(12500, 'KWD')).toBe('12.500');
    expect(parseMoneyToMinor('12.5', 'KWD')).toBe(12500);
  });
});
