import { render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ReportValue, RunReportInput } from '../../api/generated/contract';
import { operationsApi } from '../../api/operations';
import { loadLanguage } from '../../i18n/catalog';
import type { LanguageCode } from '../../i18n/types';
import { TOAST_EVENT } from '../../lib/events';
import type { ToastDetail } from '../../lib/toast';
import { AppContextHarness, bootstrapPayload, harnessActions } from '../../test/appContextHarness';
import { saveExportedFile } from '../common/exportedFile';
import { ReportsPage } from './ReportsPage';

vi.mock('../../api/operations', () => ({
  operationsApi: { runReport: vi.fn(), exportReport: vi.fn() },
}));
vi.mock('../common/exportedFile', () => ({ saveExportedFile: vi.fn() }));

const api = vi.mocked(operationsApi);
const save = vi.mocked(saveExportedFile);

function report(input: RunReportInput, changes: Partial<ReportValue> = {}): ReportValue {
  return {
    kind: input.kind,
    title: 'Sales',
    startDate: input.startDate,
    endDate: input.endDate,
    currencyCode: 'MYR',
    columns: ['Date', 'Invoices', 'Sales'],
    rows: [
      ['2026-03-01', '2', 'MYR 1,306.00'],
      ['2026-03-12', '1', 'USD 80.00'],
    ],
    totalMinor: 130600,
    secondaryTotalMinor: null,
    series: [130600, 8000],
    currencyTotals: [
      { currencyCode: 'MYR', totalMinor: 130600, secondaryTotalMinor: null },
      { currencyCode: 'USD', totalMinor: 8000, secondaryTotalMinor: null },
    ],
    ...changes,
  };
}

const FILE = { fileName: 'sales-2026-01-01-2026-05-20.csv', mediaType: 'text/csv;charset=utf-8', bytesBase64: 'YQ==', sizeBytes: 1 };

const toasts: ToastDetail[] = [];
const collect = (event: Event) => toasts.push((event as CustomEvent<ToastDetail>).detail);

function renderPage(locale: LanguageCode = 'en') {
  render(
    <AppContextHarness initial={bootstrapPayload({ locale })} actions={harnessActions()}>
      <ReportsPage />
    </AppContextHarness>,
  );
  return userEvent.setup();
}

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(new Date(2026, 4, 20, 10, 0, 0));
  vi.clearAllMocks();
  toasts.length = 0;
  window.addEventListener(TOAST_EVENT, collect);
  api.runReport.mockImplementation(async (input) => report(input));
  api.exportReport.mockResolvedValue(FILE);
  save.mockResolvedValue(true);
});

afterEach(() => {
  window.removeEventListener(TOAST_EVENT, collect);
  vi.useRealTimers();
});

describe('the reports screen', () => {
  it("runs this year's sales up to today by itself and shows the table with one total per currency", async () => {
    renderPage();
    expect(await screen.findByRole('cell', { name: 'MYR 1,306.00' })).toBeInTheDocument();
    expect(api.runReport).toHaveBeenCalledTimes(1);
    expect(api.runReport).toHaveBeenCalledWith({ companyId: 'c1', kind: 'sales', startDate: '2026-01-01', endDate: '2026-05-20' });
    expect(screen.getByRole('heading', { name: 'Sales' })).toBeInTheDocument();
    expect(screen.getByText('2026-01-01 — 2026-05-20')).toBeInTheDocument();
    const table = screen.getByRole('table');
    expect(within(table).getAllByRole('columnheader').map((h) => h.textContent)).toEqual(['Date', 'Invoices', 'Sales']);
    expect(within(table).getAllByRole('row')).toHaveLength(3);
    const totals = document.querySelectorAll('.reports-total');
    expect(totals).toHaveLength(2);
    expect(totals[0]).toHaveTextContent('Primary total:MYR 1,306.00');
    expect(totals[1]).toHaveTextContent('Primary total:USD 80.00');
    expect(screen.queryByText('Secondary total:')).toBeNull();
  });

  it('hides "From" for aging, labels the date "As of" and sends it as both dates', async () => {
    const user = renderPage();
    await screen.findByRole('table');
    await user.selectOptions(screen.getByLabelText('Report'), 'aging');
    expect(screen.queryByLabelText('From')).toBeNull();
    const asOf = screen.getByLabelText('As of');
    await user.clear(asOf);
    await user.type(asOf, '2026-03-31');
    await user.click(screen.getByRole('button', { name: 'Run now' }));
    await waitFor(() => expect(api.runReport).toHaveBeenCalledTimes(2));
    expect(api.runReport).toHaveBeenLastCalledWith({ companyId: 'c1', kind: 'aging', startDate: '2026-03-31', endDate: '2026-03-31' });
    expect(await screen.findByRole('heading', { name: 'AR aging' })).toBeInTheDocument();
  });

  it('refuses a start date after the end date in the banner and a toast, and sends nothing', async () => {
    const user = renderPage();
    await screen.findByRole('table');
    const from = screen.getByLabelText('From');
    await user.clear(from);
    await user.type(from, '2026-06-01');
    await user.click(screen.getByRole('button', { name: 'Run now' }));
    expect(screen.getByRole('alert')).toHaveTextContent('The start date must not be after the end date.');
    expect(toasts).toEqual([expect.objectContaining({ kind: 'error', message: 'The start date must not be after the end date.' })]);
    expect(api.runReport).toHaveBeenCalledTimes(1);
  });

  it('shows the headings, "No records yet" and a zero total for a report without rows; profit shows its secondary total', async () => {
    api.runReport.mockImplementation(async (input) =>
      report(input, {
        kind: 'profit',
        columns: ['Measure', 'Amount'],
        rows: [],
        totalMinor: 0,
        secondaryTotalMinor: 0,
        currencyTotals: [{ currencyCode: 'MYR', totalMinor: 0, secondaryTotalMinor: 0 }],
      }),
    );
    renderPage();
    expect(await screen.findByText('No records yet')).toBeInTheDocument();
    expect(screen.getAllByRole('columnheader').map((h) => h.textContent)).toEqual(['Measure', 'Amount']);
    expect(document.querySelector('.reports-total')).toHaveTextContent('Primary total:MYR 0.00Secondary total:MYR 0.00');
  });

  it('exports the shown report, not the changed controls, and says so only when a file was written', async () => {
    const user = renderPage();
    await screen.findByRole('table');
    const from = screen.getByLabelText('From');
    await user.clear(from);
    await user.type(from, '2026-04-01');
    await user.click(screen.getByRole('button', { name: 'Export CSV' }));
    await waitFor(() => expect(save).toHaveBeenCalledWith(FILE));
    expect(api.exportReport).toHaveBeenCalledWith({ companyId: 'c1', kind: 'sales', startDate: '2026-01-01', endDate: '2026-05-20' }, 'csv');
    await waitFor(() => expect(toasts).toEqual([expect.objectContaining({ kind: 'success', message: 'Report exported successfully.' })]));

    // A closed save dialog writes nothing, so nothing is reported as exported.
    save.mockResolvedValue(false);
    await user.click(screen.getByRole('button', { name: 'Export PDF' }));
    await waitFor(() => expect(api.exportReport).toHaveBeenLastCalledWith(expect.anything(), 'pdf'));
    await waitFor(() => expect(screen.getByRole('button', { name: 'Export PDF' })).toBeEnabled());
    expect(toasts).toHaveLength(1);
  });

  it('shows a failed run in the banner and a toast, and keeps the export buttons off before any report', async () => {
    api.runReport.mockRejectedValue({ code: 'database', message: 'The local database could not complete the operation.' });
    renderPage();
    expect(await screen.findByRole('alert')).toHaveTextContent('The local database could not complete the operation.');
    expect(screen.getByText('Run a report to see the result.')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Export CSV' })).toBeDisabled();
    expect(screen.getByRole('button', { name: 'Export PDF' })).toBeDisabled();
    expect(toasts).toEqual([expect.objectContaining({ kind: 'error' })]);
  });

  // The payment-methods report groups by stored method codes: each reads as the payment screens name it.
  it.each([
    ['en', ['Bank transfer', 'E-wallet', 'crypto coin']],
    ['zh-CN', ['银行转账', '电子钱包', 'crypto coin']],
    ['ms-MY', ['Pindahan bank', 'E-dompet', 'crypto coin']],
  ] as const)('names the payment methods of their report in %s', async (locale, names) => {
    await loadLanguage(locale);
    api.runReport.mockImplementation(async (input) =>
      report(input, {
        kind: 'payment_methods',
        columns: ['Method', 'Payments', 'Collected'],
        rows: [
          ['bank_transfer', '3', 'MYR 900.00'],
          ['e_wallet', '1', 'MYR 50.00'],
          ['crypto_coin', '1', 'MYR 5.00'],
        ],
      }),
    );
    renderPage(locale);
    await screen.findAllByRole('row');
    await waitFor(() => expect(screen.getAllByRole('row').slice(1).map((row) => within(row).getAllByRole('cell')[0]?.textContent)).toEqual(names));
  });

  it('speaks Malay', async () => {
    renderPage('ms-MY');
    expect(await screen.findByRole('heading', { name: 'Jualan' })).toBeInTheDocument();
    expect(screen.getByRole('heading', { name: 'Laporan' })).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Jalankan sekarang' })).toBeInTheDocument();
    expect(screen.getByLabelText('Dari')).toBeInTheDocument();
  });
});
