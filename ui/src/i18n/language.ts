// The user's language: the three codes, the default, the formatting locale of
// each, and the hook that reads the language from the start-up payload.
import { useApp } from '../app/appContext';
import { enumTexts } from '../api/generated/contract';
import type { LanguageCode } from './types';

/** The languages, in the program's order. */
export const LANGUAGE_CODES: readonly LanguageCode[] = enumTexts.Locale;

export const DEFAULT_LANGUAGE: LanguageCode = 'en';

export function isLanguageCode(value: unknown): value is LanguageCode {
  return LANGUAGE_CODES.some((code) => code === value);
}

/** The locale that amounts, numbers and dates are formatted in. */
export function toIntlLocale(language: LanguageCode): string {
  return language === 'en' ? 'en-MY' : language;
}

/** The language of the start-up payload; English while none is held. */
export function useLanguageCode(): LanguageCode {
  const stored = useApp().bootstrap?.locale;
  return isLanguageCode(stored) ? stored : DEFAULT_LANGUAGE;
}
