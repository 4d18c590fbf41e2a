// The backup screen's commands, answering the records the screen holds, each
// answer read strictly against the contract by the operations client.
import type { UpdateBackupSettingsInput } from '../../api/generated/contract';
import { operationsApi } from '../../api/operations';
import type { DownloadableFile } from '../common/exportedFile';
import type { BackupHistoryRow, BackupSettings, RestoreResult, RestoreStatus } from './backupRecords';

export type BackupSettingsChange = UpdateBackupSettingsInput;

export async function listBackupHistory(companyId: string): Promise<BackupHistoryRow[]> {
  return operationsApi.listBackupHistory(companyId);
}

export async function getBackupSettings(companyId: string): Promise<BackupSettings> {
  return operationsApi.getBackupSettings(companyId);
}

/** Saves the settings and answers them as stored. */
export async function updateBackupSettings(change: BackupSettingsChange): Promise<BackupSettings> {
  return operationsApi.updateBackupSettings({ ...change });
}

/** Makes a backup of the whole database (encrypted when a password is typed) and answers its download. */
export async function createBackup(companyId: string, password: string): Promise<DownloadableFile> {
  return operationsApi.createBackup(companyId, password);
}

/** Sends the chosen backup file to the program, which checks it and stages it for the next start. */
export async function restoreBackup(file: Blob, password: string): Promise<RestoreResult> {
  return operationsApi.restoreBackup(file, password);
}

/** What this run's start did with a restore staged before it. */
export async function getRestoreStatus(): Promise<RestoreStatus> {
  return operationsApi.getRestoreStatus();
}
