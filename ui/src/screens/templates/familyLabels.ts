// The printed labels of receipts and credit notes in the three interface
// languages, the labels of payment methods, and the records' statuses.
import { statusLabelKey } from '../../components/statusLabels';
import { translate } from '../../i18n/catalog';
import { defineTexts, lookupText, type TextKey } from '../../i18n/texts';
import type { LanguageCode } from '../../i18n/types';

/** The labels' language: Chinese for "zh-CN", Malay for "ms-MY", English for anything else. */
export function labelLanguage(language: string): LanguageCode {
  return language === 'zh-CN' || language === 'ms-MY' ? language : 'en';
}

export const RECEIPT_LABELS = defineTexts({
  en: {
    title: 'Payment Receipt',
    receivedFrom: 'Received from',
    date: 'Payment date',
    method: 'Payment method',
    reference: 'Reference',
    allocations: 'Invoice allocations',
    unallocated: 'Unallocated balance',
    amountReceived: 'Amount received',
    notes: 'Notes',
    taxNumber: 'Tax number',
    noAllocations: 'This payment has not been allocated to an invoice.',
  },
  'zh-CN': {
    title: '收款收据',
    receivedFrom: '付款人',
    date: '收款日期',
    method: '付款方式',
    reference: '参考编号',
    allocations: '发票分配',
    unallocated: '未分配余额',
    amountReceived: '收款金额',
    notes: '备注',
    taxNumber: '税号',
    noAllocations: '此付款尚未分配至发票。',
  },
  'ms-MY': {
    title: 'Resit Bayaran',
    receivedFrom: 'Diterima daripada',
    date: 'Tarikh bayaran',
    method: 'Kaedah',
    reference: 'Rujukan',
    allocations: 'Agihan invois',
    unallocated: 'Baki belum diagih',
    amountReceived: 'Jumlah diterima',
    notes: 'Nota',
    taxNumber: 'No. cukai',
    noAllocations: 'Bayaran ini belum diagihkan kepada invois.',
  },
});

export type ReceiptLabels = Record<TextKey<typeof RECEIPT_LABELS>, string>;

const METHOD_LABELS = defineTexts({
  en: {
    cash: 'Cash',
    bank_transfer: 'Bank transfer',
    card: 'Credit / debit card',
    cheque: 'Cheque',
    e_wallet: 'E-wallet',
    paypal: 'PayPal',
    other: 'Other',
  },
  'zh-CN': {
    cash: '现金',
    bank_transfer: '银行转账',
    card: '信用卡／借记卡',
    cheque: '支票',
    e_wallet: '电子钱包',
    paypal: 'PayPal',
    other: '其他',
  },
  'ms-MY': {
    cash: 'Tunai',
    bank_transfer: 'Pindahan bank',
    card: 'Kad kredit / debit',
    cheque: 'Cek',
    e_wallet: 'E-dompet',
    paypal: 'PayPal',
    other: 'Lain-lain',
  },
});

type MethodCode = TextKey<typeof METHOD_LABELS>;

/** A payment method's label; a code outside the table with its underscores as spaces. */
export function paymentMethodLabel(method: string, language: string): string {
  const table = METHOD_LABELS.en;
  if (Object.prototype.hasOwnProperty.call(table, method)) {
    return lookupText(METHOD_LABELS, labelLanguage(language), method as MethodCode);
  }
  return method.replace(/_/g, ' ');
}

/**
 * A payment's or credit note's status in the language: the catalogue's
 * status label (as the screens show it), else the stored value with its
 * underscores turned into spaces.
 */
export function recordStatusLabel(status: string, language: string): string {
  const key = statusLabelKey(status);
  return key === undefined ? status.replace(/_/g, ' ') : translate(labelLanguage(language), key);
}

export function receiptLabels(language: string): ReceiptLabels {
  return { ...RECEIPT_LABELS[labelLanguage(language)] };
}

export const CREDIT_NOTE_LABELS = defineTexts({
  en: {
    title: 'Credit Note',
    from: 'From',
    creditTo: 'Credit to',
    creditDate: 'Credit date',
    sourceInvoice: 'Source invoice',
    reason: 'Reason for credit',
    description: 'Description',
    quantity: 'Quantity',
    unit: 'Unit',
    unitPrice: 'Unit price',
    discount: 'Discount',
    tax: 'Tax',
    amount: 'Amount',
    subtotal: 'Subtotal',
    totalCredit: 'Total credit',
    applied: 'Applied',
    refunded: 'Refunded',
    available: 'Available credit',
    notes: 'Notes',
    taxNumber: 'Tax number',
    adjusts: 'This credit note adjusts invoice',
  },
  'zh-CN': {
    title: '贷项通知单',
    from: '开具方',
    creditTo: '贷记客户',
    creditDate: '贷项日期',
    sourceInvoice: '原发票',
    reason: '贷项原因',
    description: '项目说明',
    quantity: '数量',
    unit: '单位',
    unitPrice: '单价',
    discount: '折扣',
    tax: '税额',
    amount: '金额',
    subtotal: '小计',
    totalCredit: '贷项总额',
    applied: '已使用',
    refunded: '已退款',
    available: '可用余额',
    notes: '备注',
    taxNumber: '税号',
    adjusts: '本贷项通知单用于调整发票',
  },
  'ms-MY': {
    title: 'Nota Kredit',
    from: 'Daripada',
    creditTo: 'Kredit kepada',
    creditDate: 'Tarikh kredit',
    sourceInvoice: 'Invois asal',
    reason: 'Sebab kredit',
    description: 'Keterangan',
    quantity: 'Kuantiti',
    unit: 'Unit',
    unitPrice: 'Harga unit',
    discount: 'Diskaun',
    tax: 'Cukai',
    amount: 'Jumlah',
    subtotal: 'Subjumlah',
    totalCredit: 'Jumlah kredit',
    applied: 'Digunakan',
    refunded: 'Dibayar balik',
    available: 'Baki tersedia',
    notes: 'Nota',
    taxNumber: 'No. cukai',
    adjusts: 'Nota kredit ini melaraskan invois',
  },
});

export type CreditNoteLabels = Record<TextKey<typeof CREDIT_NOTE_LABELS>, string>;

export function creditNoteLabels(language: string): CreditNoteLabels {
  return { ...CREDIT_NOTE_LABELS[labelLanguage(language)] };
}
