import { describe, expect, it, vi } from 'vitest';
import { RESOLVED_SERVICES } from '../config/services';
import {
  LANGUAGE_OPTIONS,
  MESSAGE_CATALOG,
  placeholdersOf,
  toIntlLocale,
  translate,
  type LanguageCode,
  type MessageKey,
} from './catalog';
import { EN_MESSAGES } from './messages/en';
import { MS_ABOUT_MESSAGES, MS_COMPANION_MESSAGES, MS_MESSAGES, MS_PDF_MESSAGES, MS_RECORDS_MESSAGES } from './messages/ms-MY';
import { PRODUCT_SYNC_MESSAGES, PRODUCT_SYNC_V2_MESSAGES } from './messages/productSync';
import { ZH_ABOUT_MESSAGES, ZH_COMPANION_MESSAGES, ZH_MESSAGES, ZH_PDF_MESSAGES, ZH_RECORDS_MESSAGES } from './messages/zh-CN';

const LANGUAGES: LanguageCode[] = ['en', 'zh-CN', 'ms-MY'];
const URL_KEYS: readonly string[] = ['about.whatsappUrl', 'about.userGuideUrl', 'about.feedbackUrl'] satisfies MessageKey[];
const englishKeys = Object.keys(MESSAGE_CATALOG.en).sort() as MessageKey[];
const sortedPlaceholders = (text: string) => placeholdersOf(text).sort();

describe('the message catalogue', () => {
  it('holds the same 984 keys in every language', () => {
    expect(englishKeys).toHaveLength(984);
    for (const language of LANGUAGES) expect(Object.keys(MESSAGE_CATALOG[language]).sort(), language).toEqual(englishKeys);
  });

  it('gives every key the same placeholders in every language, none twice', () => {
    const mismatches: string[] = [];
    for (const key of englishKeys) {
      const english = sortedPlaceholders(MESSAGE_CATALOG.en[key]!);
      if (new Set(english).size !== english.length) mismatches.push(`${key}: repeated placeholder`);
      for (const language of LANGUAGES) {
        if (sortedPlaceholders(MESSAGE_CATALOG[language][key]!).join() !== english.join()) mismatches.push(`${key} (${language})`);
      }
    }
    expect(mismatches).toEqual([]);
    expect(englishKeys.filter((key) => placeholdersOf(MESSAGE_CATALOG.en[key]!).length > 0)).toHaveLength(125);
  });

  it('has a non-empty plain text for every key: no markup, no line break, no stray braces', () => {
    for (const language of LANGUAGES) {
      for (const [key, text] of Object.entries(MESSAGE_CATALOG[language])) {
        expect(text.trim(), `${language} ${key}`).not.toBe('');
        expect(text, `${language} ${key}`).not.toMatch(/<[a-z/]|[\r\n]/i);
        expect(text.replace(/\{[A-Za-z]+\}/g, ''), `${language} ${key}`).not.toMatch(/[{}]/);
      }
    }
  });

  it('writes English with typographic punctuation and Chinese with full-width punctuation', () => {
    for (const [key, text] of Object.entries(MESSAGE_CATALOG.en)) {
      if (URL_KEYS.includes(key)) continue;
      expect(text, key).not.toMatch(/\.\.\.|'/);
    }
    for (const [key, text] of Object.entries(MESSAGE_CATALOG['zh-CN'])) {
      if (URL_KEYS.includes(key) || key === 'settings.malay') continue;
      expect(text, key).not.toMatch(/[,;:?!()]|\.\.\./);
    }
  });

  it('is assembled from area tables that share no keys, the second product-sync table winning', () => {
    for (const [own, areas] of [
      [ZH_MESSAGES, [ZH_PDF_MESSAGES, ZH_RECORDS_MESSAGES, ZH_COMPANION_MESSAGES, ZH_ABOUT_MESSAGES]],
      [MS_MESSAGES, [MS_PDF_MESSAGES, MS_RECORDS_MESSAGES, MS_COMPANION_MESSAGES, MS_ABOUT_MESSAGES]],
    ] as const) {
      const tables = [own, ...areas].map((table) => Object.keys(table));
      const all = tables.flat();
      expect(new Set(all).size).toBe(all.length);
    }
    expect(Object.keys(PRODUCT_SYNC_MESSAGES.en).every((key) => /^(productSync|productStandard)\./.test(key))).toBe(true);
    expect(Object.keys(EN_MESSAGES).some((key) => key.startsWith('productSync.'))).toBe(false);
    for (const language of LANGUAGES) {
      expect(MESSAGE_CATALOG[language]['productSync.notReady']).toBe(PRODUCT_SYNC_V2_MESSAGES[language]['productSync.notReady']);
      expect(PRODUCT_SYNC_MESSAGES[language]['productSync.notReady']).not.toBe(PRODUCT_SYNC_V2_MESSAGES[language]['productSync.notReady']);
    }
    expect(translate('en', 'productStandard.choosePrice')).toBe('Choose product / variant price');
  });

  it('takes the help links from the service configuration of each language', () => {
    expect(translate('en', 'about.userGuideUrl')).toBe(RESOLVED_SERVICES.help['en-US'].userGuide);
    expect(translate('zh-CN', 'about.whatsappUrl')).toBe(RESOLVED_SERVICES.help['zh-CN'].whatsapp);
    expect(translate('ms-MY', 'about.feedbackUrl')).toBe(RESOLVED_SERVICES.help['ms-MY'].feedback);
    for (const key of ['about.whatsappUrl', 'about.userGuideUrl', 'about.feedbackUrl'] as const) {
      expect(translate('en', key)).toMatch(/^https:\/\//);
    }
  });

  it.each([
    ['status.', ['draft', 'issued', 'partiallyPaid', 'paid', 'overdue', 'void', 'accepted', 'rejected', 'expired', 'converted', 'posted', 'reversed', 'partiallyApplied', 'applied']],
    ['payments.method.', ['cash', 'bank_transfer', 'card', 'cheque', 'e_wallet', 'paypal', 'other']],
    ['variables.type.', ['text', 'number', 'boolean', 'date', 'single_select', 'multi_select']],
    ['productStandard.', ['physical', 'digital', 'service', 'non_stock', 'others', 'text', 'number', 'boolean', 'date', 'single_select', 'multi_select', 'required', 'searchable']],
    ['contactSync.', ['manual', 'live']],
    ['dashboard.metric.', ['invoiced', 'outstanding', 'collected', 'expenses']],
    ['currency.', ['MYR', 'USD', 'SGD', 'EUR', 'GBP']],
    ['productSync.', ['invalid', 'invalidImport', 'limit', 'conflict', 'stockConflict', 'masterConflict', 'currencyConflict', 'revisionConflict', 'imageInvalid', 'otherCompany', 'desktopOnly', 'variableUsed', 'failed']],
  ])('has a text for every key built from a stored value: %s', (prefix, values) => {
    for (const value of values) expect(englishKeys, prefix + value).toContain(prefix + value);
  });
});

describe('translate', () => {
  it.each<[LanguageCode, MessageKey, Record<string, string | number> | undefined, string]>([
    ['en', 'feedback.created', { item: 'Contact' }, 'Contact created successfully.'],
    ['en', 'feedback.created', undefined, '{item} created successfully.'],
    ['en', 'pagination.showing', { start: 11, end: 20, total: 23 }, 'Showing 11–20 of 23'],
    ['en', 'customers.deleteSelectedConfirm', { count: 4 }, MESSAGE_CATALOG.en['customers.deleteSelectedConfirm']!],
    ['en', 'pagination.showing', { start: 1 }, 'Showing 1–{end} of {total}'],
    ['en', 'customers.selected', { count: 12345 }, '12345 selected'],
    ['zh-CN', 'pagination.showing', { start: 1, end: 10, total: 1000 }, '显示第 1–10 条，共 1000 条'],
    ['ms-MY', 'feedback.archived', { item: 'INV-00001' }, 'INV-00001 berjaya diarkibkan.'],
    ['en', 'app.opening', undefined, 'Opening your local workspace…'],
  ])('%s %s %j', (language, key, params, expected) => {
    expect(translate(language, key, params)).toBe(expected);
  });

  it.each<[MessageKey, number, string]>([
    ['payments.archivedSuccess', 1, '1 payment record archived.'],
    ['payments.archivedSuccess', 2, '2 payment records archived.'],
    ['payments.restoredSuccess', 1, '1 payment record restored.'],
    ['payments.reversedSuccess', 1, '1 payment reversed.'],
    ['credits.archivedSuccess', 1, '1 credit note archived.'],
    ['credits.restoredSuccess', 0, '0 credit notes restored.'],
    ['documents.archivedCount', 1, 'Archived 1 document.'],
    ['documents.restoredCount', 12, 'Restored 12 documents.'],
    ['documents.deletedCount', 1, 'Deleted 1 document.'],
    ['documents.deleteTitle', 1, 'Delete 1 document?'],
    ['documents.deleteTitle', 2, 'Delete 2 documents?'],
  ])('counts %s of %d in the singular or the plural', (key, count, expected) => {
    expect(translate('en', key, { count })).toBe(expected);
  });

  it('refuses an unknown key at compile time and never answers a blank', () => {
    // @ts-expect-error 'no.such.key' is not a key of the catalogue.
    expect(translate('en', 'no.such.key')).toBe('no.such.key');
  });

  it('maps languages to formatting locales', () => {
    expect(toIntlLocale('en')).toBe('en-MY');
    expect(toIntlLocale('zh-CN')).toBe('zh-CN');
    expect(toIntlLocale('ms-MY')).toBe('ms-MY');
  });

  it('names each language in English in the English dictionary and in itself elsewhere', () => {
    const labels = (language: LanguageCode) => LANGUAGE_OPTIONS.map((option) => translate(language, option.labelKey));
    expect(LANGUAGE_OPTIONS.map((option) => option.value)).toEqual(['en', 'zh-CN', 'ms-MY']);
    expect(labels('en')).toEqual(['English', 'Chinese (Simplified)', 'Malay (Malaysia)']);
    expect(labels('zh-CN')).toEqual(['English', '简体中文', 'Bahasa Melayu (Malaysia)']);
    expect(labels('ms-MY')).toEqual(['English', '简体中文', 'Bahasa Melayu (Malaysia)']);
  });

  it('answers in English until a language is loaded, then in that language', async () => {
    vi.resetModules();
    const fresh = await import('./catalog');
    expect(fresh.isLanguageLoaded('en')).toBe(true);
    for (const language of ['zh-CN', 'ms-MY'] as const) {
      expect(fresh.isLanguageLoaded(language)).toBe(false);
      expect(fresh.translate(language, 'settings.english')).toBe('English');
      expect(fresh.translate(language, 'nav.dashboard')).toBe(translate('en', 'nav.dashboard'));
      await fresh.loadLanguage(language);
      expect(fresh.isLanguageLoaded(language)).toBe(true);
      expect(fresh.translate(language, 'nav.dashboard')).toBe(translate(language, 'nav.dashboard'));
    }
    expect(fresh.translate('zh-CN', 'nav.dashboard')).not.toBe(fresh.translate('en', 'nav.dashboard'));
    await expect(fresh.loadLanguage('fr')).resolves.toBeUndefined();
  });
});
