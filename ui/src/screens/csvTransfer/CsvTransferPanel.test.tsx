import { render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import * as api from '../../api/client';
import * as files from './csvFiles';
import { toast } from '../../lib/toast';
import { AppContextHarness, bootstrapPayload, harnessActions } from '../../test/appContextHarness';
import { contactVariable } from '../../test/records';
import { programAnswers, setDesktopRuntime } from '../../test/runtime';
import { CsvTransferPanel } from './CsvTransferPanel';

vi.mock('../../api/client', () => ({
  previewCsv: vi.fn(),
  importCsv: vi.fn(),
  exportCsv: vi.fn(),
  listContactVariables: vi.fn(),
  saveContactVariable: vi.fn(),
}));
vi.mock('./csvFiles', () => ({ saveTextFile: vi.fn() }));

const mocked = vi.mocked(api);
const actual = await vi.importActual<typeof import('../../api/client')>('../../api/client');
const saveTextFile = vi.mocked(files.saveTextFile);

function preview(rows: { values: string[]; errors?: string[]; recoverable?: boolean }[], headers = ['first_name', 'email']) {
  const recoverable = rows.filter((row) => row.recoverable === true).length;
  const invalid = rows.filter((row) => (row.errors ?? []).length > 0).length;
  return {
    entity: 'customers' as const,
    headers,
    rowCount: rows.length,
    validCount: rows.length - invalid,
    invalidCount: invalid,
    recoverableCount: recoverable,
    rows: rows.map((row, index) => ({ rowNumber: index + 2, values: row.values, errors: row.errors ?? [], recoverable: row.recoverable ?? false })),
  };
}

const VARIABLES = [contactVariable({ id: 'v1', label: 'Segment', variableKey: 'segment' })];

function renderPanel(onImported: () => void = () => undefined) {
  render(
    <AppContextHarness initial={bootstrapPayload()} actions={harnessActions()}>
      <CsvTransferPanel companyId="co-1" onImported={onImported} />
    </AppContextHarness>,
  );
}

async function choose(text: string, name = 'people.csv') {
  const input = screen.getByLabelText(/Choose CSV or TXT/);
  await userEvent.upload(input, new File([text], name, { type: 'text/csv' }));
}

describe('the CSV transfer panel', () => {
  beforeEach(() => {
    vi.clearAllMocks();
    mocked.listContactVariables.mockResolvedValue(VARIABLES);
  });
  afterEach(() => {
    setDesktopRuntime(false);
    vi.unstubAllGlobals();
  });

  it('imports a file of valid rows with one click and tells its host', async () => {
    const onImported = vi.fn();
    const success = vi.spyOn(toast, 'success');
    mocked.previewCsv.mockResolvedValue(preview([{ values: ['Ann', 'a@x.co'] }, { values: ['Bo', 'b@x.co'] }]));
    mocked.importCsv.mockResolvedValue({ entity: 'customers', importedCount: 2, skippedCount: 0, incompleteCount: 0 });
    renderPanel(onImported);
    await choose('first_name,email\nAnn,a@x.co\nBo,b@x.co\n');
    expect(await screen.findByText('people.csv')).toBeInTheDocument();
    expect(screen.getByText('2 valid')).toBeInTheDocument();
    expect(screen.queryByRole('checkbox')).toBeNull();
    await userEvent.selectOptions(screen.getByLabelText('When email or phone matches'), 'update');
    await userEvent.click(screen.getByRole('button', { name: 'Import 2 rows' }));
    await waitFor(() => expect(onImported).toHaveBeenCalledTimes(1));
    expect(mocked.importCsv).toHaveBeenCalledWith('co-1', 'customers', '\uFEFF"first_name","email"\nAnn,a@x.co\nBo,b@x.co\n', false, 'update');
    expect(success).toHaveBeenCalledWith('Imported 2 rows successfully.');
    expect(screen.queryByText('people.csv')).toBeNull();
  });

  it('holds incomplete rows back until the user agrees to continue', async () => {
    const recover = 'Enter a first name or last name, or continue to import this contact as incomplete.';
    mocked.previewCsv.mockResolvedValue(preview([{ values: ['', 'shop@x.co'], errors: [recover], recoverable: true }]));
    mocked.importCsv.mockResolvedValue({ entity: 'customers', importedCount: 1, skippedCount: 0, incompleteCount: 1 });
    renderPanel();
    await choose(',shop@x.co');
    expect(await screen.findByText('1 can be imported as incomplete')).toBeInTheDocument();
    const button = screen.getByRole('button', { name: 'Import 1 row' });
    expect(button).toBeDisabled();
    expect(button).toHaveAccessibleDescription('1 row has problems: tick the box above to go on, or correct the file and choose it again.');
    expect(within(screen.getByRole('table')).getByText(recover)).toBeInTheDocument();
    await userEvent.click(screen.getByRole('checkbox', { name: /Continue, import recoverable contacts/ }));
    expect(button).toBeEnabled();
    expect(button).not.toHaveAccessibleDescription();
    await userEvent.click(button);
    await waitFor(() => expect(mocked.importCsv).toHaveBeenCalledTimes(1));
    expect(mocked.importCsv.mock.calls[0]?.[3]).toBe(true);
  });

  it('resolves unknown variable columns before importing', async () => {
    const unknown = preview(
      [{ values: ['Ann', 'Gold', 'x'], errors: ['Unknown Variable: customer_tier', 'Unknown Variable: legacy'] }],
      ['first_name', 'custom.customer_tier', 'custom.legacy'],
    );
    const invalidAfter = preview([{ values: ['Ann', 'Gold', 'x'], errors: ['email must be valid'] }]);
    mocked.previewCsv.mockResolvedValueOnce(unknown).mockResolvedValueOnce(invalidAfter);
    mocked.saveContactVariable.mockResolvedValue(VARIABLES[0]!);
    renderPanel();
    await choose('first_name,custom.customer_tier,custom.legacy\nAnn,Gold,x\n');
    expect(await screen.findByText('Unknown Variables')).toBeInTheDocument();
    expect(screen.queryByRole('checkbox')).toBeNull();
    const button = screen.getByRole('button', { name: 'Import 0 rows' });
    const [tier, legacy] = screen.getAllByRole('combobox').filter((select) => within(select).queryByText('Reject this column') !== null);
    expect(button).toHaveAccessibleDescription('Choose what to do with each unknown Variable column to import.');
    await userEvent.selectOptions(tier!, 'create');
    expect(button).toBeDisabled();
    expect(within(legacy!).getByRole('option', { name: 'Map to Segment' })).toBeInTheDocument();
    await userEvent.selectOptions(legacy!, 'reject');
    expect(button).toBeEnabled();
    expect(button).not.toHaveAccessibleDescription();
    await userEvent.click(button);
    await waitFor(() => expect(mocked.previewCsv).toHaveBeenCalledTimes(2));
    expect(mocked.saveContactVariable).toHaveBeenCalledWith({
      id: null,
      companyId: 'co-1',
      variableKey: 'customer_tier',
      label: 'Customer Tier',
      variableType: 'text',
      options: [],
    });
    expect(mocked.previewCsv.mock.calls[1]?.[2]).toBe('\uFEFF"first_name","custom.customer_tier","ignored.legacy"\nAnn,Gold,x\n');
    // invalid rows remain: the new preview is shown and nothing is imported
    expect(await screen.findByText('email must be valid')).toBeInTheDocument();
    expect(mocked.importCsv).not.toHaveBeenCalled();
  });

  it('shows a failed preview in the banner', async () => {
    mocked.previewCsv.mockRejectedValue({ code: 'validation', field: 'csv', message: 'CSV imports are limited to 5000 rows.' });
    renderPanel();
    await choose('x');
    expect(await screen.findByRole('alert')).toHaveTextContent('CSV imports are limited to 5000 rows.');
    expect(screen.queryByRole('table')).toBeNull();
  });

  it.each([
    [
      'a preview row without its recoverable mark',
      () => mocked.previewCsv.mockImplementation(actual.previewCsv),
      { csv_preview: { ...preview([{ values: ['Ann', 'ann@example.com'] }]), rows: [{ rowNumber: 2, values: ['Ann', 'ann@example.com'], errors: [] }] } },
      () => choose('first_name,email\nAnn,ann@example.com'),
      '$.rows[0].recoverable',
    ],
    [
      'an export without its row count',
      () => mocked.exportCsv.mockImplementation(actual.exportCsv),
      { csv_export: { fileName: 'tallowen-customers.csv', content: 'a\n' } },
      () => userEvent.click(screen.getByRole('button', { name: 'Export contacts' })),
      '$.rowCount',
    ],
  ])('shows %s as a failure instead of filling in a default', async (_case, letThrough, answers, act, path) => {
    // The panel's command goes through the real client, which gets the program's answer.
    letThrough();
    programAnswers(answers);
    renderPanel();
    await act();
    expect(await screen.findByRole('alert')).toHaveTextContent(path);
    expect(screen.queryByRole('table')).toBeNull();
    expect(saveTextFile).not.toHaveBeenCalled();
  });

  it('exports in the chosen format, and a cancelled save says nothing', async () => {
    const success = vi.spyOn(toast, 'success');
    mocked.exportCsv.mockResolvedValue({ fileName: 'tallowen-customers.txt', content: '\uFEFFa\n', rowCount: 4 });
    saveTextFile.mockResolvedValueOnce(true).mockResolvedValueOnce(false);
    renderPanel();
    await userEvent.selectOptions(screen.getByLabelText('Export format'), 'txt');
    await userEvent.click(screen.getByRole('button', { name: 'Export contacts' }));
    await waitFor(() => expect(success).toHaveBeenCalledWith('Exported 4 rows.'));
    expect(mocked.exportCsv).toHaveBeenCalledWith('co-1', 'customers', 'txt');
    expect(saveTextFile).toHaveBeenCalledWith('tallowen-customers.txt', '\uFEFFa\n', 'text/plain;charset=utf-8');
    await userEvent.click(screen.getByRole('button', { name: 'Export contacts' }));
    await waitFor(() => expect(saveTextFile).toHaveBeenCalledTimes(2));
    expect(success).toHaveBeenCalledTimes(1);
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('downloads a template with a column per variable', async () => {
    saveTextFile.mockResolvedValue(true);
    renderPanel();
    await userEvent.click(screen.getByRole('button', { name: 'Download template' }));
    await waitFor(() => expect(saveTextFile).toHaveBeenCalledTimes(1));
    const [name, content, mediaType] = saveTextFile.mock.calls[0] ?? [];
    expect(name).toBe('tallowen-customers-template.csv');
    expect(mediaType).toBe('text/csv;charset=utf-8');
    expect(content).toContain('"notes","custom.segment"\r\n');
  });
});
