// The labels that the operations screens (projects, expenses) share, in the
// three interface languages.
import { defineTexts } from '../../i18n/texts';

export const OPERATIONS_TEXTS = defineTexts({
  en: {
    save: 'Save',
    cancel: 'Cancel',
    loading: 'Loading…',
    noData: 'No records yet',
    error: 'The operation could not be completed.',
    local: 'Stored and processed locally on this device.',
    date: 'Date',
    amount: 'Amount',
    bank_transfer: 'Bank transfer',
    cash: 'Cash',
    card: 'Card',
    e_wallet: 'E-wallet',
  },
  'zh-CN': {
    save: '保存',
    cancel: '取消',
    loading: '正在加载…',
    noData: '暂无记录',
    error: '无法完成该操作。',
    local: '仅在本设备上存储和处理。',
    date: '日期',
    amount: '金额',
    bank_transfer: '银行转账',
    cash: '现金',
    card: '银行卡',
    e_wallet: '电子钱包',
  },
  'ms-MY': {
    save: 'Simpan',
    cancel: 'Batal',
    loading: 'Memuatkan…',
    noData: 'Belum ada rekod',
    error: 'Operasi tidak dapat diselesaikan.',
    local: 'Disimpan dan diproses secara setempat pada peranti ini.',
    date: 'Tarikh',
    amount: 'Amaun',
    bank_transfer: 'Pindahan bank',
    cash: 'Tunai',
    card: 'Kad',
    e_wallet: 'E-dompet',
  },
});

export type PaymentMethodKey = 'bank_transfer' | 'cash' | 'card' | 'e_wallet';
export const EXPENSE_PAYMENT_METHODS: readonly PaymentMethodKey[] = ['bank_transfer', 'cash', 'card', 'e_wallet'];
