// The texts of an expense's saved receipts, in the three interface languages.
import { defineTexts } from '../../i18n/texts';

export const RECEIPT_TEXTS = defineTexts({
  en: {
    missing: 'File missing',
    missingHint: 'Backups stop until this receipt is removed or its file replaced.',
    remove: 'Remove',
    replace: 'Replace file',
    replaceFile: 'New file for {name}',
    removeTitle: 'Remove receipt',
    removeMessage: 'Remove “{name}” from this expense? Its file cannot be brought back.',
    cancel: 'Cancel',
    removed: 'Receipt removed successfully.',
    replaced: 'Receipt replaced successfully.',
  },
  'zh-CN': {
    missing: '文件缺失',
    missingHint: '在移除此收据或替换其文件之前，备份将无法进行。',
    remove: '移除',
    replace: '替换文件',
    replaceFile: '{name} 的新文件',
    removeTitle: '移除收据',
    removeMessage: '要从此费用中移除“{name}”吗？其文件将无法恢复。',
    cancel: '取消',
    removed: '收据已成功移除。',
    replaced: '收据已成功替换。',
  },
  'ms-MY': {
    missing: 'Fail hilang',
    missingHint: 'Sandaran terhenti sehingga resit ini dibuang atau failnya diganti.',
    remove: 'Buang',
    replace: 'Ganti fail',
    replaceFile: 'Fail baharu untuk {name}',
    removeTitle: 'Buang resit',
    removeMessage: 'Buang “{name}” daripada perbelanjaan ini? Failnya tidak boleh dikembalikan.',
    cancel: 'Batal',
    removed: 'Resit berjaya dibuang.',
    replaced: 'Resit berjaya diganti.',
  },
});
