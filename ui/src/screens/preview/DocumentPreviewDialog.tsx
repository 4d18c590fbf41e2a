// The document preview: a quote or invoice in its chosen design and paper,
// made into a PDF in the page, with Export PDF, Share and Print. When the
// page cannot make the PDF (the design fails or takes too long), or the
// document cannot be loaded, the program's own PDF of the document is used.
// The rendered document is shown in a frame that runs no scripts.
import { FileText, Printer, Share2, X } from 'lucide-react';
import { useEffect, useId, useRef, useState } from 'react';
import * as api from '../../api/client';
import { isDesktopRuntime } from '../../api/invoke';
import type { SalesDocument } from '../../api/types';
import { useTexts } from '../../i18n/texts';
import { useLanguage } from '../../i18n/useLanguage';
import { toast } from '../../lib/toast';
import { DocumentFrame } from '../templates/DocumentFrame';
import type { TemplateEntry } from '../templates/salesCatalog';
import { recordDelivery } from '../templates/templateCommands';
import {
  DEFAULT_TEMPLATE_ID,
  loadPdfEngine,
  loadSalesTemplates,
  previewTemplate,
  renderSalesDocument,
  savedLayoutEntry,
  type SalesKind,
} from './documentRenderer';
import { exportPdf, printPdf, sharePdf } from './pdfDelivery';
import { base64ToBytes, type PaperSize, type PdfArtifact } from './pdfPaging';
import { deliverPdf, failureText, type PreviewAction } from './previewActions';
import { PaperField } from './PaperField';
import { PREVIEW_TEXTS } from './previewTexts';
import './preview.css';

export interface DocumentPreviewDialogProps {
  companyId: string;
  sourceKind: SalesKind;
  sourceId: string;
  /** The document number, or the caller's draft wording ("Draft"). */
  displayNumber: string;
  /** The loaded document; without it the dialog loads it, and uses the program's PDF when that fails. */
  document?: SalesDocument | null;
  selectedTemplateId?: string | null;
  /** "export": the export runs once by itself as soon as the first PDF is ready. */
  initialAction?: 'export';
  /** From the start-up payload; "unknown" when absent. */
  platform?: string;
  onClose: () => void;
}

type RecordState = { status: 'loading' } | { status: 'ready'; document: SalesDocument } | { status: 'missing' };

/** A result of asynchronous work with the inputs it was made from. */
interface Keyed {
  key: string;
}

interface Rendered extends Keyed {
  html: string;
  templateId: string;
  templateName: string;
}

interface Made extends Keyed {
  artifact: PdfArtifact;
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
  document: given,
  selectedTemplateId,
  initialAction,
  platform = 'unknown',
  onClose,
}: DocumentPreviewDialogProps) {
  const { t, locale } = useLanguage();
  const own = useTexts(PREVIEW_TEXTS);
  const ids = useId();

  const [loaded, setLoaded] = useState<RecordState>({ status: 'loading' });
  const [chosenId, setChosenId] = useState<string | null>(null);
  const [entries, setEntries] = useState<TemplateEntry[]>([]);
  const [paper, setPaper] = useState<PaperSize>('a4');
  const [rendered, setRendered] = useState<Rendered | null>(null);
  const [renderFailure, setRenderFailure] = useState<Failure | null>(null);
  const [made, setMade] = useState<Made | null>(null);
  const [pdfFailure, setPdfFailure] = useState<Failure | null>(null);
  const [running, setRunning] = useState<PreviewAction | null>(null);
  const [actionError, setActionError] = useState<string | null>(null);
  const initialDone = useRef(false);

  const record: RecordState = given ? { status: 'ready', document: given } : given === null ? { status: 'missing' } : loaded;
  const document = record.status === 'ready' ? record.document : null;
  const effectiveChoice = chosenId ?? selectedTemplateId ?? document?.invoiceTemplateId ?? DEFAULT_TEMPLATE_ID;
  const renderKey = document === null ? '' : JSON.stringify([document.id, document.revision, document.updatedAt, effectiveChoice, locale]);
  const current = rendered?.key === renderKey ? rendered : null;
  const renderFailed = document !== null && renderFailure?.key === renderKey;
  const useProgram = record.status === 'missing' || renderFailed;
  const pdfKey = useProgram || current !== null ? JSON.stringify([renderKey, useProgram, paper]) : null;
  const pdf = made !== null && made.key === pdfKey ? made : null;
  const pdfError = pdfFailure !== null && pdfFailure.key === pdfKey ? pdfFailure.message : null;
  const loading = pdfKey === null || (pdf === null && pdfError === null);

  // The record, when the caller passed none.
  useEffect(() => {
    if (given !== undefined) return undefined;
    let live = true;
    api.getDocument(companyId, sourceKind, sourceId).then(
      (raw) => live && setLoaded({ status: 'ready', document: raw as SalesDocument }),
      () => live && setLoaded({ status: 'missing' }),
    );
    return () => {
      live = false;
    };
  }, [given, companyId, sourceKind, sourceId]);

  // Rendering: again when the record, the choice or the language changes; late answers are dropped.
  useEffect(() => {
    if (document === null) return undefined;
    let live = true;
    (async () => {
      const list = await loadSalesTemplates(companyId, document.kind);
      const entry = previewTemplate(list, document, effectiveChoice);
      if (entry === undefined) throw new Error(t('pdf.generateFailed'));
      const html = await renderSalesDocument(entry, document, locale);
      if (!live) return;
      setEntries(list);
      setRendered({ key: renderKey, html, templateId: entry.id, templateName: entry.name });
    })().catch((failure: unknown) => {
      if (live) setRenderFailure({ key: renderKey, message: failureText(failure, t('pdf.generateFailed')) });
    });
    return () => {
      live = false;
    };
  }, [document, companyId, effectiveChoice, locale, renderKey, t]);

  // The PDF: again when the HTML or the paper changes. The page's engine
  // first; the program's own PDF when the engine fails or there is no HTML.
  const html = current?.html ?? null;
  const templateId = current?.templateId ?? '';
  useEffect(() => {
    if (pdfKey === null) return undefined;
    let live = true;
    const fromProgram = async (): Promise<Made> => {
      const answer = (await api.generateDocumentPdf({
        companyId,
        sourceKind,
        sourceId,
        template: 'modern',
        pageSize: paper,
        locale,
      })) as PdfArtifact;
      return { key: pdfKey, artifact: answer, fromProgram: true, address: null };
    };
    const make = async (): Promise<Made> => {
      if (html === null) return fromProgram();
      try {
        const engine = await loadPdfEngine();
        const artifact = await engine.createHtmlTemplatePdfArtifact({ html, fileName: displayNumber, pageSize: paper, templateId });
        return { key: pdfKey, artifact, fromProgram: false, address: null };
      } catch {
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
      const done = await deliverPdf(
        {
          exportPdf,
          sharePdf,
          printPdf,
          ...(isDesktopRuntime() ? { record: (kind, id, recorded) => recordDelivery(companyId, kind, id, recorded) } : {}),
        },
        action,
        pdf.artifact,
        { kind: sourceKind, id: sourceId, platform },
      );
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

  const error = actionError ?? pdfError ?? (renderFailed ? (renderFailure?.message ?? null) : null);
  const disabled = pdf === null || loading || running !== null;
  const saved = document === null ? null : savedLayoutEntry(document);
  const choices = saved !== null && !entries.some((entry) => entry.id === saved.id) ? [saved, ...entries] : entries;
  const templateName = current?.templateName ?? null;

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
    <div className="dialog-backdrop pdf-dialog-backdrop" role="presentation">
      <section className="dialog pdf-dialog preview-dialog" role="dialog" aria-modal="true" aria-labelledby={`${ids}-title`} aria-busy={loading || running !== null}>
        <div className="dialog-heading">
          <div>
            <h2 id={`${ids}-title`}>{t('pdf.title')}</h2>
            <p>{templateName === null ? displayNumber : `${displayNumber} · ${templateName}`}</p>
          </div>
          <button type="button" className="icon-button" aria-label={t('pdf.close')} data-dialog-close onClick={onClose}>
            <X aria-hidden="true" />
          </button>
        </div>
        <div className="preview-body">
          <div className="preview-area">{previewArea()}</div>
          <aside className="preview-controls">
            <label className="field">
              <span>{t('pdf.exportStyle')}</span>
              <select
                name="template"
                value={current?.templateId ?? effectiveChoice}
                disabled={document === null || choices.length === 0 || running !== null}
                onChange={(event) => setChosenId(event.target.value)}
              >
                {templateName === null && <option value={current?.templateId ?? effectiveChoice}>{t('pdf.preparing')}</option>}
                {choices.map((entry) => (
                  <option key={entry.id} value={entry.id}>
                    {entry.name}
                  </option>
                ))}
              </select>
            </label>
            <PaperField value={paper} disabled={running !== null} onChange={setPaper} />
            <div className="preview-facts">
              <FileText aria-hidden="true" />
              <div>
                <strong className="preview-page-count">{pdf === null ? t('pdf.preparing') : t('pdf.pages', { count: pdf.artifact.pageCount })}</strong>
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
      </section>
    </div>
  );
}
