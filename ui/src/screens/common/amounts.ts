// Amount texts of the company screens, converted with the currency's own
// minor-unit digits (0 for JPY, 3 for KWD, 2 for MYR ...), never a fixed
// factor of 100.
import { formatMinorUnits, parseMinorUnits } from '../../lib/money';

/**
 * Minor units of a typed amount, or null when the text is not one: after
 * trimming, an optional minus sign, digits and, for currencies with minor
 * units, a point with one up to the currency's number of digits ("0.5" is
 * fifty cents). Nothing else is accepted: no comma, no exponent, no blank.
 */
export function parseStrictAmount(text: string, currencyCode: string): number | null {
  return parseMinorUnits(text, currencyCode, { allowNegative: true });
}

/** The amount of a minor-unit value as an input shows it: "12.50" (MYR), "1250" (JPY), "1.250" (KWD). */
export function amountInputText(minorUnits: number, currencyCode: string): string {
  return formatMinorUnits(minorUnits, currencyCode);
}

/**
 * Minor units of an amount typed into an amount input, exactly with the
 * currency's digits; null when the text is not an amount. `floorAtZero`
 * marks charges that cannot be negative: a blank field is 0 and a minus sign
 * is refused.
 */
export function amountFromInput(text: string, currencyCode: string, floorAtZero = false): number | null {
  if (text.trim() === '') return floorAtZero ? 0 : null;
  return parseMinorUnits(text, currencyCode, { allowNegative: !floorAtZero });
}

/**
 * A tax rate typed in percent as basis points, or null: digits with an
 * optional point and one or two decimals, from 0 to 1000 %.
 */
export function parsePercentBasisPoints(text: string): number | null {
  const match = /^(\d+)(?:\.(\d{1,2}))?$/.exec(text.trim());
  if (match === null) return null;
  const basisPoints = Math.round(Number(`${match[1]}.${match[2] ?? '0'}`) * 100);
  if (!Number.isSafeInteger(basisPoints) || basisPoints < 0 || basisPoints > 100_000) return null;
  return basisPoints;
}

/** A rate of basis points as the percent text a rate field shows: "6", "6.5", "6.25". */
export function percentInputText(basisPoints: number): string {
  const whole = Math.trunc(basisPoints / 100);
  const hundredths = Math.abs(basisPoints % 100);
  if (hundredths === 0) return String(whole);
  return `${whole}.${String(hundredths).padStart(2, '0').replace(/0$/, '')}`;
}
