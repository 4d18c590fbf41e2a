// The dates a person enters on a record (a document's, payment's, credit
// note's, refund's, expense's, time entry's or recurring schedule's) are
// checked here, by the same rule the program applies to them: an ISO date
// (YYYY-MM-DD) whose year is 1900 to 2999. A year outside them is taken for a
// slip of the keyboard: a date field fills its year digit by digit ("0002",
// "0020", "0202" on the way to "2025"), a year typed once too often reads
// "20255", and "1825" is a finger on the wrong key. Such a date is refused beside its field, and nothing is saved,
// until the field holds a date of those years.
import { useCallback } from 'react';
import { defineTexts, useTexts } from '../i18n/texts';

export const FIRST_ENTRY_YEAR = 1900;
export const LAST_ENTRY_YEAR = 2999;

/** The bounds of a date input, so that its picker offers only those years. */
export const ENTRY_DATE_MIN = `${FIRST_ENTRY_YEAR}-01-01`;
export const ENTRY_DATE_MAX = `${LAST_ENTRY_YEAR}-12-31`;

/** What keeps a text from being an entered date: blank, not a date, or a date of another year. */
export type EntryDateProblem = 'missing' | 'invalid' | 'year';

const DATE_SHAPE = /^(\d{4,})-(\d{2})-(\d{2})$/;

function isLeapYear(year: number): boolean {
  return (year % 4 === 0 && year % 100 !== 0) || year % 400 === 0;
}

/**
 * Why `text` is not a date a person may enter, or null when it is one. A date
 * of the right shape with a real month and day but a year outside 1900 to
 * 2999 (four digits or more) is 'year'; anything else that is not a date is
 * 'invalid'; a blank text is 'missing'.
 */
export function entryDateProblem(text: string): EntryDateProblem | null {
  if (text.trim() === '') return 'missing';
  const match = DATE_SHAPE.exec(text);
  if (match === null) return 'invalid';
  const [, yearText, monthText, dayText] = match as unknown as [string, string, string, string];
  const month = Number(monthText);
  const day = Number(dayText);
  if (month < 1 || month > 12 || day < 1) return 'invalid';
  const significant = yearText.replace(/^0+/, '');
  const year = significant.length > 4 ? Number.POSITIVE_INFINITY : Number(significant);
  const inRange = year >= FIRST_ENTRY_YEAR && year <= LAST_ENTRY_YEAR;
  // The month's length as a leap year has it, when the year itself is refused.
  const lastDay = month === 2 ? (!inRange || isLeapYear(year) ? 29 : 28) : [31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31][month - 1]!;
  if (day > lastDay) return 'invalid';
  return inRange ? null : 'year';
}

/** Whether `text` is a date a person may enter. */
export const isEntryDate = (text: string): boolean => entryDateProblem(text) === null;

const ENTRY_DATE_TEXTS = defineTexts({
  en: {
    missing: 'Enter a date.',
    invalid: 'Enter a valid date.',
    year: 'Use a date between 1900 and 2999.',
  },
  'zh-CN': {
    missing: '请输入日期。',
    invalid: '请输入有效的日期。',
    year: '请使用 1900 年至 2999 年之间的日期。',
  },
  'ms-MY': {
    missing: 'Masukkan tarikh.',
    invalid: 'Masukkan tarikh yang sah.',
    year: 'Gunakan tarikh antara 1900 dan 2999.',
  },
});

/** The sentence of each problem of an entered date, in the user's language. */
export function useEntryDateText(): (problem: EntryDateProblem) => string {
  const own = useTexts(ENTRY_DATE_TEXTS);
  return useCallback((problem: EntryDateProblem) => own(problem), [own]);
}

/**
 * The refusal of a date field in the user's language: the sentence that
 * says why `text` cannot be taken, or null when it can. A blank optional
 * field is no refusal.
 */
export function useEntryDateRefusal(): (text: string, options?: { optional?: boolean }) => string | null {
  const sentence = useEntryDateText();
  return useCallback(
    (text: string, options: { optional?: boolean } = {}) => {
      const problem = entryDateProblem(text);
      if (problem === null || (problem === 'missing' && options.optional === true)) return null;
      return sentence(problem);
    },
    [sentence],
  );
}
