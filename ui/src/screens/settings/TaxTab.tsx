import { Pencil, Trash2 } from 'lucide-react';
import { useEffect, useId, useRef, useState, type FormEvent } from 'react';
import { useCommandQuery } from '../../api/useCommandQuery';
import { normalizeAppError } from '../../app/normalizeAppError';
import { useTexts } from '../../i18n/texts';
import { useLanguage } from '../../i18n/useLanguage';
import { focusIfLost } from '../../lib/focus';
import { toast, toastMessageFrom } from '../../lib/toast';
import { ConfirmDialog } from '../../shell/ConfirmDialog';
import { percentInputText } from '../common/amounts';
import { FIELD_TEXTS, fieldRules, lengthProblem } from '../common/fieldRules';
import { describedBy } from './fieldIds';
import { FieldFrame } from './fields';
import { clearDefaultTax, deleteTax, loadTaxes, saveTaxRate } from './settingsCommands';
import type { SettingsTextKey, SettingsTranslate } from './settingsTexts';
import {
  asDefault,
  calculationTypes,
  draftOfTax,
  NEW_TAX,
  taxCategories,
  taxSaveInput,
  type TaxCalculationType,
  type TaxCategory,
  type TaxDraft,
  type TaxRecord,
} from './taxRates';
import { FormError } from '../common/Alerts';

const CALCULATION_TEXTS: Record<TaxCalculationType, SettingsTextKey> = {
  exclusive: 'taxExclusive',
  inclusive: 'taxInclusive',
};
const CATEGORY_TEXTS: Record<TaxCategory, SettingsTextKey> = {
  standard: 'taxCategoryStandard',
  zero_rated: 'taxCategoryZeroRated',
  exempt: 'taxCategoryExempt',
};

/** The form's fields, by the input key the back end names in its errors. */
type FormField = 'name' | 'rateBasisPoints' | 'calculationType' | 'taxCategory';
const FORM_FIELDS: readonly string[] = ['name', 'rateBasisPoints', 'calculationType', 'taxCategory'];

/** An error beside one of the form's fields, or for the form as a whole (`field` null). */
type FormError = { field: FormField | null; message: string } | null;

export interface TaxTabProps {
  companyId: string;
  t: SettingsTranslate;
}

/**
 * The company's taxes: the list with the default chosen among them (or "No
 * tax"), and one form that adds a tax or edits the one picked. Every answer
 * carries the whole list, which replaces the one on screen.
 */
export function TaxTab({ companyId, t }: TaxTabProps) {
  const ids = useId();
  const id = (name: string) => `${ids}-${name}`;
  const fieldText = useTexts(FIELD_TEXTS);
  const query = useCommandQuery(companyId, () => loadTaxes(companyId));
  const taxes = query.data;
  const [draft, setDraft] = useState<TaxDraft>(NEW_TAX);
  const [formError, setFormError] = useState<FormError>(null);
  const [listError, setListError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const [pendingDelete, setPendingDelete] = useState<TaxRecord | null>(null);
  // The default being chosen (a tax id, or "" for no tax) while its save runs.
  const [choosing, setChoosing] = useState<string | null>(null);
  const set = <Key extends keyof TaxDraft>(key: Key, value: TaxDraft[Key]) =>
    setDraft((current) => ({ ...current, [key]: value }));

  // The controls are disabled while a change runs, which drops the focus of
  // the one used: once the change is done (and its confirmation closed),
  // focus goes where the user goes on. A saved form is emptied for the next
  // tax and a refused one points at the field refused: focus goes to that
  // field. A default chosen or a tax deleted keeps focus on the default's
  // choice, unless focus is somewhere already.
  const refocus = useRef<{ target: () => HTMLElement | null; always: boolean } | null>(null);
  useEffect(() => {
    if (busy || pendingDelete !== null || refocus.current === null) return;
    const { target, always } = refocus.current;
    refocus.current = null;
    if (always) target()?.focus();
    else focusIfLost(target());
  });
  const formField = (element: string) => ({ target: () => document.getElementById(id(element)), always: true });
  const chosenDefault = { target: () => document.querySelector<HTMLElement>(`input[name="${CSS.escape(id('default'))}"]:checked`), always: false };

  const editing = draft.id !== null;
  const startEdit = (tax: TaxRecord) => {
    setDraft(draftOfTax(tax));
    setFormError(null);
  };
  const stopEdit = () => {
    setDraft(NEW_TAX);
    setFormError(null);
  };

  /** Runs a change of the list, whose answer replaces the list; a failure is passed on. */
  const change = async (run: () => Promise<TaxRecord[]>, done: SettingsTextKey): Promise<void> => {
    setBusy(true);
    try {
      query.setData(await run());
      setListError(null);
      toast.success(t(done), t('taxHeading'));
    } finally {
      setBusy(false);
    }
  };

  /** A failed list action (default or deletion): shown above the list and as a toast. */
  const listFailed = (failure: unknown, fallback: SettingsTextKey) => {
    setListError(toastMessageFrom(failure, t(fallback)));
    toast.error(failure, t(fallback));
    if (normalizeAppError(failure).code === 'not_found') query.reload();
  };

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    // What the fields cannot take is refused beside them, and nothing is sent.
    const refuse = (field: FormField, problem: string, element: string) => {
      setFormError({ field, message: problem });
      document.getElementById(id(element))?.focus();
    };
    const nameProblem = lengthProblem(fieldText, draft.name, { max: fieldRules.SaveTaxInput.name.max });
    if (nameProblem !== null) return refuse('name', nameProblem, 'name');
    const input = taxSaveInput(companyId, draft);
    if (input === null) return refuse('rateBasisPoints', t('taxRateInvalid'), 'rate');
    try {
      // A saved tax leaves the form empty for the next one.
      refocus.current = formField('name');
      await change(() => saveTaxRate(input), 'taxSaved');
      stopEdit();
    } catch (failure) {
      const { code, field } = normalizeAppError(failure);
      refocus.current = formField(field === 'rateBasisPoints' ? 'rate' : field === 'calculationType' ? 'calculation' : field === 'taxCategory' ? 'category' : 'name');
      if (code === 'conflict') setFormError({ field: 'name', message: t('taxNameTaken') });
      else if (code === 'validation' && field !== undefined && FORM_FIELDS.includes(field))
        setFormError({ field: field as FormField, message: toastMessageFrom(failure, t('taxSaveFailed')) });
      else setFormError({ field: null, message: toastMessageFrom(failure, t('taxSaveFailed')) });
      // A clash is told in the form's own words, beside the name and in the toast.
      toast.error(code === 'conflict' ? null : failure, code === 'conflict' ? t('taxNameTaken') : t('taxSaveFailed'));
      // The tax being edited was deleted meanwhile: show the list as it is now.
      if (code === 'not_found') query.reload();
    }
  };

  const chooseDefault = (tax: TaxRecord | null) => {
    const run = tax === null ? () => clearDefaultTax(companyId) : () => saveTaxRate(asDefault(companyId, tax));
    setChoosing(tax?.id ?? '');
    refocus.current = chosenDefault;
    change(run, 'taxDefaultChanged')
      .catch((failure: unknown) => listFailed(failure, 'taxDefaultFailed'))
      .finally(() => setChoosing(null));
  };

  const confirmDelete = () => {
    const tax = pendingDelete;
    if (tax === null) return;
    refocus.current = chosenDefault;
    change(() => deleteTax(companyId, tax.id), 'taxDeleted')
      .then(() => {
        if (draft.id === tax.id) stopEdit();
      })
      .catch((failure: unknown) => listFailed(failure, 'taxDeleteFailed'))
      .finally(() => setPendingDelete(null));
  };

  const errorOn = (field: FormField) => (formError !== null && formError.field === field ? formError.message : null);
  const nameError = errorOn('name');
  const rateError = errorOn('rateBasisPoints');
  const calculationError = errorOn('calculationType');
  const categoryError = errorOn('taxCategory');
  const defaultId = choosing ?? taxes?.find((tax) => tax.isDefault)?.id ?? '';
  const loadFailed = taxes === undefined && query.error !== null;

  return (
    <div className="settings-form tax-settings">
      <section className="settings-card" aria-labelledby={id('heading')} aria-busy={busy || undefined}>
        <div className="settings-card-heading">
          <div>
            <h2 id={id('heading')}>{t('taxHeading')}</h2>
            <p>{t('taxListHint')}</p>
          </div>
        </div>
        <FormError message={listError} />
        {taxes === undefined ? (
          <p className={loadFailed ? 'form-error' : 'muted-copy'} role={loadFailed ? 'alert' : 'status'}>
            {loadFailed ? toastMessageFrom(query.error, t('taxLoadFailed')) : t('taxLoading')}
          </p>
        ) : (
          <TaxTable
            taxes={taxes}
            defaultId={defaultId}
            busy={busy}
            radioName={id('default')}
            t={t}
            onChooseDefault={chooseDefault}
            onEdit={startEdit}
            onDelete={setPendingDelete}
          />
        )}
        {taxes !== undefined && taxes.length === 0 && <p className="muted-copy">{t('taxEmpty')}</p>}
      </section>

      <form
        className="settings-card tax-form"
        aria-labelledby={id('form-title')}
        aria-busy={busy || undefined}
        noValidate
        onSubmit={(event) => void submit(event)}
      >
        <h3 id={id('form-title')}>{editing ? t('taxEditHeading') : t('taxAddHeading')}</h3>
        <div className="settings-grid settings-grid--two">
          <FieldFrame id={id('name')} label={t('taxName')} error={nameError}>
            <input
              id={id('name')}
              name="taxName"
              required
              autoComplete="off"
              aria-invalid={nameError ? true : undefined}
              aria-describedby={describedBy(id('name'), false, nameError)}
              value={draft.name}
              onChange={(event) => set('name', event.target.value)}
            />
          </FieldFrame>
          <FieldFrame id={id('rate')} label={t('taxRate')} hint={t('taxRateHint')} error={rateError}>
            <input
              id={id('rate')}
              name="taxRate"
              required
              inputMode="decimal"
              placeholder="8.00"
              autoComplete="off"
              aria-invalid={rateError ? true : undefined}
              aria-describedby={describedBy(id('rate'), true, rateError)}
              value={draft.rate}
              onChange={(event) => set('rate', event.target.value)}
            />
          </FieldFrame>
          <FieldFrame id={id('calculation')} label={t('taxCalculation')} error={calculationError}>
            <select
              id={id('calculation')}
              name="taxCalculation"
              aria-invalid={calculationError ? true : undefined}
              aria-describedby={describedBy(id('calculation'), false, calculationError)}
              value={draft.calculationType}
              onChange={(event) => set('calculationType', event.target.value as TaxCalculationType)}
            >
              {calculationTypes.map((type) => (
                <option key={type} value={type}>
                  {t(CALCULATION_TEXTS[type])}
                </option>
              ))}
            </select>
          </FieldFrame>
          <FieldFrame id={id('category')} label={t('taxCategory')} error={categoryError}>
            <select
              id={id('category')}
              name="taxCategory"
              aria-invalid={categoryError ? true : undefined}
              aria-describedby={describedBy(id('category'), false, categoryError)}
              value={draft.taxCategory}
              onChange={(event) => set('taxCategory', event.target.value as TaxCategory)}
            >
              {taxCategories.map((category) => (
                <option key={category} value={category}>
                  {t(CATEGORY_TEXTS[category])}
                </option>
              ))}
            </select>
          </FieldFrame>
        </div>
        <label className="settings-check">
          <input type="checkbox" name="taxIsDefault" checked={draft.isDefault} onChange={(event) => set('isDefault', event.target.checked)} />
          <span>
            <strong>{t('taxIsDefault')}</strong>
          </span>
        </label>
        {formError !== null && formError.field === null && (
          <p className="form-error" role="alert">
            {formError.message}
          </p>
        )}
        <footer>
          {editing && (
            <button type="button" className="button button--secondary" disabled={busy} onClick={stopEdit}>
              {t('taxCancelEdit')}
            </button>
          )}
          <button type="submit" className="button button--primary" disabled={busy}>
            {busy ? t('savingChanges') : editing ? t('taxSave') : t('taxAdd')}
          </button>
        </footer>
      </form>

      {pendingDelete !== null && (
        <ConfirmDialog
          title={t('taxDeleteTitle')}
          message={t('taxDeleteConfirm', { name: pendingDelete.name })}
          confirmLabel={t('taxDeleteAction')}
          cancelLabel={t('taxCancelEdit')}
          busy={busy}
          onCancel={() => setPendingDelete(null)}
          onConfirm={confirmDelete}
        />
      )}
    </div>
  );
}

interface TaxTableProps {
  taxes: readonly TaxRecord[];
  /** The default tax's id; "" for no tax. */
  defaultId: string;
  busy: boolean;
  /** The name of the default's radio group. */
  radioName: string;
  t: SettingsTranslate;
  onChooseDefault: (tax: TaxRecord | null) => void;
  onEdit: (tax: TaxRecord) => void;
  onDelete: (tax: TaxRecord) => void;
}

/** The company's taxes, with the default chosen among them (or no tax) and each one's actions. */
function TaxTable({ taxes, defaultId, busy, radioName, t, onChooseDefault, onEdit, onDelete }: TaxTableProps) {
  const { t: message } = useLanguage();
  return (
    <div className="table-scroll">
      <table className="data-table tax-table">
        <caption className="sr-only">{t('taxHeading')}</caption>
        <thead>
          <tr>
            <th scope="col">{t('taxDefault')}</th>
            <th scope="col">{t('taxName')}</th>
            <th scope="col">{t('taxRateColumn')}</th>
            <th scope="col">{t('taxCalculation')}</th>
            <th scope="col">{t('taxCategory')}</th>
            <th scope="col">
              <span className="sr-only">{t('taxActions')}</span>
            </th>
          </tr>
        </thead>
        <tbody>
          <tr className={defaultId === '' ? 'is-default' : undefined}>
            <td>
              <input
                type="radio"
                name={radioName}
                aria-label={t('taxUseNoTax')}
                checked={defaultId === ''}
                disabled={busy}
                onChange={() => onChooseDefault(null)}
              />
            </td>
            <td colSpan={5}>
              <strong>{message('products.noTax')}</strong> <small className="muted-copy">{t('taxNoTaxHint')}</small>
            </td>
          </tr>
          {taxes.map((tax) => (
            <tr key={tax.id} className={defaultId === tax.id ? 'is-default' : undefined}>
              <td>
                <input
                  type="radio"
                  name={radioName}
                  aria-label={t('taxMakeDefault', { name: tax.name })}
                  checked={defaultId === tax.id}
                  disabled={busy}
                  onChange={() => onChooseDefault(tax)}
                />
              </td>
              <td>
                <strong>{tax.name}</strong>
                {tax.isDefault && <span className="tax-default-badge">{t('taxDefault')}</span>}
              </td>
              <td>{percentInputText(tax.rateBasisPoints)}%</td>
              <td>{t(CALCULATION_TEXTS[tax.calculationType])}</td>
              <td>{t(CATEGORY_TEXTS[tax.taxCategory])}</td>
              <td>
                <div className="row-actions">
                  <button
                    type="button"
                    className="icon-button"
                    aria-label={t('taxEditNamed', { name: tax.name })}
                    title={t('taxEditNamed', { name: tax.name })}
                    disabled={busy}
                    onClick={() => onEdit(tax)}
                  >
                    <Pencil aria-hidden="true" />
                  </button>
                  <button
                    type="button"
                    className="icon-button delete-button"
                    aria-label={t('taxDeleteNamed', { name: tax.name })}
                    title={t('taxDeleteNamed', { name: tax.name })}
                    disabled={busy}
                    onClick={() => onDelete(tax)}
                  >
                    <Trash2 aria-hidden="true" />
                  </button>
                </div>
              </td>
            </tr>
          ))}
        </tbody>
      </table>
    </div>
  );
}
