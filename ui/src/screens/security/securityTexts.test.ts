import { describe, expect, it } from 'vitest';
import type { LanguageCode } from '../../i18n/types';
import { lookupText } from '../../i18n/texts';
import { lockFailureText, SECURITY_TEXTS } from './securityTexts';

// Each of the lock's refusals as the program words it, and as the user reads
// it in each language.
const REFUSALS = [
  {
    failure: { code: 'validation', field: 'secret', message: 'The PIN or password is incorrect.' },
    en: 'The PIN or password is incorrect.',
    'zh-CN': 'PIN 或密码不正确。',
    'ms-MY': 'PIN atau kata laluan tidak betul.',
  },
  {
    failure: { code: 'validation', field: 'secret', message: 'Use a PIN or password between 4 and 128 characters.' },
    en: 'Use a PIN or password between 4 and 128 characters.',
    'zh-CN': '请使用 4 到 128 个字符的 PIN 或密码。',
    'ms-MY': 'Gunakan PIN atau kata laluan antara 4 hingga 128 aksara.',
  },
  {
    failure: { code: 'validation', field: 'autoLockMinutes', message: 'Auto-lock must be between 1 minute and 24 hours.' },
    en: 'Auto-lock must be between 1 minute and 24 hours.',
    'zh-CN': '自动锁定时间必须在 1 分钟到 24 小时之间。',
    'ms-MY': 'Kunci automatik mesti antara 1 minit hingga 24 jam.',
  },
  {
    failure: { code: 'conflict', message: 'The app lock is held after too many incorrect attempts. Try again in 27 seconds.' },
    en: 'The app lock is held after too many incorrect attempts. Try again in 27 seconds.',
    'zh-CN': '错误尝试次数过多，应用锁暂时无法解锁。请在 27 秒后重试。',
    'ms-MY': 'Kunci aplikasi ditahan selepas terlalu banyak percubaan yang salah. Cuba lagi dalam 27 saat.',
  },
] as const;

const LANGUAGES: LanguageCode[] = ['en', 'zh-CN', 'ms-MY'];

function translate(language: LanguageCode): Parameters<typeof lockFailureText>[2] {
  return (key, params) => lookupText(SECURITY_TEXTS, language, key, params);
}

describe('lockFailureText', () => {
  it.each(REFUSALS.flatMap((refusal) => LANGUAGES.map((language) => ({ language, refusal, message: refusal.failure.message }))))(
    '$message in $language',
    ({ language, refusal }) => {
      expect(lockFailureText(refusal.failure, 'fallback', translate(language))).toBe(refusal[language]);
    },
  );

  it('answers another refusal as it came, and the fallback for anything else', () => {
    const t = translate('zh-CN');
    expect(lockFailureText({ code: 'validation', field: 'secret', message: 'Something else.' }, 'fallback', t)).toBe('Something else.');
    expect(lockFailureText({ code: 'conflict', message: 'The PIN or password is incorrect.' }, 'fallback', t)).toBe(
      'The PIN or password is incorrect.',
    );
    expect(lockFailureText(undefined, 'fallback', t)).toBe('fallback');
  });
});
