import { describe, expect, it } from 'vitest';
import { amountFromInput, amountInputText, parsePercentBasisPoints, parseStrictAmount, percentInputText } from './amounts';

describe('typed amounts with the currency’s digits', () => {
  it.each([
    ['MYR', '0.05', 5],
    ['MYR', '-0.5', -50],
    ['MYR', ' 12 ', 1200],
    ['MYR', '-0', 0],
    ['MYR', '1.234', null],
    ['MYR', '0,05', null],
    ['MYR', '', null],
    ['MYR', '1e3', null],
    ['MYR', '.5', null],
    ['JPY', '250', 250],
    ['JPY', '-3', -3],
    ['JPY', '2.5', null],
    ['KWD', '1.234', 1234],
    ['KWD', '0.5', 500],
    ['KWD', '-0.001', -1],
    ['KWD', '1.2345', null],
    ['MYR', '90071992547409.93', null],
  ])('%s "%s" reads as %s minor units', (currency, text, expected) => {
    expect(parseStrictAmount(text, currency)).toBe(expected);
  });

  it.each([
    [1250, 'MYR', '12.50'],
    [-5, 'MYR', '-0.05'],
    [1250, 'JPY', '1250'],
    [1250, 'KWD', '1.250'],
    [7, 'KWD', '0.007'],
  ])('%s minor units of %s show as "%s"', (minor, currency, text) => {
    expect(amountInputText(minor, currency)).toBe(text);
  });

  it.each([
    ['12.5', 'MYR', false, 1250],
    ['12.345', 'MYR', false, null],
    ['-0.02', 'MYR', false, -2],
    ['-0.02', 'MYR', true, null],
    ['1500', 'JPY', true, 1500],
    ['1500.6', 'JPY', true, null],
    ['0.125', 'KWD', true, 125],
    ['2', 'KWD', false, 2000],
    ['', 'MYR', true, 0],
    ['', 'MYR', false, null],
    ['abc', 'MYR', true, null],
  ])('input "%s" in %s (floor at zero: %s) stores %s', (text, currency, floorAtZero, expected) => {
    expect(amountFromInput(text, currency, floorAtZero)).toBe(expected);
  });

  it('round-trips every shown amount back to the same minor units', () => {
    for (const currency of ['JPY', 'MYR', 'KWD']) {
      for (const minor of [0, 1, 9, 10, 99, 100, 12345, -1, -12345]) {
        expect(amountFromInput(amountInputText(minor, currency), currency)).toBe(minor);
        expect(parseStrictAmount(amountInputText(minor, currency), currency)).toBe(minor);
      }
    }
  });
});

describe('tax rates in percent', () => {
  it.each([
    ['8', 800],
    ['8.25', 825],
    ['0', 0],
    ['1000', 100_000],
    ['6.5', 650],
    ['1000.01', null],
    ['-1', null],
    ['8.255', null],
    ['', null],
    ['8,5', null],
  ])('"%s" is %s basis points', (text, expected) => {
    expect(parsePercentBasisPoints(text)).toBe(expected);
  });

  it.each([
    [800, '8'],
    [825, '8.25'],
    [650, '6.5'],
    [5, '0.05'],
    [0, '0'],
    [100_000, '1000'],
  ])('%s basis points show as "%s" and read back the same', (basisPoints, text) => {
    expect(percentInputText(basisPoints)).toBe(text);
    expect(parsePercentBasisPoints(text)).toBe(basisPoints);
  });
});
