import { useCallback, useMemo } from 'react';
import { useApp } from '../app/appContext';
import { DEFAULT_LANGUAGE, isLanguageCode, toIntlLocale, translate } from './catalog';
import type { LanguageCode, MessageParams } from './types';

export interface LanguageValue {
  locale: LanguageCode;
  intlLocale: string;
  t: (key: string, params?: MessageParams) => string;
}

/**
 * The user's language from the start-up payload ("en" while none is held),
 * its formatting locale and the lookup. The lookup function stays the same
 * while the language does, so work that depends on it restarts only when the
 * language changes.
 */
export function useLanguage(): LanguageValue {
  const { bootstrap } = useApp();
  const stored = bootstrap?.locale;
  const locale: LanguageCode = isLanguageCode(stored) ? stored : DEFAULT_LANGUAGE;
  const t = useCallback((key: string, params?: MessageParams) => translate(locale, key, params), [locale]);
  return useMemo(() => ({ locale, intlLocale: toIntlLocale(locale), t }), [locale, t]);
}
