import { Download, FileDown, Upload } from 'lucide-react';
import { useId, useState, type ChangeEvent } from 'react';
import { enumChoice } from '../../api/enumChoice';
import { enumTexts } from '../../api/generated/contract';
import { FileUploadField } from '../../components/FileUploadField';
import type { MessageKey } from '../../i18n/catalog';
import { useLanguage } from '../../i18n/useLanguage';
import { toast, toastMessageFrom } from '../../lib/toast';
import { loadContactVariables, saveContactVariable } from '../customers/customerCommands';
import type { ContactVariable } from '../customers/customerRecords';
import { exportCsv, importCsv, previewCsv, type CsvPreview, type DuplicateStrategy, type ExportFormat } from './csvCommands';
import { saveTextFile } from './csvFiles';
import { labelFromKey, rewriteHeader, templateText, undefinedVariableKeys, type VariableChoice } from './csvText';
import '../common/transfer.css';
import './csvTransfer.css';
import { FormError } from '../common/Alerts';

export const TEMPLATE_FILE_NAME = 'tallowen-customers-template.csv';
const ACCEPTED_FILES = '.csv,.txt,text/csv,text/plain';
/** What each duplicate strategy is called in the import's options. */
const STRATEGY_LABELS: Readonly<Record<DuplicateStrategy, MessageKey>> = {
  update: 'csv.duplicateUpdate',
  skip: 'csv.duplicateSkip',
  duplicate: 'csv.duplicateCreate',
};
const MEDIA_TYPES: Record<ExportFormat, string> = {
  csv: 'text/csv;charset=utf-8',
  txt: 'text/plain;charset=utf-8',
};

export interface CsvTransferPanelProps {
  /** The active company; without one the panel's actions do nothing. */
  companyId: string | null;
  /** Called after a successful import. */
  onImported: () => void;
}

/** The file's content decoded as UTF-8. */
function readText(file: File): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(typeof reader.result === 'string' ? reader.result : '');
    reader.onerror = () => reject(reader.error ?? new Error('unreadable file'));
    reader.readAsText(file, 'utf-8');
  });
}

/**
 * The CSV transfer of the company's customers: preview a CSV or TXT file with
 * every row's problems, resolve the contact-variable columns the company
 * lacks, import with a rule for duplicates, download a template, and export.
 */
export function CsvTransferPanel({ companyId, onImported }: CsvTransferPanelProps) {
  const { t } = useLanguage();
  const ids = useId();
  const id = (name: string) => `${ids}-${name}`;
  const [text, setText] = useState('');
  const [fileName, setFileName] = useState('');
  const [preview, setPreview] = useState<CsvPreview | null>(null);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [format, setFormat] = useState<ExportFormat>('csv');
  const [strategy, setStrategy] = useState<DuplicateStrategy>('skip');
  const [continueWithErrors, setContinueWithErrors] = useState(false);
  const [variables, setVariables] = useState<ContactVariable[]>([]);
  const [choices, setChoices] = useState<Record<string, VariableChoice>>({});

  const unknownKeys = preview === null ? [] : undefinedVariableKeys(preview.rows);
  const everyKeyChosen = unknownKeys.every((key) => choices[key] !== undefined);
  const offerContinue = preview !== null && preview.invalidCount > 0 && unknownKeys.length === 0;
  const importable = preview === null ? 0 : preview.validCount + preview.recoverableCount;
  const importDisabled = busy || preview === null || !everyKeyChosen || (offerContinue && !continueWithErrors);
  // Why the import cannot start yet, beside its button (not while it runs).
  const importReason =
    preview === null || busy
      ? null
      : !everyKeyChosen
        ? t('csv.importNeedsChoice')
        : offerContinue && !continueWithErrors
          ? t('csv.importNeedsContinue', { count: preview.invalidCount })
          : null;

  const fail = (failure: unknown, fallback: string) => {
    const message = toastMessageFrom(failure, fallback);
    setError(message);
    toast.error(failure, fallback);
  };

  const chooseFile = async (event: ChangeEvent<HTMLInputElement>) => {
    const file = event.target.files?.[0];
    if (file === undefined || companyId === null) return;
    setBusy(true);
    setError(null);
    try {
      const content = await readText(file);
      setText(content);
      setFileName(file.name);
      const [shown, known] = await Promise.all([previewCsv(companyId, content), loadContactVariables(companyId, false)]);
      setPreview(shown);
      setVariables(known);
      setChoices({});
    } catch (failure) {
      setPreview(null);
      fail(failure, t('csv.previewFailed'));
    } finally {
      setBusy(false);
    }
  };

  const runImport = async () => {
    if (companyId === null || preview === null || !everyKeyChosen) return;
    setBusy(true);
    setError(null);
    try {
      for (const key of unknownKeys) {
        if (choices[key] !== 'create') continue;
        await saveContactVariable({ id: null, companyId, variableKey: key, label: labelFromKey(key), variableType: 'text', options: [] });
      }
      const rewritten = rewriteHeader(text, choices);
      const again = await previewCsv(companyId, rewritten);
      setPreview(again);
      setText(rewritten);
      if (again.invalidCount > 0 && !continueWithErrors) return;
      const result = await importCsv(companyId, rewritten, continueWithErrors, strategy);
      toast.success(t('csv.imported', { count: result.importedCount }));
      setPreview(null);
      setText('');
      setFileName('');
      setChoices({});
      onImported();
    } catch (failure) {
      fail(failure, t('csv.importFailed'));
    } finally {
      setBusy(false);
    }
  };

  const runExport = async () => {
    if (companyId === null) return;
    setBusy(true);
    setError(null);
    try {
      const file = await exportCsv(companyId, format);
      const saved = await saveTextFile(file.fileName, file.content, MEDIA_TYPES[format]);
      if (saved) toast.success(t('csv.exported', { count: file.rowCount }));
    } catch (failure) {
      fail(failure, t('csv.exportFailed'));
    } finally {
      setBusy(false);
    }
  };

  const downloadTemplate = async () => {
    if (companyId === null) return;
    setError(null);
    try {
      const known = await loadContactVariables(companyId, false);
      const content = templateText(known.map((variable) => variable.variableKey));
      await saveTextFile(TEMPLATE_FILE_NAME, content, MEDIA_TYPES.csv);
    } catch (failure) {
      fail(failure, t('csv.exportFailed'));
    }
  };

  return (
    <section className="transfer-body" aria-labelledby={id('title')}>
      <div className="csv-transfer__intro">
        <Upload aria-hidden="true" />
        <div>
          <h3 id={id('title')}>{t('csv.title')}</h3>
          <p>{t('csv.hint')}</p>
        </div>
      </div>

      <div className="csv-transfer__actions">
        <FileUploadField
          compact
          label={busy ? t('csv.reading') : t('csv.chooseFile')}
          action={t('uploads.browse')}
          hint={t('csv.fileHint')}
          accept={ACCEPTED_FILES}
          disabled={busy}
          fileName={null}
          onChange={(event) => void chooseFile(event)}
        />
        <button type="button" className="button button--secondary" onClick={() => void downloadTemplate()}>
          <FileDown aria-hidden="true" />
          {t('csv.downloadTemplate')}
        </button>
        <select aria-label={t('csv.exportFormat')} value={format} onChange={(event) => setFormat(enumChoice('CsvFormat', event.target.value) ?? 'csv')}>
          {enumTexts.CsvFormat.map((choice) => (
            <option key={choice} value={choice}>
              {choice.toUpperCase()}
            </option>
          ))}
        </select>
        <button type="button" className="button button--secondary" disabled={busy} onClick={() => void runExport()}>
          <Download aria-hidden="true" />
          {t('csv.export')}
        </button>
      </div>

      {fileName !== '' && <p className="csv-transfer__file">{fileName}</p>}

      {preview !== null && (
        <>
          <p className="transfer-summary csv-transfer__summary" id={id('summary')}>
            <span>{t('csv.valid', { count: preview.validCount })}</span>
            <span className={preview.invalidCount > 0 ? 'is-error' : undefined}>{t('csv.invalid', { count: preview.invalidCount })}</span>
            {preview.recoverableCount > 0 && <span>{t('csv.incomplete', { count: preview.recoverableCount })}</span>}
            <span>{t('csv.rows', { count: preview.rowCount })}</span>
          </p>
          <div className="table-scroll csv-transfer__table" tabIndex={0} role="region" aria-labelledby={id('summary')}>
            <table className="data-table">
              <thead>
                <tr>
                  <th scope="col">#</th>
                  {preview.headers.map((header, index) => (
                    <th scope="col" key={`${index}-${header}`}>
                      {header}
                    </th>
                  ))}
                  <th scope="col">{t('csv.errors')}</th>
                </tr>
              </thead>
              <tbody>
                {preview.rows.map((row) => {
                  const state = row.recoverable ? 'is-recoverable' : row.errors.length > 0 ? 'is-invalid' : undefined;
                  return (
                    <tr key={row.rowNumber} className={state}>
                      <td>{row.rowNumber}</td>
                      {row.values.map((value, index) => (
                        <td key={index}>{value}</td>
                      ))}
                      <td>{row.errors.join('; ')}</td>
                    </tr>
                  );
                })}
              </tbody>
            </table>
          </div>
        </>
      )}

      {unknownKeys.length > 0 && (
        <fieldset className="csv-transfer__variables">
          <legend>{t('csv.unknownVariables')}</legend>
          <p>{t('csv.unknownVariablesHint')}</p>
          {unknownKeys.map((key) => (
            <label key={key}>
              <span>{key}</span>
              <select
                value={choices[key] ?? ''}
                disabled={busy}
                onChange={(event) => {
                  const value = event.target.value;
                  setChoices((current) => {
                    const next = { ...current };
                    if (value === '') delete next[key];
                    else next[key] = value;
                    return next;
                  });
                }}
              >
                <option value="">{t('csv.chooseVariableAction')}</option>
                <option value="create">{t('csv.variableCreate')}</option>
                {variables.map((variable) => (
                  <option key={variable.id} value={`map:${variable.variableKey}`}>
                    {t('csv.variableMap', { label: variable.label })}
                  </option>
                ))}
                <option value="reject">{t('csv.variableReject')}</option>
              </select>
            </label>
          ))}
        </fieldset>
      )}

      {preview !== null && (
        <div className="csv-transfer__options">
          <label>
            <span>{t('csv.duplicates')}</span>
            <select value={strategy} disabled={busy} onChange={(event) => setStrategy(enumChoice('DuplicateStrategy', event.target.value) ?? 'skip')}>
              {enumTexts.DuplicateStrategy.map((choice) => (
                <option key={choice} value={choice}>
                  {t(STRATEGY_LABELS[choice])}
                </option>
              ))}
            </select>
          </label>
          {offerContinue && (
            <label className="checkbox-row">
              <input type="checkbox" checked={continueWithErrors} disabled={busy} onChange={(event) => setContinueWithErrors(event.target.checked)} />
              <span>{t('csv.continueWithErrors')}</span>
            </label>
          )}
          <button
            type="button"
            className="button button--primary"
            disabled={importDisabled}
            aria-describedby={importReason === null ? undefined : id('import-reason')}
            onClick={() => void runImport()}
          >
            {busy ? t('csv.importing') : t('csv.import', { count: importable })}
          </button>
          {importReason !== null && (
            <p className="field-hint csv-transfer__reason" id={id('import-reason')}>
              {importReason}
            </p>
          )}
        </div>
      )}

      <FormError message={error} />
    </section>
  );
}
