// The batch PDF dialog of the documents list: one template and one paper for
// the whole batch, a run with progress, and a retry of the failed documents
// alone.
import { useState } from 'react';
import { useCommandQuery } from '../../api/useCommandQuery';
import { useTexts } from '../../i18n/texts';
import { useLanguage } from '../../i18n/useLanguage';
import { toast } from '../../lib/toast';
import { loadCompanyProfile } from '../settings/settingsCommands';
import { recordDelivery } from '../templates/templateCommands';
import { runBatchPdfExport, type BatchDocument, type BatchProgress, type BatchServices } from './batchExport';
import { DEFAULT_TEMPLATE_ID, createDocumentRenderer, loadSalesTemplates, pickTemplate, type SalesKind } from './documentRenderer';
import { choosePdfFolder, makeBatchFolder, writePdfIntoFolder } from './pdfDelivery';
import type { PaperSize } from './pdfPaging';
import { failureText } from './previewActions';
import { PaperField } from './PaperField';
import { TemplateField } from './TemplateField';
import { PREVIEW_TEXTS } from './previewTexts';
import './preview.css';
import { ModalDialog } from '../common/ModalDialog';

export interface BatchPdfDialogProps {
  companyId: string;
  kind: SalesKind;
  documents: readonly BatchDocument[];
  onClose: () => void;
  /** After a run without failures (the list closes the dialog and clears its selection). */
  onComplete: () => void;
  /** The operations of a run; the program's by default. */
  services?: BatchServices;
}

const PROGRAM_BATCH_SERVICES: BatchServices = {
  chooseFolder: choosePdfFolder,
  makeFolder: (folder, kind) => makeBatchFolder(folder, kind),
  makeRenderer: createDocumentRenderer,
  write: writePdfIntoFolder,
  record: (companyId, kind, documentId, action) => recordDelivery(companyId, kind, documentId, action),
};

const DEFAULT_TEMPLATE = { id: DEFAULT_TEMPLATE_ID, name: 'Default' };

export function BatchPdfDialog({ companyId, kind, documents, onClose, onComplete, services = PROGRAM_BATCH_SERVICES }: BatchPdfDialogProps) {
  const { t, locale } = useLanguage();
  const own = useTexts(PREVIEW_TEXTS);
  const [chosen, setChosen] = useState<{ id: string; name: string } | null>(null);
  const [paper, setPaper] = useState<PaperSize>('a4');
  const [remaining, setRemaining] = useState<readonly BatchDocument[]>(documents);
  const [exportedTotal, setExportedTotal] = useState(0);
  const [progress, setProgress] = useState<BatchProgress | null>(null);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [retrying, setRetrying] = useState(false);

  // The company's default template of the kind when it still exists, else the default design, else the first;
  // the default design when the templates cannot be read.
  const startingQuery = useCommandQuery(JSON.stringify([companyId, kind]), async () => {
    const [profile, list] = await Promise.all([loadCompanyProfile(companyId).catch(() => null), loadSalesTemplates(companyId, kind)]);
    const entry = pickTemplate(list, kind === 'quote' ? profile?.defaultQuoteTemplateId : profile?.defaultInvoiceTemplateId);
    return entry === undefined ? null : { id: entry.id, name: entry.name };
  });
  const loading = startingQuery.loading;
  const template = chosen ?? startingQuery.data ?? DEFAULT_TEMPLATE;

  const start = async () => {
    const [first] = remaining;
    if (first === undefined) return;
    setBusy(true);
    setError(null);
    setProgress({ completed: 0, total: remaining.length, displayNumber: first.displayNumber });
    try {
      const result = await runBatchPdfExport(services, {
        companyId,
        kind,
        language: locale,
        templateId: template.id,
        pageSize: paper,
        documents: remaining,
        onProgress: setProgress,
      });
      if (result.cancelled) {
        setProgress(null);
        return;
      }
      const total = exportedTotal + result.exportedCount;
      setExportedTotal(total);
      const [firstFailure] = result.failures;
      if (firstFailure !== undefined) {
        setRemaining(result.failures.map((failure) => failure.document));
        setRetrying(true);
        const partial = t('documents.bulkPdfPartial', { exported: result.exportedCount, failed: result.failures.length });
        const message = firstFailure.message === '' ? partial : `${partial} ${firstFailure.message}`;
        setError(message);
        toast.error({ message }, message);
        return;
      }
      if (result.auditWarningCount > 0) {
        const params = { count: total, warnings: result.auditWarningCount };
        toast.success(t(total === 1 ? 'documents.bulkPdfSuccessSingleWithWarning' : 'documents.bulkPdfSuccessWithWarning', params));
      } else {
        toast.success(total === 1 ? t('documents.bulkPdfSuccessSingle') : t('documents.bulkPdfSuccess', { count: total }));
      }
      onComplete();
    } catch (failure) {
      const message = failureText(failure, t('documents.bulkPdfFailed'));
      setError(message);
      toast.error({ message }, message);
    } finally {
      setBusy(false);
    }
  };

  const count = remaining.length;
  const current = progress === null ? 0 : Math.min(progress.completed + 1, progress.total);
  const percent = progress === null || progress.total === 0 ? 0 : Math.round((progress.completed / progress.total) * 100);
  let primary = count === 1 ? t('documents.bulkPdfCreateSingle') : t('documents.bulkPdfCreate', { count });
  if (busy) primary = t('documents.bulkPdfCreating', { current, total: progress?.total ?? count });
  else if (retrying) primary = t('documents.bulkPdfRetry');

  return (
    <ModalDialog
      className="bulk-pdf-dialog"
      backdropClassName="pdf-dialog-backdrop"
      title={count === 1 ? t('documents.bulkPdfTitleSingle') : t('documents.bulkPdfTitle', { count })}
      hint={t('documents.bulkPdfHint')}
      busy={busy || undefined}
      closeLabel={own('closeBatch')}
      closeDisabled={busy}
      onClose={onClose}
    >
      <div className="bulk-pdf-body">
        <div>
          <strong>{t('documents.bulkPdfFolder')}</strong>
          <p className="field-hint">{t('documents.bulkPdfFolderHint')}</p>
        </div>
        <TemplateField
          companyId={companyId}
          type={kind}
          label={t('documents.bulkPdfTemplate')}
          value={template.id}
          text={loading ? t('documents.loading') : template.name}
          disabled={busy || loading}
          onChoose={setChosen}
        />
        <PaperField value={paper} disabled={busy} onChange={setPaper} />
        <p className="field-hint">{t('documents.bulkPdfTemplateHint')}</p>
        {busy && progress !== null && (
          <div className="bulk-pdf-progress" role="status">
            <p>
              {t('documents.bulkPdfCreating', { current, total: progress.total })} {progress.displayNumber}
            </p>
            <progress max={progress.total} value={progress.completed} aria-label={own('progressLabel')}>
              {percent}%
            </progress>
          </div>
        )}
        {error !== null && (
          <div className="field-error" role="alert">
            <p>{error}</p>
            {retrying && <p>{t('documents.bulkPdfRetryHint')}</p>}
          </div>
        )}
        <p className="field-hint">{t('documents.bulkPdfLocalHint')}</p>
        <div className="dialog-actions">
          <button type="button" className="button button--secondary" disabled={busy} onClick={onClose}>
            {t('common.cancel')}
          </button>
          <button type="button" className="button button--primary" disabled={busy || loading || count === 0} onClick={() => void start()}>
            {primary}
          </button>
        </div>
      </div>
    </ModalDialog>
  );
}
