import { DatabaseBackup, History } from 'lucide-react';
import { useId, useState, type ChangeEvent, type FormEvent } from 'react';
import { useCommandQuery } from '../../api/useCommandQuery';
import { useApp } from '../../app/appContext';
import { FileUploadField } from '../../components/FileUploadField';
import { useTexts } from '../../i18n/texts';
import { useLanguage } from '../../i18n/useLanguage';
import { formatStoredTime } from '../../lib/format';
import { toast, toastMessageFrom } from '../../lib/toast';
import { ConfirmDialog } from '../../shell/ConfirmDialog';
import { chooseExportTarget, writeExportedFile } from '../common/exportedFile';
import { AppLockCard, loadBiometricStatus, loadSecurityStatus, type BiometricStatus, type SecurityStatus } from '../security';
import { createBackup, getBackupSettings, listBackupHistory, restoreBackup, updateBackupSettings } from './backupCommands';
import {
  backupFileName,
  formatBackupSize,
  frequencies,
  readFileAsBase64,
  type BackupFrequency,
  type BackupHistoryRow,
  type BackupSettings,
} from './backupRecords';
import { BACKUP_TEXTS } from './backupTexts';
import './backup.css';
import { PageError } from '../common/Alerts';
import { PageHeading, IconHeading } from '../common/PageHeading';

interface BackupData {
  history: BackupHistoryRow[];
  settings: BackupSettings;
  /** The application lock's state and the device's biometrics, for the app-lock card. */
  security: SecurityStatus;
  biometric: BiometricStatus;
}

/** A failure of the page, shown until the data is loaded anew. */
interface PageFailure {
  message: string;
  data: BackupData | undefined;
}

/**
 * Backups of the active company's data: make one (optionally encrypted) and
 * save it, restore one at the next start (once the user has confirmed the
 * restore's warning), set the automatic schedule, and read the history; the
 * app lock is set or removed on its own card. One backup or restore runs at a
 * time.
 */
export function BackupPage() {
  const { bootstrap } = useApp();
  const { intlLocale, t } = useLanguage();
  const own = useTexts(BACKUP_TEXTS);
  const companyId = bootstrap?.activeCompanyId ?? '';
  const ids = useId();

  const data = useCommandQuery<BackupData>(companyId === '' ? null : companyId, async () => {
    const [history, settings, security, biometric] = await Promise.all([
      listBackupHistory(companyId),
      getBackupSettings(companyId),
      loadSecurityStatus(),
      loadBiometricStatus(),
    ]);
    return { history, settings, security, biometric };
  });
  const [failure, setFailure] = useState<PageFailure | null>(null);
  const [password, setPassword] = useState('');
  const [busy, setBusy] = useState(false);
  // A chosen backup file waits here until the user confirms the restore.
  const [pendingRestore, setPendingRestore] = useState<File | null>(null);

  let banner: string | null = null;
  if (failure !== null && failure.data === data.data) banner = failure.message;
  else if (data.error !== null) banner = toastMessageFrom(data.error, own('error'));

  /** Replaces part of the loaded data with what a change answered. */
  const patch = (change: Partial<BackupData>) => {
    const loaded = data.data;
    if (loaded === undefined) return;
    data.setData((current) => ({ ...(current ?? loaded), ...change }));
  };

  const fail = (error: unknown) => {
    setFailure({ message: toastMessageFrom(error, own('error')), data: data.data });
    toast.error(error, own('error'));
  };

  const create = async () => {
    if (companyId === '' || busy) return;
    setBusy(true);
    try {
      // Where the file goes is chosen first: a cancelled dialog makes no backup.
      const target = await chooseExportTarget(backupFileName(new Date()));
      if (target.kind === 'cancelled') return;
      const file = await createBackup(companyId, password);
      await writeExportedFile(target, file);
      toast.success(own('created'));
      setPassword('');
      data.reload();
    } catch (error) {
      fail(error);
    } finally {
      setBusy(false);
    }
  };

  const chooseRestore = (event: ChangeEvent<HTMLInputElement>) => {
    const file = event.target.files?.[0];
    // The same file can be chosen again after a refusal or a cancel.
    event.target.value = '';
    if (file === undefined || busy) return;
    setPendingRestore(file);
  };

  const restore = async (file: File) => {
    setPendingRestore(null);
    if (busy) return;
    setBusy(true);
    try {
      const result = await restoreBackup(await readFileAsBase64(file), password);
      toast.success(result.restartRequired ? own('restart') : own('save'));
      data.reload();
    } catch (error) {
      fail(error);
    } finally {
      setBusy(false);
    }
  };

  const settings = data.data?.settings;
  const history = data.data?.history ?? [];
  const lastBackup = settings?.lastBackupAt ?? null;
  // A schedule without a backup yet: the first is made by the next start-up pass.
  const scheduled = settings !== undefined && settings.frequency !== 'manual';

  return (
    <div className="page backup-page" data-route="backup">
      <PageHeading module title={own('title')} subtitle={own('subtitle')} />

      <PageError message={banner} />

      <div className="backup-grid">
        <section className="module-surface backup-card" aria-labelledby={`${ids}-manual`} aria-busy={busy}>
          <IconHeading icon={DatabaseBackup} titleId={`${ids}-manual`} title={own('manual')} hint={own('local')} />
          <div className="backup-field">
            <label htmlFor={`${ids}-password`}>{own('password')}</label>
            <input
              id={`${ids}-password`}
              name="password"
              type="password"
              autoComplete="new-password"
              minLength={8}
              placeholder={own('optional')}
              value={password}
              onChange={(event) => setPassword(event.target.value)}
            />
          </div>
          <button type="button" className="button button--primary" disabled={busy} onClick={() => void create()}>
            {own('create')}
          </button>
          <FileUploadField
            compact
            label={own('restore')}
            action={own('chooseFile')}
            hint={own('restoreHint')}
            accept=".tallowen,application/json"
            name="backupFile"
            disabled={busy}
            onChange={chooseRestore}
          />
          <p className="notice backup-warning">{own('restoreWarning')}</p>
        </section>

        <section className="module-surface backup-card" aria-labelledby={`${ids}-automatic`}>
          <IconHeading
            icon={History}
            titleId={`${ids}-automatic`}
            title={own('automatic')}
            hint={lastBackup !== null ? formatStoredTime(lastBackup, intlLocale) : scheduled ? own('automaticPending') : own('noData')}
          />
          {settings !== undefined && companyId !== '' && (
            <SettingsForm
              key={`${companyId}:${settings.frequency}:${settings.retentionCount}:${settings.lastBackupAt ?? ''}`}
              companyId={companyId}
              settings={settings}
              onSaved={(saved) => {
                patch({ settings: saved });
                toast.success(own('settingsSaved'));
              }}
              onFailure={fail}
            />
          )}
        </section>

        <AppLockCard
          className="module-surface backup-card"
          status={data.data?.security ?? null}
          biometric={data.data?.biometric ?? null}
          t={own}
          onSaved={(saved) => patch({ security: saved })}
          onError={(message) => setFailure(message === null ? null : { message, data: data.data })}
        />
      </div>

      {pendingRestore !== null && (
        <ConfirmDialog
          title={own('restore')}
          message={own('restoreWarning')}
          confirmLabel={own('restore')}
          cancelLabel={t('common.cancel')}
          onCancel={() => setPendingRestore(null)}
          onConfirm={() => void restore(pendingRestore)}
        />
      )}

      <section className="module-surface backup-history" aria-labelledby={`${ids}-history`}>
        <IconHeading icon={History} titleId={`${ids}-history`} title={own('history')} hint={own('local')} />
        {history.length === 0 ? (
          <p className="backup-empty">
            <DatabaseBackup aria-hidden="true" />
            {own('noData')}
          </p>
        ) : (
          <ul className="backup-rows" aria-label={own('history')}>
            {history.map((row) => (
              <li key={row.id} className="backup-row">
                <DatabaseBackup className="backup-row-icon" aria-hidden="true" />
                <div className="backup-row-name">
                  <strong>{row.fileName}</strong>
                  <span>
                    {row.encrypted ? own('encrypted') : own('unencrypted')} · {formatBackupSize(row.sizeBytes)}
                  </span>
                </div>
                <strong className="backup-row-status">{row.status}</strong>
                <time dateTime={row.createdAt}>{formatStoredTime(row.createdAt, intlLocale)}</time>
              </li>
            ))}
          </ul>
        )}
      </section>
    </div>
  );
}

interface SettingsFormProps {
  companyId: string;
  settings: BackupSettings;
  onSaved: (settings: BackupSettings) => void;
  onFailure: (error: unknown) => void;
}

/** The automatic schedule: the frequency and how many automatic copies stay (1 to 50 from here). */
function SettingsForm({ companyId, settings, onSaved, onFailure }: SettingsFormProps) {
  const own = useTexts(BACKUP_TEXTS);
  const ids = useId();
  const [frequency, setFrequency] = useState<BackupFrequency>(settings.frequency);
  const [retention, setRetention] = useState(String(settings.retentionCount));
  const [saving, setSaving] = useState(false);

  const submit = async (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    if (saving || !event.currentTarget.checkValidity()) return;
    setSaving(true);
    try {
      onSaved(await updateBackupSettings({ companyId, frequency, retentionCount: Number(retention) }));
    } catch (error) {
      onFailure(error);
    } finally {
      setSaving(false);
    }
  };

  return (
    <form className="backup-settings" aria-label={own('automatic')} aria-busy={saving} onSubmit={(event) => void submit(event)}>
      <div className="backup-field">
        <label htmlFor={`${ids}-frequency`}>{own('frequency')}</label>
        <select id={`${ids}-frequency`} name="frequency" value={frequency} onChange={(event) => setFrequency(event.target.value as BackupFrequency)}>
          {frequencies.map((value) => (
            <option key={value} value={value}>
              {own(`frequency.${value}`)}
            </option>
          ))}
        </select>
      </div>
      <div className="backup-field">
        <label htmlFor={`${ids}-retention`}>{own('retention')}</label>
        <input
          id={`${ids}-retention`}
          name="retentionCount"
          type="number"
          min={1}
          max={50}
          step={1}
          required
          value={retention}
          onChange={(event) => setRetention(event.target.value)}
        />
      </div>
      <button type="submit" className="button button--secondary" disabled={saving}>
        {own('save')}
      </button>
    </form>
  );
}
