// The products screen's "Import/Export" dialog: download the import
// template, export every product, and import a CSV or TXT file after a
// preview that lists the refused rows. Each chosen file gets its own
// operation id, sent again on every retry of its import, so that an import
// whose answer was lost is not stored twice.
import { Download, FileDown } from 'lucide-react';
import { useRef, useState, type ChangeEvent } from 'react';
import { enumChoice } from '../../api/enumChoice';
import { enumTexts } from '../../api/generated/contract';
import { productSyncMessageKey, type ProductFileFormat } from '../../api/productWorkspace';
import { FileUploadField } from '../../components/FileUploadField';
import { useLanguage } from '../../i18n/useLanguage';
import { toast } from '../../lib/toast';
import { MAX_IMPORT_FILE_BYTES, formatOfFileName, newOperationId, readFileText, saveProductText } from './productFiles';
import { exportProducts, importProducts, previewProducts, productTemplate, type ProductPreview } from './productTransferCommands';
import '../common/transfer.css';
import './productTransfer.css';
import { ModalDialog } from '../common/ModalDialog';

export interface ProductTransferDialogProps {
  companyId: string;
  onClose: () => void;
  /** Called after an import stored products: the products screen reloads. */
  onImported: () => void;
}

const ACCEPTED_FILES = '.csv,.txt';
const FILE_NAMES = { template: 'tallowen-products-import-template.', export: 'tallowen-products-export.' } as const;

/** What is under way: reading the chosen file (with bytes read), or a request. */
type Work = { kind: 'reading'; done: number; total: number } | { kind: 'previewing' } | { kind: 'importing' } | { kind: 'saving' };

export function ProductTransferDialog({ companyId, onClose, onImported }: ProductTransferDialogProps) {
  const { t } = useLanguage();
  const [format, setFormat] = useState<ProductFileFormat>('csv');
  const [preview, setPreview] = useState<ProductPreview | null>(null);
  const [continueValid, setContinueValid] = useState(false);
  const [fileName, setFileName] = useState('');
  const [work, setWork] = useState<Work | null>(null);
  const [error, setError] = useState('');
  const [operationId, setOperationId] = useState(newOperationId);
  // Set at once, before any request: a second click in the same frame is refused.
  const running = useRef(false);
  const busy = work !== null;

  const begin = (next: Work) => {
    if (running.current) return false;
    running.current = true;
    setWork(next);
    setError('');
    return true;
  };
  const end = () => {
    running.current = false;
    setWork(null);
  };
  const fail = (failure: unknown) => {
    const text = t(productSyncMessageKey(failure));
    setError(text);
    toast.error({ message: text });
  };

  const saveFile = async (kind: keyof typeof FILE_NAMES) => {
    if (!begin({ kind: 'saving' })) return;
    try {
      // The template leaves no product out; the export says how many it did.
      const { contents, skipped } =
        kind === 'template'
          ? { ...(await productTemplate(companyId, format)), skipped: 0 }
          : await exportProducts(companyId, format);
      const title = t(kind === 'template' ? 'productStandard.template' : 'productStandard.export');
      const saved = await saveProductText(title, FILE_NAMES[kind] + format, format, contents);
      if (saved.kind === 'cancelled') return;
      toast.success(t(saved.kind === 'downloaded' ? 'productStandard.downloaded' : 'productStandard.exported', { file: saved.fileName }));
      if (skipped > 0) toast.success(t('productSync.completed', { published: 0, count: 0, skipped, notReady: 0 }));
    } catch (failure) {
      fail(failure);
    } finally {
      end();
    }
  };

  const chooseFile = async (event: ChangeEvent<HTMLInputElement>) => {
    const input = event.target;
    const file = input.files?.[0];
    input.value = '';
    if (file === undefined || !begin({ kind: 'reading', done: 0, total: file.size })) return;
    setPreview(null);
    setContinueValid(false);
    setOperationId(newOperationId());
    setFileName(file.name);
    try {
      if (file.size > MAX_IMPORT_FILE_BYTES) throw { message: 'productSync.limit' };
      const chosenFormat = formatOfFileName(file.name);
      setFormat(chosenFormat);
      const contents = await readFileText(file, (done, total) => setWork({ kind: 'reading', done, total }));
      setWork({ kind: 'previewing' });
      setPreview(await previewProducts(companyId, chosenFormat, contents));
    } catch (failure) {
      fail(failure);
    } finally {
      end();
    }
  };

  const products = preview?.products ?? [];
  const errors = preview?.errors ?? [];
  const canImport = !busy && products.length > 0 && (errors.length === 0 || continueValid);

  const runImport = async () => {
    if (preview === null || !canImport || !begin({ kind: 'importing' })) return;
    try {
      const answer = await importProducts(companyId, preview.products, continueValid, operationId);
      toast.success(t('productStandard.imported', { count: answer.count }));
      setPreview(null);
      setContinueValid(false);
      onImported();
    } catch (failure) {
      fail(failure);
    } finally {
      end();
    }
  };

  const rowText = (messageKey: string) => t(productSyncMessageKey({ message: messageKey }));

  return (
    <ModalDialog
      className="product-transfer-dialog"
      title={t('productStandard.transfer')}
      hint={t('productStandard.hint')}
      busy={busy}
      closeLabel={t('common.cancel')}
      closeDisabled={busy}
      onClose={onClose}
    >
      <div className="transfer-body">
        <div className="product-transfer__files">
          <label className="field product-transfer__format">
            <span>{t('csv.fileHint')}</span>
            <select value={format} disabled={busy} onChange={(event) => setFormat(enumChoice('ProductFileFormat', event.target.value) ?? 'csv')}>
              {enumTexts.ProductFileFormat.map((choice) => (
                <option key={choice} value={choice}>
                  {choice.toUpperCase()}
                </option>
              ))}
            </select>
          </label>
          <button type="button" className="button button--secondary" disabled={busy} onClick={() => void saveFile('template')}>
            <FileDown aria-hidden="true" />
            {t('productStandard.template')}
          </button>
          <button type="button" className="button button--secondary" disabled={busy} onClick={() => void saveFile('export')}>
            <Download aria-hidden="true" />
            {t('productStandard.export')}
          </button>
        </div>
        <FileUploadField
          label={t('productStandard.preview')}
          action={t('uploads.browse')}
          hint={t('csv.fileHint')}
          accept={ACCEPTED_FILES}
          disabled={busy}
          fileName={fileName}
          onChange={(event) => void chooseFile(event)}
        />
        {work?.kind === 'reading' && (
          <div className="product-transfer__progress">
            <progress max={Math.max(work.total, 1)} value={work.done} aria-label={t('csv.reading')} />
            <span aria-hidden="true">{work.total === 0 ? 100 : Math.floor((work.done * 100) / work.total)}%</span>
          </div>
        )}
        {(work?.kind === 'previewing' || work?.kind === 'importing') && (
          <div className="product-transfer__progress">
            <progress aria-label={t(work.kind === 'importing' ? 'csv.importing' : 'csv.reading')} />
          </div>
        )}
        {preview !== null && (
          <div className="product-transfer__preview">
            <p className="transfer-summary" role="status">
              <span>{t('csv.valid', { count: products.length })}</span>
              {' · '}
              <span className={errors.length > 0 ? 'is-error' : undefined}>{t('csv.invalid', { count: errors.length })}</span>
            </p>
            {errors.length > 0 && (
              <>
                <ul className="product-transfer__errors" tabIndex={0} aria-label={t('csv.invalid', { count: errors.length })}>
                  {errors.map((refused, index) => (
                    <li key={`${refused.row}-${index}`}>
                      {refused.row}: {rowText(refused.messageKey)}
                    </li>
                  ))}
                </ul>
                <label className="checkbox-row">
                  <input type="checkbox" checked={continueValid} disabled={busy} onChange={(event) => setContinueValid(event.target.checked)} />
                  <span>{t('productStandard.continue')}</span>
                </label>
              </>
            )}
          </div>
        )}
        {error !== '' && (
          <p className="form-error" role="alert">
            {error}
          </p>
        )}
        <div className="dialog-actions">
          <button type="button" className="button button--secondary" disabled={busy} onClick={onClose}>
            {t('common.cancel')}
          </button>
          <button type="button" className="button button--primary" disabled={!canImport} onClick={() => void runImport()}>
            {work?.kind === 'importing' ? t('csv.importing') : t('productStandard.import', { count: products.length })}
          </button>
        </div>
      </div>
    </ModalDialog>
  );
}
