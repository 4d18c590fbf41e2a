// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { currencyExponent, currencyExponentCacheSize, minorUnitStep } from './currency';

describe('currency exponents', () => {
  it.each([
    ['KWD', 3],
    ['kwd', 3],
    ['BHD', 3],
    ['jpy', 0],
    ['KRW', 0],
    ['MYR', 2],
    ['VND', 2],
    ['XYZ', 2],
  ])('%s has %i minor digits', (code, digits) => {
    expect(currencyExponent(code)).toBe(digits);
  });

  it('caches one entry per upper-cased code', () => {
    const before = currencyExponentCacheSize();
    currencyExponent('OMR');
    currencyExponent('omr');
    expect(currencyExponentCacheSize()).toBe(before + 1);
  });

  it('gives amount fields a step of one minor unit', () => {
    expect(minorUnitStep('MYR')).toBe('0.01');
    expect(minorUnitStep('JPY')).toBe('1');
    expect(minorUnitStep('KWD')).toBe('0.001');
  });
});
