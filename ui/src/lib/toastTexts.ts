// The toast region's own texts in the three interface languages: its name,
// the titles a toast shows when its sender gave none, and the dismiss button.
import { defineTexts } from '../i18n/texts';

export const TOAST_TEXTS = defineTexts({
  en: {
    region: 'Notifications',
    success: 'Success',
    error: 'Action failed',
    dismiss: 'Dismiss notification',
  },
  'zh-CN': {
    region: '通知',
    success: '成功',
    error: '操作失败',
    dismiss: '关闭通知',
  },
  'ms-MY': {
    region: 'Pemberitahuan',
    success: 'Berjaya',
    error: 'Tindakan gagal',
    dismiss: 'Tutup pemberitahuan',
  },
});
