// The lock screen's texts in the three interface languages, with the shared
// texts of the operation screens that it uses.
import { defineTexts } from '../../i18n/texts';

export const LOCK_TEXTS = defineTexts({
  en: {
    title: 'Tallowen is locked',
    subtitle: 'Unlock to access business data stored on this device.',
    secret: 'PIN or password',
    unlock: 'Unlock',
    biometric: 'Use biometrics',
    error: 'The operation could not be completed.',
    local: 'Stored and processed locally on this device.',
  },
  'zh-CN': {
    title: 'Tallowen 已锁定',
    subtitle: '解锁后即可访问存储在此设备上的业务数据。',
    secret: 'PIN 或密码',
    unlock: '解锁',
    biometric: '使用生物识别',
    error: '无法完成该操作。',
    local: '数据在此设备上本地存储和处理。',
  },
  'ms-MY': {
    title: 'Tallowen dikunci',
    subtitle: 'Buka kunci untuk mengakses data perniagaan yang disimpan pada peranti ini.',
    secret: 'PIN atau kata laluan',
    unlock: 'Buka kunci',
    biometric: 'Guna biometrik',
    error: 'Operasi tidak dapat diselesaikan.',
    local: 'Disimpan dan diproses secara setempat pada peranti ini.',
  },
});
