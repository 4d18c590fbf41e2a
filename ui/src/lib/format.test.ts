import { describe, expect, it } from 'vitest';
import { contactDisplayName, formatCurrency, formatDate, minorUnitsToInput, parseMinorUnits, toIsoDate } from './format';
import { MAX_AMOUNT_MINOR } from './money';

describe('money by currency family', () => {
  it.each([
    // code, minor units, en-MY display, input text
    ['MYR', 123456, 'MYR 1,234.56', '1234.56'],
    ['MYR', 1250, 'MYR 12.50', '12.50'],
    ['MYR', 5, 'MYR 0.05', '0.05'],
    ['MYR', -250, '-MYR 2.50', '-2.50'],
    ['JPY', 1000, 'JPY 1,000', '1000'],
    ['JPY', 123456, 'JPY 123,456', '123456'],
    ['KRW', 50000, 'KRW 50,000', '50000'],
    ['KWD', 12500, 'KWD 12.500', '12.500'],
    ['KWD', 1000, 'KWD 1.000', '1.000'],
    ['BHD', 1, 'BHD 0.001', '0.001'],
    ['KWD', MAX_AMOUNT_MINOR, 'KWD 9,000,000,000.000', '9000000000.000'],
  ])('%s %i shows as %s and edits as %s', (code, minor, display, input) => {
    expect(formatCurrency({ minorUnits: minor, currencyCode: code })).toBe(display);
    expect(minorUnitsToInput(minor, code)).toBe(input);
    expect(parseMinorUnits(input, code, { allowNegative: true })).toBe(minor);
  });

  it('shows a stored amount past the largest accepted one exactly, but does not take it back as input', () => {
    expect(formatCurrency({ minorUnits: Number.MAX_SAFE_INTEGER, currencyCode: 'KWD' })).toBe('KWD 9,007,199,254,740.991');
    expect(minorUnitsToInput(Number.MAX_SAFE_INTEGER, 'KWD')).toBe('9007199254740.991');
    expect(parseMinorUnits('9007199254740.991', 'KWD', { allowNegative: true })).toBeNull();
  });

  it('never leaves a no-break space in formatted money', () => {
    for (const locale of ['en-MY', 'zh-CN', 'ms-MY', 'fr-FR']) {
      expect(formatCurrency({ minorUnits: 123456789, currencyCode: 'EUR' }, locale)).not.toMatch(/[\u00a0\u202f]/);
    }
  });

  it('takes the digits from the exponent table, not from the platform', () => {
    // The platform's data gives VND no minor digits; the shared table gives every
    // unlisted currency two.
    expect(formatCurrency({ minorUnits: 12345, currencyCode: 'VND' })).toBe('VND 123.45');
  });

  it.each([
    ['10.5', 'MYR', 1050],
    ['', 'MYR', null],
    ['  7 ', 'MYR', 700],
    ['0.125', 'MYR', null],
    ['abc', 'MYR', null],
    ['1,000', 'MYR', null],
    ['Infinity', 'MYR', null],
    ['12.5', 'JPY', null],
    ['1.2345', 'KWD', null],
  ])('parseMinorUnits(%j, %s) = %d', (text, code, expected) => {
    expect(parseMinorUnits(text, code)).toBe(expected);
  });
});

describe('dates and names', () => {
  it('writes the local calendar date whatever the UTC date is', () => {
    expect(toIsoDate(new Date(2026, 2, 5, 23, 30))).toBe('2026-03-05');
    expect(toIsoDate(new Date(2026, 11, 31, 0, 5))).toBe('2026-12-31');
  });

  it('shows a business date as day, short month and year', () => {
    expect(formatDate('2026-03-05')).toBe('5 Mar 2026');
    expect(formatDate('2026-03-05', 'zh-CN')).toBe('2026年3月5日');
    expect(formatDate('not a date')).toBe('not a date');
  });

  it.each([
    [{ displayName: '  Harbour Lane  ', firstName: 'Ana' }, 'Harbour Lane'],
    [{ displayName: ' ', firstName: 'Ana', lastName: null }, 'Ana'],
    [{ displayName: '', firstName: ' Ana ', lastName: ' Lim ' }, 'Ana Lim'],
    [{ firstName: '', lastName: 'Lim' }, 'Lim'],
    [{ displayName: null, firstName: null, lastName: null }, ''],
  ])('contactDisplayName(%j) = %j', (contact, expected) => {
    expect(contactDisplayName(contact)).toBe(expected);
  });
});
