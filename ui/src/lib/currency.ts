// Minor-unit digits of a currency. One table serves the back end and the
// page (config/currency-exponents.json, from which the program's table is
// generated at build time). Digits never come from the platform's currency data.
import table from '../../../config/currency-exponents.json';

const EXPONENTS: Readonly<Record<string, number>> = table.exponents;
const DEFAULT_EXPONENT: number = table.default;

const cache = new Map<string, number>();

/** Number of minor-unit digits of the currency (code in any letter case). */
export function currencyExponent(currencyCode: string): number {
  const code = currencyCode.toUpperCase();
  const cached = cache.get(code);
  if (cached !== undefined) return cached;
  const exponent = EXPONENTS[code] ?? DEFAULT_EXPONENT;
  cache.set(code, exponent);
  return exponent;
}

/** How many codes the exponent cache holds (for tests). */
export function currencyExponentCacheSize(): number {
  return cache.size;
}

/** The smallest step of an amount field, one minor unit: "0.01", "1", "0.001". */
export function minorUnitStep(currencyCode: string): string {
  const exponent = currencyExponent(currencyCode);
  return exponent === 0 ? '1' : `0.${'0'.repeat(exponent - 1)}1`;
}
