// The CSV transfer's commands for the contact list, answering the records the
// panel holds as the contract gives them.
import * as api from '../../api/client';
import type { CsvFormat, DuplicateStrategy } from '../../api/generated/contract';

export type { CsvPreview, DuplicateStrategy } from '../../api/generated/contract';
export type ExportFormat = CsvFormat;

export const previewCsv = (companyId: string, csvText: string) => api.previewCsv(companyId, 'customers', csvText);

export const importCsv = (companyId: string, csvText: string, skipInvalid: boolean, duplicateStrategy: DuplicateStrategy) =>
  api.importCsv(companyId, 'customers', csvText, skipInvalid, duplicateStrategy);

export const exportCsv = (companyId: string, format: ExportFormat) => api.exportCsv(companyId, 'customers', format);
