// The documents list's own texts in the three interface languages (the
// message catalogue holds the rest).
import { defineTexts } from '../../i18n/texts';

export const DOCUMENTS_TEXTS = defineTexts({
  en: {
    pages: 'Document pages',
    duplicateNamed: 'Duplicate {number}',
    issueNamed: 'Issue {number}',
    acceptNamed: 'Accept {number}',
    rejectNamed: 'Reject {number}',
    convertNamed: 'Convert {number} to an invoice',
    voidNamed: 'Void {number}',
    convertTitle: 'Convert {number} to an invoice',
    convertHint: 'The new invoice draft keeps the quote’s customer, lines and amounts.',
    invoiceDueDate: 'Invoice due date',
  },
  'zh-CN': {
    pages: '单据分页',
    duplicateNamed: '复制{number}',
    issueNamed: '开具{number}',
    acceptNamed: '接受{number}',
    rejectNamed: '拒绝{number}',
    convertNamed: '将{number}转为发票',
    voidNamed: '作废{number}',
    convertTitle: '将{number}转为发票',
    convertHint: '新的发票草稿保留报价单的客户、明细行和金额。',
    invoiceDueDate: '发票到期日',
  },
  'ms-MY': {
    pages: 'Halaman dokumen',
    duplicateNamed: 'Pendua {number}',
    issueNamed: 'Keluarkan {number}',
    acceptNamed: 'Terima {number}',
    rejectNamed: 'Tolak {number}',
    convertNamed: 'Tukar {number} kepada invois',
    voidNamed: 'Batalkan {number}',
    convertTitle: 'Tukar {number} kepada invois',
    convertHint: 'Draf invois baharu mengekalkan pelanggan, baris dan amaun sebut harga.',
    invoiceDueDate: 'Tarikh akhir invois',
  },
});
