import { ChartNoAxesCombined, FileDown, FileSpreadsheet } from 'lucide-react';
import { useId, useState, type FormEvent } from 'react';
import type { ReportFormat } from '../../api/generated/contract';
import { useCommandQuery } from '../../api/useCommandQuery';
import { useApp } from '../../app/appContext';
import { useTexts } from '../../i18n/texts';
import { useLanguage } from '../../i18n/useLanguage';
import { formatCurrency, toIsoDate } from '../../lib/format';
import { toast, toastMessageFrom } from '../../lib/toast';
import { saveExportedFile } from '../common/exportedFile';
import { isPaymentMethod, methodLabelKey } from '../payments';
import { exportReport, isReportKind, reportKinds, runReport, type ReportRequest, type ReportValue } from './reportCommands';
import { REPORTS_TEXTS } from './reportsTexts';
import './reports.css';
import { PageError } from '../common/Alerts';
import { PageHeading } from '../common/PageHeading';
import { DateInput } from '../../components/DateInput';

interface ShownReport {
  request: ReportRequest;
  value: ReportValue;
}

/** A failure of the page, shown until another report is shown. */
interface PageFailure {
  message: string;
  shown: ShownReport | undefined;
}

/** The report chosen on the form: its kind and dates. */
type Choice = Omit<ReportRequest, 'companyId'>;

/** The request of a choice: "aging" sends its as-of date as both dates. */
function requestOf(companyId: string, choice: Choice): ReportRequest {
  const startDate = choice.kind === 'aging' ? choice.endDate : choice.startDate;
  return { companyId, kind: choice.kind, startDate, endDate: choice.endDate };
}

/**
 * The business reports of the active company: pick a kind and its dates, run
 * it, read the table with its totals (one per currency, the company's first),
 * and export the shown report as CSV or PDF through the save dialog. The
 * current choice runs once by itself whenever a company becomes active.
 */
export function ReportsPage() {
  const { bootstrap } = useApp();
  const { intlLocale, t } = useLanguage();
  // The payment-methods report groups by the stored method code: shown as the payment screens name it.
  const methodLabel = (code: string) => (isPaymentMethod(code) ? t(methodLabelKey(code)) : code.replace(/_/g, ' '));
  const own = useTexts(REPORTS_TEXTS);
  const companyId = bootstrap?.activeCompanyId ?? '';
  const ids = useId();

  const [choice, setChoice] = useState<Choice>(() => {
    const today = new Date();
    return { kind: 'sales', startDate: `${today.getFullYear()}-01-01`, endDate: toIsoDate(today) };
  });
  // The shown report belongs to the active company: a company that becomes
  // active forgets it and runs the current choice once by itself; otherwise
  // reports run only on "Run now".
  const query = useCommandQuery<ShownReport>(companyId === '' ? null : companyId, async () => {
    const request = requestOf(companyId, choice);
    try {
      return { request, value: await runReport(request) };
    } catch (error) {
      toast.error(error, own('failed'));
      throw error;
    }
  });
  const shown = query.data;
  const [running, setRunning] = useState(false);
  const [failure, setFailure] = useState<PageFailure | null>(null);
  const busy = running || query.loading;

  let banner: string | null = null;
  if (failure !== null && failure.shown === query.data) banner = failure.message;
  else if (query.error !== null) banner = toastMessageFrom(query.error, own('failed'));

  const fail = (message: string, error: unknown = message) => {
    setFailure({ message, shown: query.data });
    toast.error(error, message);
  };

  const run = async () => {
    if (companyId === '' || busy) return;
    if (choice.kind !== 'aging' && choice.startDate > choice.endDate) {
      fail(own('invalidRange'));
      return;
    }
    const request = requestOf(companyId, choice);
    setRunning(true);
    try {
      const value = await runReport(request);
      query.setData({ request, value });
      setFailure(null);
    } catch (error) {
      fail(toastMessageFrom(error, own('failed')), error);
    } finally {
      setRunning(false);
    }
  };

  const submit = (event: FormEvent) => {
    event.preventDefault();
    void run();
  };

  const exportShown = async (format: ReportFormat) => {
    if (shown === undefined || busy) return;
    setRunning(true);
    try {
      // The report that is shown, not the controls' current values.
      const file = await exportReport(shown.request, format);
      if (await saveExportedFile(file)) toast.success(own('exported'));
    } catch (error) {
      fail(toastMessageFrom(error, own('failed')), error);
    } finally {
      setRunning(false);
    }
  };

  const aging = choice.kind === 'aging';
  const report = shown?.value ?? null;
  const shownKind = shown?.request.kind ?? 'sales';
  const money = (minorUnits: number, currencyCode: string) => formatCurrency({ minorUnits, currencyCode }, intlLocale);

  return (
    <div className="page reports-page" data-route="reports">
      <PageHeading module title={own('title')} subtitle={own('subtitle')}>
        <div className="reports-actions">
          <button type="button" className="button button--secondary" disabled={report === null || busy} onClick={() => void exportShown('csv')}>
            <FileSpreadsheet aria-hidden="true" />
            {own('csv')}
          </button>
          <button type="button" className="button button--secondary" disabled={report === null || busy} onClick={() => void exportShown('pdf')}>
            <FileDown aria-hidden="true" />
            {own('pdf')}
          </button>
        </div>
      </PageHeading>

      <form className="module-surface reports-controls" noValidate onSubmit={submit}>
        <div className="reports-field">
          <label htmlFor={`${ids}-kind`}>{own('report')}</label>
          <select
            id={`${ids}-kind`}
            name="kind"
            value={choice.kind}
            onChange={(event) => {
              const kind = event.target.value;
              if (isReportKind(kind)) setChoice((current) => ({ ...current, kind }));
            }}
          >
            {reportKinds.map((kind) => (
              <option key={kind} value={kind}>
                {own(`kind.${kind}`)}
              </option>
            ))}
          </select>
        </div>
        {!aging && (
          <div className="reports-field">
            <label htmlFor={`${ids}-start`}>{own('from')}</label>
            <DateInput
              id={`${ids}-start`}
              name="startDate"
              max={choice.endDate}
              value={choice.startDate}
              onChange={(event) => setChoice((current) => ({ ...current, startDate: event.target.value }))}
            />
          </div>
        )}
        <div className="reports-field">
          <label htmlFor={`${ids}-end`}>{aging ? own('asOf') : own('to')}</label>
          <DateInput
            id={`${ids}-end`}
            name="endDate"
            min={aging ? undefined : choice.startDate}
            value={choice.endDate}
            onChange={(event) => setChoice((current) => ({ ...current, endDate: event.target.value }))}
          />
        </div>
        <button type="submit" className="button button--primary" disabled={busy}>
          {own('runNow')}
        </button>
      </form>

      <PageError message={banner} />

      {report === null ? (
        <section className="module-surface reports-empty">
          <div className="module-empty">
            <div>
              <ChartNoAxesCombined aria-hidden="true" />
            </div>
            <p>{own('empty')}</p>
          </div>
        </section>
      ) : (
        <section className="module-surface reports-result" aria-labelledby={`${ids}-result`} aria-busy={busy}>
          <div className="reports-result-heading">
            <div>
              <h2 id={`${ids}-result`}>{own(`kind.${shownKind}`)}</h2>
              <p>
                {report.startDate} — {report.endDate}
              </p>
            </div>
            <dl className="reports-totals">
              {report.currencyTotals.map((total) => (
                <div key={total.currencyCode} className="reports-total">
                  <dt>{own('total')}:</dt>
                  <dd>{money(total.totalMinor, total.currencyCode)}</dd>
                  {total.secondaryTotalMinor !== null && (
                    <>
                      <dt>{own('second')}:</dt>
                      <dd>{money(total.secondaryTotalMinor, total.currencyCode)}</dd>
                    </>
                  )}
                </div>
              ))}
            </dl>
          </div>
          <div className="table-scroll">
            <table className="data-table card-table reports-table" aria-labelledby={`${ids}-result`}>
              <thead>
                <tr>
                  {report.columns.map((column, index) => (
                    <th key={index} scope="col">
                      {column}
                    </th>
                  ))}
                </tr>
              </thead>
              <tbody>
                {report.rows.map((row, rowIndex) => (
                  <tr key={rowIndex}>
                    {row.map((cell, cellIndex) => (
                      <td key={cellIndex} data-label={report.columns[cellIndex]}>
                        {report.kind === 'payment_methods' && cellIndex === 0 ? methodLabel(cell) : cell}
                      </td>
                    ))}
                  </tr>
                ))}
              </tbody>
            </table>
          </div>
          {report.rows.length === 0 && (
            <div className="module-empty">
              <div>
                <ChartNoAxesCombined aria-hidden="true" />
              </div>
              <h3>{own('noRecords')}</h3>
            </div>
          )}
        </section>
      )}
    </div>
  );
}
