// Display formatting: money in minor units, business dates and contact names,
// in the locale that toIntlLocale gives for the user's language.
import type { Money } from '../api/generated/contract';
import { currencyExponent } from './currency';
import { formatMinorUnits } from './money';

/** An amount in minor units of its currency, as the program answers money. */
export type MoneyValue = Money;

export const DEFAULT_FORMAT_LOCALE = 'en-MY';

const NO_BREAK_SPACE = /\u00a0|\u202f/g;
const formatters = new Map<string, Intl.NumberFormat | null>();

function currencyFormatter(locale: string, currencyCode: string): Intl.NumberFormat | null {
  const key = `${locale}:${currencyCode}`;
  if (formatters.has(key)) return formatters.get(key) ?? null;
  const digits = currencyExponent(currencyCode);
  let formatter: Intl.NumberFormat | null;
  try {
    formatter = new Intl.NumberFormat(locale, {
      style: 'currency',
      currency: currencyCode,
      currencyDisplay: 'code',
      minimumFractionDigits: digits,
      maximumFractionDigits: digits,
    });
  } catch {
    formatter = null;
  }
  formatters.set(key, formatter);
  return formatter;
}

/** Writes minor units as a plain decimal: exactly the currency's digits, a point, no grouping. */
export const minorUnitsToInput = formatMinorUnits;

/** Money for display, e.g. "MYR 1,234.56" in en-MY; no-break spaces become plain ones. */
export function formatCurrency(value: MoneyValue, locale: string = DEFAULT_FORMAT_LOCALE): string {
  const formatter = currencyFormatter(locale, value.currencyCode);
  if (formatter === null) return `${value.currencyCode} ${minorUnitsToInput(value.minorUnits, value.currencyCode)}`;
  // The exact decimal text (lib/money), never a binary fraction of it.
  const amount = minorUnitsToInput(value.minorUnits, value.currencyCode) as `${number}`;
  return formatter.format(amount).replace(NO_BREAK_SPACE, ' ');
}

/** Minor units of an amount typed by the user, or null (exact; see lib/money). */
export { parseMinorUnits } from './money';

// Making a formatter costs far more than using one; lists format a date per row.
const dateFormatters = new Map<string, Intl.DateTimeFormat>();

/** A business date "YYYY-MM-DD" as day, short month and year in the locale. */
export function formatDate(isoDate: string, locale: string = DEFAULT_FORMAT_LOCALE): string {
  const date = new Date(`${isoDate}T00:00:00`);
  if (Number.isNaN(date.getTime())) return isoDate;
  let formatter = dateFormatters.get(locale);
  if (formatter === undefined) {
    formatter = new Intl.DateTimeFormat(locale, { day: 'numeric', month: 'short', year: 'numeric' });
    dateFormatters.set(locale, formatter);
  }
  return formatter.format(date);
}

const monthFormatters = new Map<string, Intl.DateTimeFormat>();

/** The locale's short month name formatter ("Jan"), made once per locale. */
export function shortMonthFormatter(locale: string = DEFAULT_FORMAT_LOCALE): Intl.DateTimeFormat {
  let formatter = monthFormatters.get(locale);
  if (formatter === undefined) {
    formatter = new Intl.DateTimeFormat(locale, { month: 'short' });
    monthFormatters.set(locale, formatter);
  }
  return formatter;
}

const compactFormatters = new Map<string, Intl.NumberFormat>();

/** The locale's compact number formatter ("1.2K", one fraction digit at most), made once per locale. */
export function compactNumberFormatter(locale: string = DEFAULT_FORMAT_LOCALE): Intl.NumberFormat {
  let formatter = compactFormatters.get(locale);
  if (formatter === undefined) {
    formatter = new Intl.NumberFormat(locale, { notation: 'compact', maximumFractionDigits: 1 });
    compactFormatters.set(locale, formatter);
  }
  return formatter;
}

/** The local calendar date of a point in time, "YYYY-MM-DD". */
export function toIsoDate(date: Date): string {
  const month = String(date.getMonth() + 1).padStart(2, '0');
  const day = String(date.getDate()).padStart(2, '0');
  return `${date.getFullYear()}-${month}-${day}`;
}

export interface ContactNameFields {
  displayName?: string | null;
  firstName?: string | null;
  lastName?: string | null;
}

/** The name shown for a contact: its display name, else first and last name. */
export function contactDisplayName(contact: ContactNameFields): string {
  const display = (contact.displayName ?? '').trim();
  if (display !== '') return display;
  return [contact.firstName, contact.lastName]
    .map((part) => (part ?? '').trim())
    .filter((part) => part !== '')
    .join(' ');
}

/**
 * The moment of a stored time text: the database's UTC "YYYY-MM-DD HH:MM:SS"
 * (or an ISO time with its zone, as the preview writes); null when unreadable.
 */
export function storedMoment(createdAt: string): Date | null {
  const stored = /^(\d{4}-\d{2}-\d{2})[ T](\d{2}:\d{2}:\d{2})$/.exec(createdAt);
  const moment = new Date(stored === null ? createdAt : `${stored[1]}T${stored[2]}Z`);
  return Number.isNaN(moment.getTime()) ? null : moment;
}

/** The stored time in the locale's date and time format; the text itself when unreadable. */
export function formatStoredTime(createdAt: string, locale: string): string {
  const moment = storedMoment(createdAt);
  return moment === null ? createdAt : moment.toLocaleString(locale, { dateStyle: 'medium', timeStyle: 'short' });
}
