import { describe, expect, it } from 'vitest';
import { backupFileName, formatBackupSize } from './backupRecords';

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
});
