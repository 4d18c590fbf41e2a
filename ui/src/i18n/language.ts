// The user's language: the three codes, the default, the formatting locale of
// each, and the hook that reads the language from the start-up payload.
import { useApp } from '../app/appContext';
import type { LanguageCode } from './types';

export const DEFAULT_LANGUAGE: LanguageCode = 'en';

export function isLanguageCode(value: unknown): value is LanguageCode {
  return value === 'en' || value === 'zh-CN' || value === 'ms-MY';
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
