import { describe, expect, it } from 'vitest';
import { backupFileName, formatBackupSize, readExportedFile, readHistory, readSettings } from './backupRecords';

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

  it('reads answers field by field, with the defaults for what is missing', () => {
    expect(readSettings(null)).toEqual({ frequency: 'manual', retentionCount: 7, lastBackupAt: null });
    expect(readHistory({})).toEqual([]);
    expect(readHistory([{ id: 'h', fileName: 'f', status: 'created', encrypted: 1, sizeBytes: '9', createdAt: 'now' }])).toEqual([
      { id: 'h', fileName: 'f', status: 'created', encrypted: false, sizeBytes: null, createdAt: 'now' },
    ]);
    expect(() => readExportedFile({ fileName: 'x.tallowen', bytesBase64: '' })).toThrow();
  });
});
