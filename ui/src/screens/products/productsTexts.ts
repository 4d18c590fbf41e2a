// The products screens' own texts in the three interface languages.
import { defineTexts } from '../../i18n/texts';

export const PRODUCTS_TEXTS = defineTexts({
  en: {
    transfer: 'Import/Export',
    variables: 'Manage Variable',
    pages: 'Product pages',
    actions: 'Actions',
    clearSelection: 'Clear selection',
    archiveNotDone: 'Not archived: {names}.',
    restoreNotDone: 'Not restored: {names}.',
    noUnits: 'No units yet.',
    noCategories: 'No categories yet.',
    deleteEntryTitle: 'Delete {name}?',
  },
  'zh-CN': {
    transfer: '导入/导出',
    variables: '管理变量',
    pages: '产品分页',
    actions: '操作',
    clearSelection: '清除选择',
    archiveNotDone: '未能归档：{names}。',
    restoreNotDone: '未能恢复：{names}。',
    noUnits: '尚无单位。',
    noCategories: '尚无类别。',
    deleteEntryTitle: '删除{name}？',
  },
  'ms-MY': {
    transfer: 'Import/Eksport',
    variables: 'Urus Pemboleh Ubah',
    pages: 'Halaman produk',
    actions: 'Tindakan',
    clearSelection: 'Kosongkan pilihan',
    archiveNotDone: 'Tidak diarkibkan: {names}.',
    restoreNotDone: 'Tidak dipulihkan: {names}.',
    noUnits: 'Belum ada unit.',
    noCategories: 'Belum ada kategori.',
    deleteEntryTitle: 'Padam {name}?',
  },
});
