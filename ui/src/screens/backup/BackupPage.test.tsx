import { render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { BackupHistoryRecord, BackupSettingsRecord, ExportedFile } from '../../api/generated/contract';
import { operationsApi } from '../../api/operations';
import type { LanguageCode } from '../../i18n/types';
import { TOAST_EVENT } from '../../lib/events';
import type { ToastDetail } from '../../lib/toast';
import { AppContextHarness, bootstrapPayload, harnessActions } from '../../test/appContextHarness';
import { programAnswers, setDesktopRuntime } from '../../test/runtime';
import { chooseExportTarget, writeExportedFile } from '../common/exportedFile';
import { SECURITY_CHANGED_EVENT } from '../security';
import { BackupPage } from './BackupPage';

vi.mock('../../api/operations', () => ({
  operationsApi: {
    listBackupHistory: vi.fn(),
    getBackupSettings: vi.fn(),
    updateBackupSettings: vi.fn(),
    createBackup: vi.fn(),
    restoreBackup: vi.fn(),
    getSecurityStatus: vi.fn(),
    getBiometricStatus: vi.fn(),
    configureSecurity: vi.fn(),
    disableSecurity: vi.fn(),
  },
}));

vi.mock('../common/exportedFile', () => ({ chooseExportTarget: vi.fn(), writeExportedFile: vi.fn() }));

const api = vi.mocked(operationsApi);
const actual = await vi.importActual<typeof import('../../api/operations')>('../../api/operations');
const choose = vi.mocked(chooseExportTarget);
const write = vi.mocked(writeExportedFile);

const HISTORY: BackupHistoryRecord[] = [
  { id: 'h2', fileName: 'auto-c1-20260302-080000.tallowen', backupVersion: 1, status: 'validated', encrypted: false, sizeBytes: 2049, sha256: 'ab', filePath: null, errorCode: null, createdAt: '2026-03-02 08:00:00' },
  { id: 'h1', fileName: 'staged-restore.tallowen', backupVersion: 1, status: 'restored', encrypted: true, sizeBytes: null, sha256: null, filePath: null, errorCode: null, createdAt: '2026-03-01 08:00:00' },
];
const SETTINGS: BackupSettingsRecord = { frequency: 'weekly', retentionCount: 7, lastBackupAt: null };
const FILE = { fileName: 'tallowen-backup-20260303-101500.tallowen', mediaType: 'application/vnd.tallowen.backup', bytesBase64: 'e30=', sizeBytes: 2 };

const LOCK_OFF = { enabled: false, autoLockMinutes: 15, biometricEnabled: false, failedAttempts: 0, lockedUntil: null };
const LOCK_ON = { ...LOCK_OFF, enabled: true, autoLockMinutes: 5 };
const NO_BIOMETRICS = { isAvailable: false, strongBiometric: false, error: 'Available on Android and iOS.' };

const toasts: ToastDetail[] = [];
const collect = (event: Event) => toasts.push((event as CustomEvent<ToastDetail>).detail);

function renderPage(locale: LanguageCode = 'en', activeCompanyId: string | null = 'c1') {
  render(
    <AppContextHarness initial={bootstrapPayload({ locale, activeCompanyId })} actions={harnessActions()}>
      <BackupPage />
    </AppContextHarness>,
  );
  return userEvent.setup();
}

beforeEach(() => {
  vi.clearAllMocks();
  toasts.length = 0;
  window.addEventListener(TOAST_EVENT, collect);
  api.listBackupHistory.mockResolvedValue(HISTORY);
  api.getBackupSettings.mockResolvedValue(SETTINGS);
  api.getSecurityStatus.mockResolvedValue(LOCK_OFF);
  api.getBiometricStatus.mockResolvedValue(NO_BIOMETRICS);
  choose.mockResolvedValue({ kind: 'download' });
  write.mockResolvedValue(undefined);
});

afterEach(() => {
  window.removeEventListener(TOAST_EVENT, collect);
  setDesktopRuntime(false);
  vi.unstubAllGlobals();
});

const rows = () => Array.from(document.querySelectorAll('.backup-row')) as HTMLElement[];
const backupFile = (name = 'old.tallowen') => new File(['{"format":"tallowen-envelope"}'], name, { type: 'application/json' });
const RESTORE_WARNING = 'Restore is validated and staged. Restart Tallowen to apply it; the current database receives a safety copy.';

/** Chooses a backup file and confirms the restore's warning. */
async function chooseAndConfirm(user: ReturnType<typeof userEvent.setup>, file = backupFile()) {
  await user.upload(screen.getByLabelText(/^Restore backup/), file);
  const confirmation = screen.getByRole('dialog', { name: 'Restore backup' });
  await user.click(within(confirmation).getByRole('button', { name: 'Restore backup' }));
}

describe('the backup screen', () => {
  it('shows the history as stored, the settings, and the sizes in kilobytes rounded up', async () => {
    renderPage();
    await waitFor(() => expect(rows()).toHaveLength(2));
    expect(api.listBackupHistory).toHaveBeenCalledWith('c1');
    expect(api.getBackupSettings).toHaveBeenCalledWith('c1');
    expect(rows()[0]).toHaveTextContent('auto-c1-20260302-080000.tallowen');
    expect(rows()[0]).toHaveTextContent('Unencrypted · 3 KB');
    // The status as stored, not translated.
    expect(within(rows()[0]!).getByText('validated')).toBeInTheDocument();
    expect(rows()[1]).toHaveTextContent('Encrypted · —');
    expect(screen.getByLabelText('Frequency')).toHaveValue('weekly');
    expect(screen.getByLabelText('Copies to keep')).toHaveValue(7);
  });

  it('says on the automatic card that a saved schedule makes its first backup at the next start, and when the last one was made', async () => {
    const PENDING = 'No automatic backup yet: the first is made when Tallowen next starts or its window comes back into view.';
    const card = () => screen.getByRole('region', { name: 'Automatic local backup' });
    api.getBackupSettings.mockResolvedValue({ frequency: 'manual', retentionCount: 7, lastBackupAt: null });
    api.updateBackupSettings.mockResolvedValue({ frequency: 'weekly', retentionCount: 7, lastBackupAt: null });
    const user = renderPage();
    const frequency = await screen.findByLabelText('Frequency');
    expect(within(card()).getByText('No records yet')).toBeInTheDocument();
    await user.selectOptions(frequency, 'Weekly');
    await user.click(screen.getByRole('button', { name: 'Save' }));
    await waitFor(() => expect(within(card()).getByText(PENDING)).toBeInTheDocument());
    expect(within(card()).queryByText('No records yet')).toBeNull();

    document.body.innerHTML = '';
    api.getBackupSettings.mockResolvedValue({ frequency: 'weekly', retentionCount: 7, lastBackupAt: '2026-03-02T08:00:00.000000000+00:00' });
    renderPage();
    await waitFor(() => expect(within(card()).getByText(/2026/)).toBeInTheDocument());
    expect(within(card()).queryByText(PENDING)).toBeNull();
  });

  it('without an active company loads nothing and the create button does nothing', async () => {
    const user = renderPage('en', null);
    await user.click(screen.getByRole('button', { name: 'Create backup' }));
    expect(api.listBackupHistory).not.toHaveBeenCalled();
    expect(choose).not.toHaveBeenCalled();
    expect(api.createBackup).not.toHaveBeenCalled();
    expect(screen.getAllByText('No records yet').length).toBeGreaterThan(0);
  });

  it('creates an encrypted backup where the user chose, then empties the password and reloads the history', async () => {
    api.createBackup.mockResolvedValue(FILE);
    choose.mockResolvedValue({ kind: 'path', path: '/home/u/backup.tallowen' });
    const user = renderPage();
    await waitFor(() => expect(rows()).toHaveLength(2));
    await user.type(screen.getByLabelText('Encryption password'), 'correct horse');
    await user.click(screen.getByRole('button', { name: 'Create backup' }));
    await waitFor(() => expect(toasts.map((t) => t.message)).toContain('Backup created and verified.'));
    expect(choose.mock.calls[0]?.[0]).toMatch(/^tallowen-backup-\d{8}-\d{6}\.tallowen$/);
    expect(api.createBackup).toHaveBeenCalledWith('c1', 'correct horse');
    expect(write).toHaveBeenCalledWith({ kind: 'path', path: '/home/u/backup.tallowen' }, FILE);
    expect(screen.getByLabelText('Encryption password')).toHaveValue('');
    await waitFor(() => expect(api.listBackupHistory).toHaveBeenCalledTimes(2));
  });

  it('makes no backup and claims none when the save dialog is cancelled', async () => {
    choose.mockResolvedValue({ kind: 'cancelled' });
    const user = renderPage();
    await waitFor(() => expect(rows()).toHaveLength(2));
    await user.type(screen.getByLabelText('Encryption password'), 'correct horse');
    await user.click(screen.getByRole('button', { name: 'Create backup' }));
    await waitFor(() => expect(screen.getByRole('button', { name: 'Create backup' })).toBeEnabled());
    expect(api.createBackup).not.toHaveBeenCalled();
    expect(write).not.toHaveBeenCalled();
    expect(toasts).toEqual([]);
    expect(screen.queryByRole('alert')).not.toBeInTheDocument();
    expect(screen.getByLabelText('Encryption password')).toHaveValue('correct horse');
  });

  it('shows a refused or unwritten backup as the page error and a toast, keeping the password', async () => {
    const cases: [string, () => void, string][] = [
      ['refused', () => api.createBackup.mockRejectedValue({ code: 'validation', field: 'password', message: 'Encrypted backups require a password between 8 and 128 characters.' }), 'Encrypted backups require a password between 8 and 128 characters.'],
      ['not written', () => { api.createBackup.mockResolvedValue(FILE); write.mockRejectedValue('permission denied'); }, 'The operation could not be completed.'],
    ];
    for (const [name, arrange, message] of cases) {
      arrange();
      toasts.length = 0;
      const user = renderPage();
      await user.type(screen.getByLabelText('Encryption password'), 'short');
      await user.click(screen.getByRole('button', { name: 'Create backup' }));
      expect(await screen.findByRole('alert'), name).toHaveTextContent(message);
      expect(toasts.filter((t) => t.kind === 'error').map((t) => t.message)).toEqual([message]);
      expect(toasts.some((t) => t.kind === 'success')).toBe(false);
      expect(screen.getByLabelText('Encryption password')).toHaveValue('short');
      document.body.innerHTML = '';
    }
  });

  it('disables create and restore while a backup runs', async () => {
    let finish: (value: ExportedFile) => void = () => {};
    api.createBackup.mockReturnValue(new Promise((resolve) => (finish = resolve)));
    const user = renderPage();
    await waitFor(() => expect(rows()).toHaveLength(2));
    await user.click(screen.getByRole('button', { name: 'Create backup' }));
    await waitFor(() => expect(screen.getByRole('button', { name: 'Create backup' })).toBeDisabled());
    expect(screen.getByLabelText(/^Restore backup/)).toBeDisabled();
    finish(FILE);
    await waitFor(() => expect(screen.getByRole('button', { name: 'Create backup' })).toBeEnabled());
  });

  it('restores the chosen file with the typed password and tells the user to restart', async () => {
    api.restoreBackup.mockResolvedValue({ restartRequired: true, safetyBackupCreated: true, manifestCreatedAt: 'x', attachmentCount: 0 });
    const user = renderPage();
    await waitFor(() => expect(rows()).toHaveLength(2));
    await user.type(screen.getByLabelText('Encryption password'), 'correct horse');
    await chooseAndConfirm(user);
    await waitFor(() => expect(toasts.map((t) => t.message)).toContain('Restore validated. Restart Tallowen to apply it.'));
    expect(api.restoreBackup).toHaveBeenCalledWith(btoa('{"format":"tallowen-envelope"}'), 'correct horse');
    // The password stays after a restore.
    expect(screen.getByLabelText('Encryption password')).toHaveValue('correct horse');
    await waitFor(() => expect(api.listBackupHistory).toHaveBeenCalledTimes(2));
  });

  it('asks before restoring, with the restore warning; cancelling restores nothing and the same file can be chosen again', async () => {
    api.restoreBackup.mockResolvedValue({ restartRequired: true, safetyBackupCreated: true, manifestCreatedAt: 'x', attachmentCount: 0 });
    const user = renderPage();
    await waitFor(() => expect(rows()).toHaveLength(2));
    await user.upload(screen.getByLabelText(/^Restore backup/), backupFile());
    const confirmation = screen.getByRole('dialog', { name: 'Restore backup' });
    expect(confirmation).toHaveAccessibleDescription(RESTORE_WARNING);
    expect(api.restoreBackup).not.toHaveBeenCalled();
    await user.click(within(confirmation).getByRole('button', { name: 'Cancel' }));
    expect(screen.queryByRole('dialog')).not.toBeInTheDocument();
    expect(api.restoreBackup).not.toHaveBeenCalled();
    expect(toasts).toEqual([]);

    await chooseAndConfirm(user);
    await waitFor(() => expect(api.restoreBackup).toHaveBeenCalledTimes(1));
    expect(screen.queryByRole('dialog')).not.toBeInTheDocument();
  });

  it('shows a refused restore as the page error and a toast and leaves the history as it was', async () => {
    api.restoreBackup.mockRejectedValue({ code: 'validation', field: 'password', message: 'Enter the password for this encrypted backup.' });
    const user = renderPage();
    await waitFor(() => expect(rows()).toHaveLength(2));
    await chooseAndConfirm(user);
    expect(await screen.findByRole('alert')).toHaveTextContent('Enter the password for this encrypted backup.');
    expect(toasts).toEqual([expect.objectContaining({ kind: 'error', message: 'Enter the password for this encrypted backup.' })]);
    expect(api.restoreBackup).toHaveBeenCalledWith(expect.any(String), '');
    expect(api.listBackupHistory).toHaveBeenCalledTimes(1);
    expect(rows()).toHaveLength(2);
  });

  it('saves the schedule, shows the answer without reloading the history, and keeps more than 50 copies from being sent', async () => {
    api.getBackupSettings.mockResolvedValue({ frequency: 'daily', retentionCount: 60, lastBackupAt: '2026-03-02T08:00:00.000000000+00:00' });
    api.updateBackupSettings.mockResolvedValue({ frequency: 'monthly', retentionCount: 12, lastBackupAt: '2026-03-02T08:00:00.000000000+00:00' });
    const user = renderPage();
    const retention = await screen.findByLabelText('Copies to keep');
    // A stored value above 50 is shown unchanged and must be lowered first.
    expect(retention).toHaveValue(60);
    await user.click(screen.getByRole('button', { name: 'Save' }));
    expect(api.updateBackupSettings).not.toHaveBeenCalled();

    await user.selectOptions(screen.getByLabelText('Frequency'), 'Monthly');
    await user.clear(retention);
    await user.type(retention, '12');
    await user.click(screen.getByRole('button', { name: 'Save' }));
    await waitFor(() => expect(toasts.map((t) => t.message)).toContain('Backup settings saved successfully.'));
    expect(api.updateBackupSettings).toHaveBeenCalledWith({ companyId: 'c1', frequency: 'monthly', retentionCount: 12 });
    expect(screen.getByLabelText('Frequency')).toHaveValue('monthly');
    expect(screen.getByLabelText('Copies to keep')).toHaveValue(12);
    expect(api.listBackupHistory).toHaveBeenCalledTimes(1);
    expect(within(screen.getByRole('region', { name: 'Automatic local backup' })).queryByText('No records yet')).not.toBeInTheDocument();
  });

  it('shows a failed load as the page error, and a refused save as the page error and a toast', async () => {
    api.getBackupSettings.mockRejectedValueOnce({ code: 'database', message: 'database is locked' });
    renderPage();
    expect(await screen.findByRole('alert')).toHaveTextContent('database is locked');
    document.body.innerHTML = '';

    api.updateBackupSettings.mockRejectedValue({ code: 'validation', field: 'retentionCount', message: 'Keep between 1 and 90 backups.' });
    const user = renderPage();
    await screen.findByLabelText('Copies to keep');
    await user.click(screen.getByRole('button', { name: 'Save' }));
    expect(await screen.findByRole('alert')).toHaveTextContent('Keep between 1 and 90 backups.');
    expect(toasts.map((t) => t.message)).toContain('Keep between 1 and 90 backups.');
  });

  it.each([
    [
      'settings without the copies to keep',
      () => api.getBackupSettings.mockImplementation(actual.operationsApi.getBackupSettings),
      { backup_settings_get: { frequency: 'weekly', lastBackupAt: null } },
      '$.retentionCount',
    ],
    [
      'a history row whose size is text',
      () => api.listBackupHistory.mockImplementation(actual.operationsApi.listBackupHistory),
      { backup_history_list: [{ ...HISTORY[0], sizeBytes: '2049' }] },
      '$[0].sizeBytes',
    ],
  ])('shows %s as a failed load instead of filling in a default', async (_case, letThrough, answers, path) => {
    // The screen's read goes through the real client, which gets the program's answer.
    letThrough();
    programAnswers(answers);
    renderPage();
    expect(await screen.findByRole('alert')).toHaveTextContent(path);
    expect(screen.queryByLabelText('Copies to keep')).not.toBeInTheDocument();
    expect(rows()).toHaveLength(0);
  });

  it('speaks Chinese and Malay', async () => {
    renderPage('zh-CN');
    expect(await screen.findByRole('heading', { level: 1, name: '备份与安全' })).toBeInTheDocument();
    await waitFor(() => expect(rows()).toHaveLength(2));
    expect(rows()[0]).toHaveTextContent('未加密 · 3 KB');
    expect(screen.getByRole('option', { name: '每周' })).toBeInTheDocument();
    expect(within(screen.getByRole('region', { name: '应用锁' })).getByRole('button', { name: '启用应用锁' })).toBeInTheDocument();
    const minutes = (name: string) => within(screen.getByLabelText(name)).getAllByRole('option').map((option) => option.textContent);
    expect(minutes('自动锁定时间')).toEqual(['1 分钟', '5 分钟', '15 分钟', '60 分钟']);
    document.body.innerHTML = '';
    renderPage('ms-MY');
    expect(await screen.findByRole('button', { name: 'Cipta sandaran' })).toBeInTheDocument();
    expect(await screen.findByRole('button', { name: 'Dayakan kunci aplikasi' })).toBeInTheDocument();
    expect(minutes('Kunci automatik selepas')).toEqual(['1 minit', '5 minit', '15 minit', '60 minit']);
    expect(screen.getByRole('region', { name: 'Kunci aplikasi' })).toHaveTextContent('Biometrik hanya tersedia pada peranti Android dan iOS yang disokong.');
  });
});

describe('the app-lock card of the backup screen', () => {
  const card = () => screen.getByRole('region', { name: 'App lock' });
  const sent: unknown[] = [];
  const onChanged = (event: Event) => sent.push((event as CustomEvent<unknown>).detail);
  beforeEach(() => {
    sent.length = 0;
    window.addEventListener(SECURITY_CHANGED_EVENT, onChanged);
  });
  afterEach(() => window.removeEventListener(SECURITY_CHANGED_EVENT, onChanged));

  it('is the third card, read with the history and settings, and offers to set a lock without biometrics here', async () => {
    renderPage();
    const pin = await within(card()).findByLabelText('PIN or password');
    expect(api.getSecurityStatus).toHaveBeenCalledTimes(1);
    expect(api.getBiometricStatus).toHaveBeenCalledTimes(1);
    const cards = Array.from(document.querySelectorAll('.backup-grid > section')).map((section) => section.querySelector('h2')?.textContent);
    expect(cards).toEqual(['Manual backup', 'Automatic local backup', 'App lock']);
    expect(within(card()).getByText('Stored and processed locally on this device.')).toBeInTheDocument();
    expect(pin).toHaveAttribute('type', 'password');
    expect(pin).toHaveAttribute('autocomplete', 'new-password');
    expect(pin).toHaveAttribute('minlength', '4');
    expect(pin).toBeRequired();
    const minutes = within(card()).getByLabelText('Auto-lock after');
    expect(minutes).toHaveValue('15');
    expect(within(minutes).getAllByRole('option').map((option) => option.textContent)).toEqual(['1 min', '5 min', '15 min', '60 min']);
    const biometric = within(card()).getByRole('checkbox', { name: 'Allow device biometrics' });
    expect(biometric).toBeDisabled();
    expect(biometric).toHaveAccessibleDescription('Biometrics are available only on supported Android and iOS devices.');
    expect(within(card()).getByRole('button', { name: 'Enable app lock' })).toHaveClass('button--primary');
  });

  it('sets the lock with the chosen minutes, tells the lock screen, empties the field and shows the lock as enabled', async () => {
    api.configureSecurity.mockResolvedValue(LOCK_ON);
    const user = renderPage();
    await user.type(await within(card()).findByLabelText('PIN or password'), '2468');
    await user.selectOptions(within(card()).getByLabelText('Auto-lock after'), '5 min');
    await user.click(within(card()).getByRole('button', { name: 'Enable app lock' }));
    await waitFor(() => expect(toasts).toEqual([expect.objectContaining({ kind: 'success', message: 'App-lock settings updated successfully.' })]));
    expect(api.configureSecurity).toHaveBeenCalledWith('2468', 5, false);
    expect(sent).toEqual([LOCK_ON]);
    expect(within(card()).getByText('App lock is enabled')).toBeInTheDocument();
    const pin = within(card()).getByLabelText('PIN or password');
    expect(pin).toHaveValue('');
    expect(pin).toHaveAttribute('autocomplete', 'current-password');
    expect(within(card()).queryByLabelText('Auto-lock after')).not.toBeInTheDocument();
    expect(within(card()).queryByRole('checkbox')).not.toBeInTheDocument();
    expect(within(card()).getByRole('button', { name: 'Disable app lock' })).toHaveClass('button--danger');
    // The history and settings are not read again for a change of the lock.
    expect(api.listBackupHistory).toHaveBeenCalledTimes(1);
  });

  it('sends the ticked biometrics where the device has them', async () => {
    api.getBiometricStatus.mockResolvedValue({ isAvailable: true, strongBiometric: true, error: null });
    api.configureSecurity.mockResolvedValue({ ...LOCK_ON, biometricEnabled: true });
    const user = renderPage();
    await user.type(await within(card()).findByLabelText('PIN or password'), 'quiet harbour');
    const biometric = within(card()).getByRole('checkbox', { name: 'Allow device biometrics' });
    expect(biometric).toBeEnabled();
    expect(within(card()).queryByText('Biometrics are available only on supported Android and iOS devices.')).not.toBeInTheDocument();
    await user.click(biometric);
    await user.click(within(card()).getByRole('button', { name: 'Enable app lock' }));
    await waitFor(() => expect(api.configureSecurity).toHaveBeenCalledWith('quiet harbour', 15, true));
  });

  it('removes a set lock with the typed secret and tells the lock screen', async () => {
    api.getSecurityStatus.mockResolvedValue(LOCK_ON);
    api.disableSecurity.mockResolvedValue(LOCK_OFF);
    const user = renderPage();
    await user.type(await within(card()).findByLabelText('PIN or password'), '2468');
    await user.click(within(card()).getByRole('button', { name: 'Disable app lock' }));
    await waitFor(() => expect(sent).toEqual([LOCK_OFF]));
    expect(api.disableSecurity).toHaveBeenCalledWith('2468');
    expect(api.configureSecurity).not.toHaveBeenCalled();
    expect(await within(card()).findByLabelText('Auto-lock after')).toHaveValue('15');
    expect(within(card()).getByText('Stored and processed locally on this device.')).toBeInTheDocument();
  });

  it('shows a refused change as the page error and a toast, sends nothing and keeps the lock as it was', async () => {
    api.getSecurityStatus.mockResolvedValue(LOCK_ON);
    api.disableSecurity.mockRejectedValue({ code: 'validation', field: 'secret', message: 'The PIN or password is incorrect.' });
    const user = renderPage();
    await user.type(await within(card()).findByLabelText('PIN or password'), '1357');
    await user.click(within(card()).getByRole('button', { name: 'Disable app lock' }));
    expect(await screen.findByRole('alert')).toHaveTextContent('The PIN or password is incorrect.');
    expect(toasts).toEqual([expect.objectContaining({ kind: 'error', message: 'The PIN or password is incorrect.' })]);
    expect(sent).toEqual([]);
    expect(within(card()).getByText('App lock is enabled')).toBeInTheDocument();
  });

  it.each([
    ['the lock', () => api.getSecurityStatus.mockRejectedValue({ code: 'database', message: 'database is locked' })],
    ['the biometrics', () => api.getBiometricStatus.mockRejectedValue({ code: 'database', message: 'database is locked' })],
  ])('shows a failed read of %s as the page error', async (_case, fail) => {
    fail();
    renderPage();
    expect(await screen.findByRole('alert')).toHaveTextContent('database is locked');
    expect(within(card()).queryByRole('button')).not.toBeInTheDocument();
  });
});
