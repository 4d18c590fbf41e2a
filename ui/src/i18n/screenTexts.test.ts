// Texts that screens show from their own tables and the catalogue, written in
// each interface language: the labels and sentences that once stayed in
// English on Chinese and Malay screens, and the few that stay English in
// every language because the screen's rules fix them so.
import { beforeAll, describe, expect, it } from 'vitest';
import { BACKUP_TEXTS } from '../screens/backup/backupTexts';
import { INVENTORY_TEXTS } from '../screens/inventory/inventoryTexts';
import { PROJECTS_TEXTS } from '../screens/projects/projectsTexts';
import { RECURRING_TEXTS } from '../screens/recurring/recurringTexts';
import { EDITOR_TEXTS } from '../screens/templates/templateTexts';
import { loadLanguage, MESSAGE_CATALOG, placeholdersOf } from './catalog';
import type { LanguageCode } from './types';

type AnyTable = Readonly<Record<LanguageCode, Readonly<Record<string, string>>>>;

const TABLES: Readonly<Record<string, AnyTable>> = {
  backup: BACKUP_TEXTS,
  catalogue: MESSAGE_CATALOG,
  inventory: INVENTORY_TEXTS,
  projects: PROJECTS_TEXTS,
  recurring: RECURRING_TEXTS,
  'template editor': EDITOR_TEXTS,
};

/** Table, key, and the languages whose word is the English one (a loan word). */
const WRITTEN_IN_EACH_LANGUAGE: readonly [string, string, LanguageCode[]?][] = [
  // The app-lock card's idle minutes.
  ['backup', 'minutes'],
  // The automatic-backup card before its first backup.
  ['backup', 'automaticPending'],
  // The template editor's layouts and border styles.
  ['template editor', 'layoutBlock'],
  ['template editor', 'layoutFlex'],
  ['template editor', 'layoutGrid', ['ms-MY']],
  ['template editor', 'layoutInline'],
  ['template editor', 'borderSolid'],
  ['template editor', 'borderDashed'],
  ['template editor', 'borderDotted'],
  ['template editor', 'borderDouble'],
  ['template editor', 'borderNone'],
  // The stock movements' reasons that the program writes.
  ['inventory', 'note.invoiceIssued'],
  ['inventory', 'note.invoiceVoided'],
  ['inventory', 'note.creditIssued'],
  ['inventory', 'note.creditVoided'],
  ['inventory', 'note.productStocks'],
  // A timer's notes.
  ['projects', 'timerNote'],
  // The reminders' notes and toasts.
  ['recurring', 'notifyUnavailable'],
  ['recurring', 'ruleSaved'],
  ['recurring', 'profileSaved'],
  // The dashboard's unnumbered draft, the CSV import's reasons.
  ['catalogue', 'status.draft'],
  ['catalogue', 'csv.importNeedsChoice'],
  ['catalogue', 'csv.importNeedsContinue'],
];

/** Table and key of texts kept in English in every language, as their screens' rules have it. */
const ENGLISH_IN_EVERY_LANGUAGE: readonly [string, string][] = [
  // "Evaluate due work" reports its counts in English whatever the language.
  ['recurring', 'reminderCount'],
];

const LANGUAGES: readonly LanguageCode[] = ['zh-CN', 'ms-MY'];
const sorted = (text: string) => placeholdersOf(text).sort().join();

beforeAll(async () => {
  await Promise.all(LANGUAGES.map((language) => loadLanguage(language)));
});

describe('screen texts in Chinese and Malay', () => {
  it.each(WRITTEN_IN_EACH_LANGUAGE)('%s %s is written in each language, with the placeholders of the English', (table, key, loanWord = []) => {
    const texts = TABLES[table]!;
    const english = texts.en[key];
    expect(english?.trim(), `en ${key}`).toBeTruthy();
    for (const language of LANGUAGES) {
      const text = texts[language][key];
      expect(text?.trim(), `${language} ${key}`).toBeTruthy();
      if (!loanWord.includes(language)) expect(text, `${language} ${key}`).not.toBe(english);
      expect(sorted(text!), `${language} ${key}`).toBe(sorted(english!));
    }
  });

  it.each(ENGLISH_IN_EVERY_LANGUAGE)('%s %s stays in English in every language', (table, key) => {
    const texts = TABLES[table]!;
    for (const language of LANGUAGES) expect(texts[language][key], `${language} ${key}`).toBe(texts.en[key]);
  });
});
