// The batch PDF export: one file per selected quote or invoice, written one
// after another into a fresh time-stamped folder inside the folder the user
// chooses (downloaded one by one where the program has no file dialogs),
// each export recorded as a delivery.
//
// A failure of one document never stops the batch; only documents whose file
// was written count as exported. Documents of one batch whose display names
// give the same file name (several drafts) get distinct names: "Draft.pdf",
// "Draft (2).pdf", ... A failed delivery record is counted as a warning, not
// as a failure of the document. A folder that cannot be chosen or made fails
// the whole run with the program's message.
import type { DeliveryAction } from '../../api/types';
import type { LanguageCode } from '../../i18n/types';
import type { DocumentRenderer, SalesKind } from './documentRenderer';
import type { FolderChoice } from './pdfDelivery';
import { FileNameAllocator, type PaperSize, type PdfFile } from './pdfPaging';
import { failureText } from './previewActions';

export interface BatchDocument {
  id: string;
  /** The number, or "Draft" for a document without one. */
  displayNumber: string;
}

export interface BatchProgress {
  completed: number;
  total: number;
  displayNumber: string;
}

export interface BatchRequest {
  companyId: string;
  kind: SalesKind;
  language: LanguageCode;
  templateId: string;
  pageSize: PaperSize;
  documents: readonly BatchDocument[];
  onProgress?: (progress: BatchProgress) => void;
}

export interface BatchFailure {
  document: BatchDocument;
  message: string;
}

export interface BatchResult {
  cancelled: boolean;
  exportedCount: number;
  auditWarningCount: number;
  failures: BatchFailure[];
}

/** The operations a run uses, replaceable as one set. */
export interface BatchServices {
  chooseFolder(): Promise<FolderChoice>;
  makeFolder(folder: string, kind: SalesKind): Promise<string>;
  makeRenderer(companyId: string): DocumentRenderer;
  write(target: FolderChoice, artifact: PdfFile): Promise<void>;
  record(companyId: string, kind: SalesKind, documentId: string, action: DeliveryAction): Promise<void>;
}

export const EXPORT_FAILED_MESSAGE = 'PDF export failed';

export async function runBatchPdfExport(services: BatchServices, request: BatchRequest): Promise<BatchResult> {
  const result: BatchResult = { cancelled: false, exportedCount: 0, auditWarningCount: 0, failures: [] };
  if (request.documents.length === 0) return result;

  let target = await services.chooseFolder();
  if (target.kind === 'cancelled') return { ...result, cancelled: true };
  if (target.kind === 'folder') target = { kind: 'folder', path: await services.makeFolder(target.path, request.kind) };

  const render = services.makeRenderer(request.companyId);
  const names = new FileNameAllocator();
  const total = request.documents.length;
  for (const [index, document] of request.documents.entries()) {
    try {
      const artifact = await render({
        documentId: document.id,
        displayNumber: document.displayNumber,
        kind: request.kind,
        language: request.language,
        pageSize: request.pageSize,
        templateId: request.templateId,
      });
      await services.write(target, { ...artifact, fileName: names.next(artifact.fileName) });
      result.exportedCount += 1;
      try {
        await services.record(request.companyId, request.kind, document.id, 'export');
      } catch {
        result.auditWarningCount += 1;
      }
    } catch (error) {
      result.failures.push({ document, message: failureText(error, EXPORT_FAILED_MESSAGE) });
    }
    request.onProgress?.({ completed: index + 1, total, displayNumber: document.displayNumber });
  }
  return result;
}
