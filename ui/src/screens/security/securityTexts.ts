// The application lock's texts shared by the places that set, remove and open
// it: the security card's labels and its fallback errors, and the lock's own
// refusals from the program in the user's language.
import { defineTexts, useTexts, type Translate } from '../../i18n/texts';
import { toastMessageFrom } from '../../lib/toast';

export const SECURITY_TEXTS = defineTexts({
  en: {
    autoLockMinutes: 'Auto-lock minutes',
    configure: 'Enable / update app lock',
    disable: 'Disable app lock',
    disabled: 'Disabled',
    enabled: 'Enabled · {minutes} min',
    saveFailed: 'Security settings could not be saved.',
    disableFailed: 'Security could not be disabled.',
    wrongSecret: 'The PIN or password is incorrect.',
    secretLength: 'Use a PIN or password between 4 and 128 characters.',
    autoLockRange: 'Auto-lock must be between 1 minute and 24 hours.',
    lockedOut: 'The app lock is held after too many incorrect attempts. Try again in {count} seconds.',
    'lockedOut#one': 'The app lock is held after too many incorrect attempts. Try again in {count} second.',
  },
  'zh-CN': {
    autoLockMinutes: '自动锁定（分钟）',
    configure: '启用 / 更新应用锁',
    disable: '停用应用锁',
    disabled: '已停用',
    enabled: '已启用 · {minutes} 分钟',
    saveFailed: '无法保存安全设置。',
    disableFailed: '无法停用应用锁。',
    wrongSecret: 'PIN 或密码不正确。',
    secretLength: '请使用 4 到 128 个字符的 PIN 或密码。',
    autoLockRange: '自动锁定时间必须在 1 分钟到 24 小时之间。',
    lockedOut: '错误尝试次数过多，应用锁暂时无法解锁。请在 {count} 秒后重试。',
    'lockedOut#one': '错误尝试次数过多，应用锁暂时无法解锁。请在 {count} 秒后重试。',
  },
  'ms-MY': {
    autoLockMinutes: 'Minit kunci automatik',
    configure: 'Dayakan / kemas kini kunci aplikasi',
    disable: 'Nyahdayakan kunci aplikasi',
    disabled: 'Dinyahdayakan',
    enabled: 'Didayakan · {minutes} min',
    saveFailed: 'Tetapan keselamatan tidak dapat disimpan.',
    disableFailed: 'Keselamatan tidak dapat dinyahdayakan.',
    wrongSecret: 'PIN atau kata laluan tidak betul.',
    secretLength: 'Gunakan PIN atau kata laluan antara 4 hingga 128 aksara.',
    autoLockRange: 'Kunci automatik mesti antara 1 minit hingga 24 jam.',
    lockedOut: 'Kunci aplikasi ditahan selepas terlalu banyak percubaan yang salah. Cuba lagi dalam {count} saat.',
    'lockedOut#one': 'Kunci aplikasi ditahan selepas terlalu banyak percubaan yang salah. Cuba lagi dalam {count} saat.',
  },
});

/** The texts of the lock's refusals. */
type RefusalKey = 'wrongSecret' | 'secretLength' | 'autoLockRange' | 'lockedOut';

/** The program's own sentences for the lock's refusals, by the text that says them here. */
const PROGRAM_REFUSALS: Readonly<Record<string, RefusalKey>> = {
  'The PIN or password is incorrect.': 'wrongSecret',
  'Use a PIN or password between 4 and 128 characters.': 'secretLength',
  'Auto-lock must be between 1 minute and 24 hours.': 'autoLockRange',
};

/** The program's lock-out refusal, with the whole seconds it is held for. */
const LOCKED_OUT = /^The app lock is held after too many incorrect attempts\. Try again in (\d+) seconds?\.$/;

/**
 * A refusal of a lock command as the user reads it: the lock's own refusals
 * (a wrong secret, the secret's length, the auto-lock range, the lock-out with
 * its seconds) in the user's language; any other refusal's message as it came,
 * or the fallback.
 */
export function lockFailureText(failure: unknown, fallback: string, t: Translate<RefusalKey>): string {
  if (typeof failure === 'object' && failure !== null) {
    const { code, message } = failure as { code?: unknown; message?: unknown };
    if (typeof message === 'string') {
      const seconds = code === 'conflict' ? LOCKED_OUT.exec(message) : null;
      if (seconds !== null) return t('lockedOut', { count: Number(seconds[1]) });
      const key = code === 'validation' && Object.hasOwn(PROGRAM_REFUSALS, message) ? PROGRAM_REFUSALS[message] : undefined;
      if (key !== undefined) return t(key);
    }
  }
  return toastMessageFrom(failure, fallback);
}

/** `lockFailureText` in the user's language. */
export function useLockFailureText(): (failure: unknown, fallback: string) => string {
  const t = useTexts(SECURITY_TEXTS);
  return (failure, fallback) => lockFailureText(failure, fallback, t);
}
