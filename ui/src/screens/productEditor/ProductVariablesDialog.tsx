import { useCallback, useEffect, useRef, useState, type FormEvent } from 'react';
import { productSyncMessageKey } from '../../api/productWorkspace';
import type { MessageKey } from '../../i18n/catalog';
import { useTexts } from '../../i18n/texts';
import { useLanguage } from '../../i18n/useLanguage';
import { toast } from '../../lib/toast';
import { ConfirmDialog } from '../../shell/ConfirmDialog';
import { VARIABLE_TYPES, optionsFromText, variableFormOf, type VariableForm } from './productDocument';
import { listVariables, saveVariable } from './productEditorCommands';
import { PRODUCT_EDITOR_TEXTS } from './productEditorTexts';
import type { VariableEntry } from './productDocument';
import './productEditor.css';
import { ModalDialog } from '../common/ModalDialog';
import { fieldRules } from '../common/fieldRules';

export interface ProductVariablesDialogProps {
  companyId: string;
  onClose: () => void;
}

/**
 * "Manage Variable": the company's product Variables, the typed custom
 * fields every product can fill in. Each save or delete is sent at the
 * revision the dialog loaded, then the list is read again.
 */
export function ProductVariablesDialog({ companyId, onClose }: ProductVariablesDialogProps) {
  const { t } = useLanguage();
  const own = useTexts(PRODUCT_EDITOR_TEXTS);
  const [entries, setEntries] = useState<VariableEntry[]>([]);
  const [form, setForm] = useState<VariableForm>(() => variableFormOf(null));
  const [error, setError] = useState<MessageKey | null>(null);
  const [busy, setBusy] = useState(false);
  const [confirmDelete, setConfirmDelete] = useState(false);
  const running = useRef(false);
  const open = useRef(true);

  const reload = useCallback(async () => {
    try {
      const answer = await listVariables(companyId);
      if (open.current) setEntries(answer);
    } catch (failure) {
      if (open.current) setError(productSyncMessageKey(failure));
    }
  }, [companyId]);

  useEffect(() => {
    open.current = true;
    listVariables(companyId).then(
      (answer) => open.current && setEntries(answer),
      (failure: unknown) => open.current && setError(productSyncMessageKey(failure)),
    );
    return () => {
      open.current = false;
    };
  }, [companyId]);

  const send = async (remove: boolean) => {
    if (running.current) return;
    running.current = true;
    setBusy(true);
    setError(null);
    try {
      const variable = { ...form.variable, options: optionsFromText(form.optionsText), value: '' };
      await saveVariable(companyId, form.key, variable, remove, form.revision);
      if (!open.current) return;
      toast.success(remove ? t('feedback.completed', { action: t('common.delete') }) : t('feedback.saved'));
      setForm(variableFormOf(null));
      setConfirmDelete(false);
      await reload();
    } catch (failure) {
      if (!open.current) return;
      const key = productSyncMessageKey(failure);
      setError(key);
      setConfirmDelete(false);
      toast.error(t(key));
    } finally {
      running.current = false;
      if (open.current) setBusy(false);
    }
  };

  const submit = (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    const element = event.currentTarget;
    if (!element.checkValidity()) {
      element.reportValidity();
      return;
    }
    void send(false);
  };

  const edit = (change: Partial<VariableForm['variable']>) => setForm((current) => ({ ...current, variable: { ...current.variable, ...change } }));
  const selects = form.variable.variableType === 'single_select' || form.variable.variableType === 'multi_select';

  return (
    <>
      <ModalDialog
        className="product-variables"
        title={t('productStandard.variables')}
        busy={busy}
        closeLabel={own('close')}
        closeDisabled={busy}
        onClose={onClose}
      >
        {error !== null && (
          <p className="product-editor__error field-error" role="alert">
            {t(error)}
          </p>
        )}
        <div className="product-variables__body">
          <div className="product-variables__list">
            <button type="button" className="button button--secondary" disabled={busy} onClick={() => setForm(variableFormOf(null))}>
              {t('common.add')}
            </button>
            <ul>
              {entries.map((entry) => (
                <li key={entry.key}>
                  <div>
                    <strong>{entry.variable.label}</strong>
                    <small>
                      {entry.key} · {t(entry.variable.archived ? 'common.archived' : 'common.active')}
                    </small>
                  </div>
                  <button
                    type="button"
                    className="button button--secondary"
                    aria-label={own('editVariable', { label: entry.variable.label })}
                    disabled={busy}
                    onClick={() => setForm(variableFormOf(entry))}
                  >
                    {t('common.edit')}
                  </button>
                </li>
              ))}
            </ul>
          </div>
          <form className="entity-form product-variables__form" aria-label={t('productStandard.variables')} onSubmit={submit}>
            <fieldset className="product-editor__fields" disabled={busy}>
              <label>
                <span>
                  {t('productStandard.variableLabel')} <b>*</b>
                </span>
                <input
                  required
                  maxLength={fieldRules.ProductVariable.label.max}
                  placeholder={t('productStandard.labelExample')}
                  value={form.variable.label}
                  onChange={(event) => edit({ label: event.target.value })}
                />
              </label>
              <label>
                <span>
                  {t('productStandard.variableKey')} <b>*</b>
                </span>
                <input
                  required
                  maxLength={fieldRules.ProductVariableAction.key.max}
                  pattern="[a-z0-9_]+"
                  placeholder={t('productStandard.keyExample')}
                  readOnly={form.revision !== null}
                  value={form.key}
                  onChange={(event) => setForm((current) => ({ ...current, key: event.target.value }))}
                />
              </label>
              <label>
                <span>{t('productStandard.type')}</span>
                <select
                  value={form.variable.variableType}
                  onChange={(event) => {
                    const variableType = VARIABLE_TYPES.find((type) => type === event.target.value);
                    if (variableType !== undefined) edit({ variableType });
                  }}
                >
                  {VARIABLE_TYPES.map((type) => (
                    <option key={type} value={type}>
                      {t(`productStandard.${type}` as MessageKey)}
                    </option>
                  ))}
                </select>
              </label>
              {selects && (
                <label>
                  <span>{t('productStandard.options')}</span>
                  <textarea rows={4} value={form.optionsText} onChange={(event) => setForm((current) => ({ ...current, optionsText: event.target.value }))} />
                </label>
              )}
              <div className="product-editor__checks">
                <label className="checkbox-row">
                  <input type="checkbox" checked={form.variable.required} onChange={(event) => edit({ required: event.target.checked })} />
                  <span>{t('productStandard.required')}</span>
                </label>
                <label className="checkbox-row">
                  <input type="checkbox" checked={form.variable.searchable} onChange={(event) => edit({ searchable: event.target.checked })} />
                  <span>{t('productStandard.searchable')}</span>
                </label>
                <label className="checkbox-row">
                  <input type="checkbox" checked={form.variable.archived} onChange={(event) => edit({ archived: event.target.checked })} />
                  <span>{t('productStandard.archiveVariable')}</span>
                </label>
              </div>
            </fieldset>
            <div className="dialog-actions">
              {form.revision !== null && (
                <button type="button" className="button button--danger" disabled={busy} onClick={() => setConfirmDelete(true)}>
                  {t('common.delete')}
                </button>
              )}
              <button type="submit" className="button button--primary" disabled={busy}>
                {t('common.save')}
              </button>
            </div>
          </form>
        </div>
      </ModalDialog>
      {confirmDelete && (
        <ConfirmDialog
          title={own('deleteVariableTitle', { label: form.variable.label })}
          message={own('deleteVariableMessage')}
          confirmLabel={t('common.delete')}
          cancelLabel={t('common.cancel')}
          busy={busy}
          onCancel={() => setConfirmDelete(false)}
          onConfirm={() => void send(true)}
        />
      )}
    </>
  );
}
