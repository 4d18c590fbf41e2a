import { describe, expect, it } from 'vitest';
import { backupFileName, formatBackupSize, isEncryptedBackup } from './backupRecords';

describe('backup records', () => {
  it.each([
    [null, '—'],
    [0, '—'],
    [1, '1 KB'],
    [1024, '1 KB'],
    [1025, '2 KB'],
    [10 * 1024 * 1024, '10240 KB'],
  ])('shows a size of %s bytes as %s', (size, shown) => {
    expect(formatBackupSize(size)).toBe(shown);
  });

  it('names a backup made now as the program does, in UTC', () => {
    expect(backupFileName(new Date(Date.UTC(2026, 2, 3, 7, 5, 9, 999)))).toBe('tallowen-backup-20260303-070509.tallowen');
  });

  it.each([
    ['an encrypted envelope', '{"format":"tallowen-envelope","formatVersion":1,"encrypted":true,"kdf":"argon2id","payloadBase64":"AAAA"}', true],
    ['a plain one', '{"format":"tallowen-envelope","formatVersion":1,"encrypted":false,"kdf":null,"payloadBase64":"AAAA"}', false],
    ['spaced out', '{ "format": "tallowen-envelope", "encrypted" : true }', true],
    ['the words only in the payload', `{"format":"tallowen-envelope","payloadBase64":"${'A'.repeat(100)}\\"encrypted\\":true"}`, false],
    ['a head far beyond its first bytes', `{"pad":"${' '.repeat(5000)}","encrypted":true}`, false],
    ['not an envelope', 'PK\u0003\u0004', false],
  ])('tells %s by its beginning', async (_case, text, encrypted) => {
    expect(await isEncryptedBackup(new File([text], 'b.tallowen'))).toBe(encrypted);
  });
});
