// The document preview: a quote or invoice, a payment receipt or a credit
// note in its chosen design and paper,
// made into a PDF in the page, with Export PDF, Share and Print. When the
// page cannot make the PDF (the design fails or takes too long), or the
// document cannot be loaded, the program's own PDF of the document is used.
// The rendered document is shown in a frame that runs no scripts.
import { FileText, Printer, Share2 } from 'lucide-react';
import { useEffect, useMemo, useRef, useState } from 'react';
import * as api from '../../api/client';
import { useCommandQuery } from '../../api/useCommandQuery';
import type { CreditNoteDetail, DeliverySourceKind, PaymentDetail, SalesDocument } from '../../api/types';
import { useTexts } from '../../i18n/texts';
import { useLanguage } from '../../i18n/useLanguage';
import { toast } from '../../lib/toast';
import { ModalDialog } from '../common/ModalDialog';
import { DocumentFrame } from '../templates/DocumentFrame';
import { loadPdfEngine } from './documentRenderer';
import { base64ToBytes, type PaperSize, type PdfFile } from './pdfPaging';
import { deliverPdf, failureText, pageDeliveryServices, type PreviewAction } from './previewActions';
import { PaperField } from './PaperField';
import { TemplateField } from './TemplateField';
import { recordKey, renderPreview, startingChoice, type PreviewRecord, type RenderedPreview } from './previewRendering';
import { PREVIEW_TEXTS } from './previewTexts';
import './preview.css';

export interface DocumentPreviewDialogProps {
  companyId: string;
  sourceKind: DeliverySourceKind;
  sourceId: string;
  /** The document number, or the caller's draft wording ("Draft", "Credit-note draft"). */
  displayNumber: string;
  /**
   * The loaded quote or invoice; without it (and without a payment or a
   * credit note) a quote or invoice is loaded by the dialog. Null, or a
   * failed load: the program's own PDF is shown.
   */
  document?: SalesDocument | null;
  /** The payment whose receipt is shown. */
  payment?: PaymentDetail;
  /** The credit note shown. */
  creditNote?: CreditNoteDetail;
  selectedTemplateId?: string | null;
  /** "export": the export runs once by itself as soon as the first PDF is ready. */
  initialAction?: 'export';
  /** From the start-up payload; "unknown" when absent. */
  platform?: string;
  onClose: () => void;
}

type RecordState = { status: 'loading' } | { status: 'ready'; record: PreviewRecord } | { status: 'missing' };

function givenRecord(props: Pick<DocumentPreviewDialogProps, 'document' | 'payment' | 'creditNote'>): RecordState | null {
  if (props.payment !== undefined) return { status: 'ready', record: { kind: 'receipt', payment: props.payment } };
  if (props.creditNote !== undefined) return { status: 'ready', record: { kind: 'credit', creditNote: props.creditNote } };
  if (props.document === null) return { status: 'missing' };
  if (props.document !== undefined) return { status: 'ready', record: { kind: 'sales', document: props.document } };
  return null;
}

/** A result of asynchronous work with the inputs it was made from. */
interface Keyed {
  key: string;
}

type Rendered = Keyed & RenderedPreview;

interface Made extends Keyed {
  artifact: PdfFile;
  /** The program made it, not the page's engine. */
  fromProgram: boolean;
  /** An object address of the program's PDF, for the embedded view. */
  address: string | null;
}

interface Failure extends Keyed {
  message: string;
}

export function DocumentPreviewDialog({
  companyId,
  sourceKind,
  sourceId,
  displayNumber,
  document: givenDocument,
  payment,
  creditNote,
  selectedTemplateId,
  initialAction,
  platform = 'unknown',
  onClose,
}: DocumentPreviewDialogProps) {
  const { t, locale } = useLanguage();
  const own = useTexts(PREVIEW_TEXTS);

  const [chosenId, setChosenId] = useState<string | null>(null);
  const [paper, setPaper] = useState<PaperSize>('a4');
  const [rendered, setRendered] = useState<Rendered | null>(null);
  const [renderFailure, setRenderFailure] = useState<Failure | null>(null);
  const [made, setMade] = useState<Made | null>(null);
  const [pdfFailure, setPdfFailure] = useState<Failure | null>(null);
  const [running, setRunning] = useState<PreviewAction | null>(null);
  // Pages of the PDF being made, as the engine writes them.
  const [progress, setProgress] = useState<(Keyed & { done: number; total: number }) | null>(null);
  const [actionError, setActionError] = useState<string | null>(null);
  const initialDone = useRef(false);

  const given = useMemo(() => givenRecord({ document: givenDocument, payment, creditNote }), [givenDocument, payment, creditNote]);
  // The quote or invoice, when the caller passed no record.
  const salesKind = sourceKind === 'quote' ? 'quote' : 'invoice';
  const documentQuery = useCommandQuery(given === null ? JSON.stringify([companyId, salesKind, sourceId]) : null, () =>
    api.getDocument(companyId, salesKind, sourceId),
  );
  const loaded = useMemo((): RecordState => {
    if (documentQuery.data !== undefined) return { status: 'ready', record: { kind: 'sales', document: documentQuery.data } };
    return documentQuery.loading ? { status: 'loading' } : { status: 'missing' };
  }, [documentQuery.data, documentQuery.loading]);
  const state: RecordState = given ?? loaded;
  const record = state.status === 'ready' ? state.record : null;
  const effectiveChoice = chosenId ?? (record === null ? null : startingChoice(record, selectedTemplateId));
  const renderKey = record === null ? '' : JSON.stringify([recordKey(record), effectiveChoice, locale]);
  const current = rendered?.key === renderKey ? rendered : null;
  const renderFailed = record !== null && renderFailure?.key === renderKey;
  const useProgram = state.status === 'missing' || renderFailed;
  const pdfKey = useProgram || current !== null ? JSON.stringify([renderKey, useProgram, paper]) : null;
  const pdf = made !== null && made.key === pdfKey ? made : null;
  const pdfError = pdfFailure !== null && pdfFailure.key === pdfKey ? pdfFailure.message : null;
  const loading = pdfKey === null || (pdf === null && pdfError === null);

  // Rendering: again when the record, the choice or the language changes; late answers are dropped.
  useEffect(() => {
    if (record === null) return undefined;
    let live = true;
    renderPreview(companyId, record, effectiveChoice, locale).then(
      (result) => live && setRendered({ key: renderKey, ...result }),
      (failure: unknown) => live && setRenderFailure({ key: renderKey, message: failureText(failure, t('pdf.generateFailed')) }),
    );
    return () => {
      live = false;
    };
  }, [record, companyId, effectiveChoice, locale, renderKey, t]);

  // The PDF: again when the HTML or the paper changes. The page's engine
  // first; the program's own PDF when the engine fails or there is no HTML.
  const html = current?.html ?? null;
  const templateId = current?.templateId ?? '';
  useEffect(() => {
    if (pdfKey === null) return undefined;
    let live = true;
    const fromProgram = async (): Promise<Made> => {
      const answer = await api.generateDocumentPdf({
        companyId,
        sourceKind,
        sourceId,
        template: 'modern',
        pageSize: paper,
        locale,
      });
      return { key: pdfKey, artifact: answer, fromProgram: true, address: null };
    };
    // A PDF no longer wanted (the paper or design changed, the dialog closed) stops being made.
    const stop = new AbortController();
    const make = async (): Promise<Made> => {
      if (html === null) return fromProgram();
      try {
        const engine = await loadPdfEngine();
        const artifact = await engine.createHtmlTemplatePdfArtifact({
          html,
          fileName: displayNumber,
          pageSize: paper,
          templateId,
          signal: stop.signal,
          onProgress: (done, total) => live && setProgress({ key: pdfKey, done, total }),
        });
        return { key: pdfKey, artifact, fromProgram: false, address: null };
      } catch (error) {
        if (stop.signal.aborted) throw error;
        return fromProgram();
      }
    };
    make().then(
      (result) => {
        if (!live) return;
        const address =
          result.fromProgram && html === null
            ? URL.createObjectURL(new Blob([base64ToBytes(result.artifact.dataBase64) as BlobPart], { type: 'application/pdf' }))
            : null;
        setMade({ ...result, address });
      },
      (failure: unknown) => live && setPdfFailure({ key: pdfKey, message: failureText(failure, t('pdf.generateFailed')) }),
    );
    return () => {
      live = false;
      stop.abort();
    };
  }, [pdfKey, html, templateId, paper, companyId, sourceKind, sourceId, displayNumber, locale, t]);

  // The object address of a PDF is released when the PDF is replaced and when the dialog closes.
  useEffect(
    () => () => {
      if (made?.address) URL.revokeObjectURL(made.address);
    },
    [made],
  );

  const run = async (action: PreviewAction) => {
    if (pdf === null) return;
    setRunning(action);
    setActionError(null);
    try {
      const done = await deliverPdf(pageDeliveryServices(companyId), action, pdf.artifact, { kind: sourceKind, id: sourceId, platform });
      if (done !== null) toast.success(t(done.message));
    } catch (failure) {
      const message = failureText(failure, t('pdf.deliveryFailed'));
      setActionError(message);
      toast.error({ message }, t('pdf.deliveryFailed'));
    } finally {
      setRunning(null);
    }
  };

  useEffect(() => {
    if (initialAction !== 'export' || initialDone.current || pdf === null) return;
    initialDone.current = true;
    void run('export');
  });

  const making = progress !== null && progress.key === pdfKey ? progress : null;
  const error = actionError ?? pdfError ?? (renderFailed ? (renderFailure?.message ?? null) : null);
  const disabled = pdf === null || loading || running !== null;
  const templateType = record === null ? 'invoice' : record.kind === 'sales' ? record.document.kind : record.kind === 'receipt' ? 'receipt' : 'credit_note';
  const templateName = current?.templateName ?? null;
  const pickerRecord = useMemo(
    () => (record?.kind === 'receipt' ? { payment: record.payment } : record?.kind === 'credit' ? { creditNote: record.creditNote } : null),
    [record],
  );

  const previewArea = () => {
    if (current !== null) {
      return <DocumentFrame className="preview-frame" html={current.html} title={own('frameTitle', { number: displayNumber })} />;
    }
    if (loading) {
      return (
        <div className="preview-placeholder" role="status">
          <span className="preview-spinner" aria-hidden="true" />
          <p>{t('pdf.preparing')}</p>
        </div>
      );
    }
    if (pdf?.address) {
      return (
        <object className="preview-frame" data={pdf.address} type="application/pdf" aria-label={own('frameTitle', { number: displayNumber })}>
          <a href={pdf.address} target="_blank" rel="noreferrer">
            {t('pdf.openPreview')}
          </a>
        </object>
      );
    }
    return (
      <div className="preview-placeholder">
        <p>{t('pdf.generateFailed')}</p>
      </div>
    );
  };

  return (
    <ModalDialog
      className="pdf-dialog preview-dialog"
      backdropClassName="pdf-dialog-backdrop"
      title={t('pdf.title')}
      hint={templateName === null ? displayNumber : `${displayNumber} · ${templateName}`}
      hintDescribes={false}
      busy={loading || running !== null}
      closeLabel={t('pdf.close')}
      onClose={onClose}
    >
      <div className="preview-body">
        <div className="preview-area">{previewArea()}</div>
        <aside className="preview-controls">
          <TemplateField
            companyId={companyId}
            type={templateType}
            label={t('pdf.exportStyle')}
            value={current?.templateId ?? effectiveChoice ?? ''}
            text={templateName ?? t('pdf.preparing')}
            disabled={record === null || running !== null}
            record={pickerRecord}
            onChoose={(entry) => setChosenId(entry.id)}
          />
          <PaperField value={paper} disabled={running !== null} onChange={setPaper} />
          <div className="preview-facts">
            <FileText aria-hidden="true" />
            <div>
              <strong className="preview-page-count">
                {pdf !== null
                  ? t('pdf.pages', { count: pdf.artifact.pageCount })
                  : making !== null
                    ? own('making', { done: making.done, total: making.total })
                    : t('pdf.preparing')}
              </strong>
              {pdf === null && making !== null && <progress className="preview-progress" max={making.total} value={making.done} aria-hidden="true" />}
              <p>{t('pdf.localHint')}</p>
            </div>
          </div>
          {pdf?.fromProgram && current !== null && <p className="field-hint preview-fallback">{own('engineFallback')}</p>}
          {error !== null && (
            <p className="field-error" role="alert">
              {error}
            </p>
          )}
          <div className="preview-actions">
            <button type="button" className="button button--secondary" disabled={disabled} onClick={() => void run('export')}>
              {running === 'export' ? t('pdf.exporting') : t('pdf.export')}
            </button>
            <button type="button" className="button button--secondary" disabled={disabled} onClick={() => void run('share')}>
              <Share2 aria-hidden="true" />
              {running === 'share' ? t('pdf.sharing') : t('pdf.share')}
            </button>
            <button type="button" className="button button--primary" disabled={disabled} onClick={() => void run('print')}>
              <Printer aria-hidden="true" />
              {running === 'print' ? t('pdf.openingPrint') : t('pdf.print')}
            </button>
          </div>
        </aside>
      </div>
    </ModalDialog>
  );
}
