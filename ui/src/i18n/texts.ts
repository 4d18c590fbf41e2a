// The one way the page looks texts up. A text table holds the same keys in
// each of the three languages; the message catalogue is one such table, and a
// screen's own small dictionary is another. Keys are checked by the type
// checker: a key that a table lacks does not compile, so no lookup ever comes
// back empty.
import { useCallback } from 'react';
import type { LanguageCode, MessageParams } from './types';
import { LANGUAGE_CODES, useLanguageCode } from './language';

/** A table of texts: every key in every language. */
export type TextTable<Key extends string> = Readonly<Record<LanguageCode, Readonly<Record<Key, string>>>>;

/** The lookup of one table in the user's language: the text of `key`, its placeholders filled. */
export type Translate<Key extends string> = (key: Key, params?: MessageParams) => string;

/** The keys of a table. */
export type TextKey<Table> = Table extends TextTable<infer Key> ? Key : never;

/** Declares a table; the type demands every key in every language. */
export function defineTexts<Key extends string>(table: TextTable<Key>): TextTable<Key> {
  return table;
}

/**
 * The text with each given parameter's "{name}" placeholder replaced, in the
 * order the caller listed them; numbers in plain digits. Placeholders without
 * a parameter stay as written.
 */
export function fillPlaceholders(text: string, params?: MessageParams): string {
  if (params === undefined) return text;
  let filled = text;
  for (const [name, value] of Object.entries(params)) {
    filled = filled.split(`{${name}}`).join(String(value));
  }
  return filled;
}

const pluralRules = new Map<LanguageCode, Intl.PluralRules>();

/** The plural category of `count` in `language` ("one", "other", …). */
function pluralCategory(language: LanguageCode, count: number): Intl.LDMLPluralRule {
  let rules = pluralRules.get(language);
  if (rules === undefined) {
    rules = new Intl.PluralRules(language);
    pluralRules.set(language, rules);
  }
  return rules.select(count);
}

/**
 * The text of `key` in `language`. A text counting something (a numeric
 * `count` parameter) may have a form per plural category of the language
 * beside it, as "key#one"; the text of the key itself is the "other" form, so
 * "{count} groups" reads "1 group" where the language tells one from many. A
 * key outside the table cannot be written without a cast; should one come
 * through anyway, the key itself is shown, so the fault is visible rather
 * than a blank.
 */
export function lookupText<Key extends string>(
  table: TextTable<Key>,
  language: LanguageCode,
  key: Key,
  params?: MessageParams,
): string {
  const texts: Readonly<Record<string, string>> | undefined = table[language];
  const count = params?.count;
  const form = typeof count === 'number' ? texts?.[`${key}#${pluralCategory(language, count)}`] : undefined;
  const text: string | undefined = form ?? texts?.[key] ?? table.en[key];
  return fillPlaceholders(text ?? key, params);
}

/**
 * The lookup of `table` in the user's language (English while no start-up
 * payload is held). The function stays the same while the language does.
 */
export function useTexts<Key extends string>(table: TextTable<Key>): Translate<Key> {
  const language = useLanguageCode();
  return useCallback((key: Key, params?: MessageParams) => lookupText(table, language, key, params), [table, language]);
}

/** Keys that a language lacks or leaves blank, by language: empty when the table is complete. */
export function incompleteTexts(table: Readonly<Record<string, Readonly<Record<string, string>>>>): string[] {
  const languages = LANGUAGE_CODES;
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
