/** A language the page can be shown in: one of the program's locales. */
export type { Locale as LanguageCode } from '../api/generated/contract';

/** One flat table of texts by dotted key. */
export type MessageTable = Readonly<Record<string, string>>;

/** Values that replace `{name}` placeholders in a text. */
export type MessageParams = Readonly<Record<string, string | number>>;
