// The records of the backup commands as the screen holds them, read from the
// answers field by field (a missing or mistyped field takes its empty value).
import type { ExportedFile } from '../common/exportedFile';

export interface BackupSettings {
  frequency: string;
  retentionCount: number;
  lastBackupAt: string | null;
}

export interface BackupHistoryRow {
  id: string;
  fileName: string;
  status: string;
  encrypted: boolean;
  sizeBytes: number | null;
  createdAt: string;
}

export interface RestoreResult {
  restartRequired: boolean;
}

type Answer = Record<string, unknown>;

const asRecord = (value: unknown): Answer => (typeof value === 'object' && value !== null ? (value as Answer) : {});
const text = (value: unknown): string => (typeof value === 'string' ? value : '');
const textOrNull = (value: unknown): string | null => (typeof value === 'string' ? value : null);
const numberOrNull = (value: unknown): number | null => (typeof value === 'number' && Number.isFinite(value) ? value : null);

export function readSettings(answer: unknown): BackupSettings {
  const record = asRecord(answer);
  return {
    frequency: text(record.frequency) || 'manual',
    retentionCount: numberOrNull(record.retentionCount) ?? 7,
    lastBackupAt: textOrNull(record.lastBackupAt),
  };
}

export function readHistory(answer: unknown): BackupHistoryRow[] {
  if (!Array.isArray(answer)) return [];
  return answer.map((entry) => {
    const record = asRecord(entry);
    return {
      id: text(record.id),
      fileName: text(record.fileName),
      status: text(record.status),
      encrypted: record.encrypted === true,
      sizeBytes: numberOrNull(record.sizeBytes),
      createdAt: text(record.createdAt),
    };
  });
}

/** The file of a backup; an error object when the answer holds no bytes. */
export function readExportedFile(answer: unknown): ExportedFile {
  const record = asRecord(answer);
  if (text(record.bytesBase64) === '' || text(record.fileName) === '') throw { code: 'internal', message: '' };
  return {
    fileName: text(record.fileName),
    mediaType: text(record.mediaType) || 'application/octet-stream',
    bytesBase64: text(record.bytesBase64),
    sizeBytes: numberOrNull(record.sizeBytes) ?? 0,
  };
}

export function readRestoreResult(answer: unknown): RestoreResult {
  return { restartRequired: asRecord(answer).restartRequired === true };
}

/** The size as whole kilobytes rounded up ("3 KB"); "—" when unknown or 0. */
export function formatBackupSize(sizeBytes: number | null): string {
  return sizeBytes === null || sizeBytes <= 0 ? '—' : `${Math.ceil(sizeBytes / 1024)} KB`;
}

/** The name the program gives a backup made now: "tallowen-backup-" + UTC "%Y%m%d-%H%M%S" + ".tallowen". */
export function backupFileName(now: Date): string {
  const stamp = now.toISOString().slice(0, 19).replace(/-/g, '').replace(/:/g, '').replace('T', '-');
  return `tallowen-backup-${stamp}.tallowen`;
}

/** The frequencies the form offers, in order. */
export const FREQUENCIES = ['manual', 'daily', 'weekly', 'monthly'] as const;
export type Frequency = (typeof FREQUENCIES)[number];
export const isFrequency = (value: string): value is Frequency => (FREQUENCIES as readonly string[]).includes(value);

/** Reads a picked file as Base64 (the part of its data address after the comma). */
export function readFileAsBase64(file: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => {
      const address = typeof reader.result === 'string' ? reader.result : '';
      resolve(address.slice(address.indexOf(',') + 1));
    };
    reader.onerror = () => reject(reader.error ?? new Error('The file could not be read.'));
    reader.readAsDataURL(file);
  });
}
