// The message catalogue: one flat dictionary per language, assembled once
// when the script loads, and the lookup with placeholder replacement.
import { EN_MESSAGES } from './messages/en';
import { MS_ABOUT_MESSAGES, MS_COMPANION_MESSAGES, MS_MESSAGES, MS_PDF_MESSAGES, MS_RECORDS_MESSAGES } from './messages/ms-MY';
import { PRODUCT_SYNC_MESSAGES, PRODUCT_SYNC_V2_MESSAGES } from './messages/productSync';
import { ZH_ABOUT_MESSAGES, ZH_COMPANION_MESSAGES, ZH_MESSAGES, ZH_PDF_MESSAGES, ZH_RECORDS_MESSAGES } from './messages/zh-CN';
import type { LanguageCode, MessageParams, MessageTable } from './types';

export type { LanguageCode, MessageParams, MessageTable } from './types';

export interface LanguageOption {
  value: LanguageCode;
  labelKey: string;
}

/** The selectable languages, in display order. */
export const LANGUAGE_OPTIONS: readonly LanguageOption[] = Object.freeze([
  { value: 'en', labelKey: 'settings.english' },
  { value: 'zh-CN', labelKey: 'settings.chinese' },
  { value: 'ms-MY', labelKey: 'settings.malay' },
]);

export const DEFAULT_LANGUAGE: LanguageCode = 'en';

/** Merges tables in order; a key in a later table replaces the earlier text. */
function assemble(...tables: MessageTable[]): MessageTable {
  return Object.freeze(Object.assign({}, ...tables) as Record<string, string>);
}

export const MESSAGE_CATALOG: Readonly<Record<LanguageCode, MessageTable>> = Object.freeze({
  en: assemble(PRODUCT_SYNC_MESSAGES.en, PRODUCT_SYNC_V2_MESSAGES.en, EN_MESSAGES),
  'zh-CN': assemble(
    PRODUCT_SYNC_MESSAGES['zh-CN'],
    PRODUCT_SYNC_V2_MESSAGES['zh-CN'],
    ZH_PDF_MESSAGES,
    ZH_RECORDS_MESSAGES,
    ZH_COMPANION_MESSAGES,
    ZH_ABOUT_MESSAGES,
    ZH_MESSAGES,
  ),
  'ms-MY': assemble(
    PRODUCT_SYNC_MESSAGES['ms-MY'],
    PRODUCT_SYNC_V2_MESSAGES['ms-MY'],
    MS_PDF_MESSAGES,
    MS_RECORDS_MESSAGES,
    MS_COMPANION_MESSAGES,
    MS_ABOUT_MESSAGES,
    MS_MESSAGES,
  ),
});

export function isLanguageCode(value: unknown): value is LanguageCode {
  return value === 'en' || value === 'zh-CN' || value === 'ms-MY';
}

/**
 * The text of `key` in `language` with each given parameter's placeholder
 * replaced, parameters taken in the order the caller listed them. Without
 * parameters the text is answered unchanged; placeholders without a parameter
 * stay as written. A key the dictionary lacks gives the empty text.
 */
export function translate(language: LanguageCode, key: string, params?: MessageParams): string {
  const dictionary = MESSAGE_CATALOG[language] ?? MESSAGE_CATALOG[DEFAULT_LANGUAGE];
  let text = dictionary[key] ?? '';
  if (params === undefined) return text;
  for (const [name, value] of Object.entries(params)) {
    text = text.split(`{${name}}`).join(typeof value === 'number' ? plainNumber(value) : value);
  }
  return text;
}

/** Numbers go into texts in plain digits, without a group separator. */
function plainNumber(value: number): string {
  return String(value);
}

/** The locale that amounts, numbers and dates are formatted in. */
export function toIntlLocale(language: LanguageCode): string {
  return language === 'en' ? 'en-MY' : language;
}

/** Placeholder names that a text holds, in order of appearance. */
export function placeholdersOf(text: string): string[] {
  return Array.from(text.matchAll(/\{([A-Za-z]+)\}/g), (match) => match[1] ?? '');
}
