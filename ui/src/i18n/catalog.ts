// The message catalogue: one flat dictionary per language, and its lookup.
// The English tables decide the keys; a language whose tables lack a key, or
// hold one that English lacks, does not compile. English is part of the
// page's first script; another language is loaded when the start-up payload
// asks for it (loadLanguage), and until then its lookups answer in English.
import { EN_MESSAGES } from './messages/en';
import { PRODUCT_SYNC_MESSAGES, PRODUCT_SYNC_V2_MESSAGES } from './messages/productSync';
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
export function dictionary<Merged extends Record<MessageKey, string>>(
  merged: Merged & Record<Exclude<keyof Merged, MessageKey>, never>,
): Readonly<Record<MessageKey, string>> {
  return Object.freeze(merged);
}

type Dictionary = Readonly<Record<MessageKey, string>>;

const loaded: Partial<Record<LanguageCode, Dictionary>> = {
  en: dictionary({ ...PRODUCT_SYNC_MESSAGES.en, ...PRODUCT_SYNC_V2_MESSAGES.en, ...EN_MESSAGES }),
};

/**
 * Every language's dictionary; a language not loaded yet reads as absent,
 * and its lookups fall back to English.
 */
export const MESSAGE_CATALOG = loaded as TextTable<MessageKey>;

const loaders: Record<Exclude<LanguageCode, 'en'>, () => Promise<Dictionary>> = {
  'zh-CN': () => import('./languages/zhCN').then((module) => module.ZH_CN_DICTIONARY),
  'ms-MY': () => import('./languages/msMY').then((module) => module.MS_MY_DICTIONARY),
};
const loading = new Map<LanguageCode, Promise<void>>();

/** Whether lookups in `language` answer in it (English, or a loaded language). */
export function isLanguageLoaded(language: LanguageCode): boolean {
  return loaded[language] !== undefined;
}

/**
 * Loads the dictionary of `language` once; answers at once for English or for
 * anything that is not a language code. A failed load is tried again at the
 * next call.
 */
export function loadLanguage(language: unknown): Promise<void> {
  if (language === 'en' || (language !== 'zh-CN' && language !== 'ms-MY') || loaded[language] !== undefined)
    return Promise.resolve();
  let pending = loading.get(language);
  if (pending === undefined) {
    pending = loaders[language]().then(
      (table) => {
        loaded[language] = table;
      },
      (failure: unknown) => {
        loading.delete(language);
        throw failure;
      },
    );
    loading.set(language, pending);
  }
  return pending;
}

/** The text of `key` in `language`, its placeholders filled from `params`. */
export function translate(language: LanguageCode, key: MessageKey, params?: MessageParams): string {
  return lookupText(MESSAGE_CATALOG, language, key, params);
}

/** Placeholder names that a text holds, in order of appearance. */
export function placeholdersOf(text: string): string[] {
  return Array.from(text.matchAll(/\{([A-Za-z]+)\}/g), (match) => match[1] ?? '');
}
