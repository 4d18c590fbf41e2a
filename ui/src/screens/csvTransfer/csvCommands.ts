// The CSV transfer's commands, answering the records the panel holds.
import * as api from '../../api/client';

export type DuplicateStrategy = 'update' | 'skip' | 'duplicate';
export type ExportFormat = 'csv' | 'txt';

export interface CsvPreviewRow {
  rowNumber: number;
  values: string[];
  errors: string[];
  recoverable: boolean;
}

export interface CsvPreview {
  entity: string;
  headers: string[];
  rowCount: number;
  validCount: number;
  invalidCount: number;
  recoverableCount: number;
  rows: CsvPreviewRow[];
}

export interface CsvImportResult {
  entity: string;
  importedCount: number;
  skippedCount: number;
  incompleteCount: number;
}

export interface CsvExport {
  fileName: string;
  content: string;
  rowCount: number;
}

type Raw = Record<string, unknown>;
const asRecord = (value: unknown): Raw => (typeof value === 'object' && value !== null ? (value as Raw) : {});
const num = (value: unknown) => (typeof value === 'number' ? value : 0);
const str = (value: unknown) => (typeof value === 'string' ? value : '');
const strings = (value: unknown) => (Array.isArray(value) ? value.map(str) : []);

export function readPreview(value: unknown): CsvPreview {
  const raw = asRecord(value);
  return {
    entity: str(raw.entity),
    headers: strings(raw.headers),
    rowCount: num(raw.rowCount),
    validCount: num(raw.validCount),
    invalidCount: num(raw.invalidCount),
    recoverableCount: num(raw.recoverableCount),
    rows: (Array.isArray(raw.rows) ? raw.rows : []).map((row) => {
      const r = asRecord(row);
      return { rowNumber: num(r.rowNumber), values: strings(r.values), errors: strings(r.errors), recoverable: r.recoverable === true };
    }),
  };
}

export async function previewCsv(companyId: string, csvText: string): Promise<CsvPreview> {
  return readPreview(await api.previewCsv(companyId, 'customers', csvText));
}

export async function importCsv(
  companyId: string,
  csvText: string,
  skipInvalid: boolean,
  duplicateStrategy: DuplicateStrategy,
): Promise<CsvImportResult> {
  const raw = asRecord(await api.importCsv(companyId, 'customers', csvText, skipInvalid, duplicateStrategy));
  return {
    entity: str(raw.entity),
    importedCount: num(raw.importedCount),
    skippedCount: num(raw.skippedCount),
    incompleteCount: num(raw.incompleteCount),
  };
}

export async function exportCsv(companyId: string, format: ExportFormat): Promise<CsvExport> {
  const raw = asRecord(await api.exportCsv(companyId, 'customers', format));
  return { fileName: str(raw.fileName), content: str(raw.content), rowCount: num(raw.rowCount) };
}
