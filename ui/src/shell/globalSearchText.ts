import { defineTexts, type TextKey } from '../i18n/texts';

/** The global search's own texts; its placeholder and label live in the catalogue. */
export const GLOBAL_SEARCH_TEXT = defineTexts({
  en: {
    loading: 'Searching local records…',
    empty: 'No matching invoices, quotes, contacts, or products.',
    failed: 'Search could not load local records.',
    hint: 'Enter at least 2 characters, or 1 Chinese character',
    results: 'Search results',
    resultCount: '{count} search results',
    'resultCount#one': '{count} search result',
    invoice: 'Invoice',
    quote: 'Quote',
    contact: 'Contact',
    product: 'Product',
    service: 'Service',
    open: 'Open result',
  },
  'zh-CN': {
    loading: '正在搜索本地记录…',
    empty: '没有匹配的发票、报价单、联系人或产品。',
    failed: '无法加载本地搜索记录。',
    hint: '请输入至少 1 个汉字或 2 个字符',
    results: '搜索结果',
    resultCount: '{count} 个搜索结果',
    'resultCount#one': '{count} 个搜索结果',
    invoice: '发票',
    quote: '报价单',
    contact: '联系人',
    product: '产品',
    service: '服务',
    open: '打开结果',
  },
  'ms-MY': {
    loading: 'Mencari rekod setempat…',
    empty: 'Tiada invois, sebut harga, kenalan atau produk yang sepadan.',
    failed: 'Carian tidak dapat memuatkan rekod setempat.',
    hint: 'Masukkan sekurang-kurangnya 2 aksara, atau 1 aksara Cina',
    results: 'Hasil carian',
    resultCount: '{count} hasil carian',
    'resultCount#one': '{count} hasil carian',
    invoice: 'Invois',
    quote: 'Sebut harga',
    contact: 'Kenalan',
    product: 'Produk',
    service: 'Perkhidmatan',
    open: 'Buka hasil',
  },
});

export type GlobalSearchTextKey = TextKey<typeof GLOBAL_SEARCH_TEXT>;
