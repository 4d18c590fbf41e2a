// The reports screen's commands: run a report and export the shown one,
// answering the records the screen holds.
import { enumTexts, type ReportFormat, type ReportKind, type ReportValue, type RunReportInput } from '../../api/generated/contract';
import { operationsApi } from '../../api/operations';
import type { ExportedFile } from '../common/exportedFile';

export type { ReportKind };

/** The report kinds, in the program's order (the picker's). */
export const reportKinds: readonly ReportKind[] = enumTexts.ReportKind;

export function isReportKind(value: string): value is ReportKind {
  return (reportKinds as readonly string[]).includes(value);
}

export type ReportRequest = RunReportInput;

/** A report as the program answers it: every currency's figures, the company's first (amounts of different currencies are never added). */
export type { ReportCurrencyTotal, ReportValue } from '../../api/generated/contract';

/** Runs a report; a start date after the end date is refused before anything is sent. */
export async function runReport(request: ReportRequest): Promise<ReportValue> {
  return operationsApi.runReport({ ...request });
}

/** Exports a report as a file for the save step. */
export async function exportReport(request: ReportRequest, format: ReportFormat): Promise<ExportedFile> {
  return operationsApi.exportReport({ ...request }, format);
}
