import { render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { TallowenExportedFile } from '../../api/generated/contract';
import { operationsApi } from '../../api/operations';
import type { LanguageCode } from '../../i18n/types';
import { TOAST_EVENT } from '../../lib/events';
import type { ToastDetail } from '../../lib/toast';
import { AppContextHarness, bootstrapPayload, harnessActions } from '../../test/appContextHarness';
import { programAnswers, setDesktopRuntime } from '../../test/runtime';
import { chooseExportTarget, writeExportedFile } from '../common/exportedFile';
import { BackupPage } from './BackupPage';

vi.mock('../../api/operations', () => ({
  operationsApi: {
    listBackupHistory: vi.fn(),
    getBackupSettings: vi.fn(),
    updateBackupSettings: vi.fn(),
    createBackup: vi.fn(),
    restoreBackup: vi.fn(),
  },
}));

vi.mock('../common/exportedFile', () => ({ chooseExportTarget: vi.fn(), writeExportedFile: vi.fn() }));

const api = vi.mocked(operationsApi);
const actual = await vi.importActual<typeof import('../../api/operations')>('../../api/operations');
const choose = vi.mocked(chooseExportTarget);
const write = vi.mocked(writeExportedFile);

const HISTORY = [
  { id: 'h2', fileName: 'auto-c1-20260302-080000.tallowen', backupVersion: 1, status: 'validated', encrypted: false, sizeBytes: 2049, sha256: 'ab', filePath: null, errorCode: null, createdAt: '2026-03-02 08:00:00' },
  { id: 'h1', fileName: 'staged-restore.tallowen', backupVersion: 1, status: 'restored', encrypted: true, sizeBytes: null, sha256: null, filePath: null, errorCode: null, createdAt: '2026-03-01 08:00:00' },
];
const SETTINGS = { frequency: 'weekly', retentionCount: 7, lastBackupAt: null };
const FILE = { fileName: 'tallowen-backup-20260303-101500.tallowen', mediaType: 'application/vnd.tallowen.backup', bytesBase64: 'e30=', sizeBytes: 2 };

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
    expect(within(screen.getByRole('region', { name: 'Automatic local backup' })).getByText('No records yet')).toBeInTheDocument();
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
    let finish: (value: TallowenExportedFile) => void = () => {};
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
    await user.upload(screen.getByLabelText(/^Restore backup/), backupFile());
    await waitFor(() => expect(toasts.map((t) => t.message)).toContain('Restore validated. Restart Tallowen to apply it.'));
    expect(api.restoreBackup).toHaveBeenCalledWith(btoa('{"format":"tallowen-envelope"}'), 'correct horse');
    // The password stays after a restore.
    expect(screen.getByLabelText('Encryption password')).toHaveValue('correct horse');
    await waitFor(() => expect(api.listBackupHistory).toHaveBeenCalledTimes(2));
  });

  it('shows a refused restore as the page error and a toast and leaves the history as it was', async () => {
    api.restoreBackup.mockRejectedValue({ code: 'validation', field: 'password', message: 'Enter the password for this encrypted backup.' });
    const user = renderPage();
    await waitFor(() => expect(rows()).toHaveLength(2));
    await user.upload(screen.getByLabelText(/^Restore backup/), backupFile());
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
    document.body.innerHTML = '';
    renderPage('ms-MY');
    expect(await screen.findByRole('button', { name: 'Cipta sandaran' })).toBeInTheDocument();
  });
});
