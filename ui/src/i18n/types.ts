/** A language the page can be shown in. */
export type LanguageCode = 'en' | 'zh-CN' | 'ms-MY';

/** One flat table of texts by dotted key. */
export type MessageTable = Readonly<Record<string, string>>;

/** Values that replace `{name}` placeholders in a text. */
export type MessageParams = Readonly<Record<string, string | number>>;
