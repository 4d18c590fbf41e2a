// The dashboard's own texts; the shared ones come from the message catalogue.
import { defineTexts } from '../../i18n/texts';

/**
 * What each figure counts. The figures add up only amounts in the company's
 * own currency, so each caption names it: invoices, payments and expenses in
 * other currencies are left out of them.
 */
export const DASHBOARD_TEXTS = defineTexts({
  en: {
    countsInvoiced: 'Issued invoices, {currency} only',
    countsOutstanding: 'Unpaid on open invoices, {currency} only',
    countsCollected: 'Posted payments, {currency} only',
    countsExpenses: 'Recorded expenses, {currency} only',
  },
  'zh-CN': {
    countsInvoiced: '已开具的发票，仅计 {currency}',
    countsOutstanding: '未结发票的未付金额，仅计 {currency}',
    countsCollected: '已入账的收款，仅计 {currency}',
    countsExpenses: '已记录的支出，仅计 {currency}',
  },
  'ms-MY': {
    countsInvoiced: 'Invois yang dikeluarkan, {currency} sahaja',
    countsOutstanding: 'Belum dibayar pada invois terbuka, {currency} sahaja',
    countsCollected: 'Bayaran yang diposkan, {currency} sahaja',
    countsExpenses: 'Perbelanjaan yang direkodkan, {currency} sahaja',
  },
});
