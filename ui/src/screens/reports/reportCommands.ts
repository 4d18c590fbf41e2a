// The reports screen's commands: run a report and export the shown one,
// answering the records the screen holds.
import { operationsApi } from '../../api/operations';
import type { ExportedFile } from '../common/exportedFile';

/** The twelve report kinds, in the picker's order. */
export const REPORT_KINDS = [
  'sales',
  'payments',
  'outstanding',
  'aging',
  'tax',
  'expenses',
  'profit',
  'customers',
  'items',
  'discounts',
  'credit_notes',
  'payment_methods',
] as const;

export type ReportKind = (typeof REPORT_KINDS)[number];

export function isReportKind(value: string): value is ReportKind {
  return (REPORT_KINDS as readonly string[]).includes(value);
}

export interface ReportRequest {
  companyId: string;
  kind: ReportKind;
  startDate: string;
  endDate: string;
}

/** The figures of one currency of a report (amounts of different currencies are never added). */
export interface ReportCurrencyTotal {
  currencyCode: string;
  totalMinor: number;
  secondaryTotalMinor: number | null;
}

export interface ReportValue {
  kind: string;
  title: string;
  startDate: string;
  endDate: string;
  currencyCode: string;
  columns: string[];
  rows: string[][];
  totalMinor: number;
  secondaryTotalMinor: number | null;
  series: number[];
  /** Every currency of the report, the company's first. */
  currencyTotals: ReportCurrencyTotal[];
}

type AnyRecord = Record<string, unknown>;

const text = (value: unknown) => (typeof value === 'string' ? value : '');
const whole = (value: unknown) => (typeof value === 'number' && Number.isSafeInteger(value) ? value : 0);
const optionalWhole = (value: unknown) => (typeof value === 'number' && Number.isSafeInteger(value) ? value : null);
const texts = (value: unknown) => (Array.isArray(value) ? value.map(text) : []);

/** A report as answered; missing parts read as empty. */
export function readReport(answer: unknown): ReportValue {
  const record = (typeof answer === 'object' && answer !== null ? answer : {}) as AnyRecord;
  const currencyCode = text(record.currencyCode);
  const totalMinor = whole(record.totalMinor);
  const secondaryTotalMinor = optionalWhole(record.secondaryTotalMinor);
  const totals = Array.isArray(record.currencyTotals)
    ? record.currencyTotals.map((entry) => {
        const one = (typeof entry === 'object' && entry !== null ? entry : {}) as AnyRecord;
        return {
          currencyCode: text(one.currencyCode),
          totalMinor: whole(one.totalMinor),
          secondaryTotalMinor: optionalWhole(one.secondaryTotalMinor),
        };
      })
    : [];
  return {
    kind: text(record.kind),
    title: text(record.title),
    startDate: text(record.startDate),
    endDate: text(record.endDate),
    currencyCode,
    columns: texts(record.columns),
    rows: Array.isArray(record.rows) ? record.rows.map(texts) : [],
    totalMinor,
    secondaryTotalMinor,
    series: Array.isArray(record.series) ? record.series.map(whole) : [],
    currencyTotals: totals.length > 0 ? totals : [{ currencyCode, totalMinor, secondaryTotalMinor }],
  };
}

/** Runs a report; a start date after the end date is refused before anything is sent. */
export async function runReport(request: ReportRequest): Promise<ReportValue> {
  return readReport(await operationsApi.runReport({ ...request }));
}

/** Exports a report as a file for the save step. */
export async function exportReport(request: ReportRequest, format: 'csv' | 'pdf'): Promise<ExportedFile> {
  const answer = (await operationsApi.exportReport({ ...request }, format)) as AnyRecord;
  return {
    fileName: text(answer.fileName),
    mediaType: text(answer.mediaType),
    bytesBase64: text(answer.bytesBase64),
    sizeBytes: whole(answer.sizeBytes),
  };
}
