import {
  ArrowDownRight,
  ArrowUpRight,
  CircleDollarSign,
  Clock,
  DatabaseBackup,
  FilePlus,
  HandCoins,
  Receipt,
  ShoppingBag,
  UserPlus,
  Wallet,
  type LucideIcon,
} from 'lucide-react';
import { useId, useState } from 'react';
import type { MetricKey } from '../../api/generated/contract';
import type { Money } from '../../api/types';
import { useApp } from '../../app/appContext';
import { InvoiceBalance } from '../../components/InvoiceBalance';
import { StatusBadge } from '../../components/StatusBadge';
import type { MessageKey } from '../../i18n/catalog';
import { useTexts, type TextKey } from '../../i18n/texts';
import { useLanguage } from '../../i18n/useLanguage';
import { formatCurrency, formatDate, shortMonthFormatter } from '../../lib/format';
import { openRecordOn } from '../../shell/searchOpenInbox';
import { DASHBOARD_TEXTS } from './dashboardTexts';
import { RevenueChart } from './RevenueChart';
import './dashboard.css';
import { PageHeading } from '../common/PageHeading';

/** The routes the dashboard leads to. */
export type DashboardRoute = 'invoice-new' | 'invoices' | 'payments' | 'customers' | 'backup';

export interface DashboardPageProps {
  onNavigate: (route: DashboardRoute) => void;
}

/** The dashboard's figures' icons, by the key the start-up payload answers them with. */
const METRIC_ICONS: Record<MetricKey, LucideIcon> = {
  invoiced: Receipt,
  outstanding: Clock,
  collected: HandCoins,
  expenses: ShoppingBag,
};

/** What each figure counts, by its key. */
const METRIC_CAPTIONS: Record<MetricKey, TextKey<typeof DASHBOARD_TEXTS>> = {
  invoiced: 'countsInvoiced',
  outstanding: 'countsOutstanding',
  collected: 'countsCollected',
  expenses: 'countsExpenses',
};

const QUICK_ACTIONS: readonly { route: DashboardRoute; icon: LucideIcon; title: MessageKey; hint: MessageKey }[] = [
  { route: 'invoice-new', icon: FilePlus, title: 'dashboard.createInvoice', hint: 'dashboard.billCustomer' },
  { route: 'payments', icon: Wallet, title: 'dashboard.recordPayment', hint: 'dashboard.allocateFunds' },
  { route: 'customers', icon: UserPlus, title: 'dashboard.addContact', hint: 'dashboard.customerVendor' },
  { route: 'backup', icon: DatabaseBackup, title: 'dashboard.createBackup', hint: 'dashboard.protectRecords' },
];

/** The date of a "YYYY-MM-DD" text at local midnight. */
const localDate = (isoDate: string) => new Date(`${isoDate}T00:00:00`);

/**
 * The home screen: the active company's figures from the start-up payload and
 * shortcuts to the daily tasks. It sends no command; the figures follow the
 * payload the application holds.
 */
export function DashboardPage({ onNavigate }: DashboardPageProps) {
  const { bootstrap } = useApp();
  // "Add contact" opens the form of a new contact on the contacts screen.
  const quickAction = (route: DashboardRoute) =>
    route === 'customers' ? openRecordOn(onNavigate, { route, entity: 'customer', query: '', newRecord: true }) : onNavigate(route);
  const { t, intlLocale } = useLanguage();
  const own = useTexts(DASHBOARD_TEXTS);
  const [range, setRange] = useState('12');
  const ids = useId();
  const dashboard = bootstrap?.dashboard ?? null;
  if (bootstrap === null || dashboard === null) return null;

  const company = bootstrap.companies.find((entry) => entry.id === bootstrap.activeCompanyId);
  const currencyCode = company?.currencyCode ?? dashboard.metrics[0]?.value.currencyCode ?? 'MYR';
  const money = (value: Money) => formatCurrency(value, intlLocale);
  const monthFormat = shortMonthFormatter(intlLocale);
  const chartValues = range === '6' ? dashboard.monthlyRevenue.slice(-6) : dashboard.monthlyRevenue;
  const id = (name: string) => `${ids}-${name}`;

  return (
    <div className="page dashboard-page">
      <PageHeading title={t('dashboard.title')} subtitle={t('dashboard.subtitle', { company: company?.name ?? 'Tallowen' })}>
        <button type="button" className="button button--primary mobile-heading-action" onClick={() => onNavigate('invoice-new')}>
          <FilePlus aria-hidden="true" />
          <span>{t('shell.newInvoice')}</span>
        </button>
      </PageHeading>

      <section className="metric-grid" aria-label={t('dashboard.businessSummary')}>
        {dashboard.metrics.map((metric) => {
          const Icon = METRIC_ICONS[metric.key];
          const change = metric.changeBasisPoints;
          return (
            <article key={metric.key} className={`metric metric--${metric.key}`}>
              <span className="metric__icon" aria-hidden="true">
                <Icon />
              </span>
              <h2 className="metric__label">{t(`dashboard.metric.${metric.key}`)}</h2>
              <p className="metric-value">{money(metric.value)}</p>
              {change === null ? (
                <small className="metric__note">{own(METRIC_CAPTIONS[metric.key], { currency: metric.value.currencyCode })}</small>
              ) : (
                <small className={`metric__note ${change >= 0 ? 'positive' : 'negative'}`}>
                  {change >= 0 ? <ArrowUpRight aria-hidden="true" /> : <ArrowDownRight aria-hidden="true" />}
                  {t('dashboard.thisMonth', { change: (Math.round(Math.abs(change) / 10) / 10).toFixed(1) })}
                </small>
              )}
            </article>
          );
        })}
      </section>

      <div className="dashboard-grid">
        <section className="panel dashboard-revenue" aria-labelledby={id('revenue')}>
          <div className="panel-heading">
            <div>
              <h2 id={id('revenue')}>{t('dashboard.revenueTrend')}</h2>
              <p>{t('dashboard.revenueSubtitle')}</p>
            </div>
            <select aria-label={t('dashboard.revenueTrend')} value={range} onChange={(event) => setRange(event.target.value)}>
              <option value="12">{t('dashboard.last12Months')}</option>
              <option value="6">{t('dashboard.last6Months')}</option>
            </select>
          </div>
          <RevenueChart values={chartValues} currencyCode={currencyCode} />
        </section>

        <section className="panel dashboard-upcoming" aria-labelledby={id('upcoming')}>
          <div className="panel-heading">
            <div>
              <h2 id={id('upcoming')}>{t('dashboard.upcomingDue')}</h2>
              <p>{t('dashboard.upcomingSubtitle')}</p>
            </div>
            <button type="button" className="text-button" onClick={() => onNavigate('invoices')}>
              {t('common.viewAll')}
            </button>
          </div>
          {dashboard.upcomingInvoices.length === 0 ? (
            <div className="empty-inline">
              <CircleDollarSign aria-hidden="true" />
              <p>{t('dashboard.nothingDue')}</p>
            </div>
          ) : (
            <ul className="upcoming-list">
              {dashboard.upcomingInvoices.map((invoice) => {
                const due = localDate(invoice.dueDate);
                return (
                  <li key={invoice.id}>
                    <button type="button" onClick={() => onNavigate('invoices')}>
                      <time className="upcoming-list__date" dateTime={invoice.dueDate}>
                        <small>{monthFormat.format(due)}</small>
                        <strong>{due.getDate()}</strong>
                      </time>
                      <span className="upcoming-list__who">
                        <strong>{invoice.invoiceNumber}</strong>
                        <small>{invoice.customerName}</small>
                      </span>
                      <span className="upcoming-list__amount">
                        <strong className="amount">{money(invoice.balance)}</strong>
                        <small>{t('dashboard.dueInDays', { days: invoice.daysUntilDue })}</small>
                      </span>
                    </button>
                  </li>
                );
              })}
            </ul>
          )}
        </section>
      </div>

      <section className="panel dashboard-recent" aria-labelledby={id('recent')}>
        <div className="panel-heading">
          <div>
            <h2 id={id('recent')}>{t('dashboard.recentInvoices')}</h2>
            <p id={id('recent-hint')}>{t('dashboard.recentSubtitle')}</p>
          </div>
          <button type="button" className="text-button" onClick={() => onNavigate('invoices')}>
            {t('common.viewAll')}
          </button>
        </div>
        {dashboard.recentInvoices.length === 0 ? (
          <div className="empty-inline">
            <Receipt aria-hidden="true" />
            <p>{t('dashboard.noInvoices')}</p>
            <span>{t('dashboard.noInvoicesHint')}</span>
          </div>
        ) : (
          <div className="table-scroll" tabIndex={0} role="region" aria-labelledby={`${id('recent')} ${id('recent-hint')}`}>
            <table className="card-table">
              <thead>
                <tr>
                  <th scope="col">{t('table.invoice')}</th>
                  <th scope="col">{t('table.customer')}</th>
                  <th scope="col">{t('table.dueDate')}</th>
                  <th scope="col">{t('table.total')}</th>
                  <th scope="col">{t('table.status')}</th>
                  <th scope="col" className="numeric">
                    {t('table.balance')}
                  </th>
                </tr>
              </thead>
              <tbody>
                {dashboard.recentInvoices.map((invoice) => (
                  <tr key={invoice.id}>
                    <td>
                      {/* An unnumbered draft comes as "Draft": the status's own word in the user's language. */}
                      <strong>{invoice.status === 'draft' && invoice.invoiceNumber === 'Draft' ? t('status.draft') : invoice.invoiceNumber}</strong>
                      <small>{formatDate(invoice.issueDate, intlLocale)}</small>
                    </td>
                    <td>{invoice.customerName}</td>
                    <td data-label={t('table.dueDate')}>{formatDate(invoice.dueDate, intlLocale)}</td>
                    <td className="amount" data-label={t('table.total')}>
                      {money(invoice.total)}
                    </td>
                    <td>
                      <StatusBadge status={invoice.status} />
                    </td>
                    <td className="numeric amount" data-label={t('table.balance')}>
                      <InvoiceBalance status={invoice.status} balance={invoice.balance} />
                    </td>
                  </tr>
                ))}
              </tbody>
            </table>
          </div>
        )}
      </section>

      <section className="panel dashboard-actions" aria-labelledby={id('actions')}>
        <div className="panel-heading">
          <div>
            <h2 id={id('actions')}>{t('dashboard.quickActions')}</h2>
            <p>{t('dashboard.keepMoving')}</p>
          </div>
        </div>
        <div className="quick-actions">
          {QUICK_ACTIONS.map(({ route, icon: Icon, title, hint }) => (
            <button key={route} type="button" onClick={() => quickAction(route)}>
              <Icon aria-hidden="true" />
              <span>
                <strong>{t(title)}</strong>
                <small>{t(hint)}</small>
              </span>
            </button>
          ))}
        </div>
      </section>
    </div>
  );
}
