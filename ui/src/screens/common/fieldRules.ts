// Checks of what a field holds, shared by the forms of every screen. A field
// whose text cannot be taken says so beside itself and keeps the text; it is
// never cut, rounded or put back silently.
import type { FieldRule } from '../../api/generated/contract';
import { defineTexts, type Translate } from '../../i18n/texts';
import { currencyExponent } from '../../lib/currency';
import { formatMinorUnits, isAmountOverLimit, MAX_AMOUNT_MINOR } from '../../lib/money';
import { amountFromInput } from './amounts';

export const FIELD_TEXTS = defineTexts({
  en: {
    tooShort: 'Enter at least {min} characters.',
    tooLong: 'Use {max} characters or fewer.',
    wholeNumber: 'Enter a whole number from {min} to {max}.',
    amount: 'Enter an amount such as {example}.',
    amountNotNegative: 'Enter an amount of 0 or more, such as {example}.',
    amountTooLarge: 'Enter an amount of at most {max}.',
    email: 'Enter a valid email address.',
  },
  'zh-CN': {
    tooShort: '请至少输入 {min} 个字符。',
    tooLong: '请使用不超过 {max} 个字符。',
    wholeNumber: '请输入 {min} 到 {max} 之间的整数。',
    amount: '请输入金额，例如 {example}。',
    amountNotNegative: '请输入 0 或以上的金额，例如 {example}。',
    amountTooLarge: '请输入不超过 {max} 的金额。',
    email: '请输入有效的电子邮件地址。',
  },
  'ms-MY': {
    tooShort: 'Masukkan sekurang-kurangnya {min} aksara.',
    tooLong: 'Gunakan {max} aksara atau kurang.',
    wholeNumber: 'Masukkan nombor bulat dari {min} hingga {max}.',
    amount: 'Masukkan amaun seperti {example}.',
    amountNotNegative: 'Masukkan amaun 0 atau lebih, seperti {example}.',
    amountTooLarge: 'Masukkan amaun tidak melebihi {max}.',
    email: 'Masukkan alamat e-mel yang sah.',
  },
});

export type FieldTextKey = keyof (typeof FIELD_TEXTS)['en'];
export type FieldTranslate = Translate<FieldTextKey>;

/** Characters as the back end counts them (code points), after trimming. */
export function characterCount(text: string): number {
  return Array.from(text.trim()).length;
}

/**
 * The rules the program declares beside its commands' input fields, by input
 * record and key (the contract's): a form takes a field's limit from here, so
 * that it is written once, beside the field in the program.
 */
export { fieldRules } from '../../api/generated/contract';

/**
 * A text field's length limits as the program declares them, with the
 * fewest characters a form asks for itself where it asks for some.
 */
export function ruleLimits(rule: FieldRule, min?: number): { min?: number; max: number } {
  return min === undefined ? { max: rule.max } : { min, max: rule.max };
}

/** The problem of a text field's length, or null: `min` counts the trimmed text. */
export function lengthProblem(t: FieldTranslate, text: string, limits: { min?: number; max?: number }): string | null {
  const count = characterCount(text);
  if (limits.min !== undefined && count < limits.min) return t('tooShort', { min: limits.min });
  if (limits.max !== undefined && count > limits.max) return t('tooLong', { max: limits.max });
  return null;
}

/**
 * The problem of an e-mail address that may be left blank, or null: as the
 * back end reads one, an "@" that is not the first character, followed by a
 * part that holds a "." and does not begin with one, and no final ".".
 */
export function emailProblem(t: FieldTranslate, text: string): string | null {
  const email = text.trim();
  if (email === '') return null;
  const at = email.indexOf('@');
  const domain = email.slice(at + 1);
  const valid = at > 0 && domain.includes('.') && !domain.startsWith('.') && !email.endsWith('.');
  return valid ? null : t('email');
}

/** A whole number from `min` to `max`, or null when the text is not one. */
export function wholeNumberIn(text: string, min: number, max: number): number | null {
  const body = text.trim();
  if (!/^-?\d+$/.test(body)) return null;
  const value = Number(body);
  return Number.isSafeInteger(value) && value >= min && value <= max ? value : null;
}

export function wholeNumberProblem(t: FieldTranslate, text: string, min: number, max: number): string | null {
  return wholeNumberIn(text, min, max) === null ? t('wholeNumber', { min, max }) : null;
}

/** The problem of an amount text in the currency's own digits (a well-formed amount past MAX_AMOUNT_MINOR says so), or null. */
export function amountProblem(t: FieldTranslate, text: string, currencyCode: string, floorAtZero: boolean): string | null {
  if (amountFromInput(text, currencyCode, floorAtZero) !== null) return null;
  if (isAmountOverLimit(text, currencyCode, { allowNegative: !floorAtZero })) {
    return t('amountTooLarge', { max: formatMinorUnits(MAX_AMOUNT_MINOR, currencyCode) });
  }
  const example = formatMinorUnits(1250 * 10 ** Math.max(0, currencyExponent(currencyCode) - 2), currencyCode);
  return t(floorAtZero && text.trim().startsWith('-') ? 'amountNotNegative' : 'amount', { example });
}
