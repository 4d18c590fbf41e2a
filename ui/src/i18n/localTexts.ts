// Small three-language tables that some screens keep beside the catalogue
// (the office ribbon, the global search, several operations screens). Each
// table holds the same keys in every language; the screen picks the table of
// the user's language, English while no start-up payload is held.
import { useLanguage } from './useLanguage';
import type { LanguageCode } from './types';

export type LocalTexts<Key extends string> = Readonly<Record<LanguageCode, Readonly<Record<Key, string>>>>;

/** Declares a table; the type demands every key in every language. */
export function defineLocalTexts<Key extends string>(table: LocalTexts<Key>): LocalTexts<Key> {
  return table;
}

/** The texts of the user's current language. */
export function useLocalTexts<Key extends string>(table: LocalTexts<Key>): Readonly<Record<Key, string>> {
  return table[useLanguage().locale];
}

/** Keys that a language lacks or leaves blank, by language: empty when the table is complete. */
export function incompleteLocalTexts(table: Readonly<Record<string, Readonly<Record<string, string>>>>): string[] {
  const languages: LanguageCode[] = ['en', 'zh-CN', 'ms-MY'];
  const keys = new Set(languages.flatMap((language) => Object.keys(table[language] ?? {})));
  const problems: string[] = [];
  for (const language of languages) {
    for (const key of keys) {
      const text = table[language]?.[key];
      if (typeof text !== 'string' || text.trim() === '') problems.push(`${language}: ${key}`);
    }
  }
  return problems;
}
