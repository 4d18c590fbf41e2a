import { describe, expect, it } from 'vitest';
import documentAmounts from '../../../tests/domain/printing/fixtures/document_amounts.json';
import { formatDocumentMoney, formatMinorUnits, formatScaledQuantity, isAmountOverLimit, MAX_AMOUNT_MINOR, parseMinorUnits, parsePercentToBasisPoints, parseQuantity, parseSignedThousandths } from './money';

describe('amount texts', () => {
  it.each([
    ['12.50', 'MYR', 1250],
    ['12.5', 'MYR', 1250],
    [' 7 ', 'MYR', 700],
    ['0.05', 'MYR', 5],
    ['1250', 'JPY', 1250],
    ['1.250', 'KWD', 1250],
    ['0.001', 'BHD', 1],
    ['90000000000.00', 'MYR', 9000000000000],
    ['9000000000000', 'JPY', 9000000000000],
    ['9000000000.000', 'KWD', 9000000000000],
  ])('%j in %s is %i minor units', (text, code, minor) => {
    expect(parseMinorUnits(text, code)).toBe(minor);
  });

  it.each([
    ['', 'MYR'],
    ['12.345', 'MYR'],
    ['12.5', 'JPY'],
    ['1.2345', 'KWD'],
    ['-5', 'MYR'],
    ['1,000', 'MYR'],
    ['1e3', 'MYR'],
    ['5.', 'MYR'],
    ['.5', 'MYR'],
    ['Infinity', 'MYR'],
    ['90071992547409.92', 'MYR'],
    // Past the largest amount the back end takes: what the page could not
    // add up exactly is refused on both sides.
    ['90000000000.01', 'MYR'],
    ['90071992547409.91', 'MYR'],
    ['9000000000001', 'JPY'],
  ])('%j in %s is refused', (text, code) => {
    expect(parseMinorUnits(text, code)).toBeNull();
  });

  it('tells an amount past the limit from a text that is not an amount', () => {
    expect(MAX_AMOUNT_MINOR).toBe(9_000_000_000_000);
    expect(isAmountOverLimit('90000000000.01', 'MYR')).toBe(true);
    expect(isAmountOverLimit('99999999999999999999999', 'MYR')).toBe(true);
    expect(isAmountOverLimit('-90000000001', 'MYR', { allowNegative: true })).toBe(true);
    expect(parseMinorUnits('-90000000001', 'MYR', { allowNegative: true })).toBeNull();
    expect(isAmountOverLimit('90000000000', 'MYR')).toBe(false);
    expect(isAmountOverLimit('90000000001.001', 'MYR')).toBe(false);
    expect(isAmountOverLimit('-90000000001', 'MYR')).toBe(false);
    expect(isAmountOverLimit('abc', 'MYR')).toBe(false);
  });

  it('takes a minus sign only where it is allowed', () => {
    expect(parseMinorUnits('-5.00', 'MYR', { allowNegative: true })).toBe(-500);
    expect(parseMinorUnits('-0', 'MYR', { allowNegative: true })).toBe(0);
    expect(parseMinorUnits('--5', 'MYR', { allowNegative: true })).toBeNull();
  });

  it.each([
    [1250, 'MYR', '12.50'],
    [5, 'MYR', '0.05'],
    [-500, 'MYR', '-5.00'],
    [1250, 'JPY', '1250'],
    [1250, 'KWD', '1.250'],
    [0, 'KWD', '0.000'],
  ])('%i minor units of %s read %j and back', (minor, code, text) => {
    expect(formatMinorUnits(minor, code)).toBe(text);
    expect(parseMinorUnits(text, code, { allowNegative: true })).toBe(minor);
  });

  it('refuses to write a fraction of a minor unit', () => {
    expect(() => formatMinorUnits(12.5, 'MYR')).toThrow(RangeError);
  });
});

describe('percent and quantity texts', () => {
  it.each([
    ['', 0],
    ['0', 0],
    ['6', 600],
    ['8.25', 825],
    ['12.345', 1235],
    ['12.344', 1234],
    ['100', 10000],
  ])('%j percent is %i basis points', (text, bp) => {
    expect(parsePercentToBasisPoints(text)).toBe(bp);
  });

  it.each(['100.01', '-1', 'abc', '1e2'])('%j percent is refused', (text) => {
    expect(parsePercentToBasisPoints(text)).toBeNull();
  });

  it.each([
    ['1', 1000],
    ['2.5', 2500],
    ['0.0005', 1],
    ['1.2345', 1235],
  ])('quantity %j is %i thousandths', (text, scaled) => {
    expect(parseQuantity(text)).toEqual({ quantityScaled: scaled, quantityScale: 1000 });
  });

  it.each(['0', '0.0004', '-1', '', 'x'])('quantity %j is refused', (text) => {
    expect(parseQuantity(text)).toBeNull();
  });

  it.each([
    ['-2.5', -2500],
    ['+5', 5000],
    [' 1.2345 ', 1235],
    ['-2.0005', -2001],
    ['-0.0004', 0],
    ['0', 0],
  ])('signed quantity %j is %i thousandths', (text, scaled) => {
    expect(parseSignedThousandths(text)).toBe(scaled);
  });

  it.each(['', '-', 'abc', '1e3', '--1', '1.2.3', '9007199254740.992'])('signed quantity %j is refused', (text) => {
    expect(parseSignedThousandths(text)).toBeNull();
  });
});

describe('scaled quantities as texts', () => {
  it.each([
    [2000, 1000, '2'],
    [1500, 1000, '1.5'],
    [125, 1000, '0.125'],
    [7, 1, '7'],
    [-2500, 1000, '-2.5'],
    [90071992547409, 1000, '90071992547.409'],
    [3, 4, '0.75'],
  ])('%i at scale %i is %s', (scaled, scale, text) => {
    expect(formatScaledQuantity(scaled, scale)).toBe(text);
  });
});

describe('amounts on printed documents', () => {
  // The back end's PDF writes the same table (tests/domain/printing).
  it.each(documentAmounts)('$minorUnits $currency reads $text', ({ minorUnits, currency, text }) => {
    expect(formatDocumentMoney(minorUnits, currency)).toBe(text);
  });
});
