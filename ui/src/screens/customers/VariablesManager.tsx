import { Archive, ArchiveRestore, Pencil, Trash2 } from 'lucide-react';
import { useId, useState, type FormEvent } from 'react';
import { useCommandQuery } from '../../api/useCommandQuery';
import type { MessageKey } from '../../i18n/catalog';
import { useTexts } from '../../i18n/texts';
import { useLanguage } from '../../i18n/useLanguage';
import { toast, toastMessageFrom } from '../../lib/toast';
import { ConfirmDialog } from '../../shell/ConfirmDialog';
import {
  deleteContactVariable,
  loadContactVariables,
  saveContactVariable,
  setContactVariableArchived,
} from './customerCommands';
import { VARIABLE_TYPES, type ContactVariable, type VariableType } from './customerRecords';
import { CUSTOMERS_TEXTS } from './customersTexts';
import { keyFromLabel, optionLines } from './variableRules';
import { ModalDialog } from '../common/ModalDialog';
import { FormError } from '../common/Alerts';

export interface VariablesManagerProps {
  companyId: string;
  onClose: () => void;
  /** After any change, so the page reloads its Variables. */
  onChanged: () => void;
}

interface VariableForm {
  id: string | null;
  label: string;
  variableKey: string;
  variableType: VariableType;
  options: string;
}

const EMPTY_FORM: VariableForm = { id: null, label: '', variableKey: '', variableType: 'text', options: '' };

const isChoice = (type: VariableType) => type === 'single_select' || type === 'multi_select';
const typeKey = (type: VariableType) => `variables.type.${type}` as MessageKey;

/** The company's contact Variables: add, edit, archive, restore and delete them. */
export function VariablesManager({ companyId, onClose, onChanged }: VariablesManagerProps) {
  const { t } = useLanguage();
  const own = useTexts(CUSTOMERS_TEXTS);
  const ids = useId();
  const id = (name: string) => `${ids}-${name}`;
  const variables = useCommandQuery<ContactVariable[]>(`variables:${companyId}`, () => loadContactVariables(companyId, true));
  const [form, setForm] = useState<VariableForm>(EMPTY_FORM);
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [pendingDelete, setPendingDelete] = useState<ContactVariable | null>(null);
  const [deleting, setDeleting] = useState(false);
  const editing = form.id !== null;
  const loadError = variables.error === null ? null : toastMessageFrom(variables.error, t('variables.loadFailed'));

  const changed = () => {
    variables.reload();
    onChanged();
  };

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (saving) return;
    setSaving(true);
    setError(null);
    try {
      await saveContactVariable({
        id: form.id,
        companyId,
        label: form.label,
        variableKey: form.variableKey,
        variableType: form.variableType,
        options: isChoice(form.variableType) ? optionLines(form.options) : [],
      });
      setForm(EMPTY_FORM);
      toast.success(t('variables.saved'));
      changed();
    } catch (failure) {
      setError(toastMessageFrom(failure, t('variables.saveFailed')));
    } finally {
      setSaving(false);
    }
  };

  const setArchived = async (variable: ContactVariable) => {
    setError(null);
    try {
      await setContactVariableArchived(companyId, variable.id, !variable.isArchived);
      changed();
    } catch (failure) {
      setError(toastMessageFrom(failure, t('variables.saveFailed')));
    }
  };

  const confirmDelete = async () => {
    if (pendingDelete === null) return;
    setDeleting(true);
    setError(null);
    try {
      await deleteContactVariable(companyId, pendingDelete.id);
      if (form.id === pendingDelete.id) setForm(EMPTY_FORM);
      changed();
    } catch (failure) {
      setError(toastMessageFrom(failure, t('variables.deleteFailed')));
    } finally {
      setDeleting(false);
      setPendingDelete(null);
    }
  };

  const edit = (variable: ContactVariable) => {
    setError(null);
    setForm({
      id: variable.id,
      label: variable.label,
      variableKey: variable.variableKey,
      variableType: variable.variableType,
      options: variable.options.join('\n'),
    });
    window.requestAnimationFrame(() => document.getElementById(id('label'))?.focus());
  };

  const list = variables.data ?? [];

  return (
    <ModalDialog className="variable-dialog" title={t('variables.manage')} closeLabel={own('closeVariables')} onClose={onClose}
      over={
        <>
            {pendingDelete !== null && (
              <ConfirmDialog
                title={t('variables.deletePermanently')}
                message={t('variables.deleteConfirm', { label: pendingDelete.label })}
                confirmLabel={deleting ? t('customers.deleting') : t('variables.deletePermanently')}
                cancelLabel={t('common.cancel')}
                busy={deleting}
                onCancel={() => setPendingDelete(null)}
                onConfirm={() => void confirmDelete()}
              />
            )}
        </>
      }
    >
      <div className="variable-layout">
        <form className="entity-form variable-form" noValidate aria-labelledby={id('formTitle')} aria-busy={saving} onSubmit={(event) => void submit(event)}>
          <h3 id={id('formTitle')}>{editing ? t('variables.edit') : t('variables.add')}</h3>
          <label>
            <span>
              {t('variables.label')} <b aria-hidden="true">*</b>
            </span>
            <input
              id={id('label')}
              name="label"
              required
              placeholder={t('variables.labelPlaceholder')}
              value={form.label}
              onChange={(event) => {
                const label = event.target.value;
                setForm((current) => ({ ...current, label, variableKey: editing ? current.variableKey : keyFromLabel(label) }));
              }}
            />
          </label>
          <label>
            <span>
              {t('variables.key')} <b aria-hidden="true">*</b>
            </span>
            <input
              name="variableKey"
              required
              readOnly={editing}
              placeholder={t('variables.keyPlaceholder')}
              value={form.variableKey}
              onChange={(event) => setForm((current) => ({ ...current, variableKey: event.target.value }))}
            />
          </label>
          <label>
            <span>{t('variables.type')}</span>
            <select
              name="variableType"
              value={form.variableType}
              onChange={(event) =>
                setForm((current) => ({
                  ...current,
                  variableType: VARIABLE_TYPES.find((type) => type === event.target.value) ?? 'text',
                }))
              }
            >
              {VARIABLE_TYPES.map((type) => (
                <option key={type} value={type}>
                  {t(typeKey(type))}
                </option>
              ))}
            </select>
          </label>
          {isChoice(form.variableType) && (
            <label>
              <span>
                {t('variables.options')} <b aria-hidden="true">*</b>
              </span>
              <textarea
                name="options"
                required
                rows={5}
                placeholder={t('variables.optionsPlaceholder')}
                value={form.options}
                onChange={(event) => setForm((current) => ({ ...current, options: event.target.value }))}
              />
            </label>
          )}
          <FormError message={error} />
          <div className="dialog-actions">
            {editing && (
              <button type="button" className="button button--secondary" disabled={saving} onClick={() => setForm(EMPTY_FORM)}>
                {t('common.cancel')}
              </button>
            )}
            <button type="submit" className="button button--primary" disabled={saving}>
              {t('common.save')}
            </button>
          </div>
        </form>
        <div className="variable-list-panel">
          <FormError message={loadError} />
          {variables.data !== undefined && list.length === 0 && <p className="muted-copy">{t('variables.empty')}</p>}
          {list.length > 0 && (
            <ul className="variable-list" aria-label={own('variableList')}>
              {list.map((variable) => (
                <li key={variable.id} className={variable.isArchived ? 'is-archived' : undefined}>
                  <div>
                    <strong>{variable.label}</strong>
                    <small>
                      {variable.variableKey} · {t(typeKey(variable.variableType))}
                    </small>
                    {variable.isArchived && <span className="pill">{own('archivedMark')}</span>}
                  </div>
                  <div className="row-actions">
                    <button type="button" className="icon-button" aria-label={`${t('common.edit')}: ${variable.label}`} onClick={() => edit(variable)}>
                      <Pencil aria-hidden="true" />
                    </button>
                    <button
                      type="button"
                      className={`icon-button ${variable.isArchived ? 'restore-button' : 'archive-button'}`}
                      aria-label={`${variable.isArchived ? t('variables.restore') : t('variables.archive')}: ${variable.label}`}
                      onClick={() => void setArchived(variable)}
                    >
                      {variable.isArchived ? <ArchiveRestore aria-hidden="true" /> : <Archive aria-hidden="true" />}
                    </button>
                    <button
                      type="button"
                      className="icon-button delete-button"
                      aria-label={`${t('variables.deletePermanently')}: ${variable.label}`}
                      onClick={() => setPendingDelete(variable)}
                    >
                      <Trash2 aria-hidden="true" />
                    </button>
                  </div>
                </li>
              ))}
            </ul>
          )}
        </div>
      </div>
    </ModalDialog>
  );
}
