// The message catalogue: one flat dictionary per language, assembled once
// when the script loads, and its lookup. The English tables decide the keys;
// a language whose tables lack a key, or hold one that English lacks, does not
// compile.
import { EN_MESSAGES } from './messages/en';
import { MS_ABOUT_MESSAGES, MS_COMPANION_MESSAGES, MS_MESSAGES, MS_PDF_MESSAGES, MS_RECORDS_MESSAGES } from './messages/ms-MY';
import { PRODUCT_SYNC_MESSAGES, PRODUCT_SYNC_V2_MESSAGES } from './messages/productSync';
import { ZH_ABOUT_MESSAGES, ZH_COMPANION_MESSAGES, ZH_MESSAGES, ZH_PDF_MESSAGES, ZH_RECORDS_MESSAGES } from './messages/zh-CN';
import { lookupText, type TextTable } from './texts';
import type { LanguageCode, MessageParams } from './types';

export type { LanguageCode, MessageParams, MessageTable } from './types';
export { DEFAULT_LANGUAGE, isLanguageCode, toIntlLocale } from './language';

/** Every key of the catalogue. */
export type MessageKey =
  | keyof typeof EN_MESSAGES
  | keyof (typeof PRODUCT_SYNC_MESSAGES)['en']
  | keyof (typeof PRODUCT_SYNC_V2_MESSAGES)['en'];

export interface LanguageOption {
  value: LanguageCode;
  labelKey: MessageKey;
}

/** The selectable languages, in display order. */
export const LANGUAGE_OPTIONS: readonly LanguageOption[] = Object.freeze([
  { value: 'en', labelKey: 'settings.english' },
  { value: 'zh-CN', labelKey: 'settings.chinese' },
  { value: 'ms-MY', labelKey: 'settings.malay' },
]);

/**
 * One language's dictionary from its merged tables (a key in a later table
 * replaces the earlier text). The type demands every key and no other.
 */
function dictionary<Merged extends Record<MessageKey, string>>(
  merged: Merged & Record<Exclude<keyof Merged, MessageKey>, never>,
): Readonly<Record<MessageKey, string>> {
  return Object.freeze(merged);
}

export const MESSAGE_CATALOG: TextTable<MessageKey> = Object.freeze({
  en: dictionary({ ...PRODUCT_SYNC_MESSAGES.en, ...PRODUCT_SYNC_V2_MESSAGES.en, ...EN_MESSAGES }),
  'zh-CN': dictionary({
    ...PRODUCT_SYNC_MESSAGES['zh-CN'],
    ...PRODUCT_SYNC_V2_MESSAGES['zh-CN'],
    ...ZH_PDF_MESSAGES,
    ...ZH_RECORDS_MESSAGES,
    ...ZH_COMPANION_MESSAGES,
    ...ZH_ABOUT_MESSAGES,
    ...ZH_MESSAGES,
  }),
  'ms-MY': dictionary({
    ...PRODUCT_SYNC_MESSAGES['ms-MY'],
    ...PRODUCT_SYNC_V2_MESSAGES['ms-MY'],
    ...MS_PDF_MESSAGES,
    ...MS_RECORDS_MESSAGES,
    ...MS_COMPANION_MESSAGES,
    ...MS_ABOUT_MESSAGES,
    ...MS_MESSAGES,
  }),
});

/** The text of `key` in `language`, its placeholders filled from `params`. */
export function translate(language: LanguageCode, key: MessageKey, params?: MessageParams): string {
  return lookupText(MESSAGE_CATALOG, language, key, params);
}

/** Placeholder names that a text holds, in order of appearance. */
export function placeholdersOf(text: string): string[] {
  return Array.from(text.matchAll(/\{([A-Za-z]+)\}/g), (match) => match[1] ?? '');
}
