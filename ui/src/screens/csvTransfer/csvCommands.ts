// The CSV transfer's commands for the contact list, answering the records the
// panel holds as the contract gives them.
import * as api from '../../api/client';

export type { CsvPreview } from '../../api/generated/contract';

export type DuplicateStrategy = 'update' | 'skip' | 'duplicate';
export type ExportFormat = 'csv' | 'txt';

export const previewCsv = (companyId: string, csvText: string) => api.previewCsv(companyId, 'customers', csvText);

export const importCsv = (companyId: string, csvText: string, skipInvalid: boolean, duplicateStrategy: DuplicateStrategy) =>
  api.importCsv(companyId, 'customers', csvText, skipInvalid, duplicateStrategy);

export const exportCsv = (companyId: string, format: ExportFormat) => api.exportCsv(companyId, 'customers', format);
