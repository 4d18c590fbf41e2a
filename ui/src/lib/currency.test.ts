// @vitest-environment node
import { readFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';
import table from './currency-exponents.json';
import { currencyExponent, currencyExponentCacheSize, minorUnitStep } from './currency';

/** Reads the back end's exponent table out of its source file. */
function backEndTable(): { exponents: Record<string, number>; defaultExponent: number } {
  const source = readFileSync(new URL('../../../src/domain/money/currency.cpp', import.meta.url), 'utf8');
  const array = /kExponents\s*\{\{([\s\S]*?)\}\};/.exec(source);
  const fallback = /kDefaultExponent\s*=\s*(\d+)\s*;/.exec(source);
  if (!array || !fallback) throw new Error('the exponent table of currency.cpp was not found');
  const exponents: Record<string, number> = {};
  for (const entry of array[1]!.matchAll(/\{\s*"([A-Z]{3})"\s*,\s*(\d+)\s*\}/g)) {
    exponents[entry[1]!] = Number(entry[2]);
  }
  return { exponents, defaultExponent: Number(fallback[1]) };
}

describe('currency exponents', () => {
  it('match the back end’s table entry for entry', () => {
    const backEnd = backEndTable();
    expect(Object.keys(backEnd.exponents).length).toBeGreaterThan(0);
    expect(table.exponents).toEqual(backEnd.exponents);
    expect(table.default).toBe(backEnd.defaultExponent);
  });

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
