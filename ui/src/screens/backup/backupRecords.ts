// The records of the backup commands are the program's answers as the
// contract gives them, read strictly against it; the screen's own helpers
// show a backup's size, name a backup made now and read a picked file.
import { enumTexts, type BackupFrequency } from '../../api/generated/contract';

export type {
  BackupFrequency,
  BackupHistoryRecord as BackupHistoryRow,
  BackupSettingsRecord as BackupSettings,
  RestoreBackupResult as RestoreResult,
  RestoreStatusRecord as RestoreStatus,
} from '../../api/generated/contract';

/** The size as whole kilobytes rounded up ("3 KB"); "—" when unknown or 0. */
export function formatBackupSize(sizeBytes: number | null): string {
  return sizeBytes === null || sizeBytes <= 0 ? '—' : `${Math.ceil(sizeBytes / 1024)} KB`;
}

/** The name the program gives a backup made now: "tallowen-backup-" + UTC "%Y%m%d-%H%M%S" + ".tallowen". */
export function backupFileName(now: Date): string {
  const stamp = now.toISOString().slice(0, 19).replace(/-/g, '').replace(/:/g, '').replace('T', '-');
  return `tallowen-backup-${stamp}.tallowen`;
}

/** The frequencies the form offers, in the program's order. */
export const frequencies: readonly BackupFrequency[] = enumTexts.BackupFrequency;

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

/** How much of a backup file's beginning tells whether it is encrypted: its envelope's members before the payload. */
const ENVELOPE_HEAD_BYTES = 4096;

/**
 * Whether a chosen backup file says it is encrypted: the envelope, whose
 * members come before its payload, carries "encrypted": true near its start.
 * Only the beginning of the file is read.
 */
export async function isEncryptedBackup(file: Blob): Promise<boolean> {
  const head = await readText(file.slice(0, ENVELOPE_HEAD_BYTES));
  const cut = head.indexOf('"payloadBase64"');
  return /"encrypted"\s*:\s*true\b/.test(cut < 0 ? head : head.slice(0, cut));
}

function readText(blob: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(typeof reader.result === 'string' ? reader.result : '');
    reader.onerror = () => reject(reader.error ?? new Error('The file could not be read.'));
    reader.readAsText(blob);
  });
}
