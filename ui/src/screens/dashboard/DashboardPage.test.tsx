import { render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it, vi } from 'vitest';
import type { BootstrapPayload, DashboardSummary } from '../../api/types';
import type { LanguageCode } from '../../i18n/types';
import { AppContextHarness, bootstrapPayload, harnessActions } from '../../test/appContextHarness';
import { DashboardPage } from './DashboardPage';

const money = (minorUnits: number, currencyCode = 'MYR') => ({ minorUnits, currencyCode });

function summary(changes: Partial<DashboardSummary> = {}): DashboardSummary {
  return {
    metrics: [
      { key: 'invoiced', label: 'Total invoiced', value: money(1_234_550), changeBasisPoints: null },
      { key: 'outstanding', label: 'Outstanding', value: money(500_000), changeBasisPoints: null },
      { key: 'collected', label: 'Collected', value: money(734_550), changeBasisPoints: 1250 },
      { key: 'expenses', label: 'Expenses', value: money(12_000), changeBasisPoints: -305 },
    ],
    monthlyRevenue: [0, 0, 0, 0, 0, 0, 0, 0, 100_000, 0, 500_000, 634_550],
    recentInvoices: [
      {
        id: 'i1',
        invoiceNumber: 'INV-2026-00007',
        customerName: 'Harbour Lane Studio',
        issueDate: '2026-03-02',
        dueDate: '2026-04-01',
        total: money(150_000, 'USD'),
        balance: money(50_000, 'USD'),
        status: 'partially_paid',
      },
      {
        id: 'i2',
        invoiceNumber: 'Draft',
        customerName: 'Daniel Tan',
        issueDate: '2026-03-05',
        dueDate: '2026-04-04',
        total: money(12_000),
        balance: money(12_000),
        status: 'draft',
      },
    ],
    upcomingInvoices: [
      {
        id: 'u1',
        invoiceNumber: 'INV-2026-00003',
        customerName: 'Harbour Lane Studio',
        dueDate: '2026-03-14',
        balance: money(88_000, 'SGD'),
        daysUntilDue: 0,
      },
    ],
    ...changes,
  };
}

function renderDashboard(payload: BootstrapPayload) {
  const onNavigate = vi.fn();
  render(
    <AppContextHarness initial={payload} actions={harnessActions()}>
      <DashboardPage onNavigate={onNavigate} />
    </AppContextHarness>,
  );
  return { onNavigate, user: userEvent.setup() };
}

describe('the dashboard', () => {
  it('draws nothing while the payload has no dashboard', () => {
    const { container } = render(
      <AppContextHarness initial={bootstrapPayload({ dashboard: null })} actions={harnessActions()}>
        <DashboardPage onNavigate={vi.fn()} />
      </AppContextHarness>,
    );
    expect(container).toBeEmptyDOMElement();
  });

  it('shows the active company’s figures, each list in its invoices’ own currency', () => {
    renderDashboard(bootstrapPayload({ dashboard: summary() }));
    expect(screen.getByRole('heading', { level: 1, name: 'Dashboard' })).toBeInTheDocument();
    expect(screen.getByText('Here’s what’s happening with Acme Trading')).toBeInTheDocument();

    const metrics = within(screen.getByRole('region', { name: 'Business summary' })).getAllByRole('article');
    expect(metrics.map((card) => card.className)).toEqual([
      'metric metric--invoiced',
      'metric metric--outstanding',
      'metric metric--collected',
      'metric metric--expenses',
    ]);
    expect(metrics[0]).toHaveTextContent('Total invoiced');
    expect(metrics[0]).toHaveTextContent('MYR 12,345.50');
    expect(metrics[0]).toHaveTextContent('Issued invoices, MYR only');
    expect(metrics[1]).toHaveTextContent('Unpaid on open invoices, MYR only');
    expect(metrics[2]).toHaveTextContent('12.5% this month');
    expect(metrics[3]).toHaveTextContent('3.1% this month');

    const rows = within(screen.getByRole('table')).getAllByRole('row');
    expect(rows[1]).toHaveTextContent('INV-2026-00007');
    expect(rows[1]).toHaveTextContent('USD 1,500.00');
    expect(rows[1]).toHaveTextContent('Partially paid');
    expect(within(rows[2]!).getAllByText('Draft')).toHaveLength(2);
    expect(within(rows[2]!).getByText('Draft', { selector: '.status' })).toHaveClass('status--draft');

    const upcoming = screen.getByRole('button', { name: /INV-2026-00003/ });
    expect(upcoming).toHaveTextContent('SGD 880.00');
    expect(upcoming).toHaveTextContent('Due in 0 days');
    expect(within(upcoming).getByText('14').closest('time')).toHaveAttribute('dateTime', '2026-03-14');

    expect(screen.getByRole('img', { name: /Line chart of issued invoice value/ })).toBeInTheDocument();
    const marks = screen.getByRole('group', { name: 'Monthly revenue trend' }).querySelectorAll('.revenue-chart__values span');
    expect(Array.from(marks, (mark) => mark.textContent)).toEqual(['6.3K', '4.2K', '2.1K', '0']);
  });

  it('names on each figure without a change what it counts and that other currencies are left out', () => {
    const metrics = summary().metrics.map((metric) => ({ ...metric, value: money(0, 'SGD'), changeBasisPoints: null }));
    renderDashboard(bootstrapPayload({ dashboard: summary({ metrics }) }));
    expect(screen.getAllByRole('article').map((card) => card.querySelector('.metric__note')?.textContent)).toEqual([
      'Issued invoices, SGD only',
      'Unpaid on open invoices, SGD only',
      'Posted payments, SGD only',
      'Recorded expenses, SGD only',
    ]);
  });

  it('shows no balance on a void invoice among the recent ones', () => {
    const [first] = summary().recentInvoices;
    const recentInvoices = [{ ...first!, id: 'v1', invoiceNumber: 'INV-2026-00009', status: 'void' as const, balance: money(150_000, 'USD') }];
    renderDashboard(bootstrapPayload({ dashboard: summary({ recentInvoices }) }));
    const [, row] = within(screen.getByRole('table')).getAllByRole('row');
    const cells = within(row!).getAllByRole('cell');
    expect(cells[3]).toHaveTextContent('USD 1,500.00');
    expect(cells[5]).not.toHaveTextContent('1,500.00');
    expect(cells[5]).toHaveTextContent('No balance: the invoice is void');
  });

  it('marks only the zero line of a chart without revenue', () => {
    renderDashboard(bootstrapPayload({ dashboard: summary({ monthlyRevenue: Array(12).fill(0) }) }));
    const marks = screen.getByRole('group', { name: 'Monthly revenue trend' }).querySelectorAll('.revenue-chart__values span');
    expect(Array.from(marks, (mark) => mark.textContent)).toEqual(['', '', '', '0']);
  });

  it('shows the empty states of a new company', () => {
    renderDashboard(bootstrapPayload({ dashboard: summary({ recentInvoices: [], upcomingInvoices: [] }) }));
    expect(screen.getByText('Nothing due soon')).toBeInTheDocument();
    expect(screen.getByText('No invoices yet')).toBeInTheDocument();
    expect(screen.getByText('Create your first invoice to see it here.')).toBeInTheDocument();
    expect(screen.queryByRole('table')).not.toBeInTheDocument();
  });

  it.each([
    [/New invoice/, 'invoice-new'],
    [/Create invoice/, 'invoice-new'],
    [/Record payment/, 'payments'],
    [/Add contact/, 'customers'],
    [/Create backup/, 'backup'],
    [/INV-2026-00003/, 'invoices'],
  ])('leads %s to the route "%s"', async (name, route) => {
    const { onNavigate, user } = renderDashboard(bootstrapPayload({ dashboard: summary() }));
    await user.click(screen.getByRole('button', { name }));
    expect(onNavigate).toHaveBeenCalledWith(route);
  });

  it('opens the invoice list from both "View all" buttons', async () => {
    const { onNavigate, user } = renderDashboard(bootstrapPayload({ dashboard: summary() }));
    for (const button of screen.getAllByRole('button', { name: 'View all' })) await user.click(button);
    expect(onNavigate.mock.calls).toEqual([['invoices'], ['invoices']]);
  });

  it.each([
    ['zh-CN', '仪表板', /MYR\s?12,345\.50/, '2026年3月2日'],
    ['ms-MY', 'Papan pemuka', /MYR\s?12,345\.50/, '2 Mac 2026'],
  ] as const)('follows the %s interface in texts, amounts and dates', (locale: LanguageCode, title, amount, date) => {
    renderDashboard(bootstrapPayload({ dashboard: summary(), locale }));
    expect(screen.getByRole('heading', { level: 1 })).toHaveTextContent(title);
    expect(screen.getAllByRole('article')[0]).toHaveTextContent(amount);
    expect(screen.getByRole('table')).toHaveTextContent(date);
  });

  it.each([
    ['en', 'Draft'],
    ['zh-CN', '草稿'],
    ['ms-MY', 'Draf'],
  ] as const)('in %s names an unnumbered draft among the recent invoices by the word for a draft', (locale, word) => {
    renderDashboard(bootstrapPayload({ dashboard: summary(), locale }));
    const numbers = Array.from(screen.getByRole('table').querySelectorAll('tbody td:first-child strong'), (cell) => cell.textContent);
    expect(numbers).toEqual(['INV-2026-00007', word]);
  });

  it('narrows the chart to six months on request', async () => {
    const { user } = renderDashboard(bootstrapPayload({ dashboard: summary() }));
    const chart = screen.getByRole('img', { name: /Line chart/ });
    expect(chart.querySelectorAll('.revenue-chart__dot')).toHaveLength(12);
    await user.selectOptions(screen.getByRole('combobox', { name: 'Revenue trend' }), '6');
    expect(chart.querySelectorAll('.revenue-chart__dot')).toHaveLength(6);
  });
});
