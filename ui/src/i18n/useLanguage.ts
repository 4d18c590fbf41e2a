import { useMemo } from 'react';
import { MESSAGE_CATALOG, type MessageKey } from './catalog';
import { toIntlLocale, useLanguageCode } from './language';
import { useTexts, type Translate } from './texts';
import type { LanguageCode } from './types';

export interface LanguageValue {
  locale: LanguageCode;
  intlLocale: string;
  /** The message catalogue's lookup. */
  t: Translate<MessageKey>;
}

/**
 * The user's language from the start-up payload ("en" while none is held),
 * its formatting locale and the catalogue's lookup. The lookup function stays
 * the same while the language does, so work that depends on it restarts only
 * when the language changes.
 */
export function useLanguage(): LanguageValue {
  const locale = useLanguageCode();
  const t = useTexts(MESSAGE_CATALOG);
  return useMemo(() => ({ locale, intlLocale: toIntlLocale(locale), t }), [locale, t]);
}
