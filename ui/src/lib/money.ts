// Exact conversions between the texts of amount, percent and quantity fields
// and the integers the back end works with. No floating point touches an
// amount: texts are read digit by digit, and the number of decimals of a
// currency comes from the one exponent table.
import { currencyExponent } from './currency';

const MAX_SAFE = BigInt(Number.MAX_SAFE_INTEGER);

/**
 * The largest amount of minor units one amount or one document total may
 * hold, as the back end refuses beyond it (90,000,000,000.00 in a currency of
 * two decimals): a thousandth of 2^53 - 1, so that the lines of a document
 * and the documents of a company add up within the integers the page holds
 * exactly.
 */
export const MAX_AMOUNT_MINOR = 9_000_000_000_000;

/** Integer value of a decimal text scaled by 10^digits, rounded half up. */
function scaledBigInt(whole: string, fraction: string, digits: number, round: boolean): bigint {
  const kept = fraction.slice(0, digits).padEnd(digits, '0');
  let value = BigInt(`${whole}${kept}` || '0');
  if (round && fraction.length > digits && fraction.charCodeAt(digits) >= '5'.charCodeAt(0)) value += 1n;
  return value;
}

/** As scaledBigInt; null past 2^53 - 1. */
function scaledDecimal(whole: string, fraction: string, digits: number, round: boolean): number | null {
  const value = scaledBigInt(whole, fraction, digits, round);
  if (value > MAX_SAFE) return null;
  return Number(value);
}

const DECIMAL = /^(\d+)(?:\.(\d+))?$/;

export interface ParseMinorUnitsOptions {
  /** A leading "-" is accepted (the rounding adjustment). */
  allowNegative?: boolean;
}

/** The sign and magnitude of a typed amount in the currency's digits, or null when the text has another shape. */
function typedAmount(text: string, currencyCode: string, options: ParseMinorUnitsOptions): { negative: boolean; magnitude: bigint } | null {
  let body = text.trim();
  let negative = false;
  if (options.allowNegative === true && body.startsWith('-')) {
    negative = true;
    body = body.slice(1);
  }
  const match = DECIMAL.exec(body);
  if (match === null) return null;
  const digits = currencyExponent(currencyCode);
  const fraction = match[2] ?? '';
  if (match[2] !== undefined && (digits === 0 || fraction.length > digits)) return null;
  return { negative, magnitude: scaledBigInt(match[1] ?? '', fraction, digits, false) };
}

/**
 * Minor units of a typed amount, or null when the text is not one: after
 * trimming, digits with an optional point and at most as many decimals as the
 * currency has (none for JPY, three for KWD). More decimals are refused, not
 * rounded; the value may not pass MAX_AMOUNT_MINOR.
 */
export function parseMinorUnits(text: string, currencyCode: string, options: ParseMinorUnitsOptions = {}): number | null {
  const typed = typedAmount(text, currencyCode, options);
  if (typed === null || typed.magnitude > BigInt(MAX_AMOUNT_MINOR)) return null;
  const magnitude = Number(typed.magnitude);
  return typed.negative && magnitude !== 0 ? -magnitude : magnitude;
}

/** Whether the text is an amount in the currency's digits that passes MAX_AMOUNT_MINOR (so parseMinorUnits refuses it). */
export function isAmountOverLimit(text: string, currencyCode: string, options: ParseMinorUnitsOptions = {}): boolean {
  const typed = typedAmount(text, currencyCode, options);
  return typed !== null && typed.magnitude > BigInt(MAX_AMOUNT_MINOR);
}

/**
 * The text of an amount of minor units: the currency's number of decimals,
 * zero-padded, "-" for negatives ("12.50" MYR, "1250" JPY, "1.250" KWD).
 * A value that is not an exact integer is a programming error.
 */
export function formatMinorUnits(minorUnits: number, currencyCode: string): string {
  if (!Number.isSafeInteger(minorUnits)) throw new RangeError(`not a whole amount of minor units: ${minorUnits}`);
  const digits = currencyExponent(currencyCode);
  const text = Math.abs(minorUnits).toString().padStart(digits + 1, '0');
  const whole = text.slice(0, text.length - digits);
  const fraction = text.slice(text.length - digits);
  return `${minorUnits < 0 ? '-' : ''}${whole}${digits > 0 ? `.${fraction}` : ''}`;
}

/** The sign every printed document writes before a negative amount's digits: U+2212, the minus sign. */
export const DOCUMENT_MINUS = '\u2212';

/**
 * An amount as every printed document writes it, in every language and in
 * the back end's PDF alike: the currency code, a blank, the minus sign
 * U+2212 for a negative amount, the whole part grouped by "," in threes and
 * "." with the currency's decimals ("MYR 1,234.50", "MYR \u22120.03",
 * "JPY \u22121,250"). A value that is not an exact integer is a programming error.
 */
export function formatDocumentMoney(minorUnits: number, currencyCode: string): string {
  const plain = formatMinorUnits(Math.abs(minorUnits), currencyCode);
  const [whole = '', fraction] = plain.split('.');
  const grouped = whole.replace(/\B(?=(\d{3})+(?!\d))/g, ',');
  return `${currencyCode} ${minorUnits < 0 ? DOCUMENT_MINUS : ''}${grouped}${fraction === undefined ? '' : `.${fraction}`}`;
}

/**
 * Basis points of a percent text: 0 to 100 inclusive, times 100, rounded half
 * up at the third decimal; an empty field is 0; anything else is null.
 */
export function parsePercentToBasisPoints(text: string): number | null {
  const body = text.trim();
  if (body === '') return 0;
  const match = DECIMAL.exec(body);
  if (match === null) return null;
  const basisPoints = scaledDecimal(match[1] ?? '', match[2] ?? '', 2, true);
  if (basisPoints === null || basisPoints > 10_000) return null;
  return basisPoints;
}

export const QUANTITY_SCALE = 1000;

export interface ScaledQuantity {
  quantityScaled: number;
  quantityScale: number;
}

/** A quantity text as thousandths, rounded half up; null unless it is above 0. */
export function parseQuantity(text: string): ScaledQuantity | null {
  if (/^[+-]/.test(text.trim())) return null;
  const scaled = parseSignedThousandths(text);
  if (scaled === null || scaled <= 0) return null;
  return { quantityScaled: scaled, quantityScale: QUANTITY_SCALE };
}

/**
 * A signed quantity text as thousandths: an optional "-" or "+", then digits
 * with an optional point; the magnitude rounded half up at the third decimal
 * (so half away from zero: "1.2345" is 1235, "-2.0005" is -2001). Null when
 * the text is not such a number or passes 2^53 - 1; "0" is 0.
 */
export function parseSignedThousandths(text: string): number | null {
  let body = text.trim();
  const negative = body.startsWith('-');
  if (negative || body.startsWith('+')) body = body.slice(1);
  const match = DECIMAL.exec(body);
  if (match === null) return null;
  const magnitude = scaledDecimal(match[1] ?? '', match[2] ?? '', 3, true);
  if (magnitude === null) return null;
  return negative && magnitude !== 0 ? -magnitude : magnitude;
}

/**
 * A scaled quantity as a plain decimal text: the scaled value divided by its
 * scale, exact for scales that are powers of ten, without trailing zeros
 * ("2", "1.5", "0.125"). Other scales divide as numbers.
 */
export function formatScaledQuantity(quantityScaled: number, quantityScale: number): string {
  if (quantityScale <= 0) return String(quantityScaled);
  const digits = Math.log10(quantityScale);
  if (!Number.isInteger(digits) || !Number.isSafeInteger(quantityScaled)) return String(quantityScaled / quantityScale);
  const text = Math.abs(quantityScaled).toString().padStart(digits + 1, '0');
  const whole = text.slice(0, text.length - digits);
  const fraction = text.slice(text.length - digits).replace(/0+$/, '');
  return `${quantityScaled < 0 ? '-' : ''}${whole}${fraction === '' ? '' : `.${fraction}`}`;
}
