import { ChevronDown } from 'lucide-react';
import { useEffect, useId, useRef, useState, type FormEvent, type ReactNode } from 'react';
import { flushSync } from 'react-dom';
import { normalizeAppError } from '../../app/normalizeAppError';
import { useTexts } from '../../i18n/texts';
import { useLanguage } from '../../i18n/useLanguage';
import { toast, toastMessageFrom } from '../../lib/toast';
import { characterCount } from '../common/fieldRules';
import { useLengthChecks } from '../common/useLengthChecks';
import {
  CHECKED_CONTACT_FIELDS,
  CONTACT_TEXT_LIMITS,
  PAYMENT_TERM_CHOICES,
  contactFormProblem,
  contactPayload,
  contactStateFrom,
  keptCustomValues,
  moreFieldsStartOpen,
  multiSelectText,
  multiSelectValues,
  newContactState,
  withDisplayName,
  withNamePart,
  type CheckedContactField,
  type ContactFormState,
} from './contactForm';
import { customValueText, paymentTermsText } from './contactList';
import { createCustomer, updateCustomer } from './customerCommands';
import type { ContactVariable, CustomerRecord } from './customerRecords';
import { CUSTOMERS_TEXTS } from './customersTexts';
import { COUNTRY_OPTIONS, LANGUAGE_CHOICES, type CodeOption } from './regions';
import { SuggestionInput } from './SuggestionInput';
import { ModalDialog } from '../common/ModalDialog';
import { FormError } from '../common/Alerts';

export interface ContactEditorProps {
  companyId: string;
  /** The currency a new contact starts with. */
  companyCurrency: string;
  /** The contact to edit, or null for a new one. */
  customer: CustomerRecord | null;
  /** The company's active Variables: one input each. */
  activeVariables: readonly ContactVariable[];
  /** Every Variable, archived ones included: labels of values kept from archived ones. */
  allVariables: readonly ContactVariable[];
  onClose: () => void;
  onSaved: (customer: CustomerRecord) => void;
}

/** Fields shown before "More fields"; a refusal of any other opens that section. */
const FRONT_FIELDS = new Set(['customerType', 'firstName', 'lastName', 'displayName', 'email', 'phone', 'address']);

/** The form field that shows a refusal the back end names by its input key. */
function formFieldOf(field: string): string {
  if (field === 'countryCode') return 'countryName';
  if (field === 'languageCode') return 'preferredLanguage';
  return field;
}

const todayInUtc = () => new Date().toISOString().slice(0, 10);

/** The contact editor: a new contact or an existing one, saved as a whole. */
export function ContactEditor({
  companyId,
  companyCurrency,
  customer,
  activeVariables,
  allVariables,
  onClose,
  onSaved,
}: ContactEditorProps) {
  const { t } = useLanguage();
  const own = useTexts(CUSTOMERS_TEXTS);
  const ids = useId();
  const id = (name: string) => `${ids}-${name}`;
  const isNew = customer === null;
  const [form, setForm] = useState<ContactFormState>(() =>
    customer === null ? newContactState(companyCurrency) : contactStateFrom(customer),
  );
  const [moreOpen, setMoreOpen] = useState(() => moreFieldsStartOpen(form, isNew));
  const [saving, setSaving] = useState(false);
  const [formError, setFormError] = useState<string | null>(null);
  /** Refusals of the last save beside their fields (form field name or custom key). */
  const [fieldProblems, setFieldProblems] = useState<Record<string, string>>({});
  const { problems, accept, recheck } = useLengthChecks(CONTACT_TEXT_LIMITS, (field) => id(field));
  const kept = keptCustomValues(customer?.customFields ?? {}, activeVariables, allVariables);

  const problemOf = (field: string): string | null =>
    (problems as Record<string, string | undefined>)[field] ?? fieldProblems[field] ?? null;

  const forget = (field: string) => {
    if (fieldProblems[field] === undefined) return;
    setFieldProblems((current) => {
      const rest = { ...current };
      delete rest[field];
      return rest;
    });
  };

  const update = (field: keyof ContactFormState, next: ContactFormState, text?: string) => {
    setForm(next);
    forget(field);
    if (text !== undefined) recheck(field, text);
  };

  const setText = (field: CheckedContactField | 'birthday' | 'currencyCode', value: string) =>
    update(field, { ...form, [field]: value }, value);

  const setCustom = (key: string, value: string) => {
    setForm((current) => ({ ...current, customFields: { ...current.customFields, [key]: value } }));
    forget(key);
  };

  /** The attributes that tie a field to its refusal. */
  const describe = (field: string, extra?: string) => {
    const problem = problemOf(field);
    const describedBy = [problem === null ? null : `${id(field)}-error`, extra ?? null].filter(Boolean).join(' ');
    return {
      'aria-invalid': problem === null ? undefined : (true as const),
      'aria-describedby': describedBy === '' ? undefined : describedBy,
    };
  };

  const problemLine = (field: string) => {
    const problem = problemOf(field);
    return problem === null ? null : (
      <small id={`${id(field)}-error`} className="field-error">
        {problem}
      </small>
    );
  };

  /** A field in its box: the label tied to the control, the control, its refusal and what follows. */
  const fieldBox = (field: string, label: ReactNode, control: ReactNode, after?: ReactNode) => (
    <div className="contact-field" key={field}>
      <label htmlFor={id(field)}>
        <span>{label}</span>
      </label>
      {control}
      {problemLine(field)}
      {after}
    </div>
  );

  const focusField = (field: string) => {
    if (!FRONT_FIELDS.has(field)) flushSync(() => setMoreOpen(true));
    document.getElementById(id(field))?.focus();
  };

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (companyId === '' || saving) return;
    const problem = contactFormProblem(form);
    if (problem !== null) {
      const message = t(problem.key);
      setFormError(message);
      setFieldProblems({ [problem.field]: message });
      focusField(problem.field);
      return;
    }
    // A refused field behind "More fields" is shown before it takes focus.
    const tooLong = CHECKED_CONTACT_FIELDS.some(
      (field) => !FRONT_FIELDS.has(field) && characterCount(form[field]) > CONTACT_TEXT_LIMITS[field].max,
    );
    if (tooLong) flushSync(() => setMoreOpen(true));
    if (!accept(form, CHECKED_CONTACT_FIELDS)) {
      setFormError(null);
      return;
    }
    setSaving(true);
    setFormError(null);
    setFieldProblems({});
    try {
      const payload = contactPayload(form, companyId);
      const saved = customer === null ? await createCustomer(payload) : await updateCustomer(customer.id, payload);
      toast.success(t(isNew ? 'feedback.created' : 'feedback.updated', { item: t('customers.contact') }));
      onSaved(saved);
    } catch (error) {
      const message = toastMessageFrom(error, t('customers.createFailed'));
      setFormError(message);
      toast.error(error, t('customers.createFailed'));
      const { field } = normalizeAppError(error);
      if (field !== undefined && field !== '') {
        const target = formFieldOf(field);
        setFieldProblems({ [target]: message });
        focusField(target);
      }
    } finally {
      setSaving(false);
    }
  };

  const textField = (
    field: CheckedContactField,
    label: ReactNode,
    options: { type?: string; autoComplete?: string; placeholder?: string; help?: string; rows?: number } = {},
  ) => {
    const helpId = options.help === undefined ? undefined : `${id(field)}-help`;
    const common = {
      id: id(field),
      name: field,
      value: form[field],
      placeholder: options.placeholder,
      ...describe(field, helpId),
    };
    return fieldBox(
      field,
      label,
      options.rows === undefined ? (
        <input
          {...common}
          type={options.type ?? 'text'}
          autoComplete={options.autoComplete ?? 'off'}
          onChange={(event) => setText(field, event.target.value)}
        />
      ) : (
        <textarea {...common} rows={options.rows} onChange={(event) => setText(field, event.target.value)} />
      ),
      options.help !== undefined && (
        <small id={helpId} className="field-hint">
          {options.help}
        </small>
      ),
    );
  };

  const nameField = (field: 'firstName' | 'lastName', label: string) =>
    fieldBox(
      field,
      label,
      <input
        id={id(field)}
        name={field}
        autoComplete={field === 'firstName' ? 'given-name' : 'family-name'}
        value={form[field]}
        {...describe(field, id('nameRequirement'))}
        onChange={(event) => update(field, withNamePart(form, field, event.target.value), event.target.value)}
      />,
    );

  /** A field typed freely or picked from the suggestions, which also sets its code. */
  const suggestionField = (
    field: 'countryName' | 'preferredLanguage',
    codeField: 'countryCode' | 'languageCode',
    options: readonly CodeOption[],
    texts: { label: string; placeholder: string; help: string },
  ) => (
    <SuggestionInput
      id={id(field)}
      name={field}
      {...texts}
      noSuggestions={t('customers.noSuggestions')}
      options={options}
      value={form[field]}
      code={form[codeField]}
      problem={problemOf(field)}
      onChange={(name, code) => update(field, { ...form, [field]: name, [codeField]: code })}
    />
  );

  const customInput = (variable: ContactVariable) => {
    const key = variable.variableKey;
    const value = form.customFields[key] ?? '';
    const common = { id: id(key), name: `custom.${key}`, ...describe(key) };
    let input: ReactNode;
    switch (variable.variableType) {
      case 'boolean':
        input = (
          <select {...common} value={value} onChange={(event) => setCustom(key, event.target.value)}>
            <option value="" />
            <option value="true">{t('common.yes')}</option>
            <option value="false">{t('common.no')}</option>
          </select>
        );
        break;
      case 'single_select':
        input = (
          <select {...common} value={value} onChange={(event) => setCustom(key, event.target.value)}>
            <option value="" />
            {variable.options.map((option) => (
              <option key={option} value={option}>
                {option}
              </option>
            ))}
          </select>
        );
        break;
      case 'multi_select':
        input = (
          <select
            {...common}
            multiple
            value={multiSelectValues(value)}
            onChange={(event) =>
              setCustom(key, multiSelectText(Array.from(event.target.selectedOptions, (option) => option.value)))
            }
          >
            {variable.options.map((option) => (
              <option key={option} value={option}>
                {option}
              </option>
            ))}
          </select>
        );
        break;
      case 'number':
        input = <input {...common} type="number" step="any" value={value} onChange={(event) => setCustom(key, event.target.value)} />;
        break;
      case 'date':
        input = <input {...common} type="date" value={value} onChange={(event) => setCustom(key, event.target.value)} />;
        break;
      default:
        input = <input {...common} type="text" value={value} onChange={(event) => setCustom(key, event.target.value)} />;
    }
    return fieldBox(key, variable.label, input);
  };

  const clearKept = (key: string) => {
    setCustom(key, '');
    window.requestAnimationFrame(() => document.getElementById(id(`kept-${key}`))?.focus());
  };

  const termChoices: number[] = PAYMENT_TERM_CHOICES.includes(form.paymentTermsDays as (typeof PAYMENT_TERM_CHOICES)[number])
    ? [...PAYMENT_TERM_CHOICES]
    : [...PAYMENT_TERM_CHOICES, form.paymentTermsDays].sort((left, right) => left - right);

  // The editor opens on its first field, not on its close button.
  const firstField = useRef<HTMLSelectElement>(null);
  useEffect(() => firstField.current?.focus({ preventScroll: true }), []);

  return (
    <ModalDialog
      className="contact-editor-dialog"
      title={isNew ? t('customers.new') : t('customers.edit')}
      hint={t('customers.dialogHint')}
      closeLabel={t('customers.closeForm')}
      closeDisabled={saving}
      onClose={onClose}
    >
      <form className="entity-form contact-form" noValidate aria-busy={saving} onSubmit={(event) => void submit(event)}>
        {fieldBox(
          'customerType',
          t('customers.type'),
          <select
            ref={firstField}
            id={id('customerType')}
            name="customerType"
            value={form.customerType}
            {...describe('customerType')}
            onChange={(event) => update('customerType', { ...form, customerType: event.target.value === 'individual' ? 'individual' : 'company' })}
          >
            <option value="company">{t('customers.company')}</option>
            <option value="individual">{t('customers.individual')}</option>
          </select>,
        )}
        <div className="form-row">
          {nameField('firstName', t('customers.firstName'))}
          {nameField('lastName', t('customers.lastName'))}
        </div>
        <p id={id('nameRequirement')} className="field-hint">
          <b aria-hidden="true">* </b>
          {t('customers.nameRequirement')}
        </p>
        {fieldBox(
          'displayName',
          t('customers.displayName'),
          <input
            id={id('displayName')}
            name="displayName"
            value={form.displayName}
            {...describe('displayName', id('displayNameHelp'))}
            onChange={(event) => update('displayName', withDisplayName(form, event.target.value), event.target.value)}
          />,
          <small id={id('displayNameHelp')} className="field-hint">
            {t('customers.displayNameHelp')}
          </small>,
        )}
        <div className="form-row">
          {textField('email', t('customers.email'), { type: 'email', autoComplete: 'email', placeholder: 'name@example.com' })}
          {textField('phone', t('customers.phone'), { type: 'tel', autoComplete: 'tel', placeholder: '+60123456789' })}
        </div>
        {textField('address', t('customers.address'), { rows: 2 })}

        <button
          type="button"
          className="text-button contact-more-toggle"
          aria-expanded={moreOpen}
          aria-controls={id('more')}
          onClick={() => setMoreOpen((open) => !open)}
        >
          <ChevronDown aria-hidden="true" className={moreOpen ? 'is-open' : undefined} />
          {t('customers.moreFields')}
        </button>
        <div id={id('more')} className="contact-more" hidden={!moreOpen}>
          <div className="form-row">
            {textField('postalCode', t('customers.postalCode'), { autoComplete: 'postal-code' })}
            {suggestionField('countryName', 'countryCode', COUNTRY_OPTIONS, {
              label: t('customers.country'),
              placeholder: t('customers.countryPlaceholder'),
              help: t('customers.countryHelp'),
            })}
          </div>
          <div className="form-row">
            {textField('company', t('customers.companyField'), { autoComplete: 'organization' })}
            {textField('jobTitle', t('customers.jobTitle'), { autoComplete: 'organization-title' })}
          </div>
          <div className="form-row">
            {fieldBox(
              'birthday',
              t('customers.birthday'),
              <input
                id={id('birthday')}
                name="birthday"
                type="date"
                max={todayInUtc()}
                value={form.birthday}
                {...describe('birthday')}
                onChange={(event) => setText('birthday', event.target.value)}
              />,
            )}
            {suggestionField('preferredLanguage', 'languageCode', LANGUAGE_CHOICES, {
              label: t('customers.language'),
              placeholder: t('customers.languagePlaceholder'),
              help: t('customers.languageHelp'),
            })}
          </div>
          <div className="form-row">
            {fieldBox(
              'currencyCode',
              <>{t('customers.currency')} <b aria-hidden="true">*</b></>,
              <input
                id={id('currencyCode')}
                name="currencyCode"
                required
                autoComplete="off"
                value={form.currencyCode}
                {...describe('currencyCode')}
                onChange={(event) => setText('currencyCode', event.target.value.toUpperCase())}
              />,
            )}
            {textField('taxNumber', t('customers.taxNumber'))}
          </div>
          <div className="form-row">
            {textField('leadSource', t('customers.leadSource'))}
            {fieldBox(
              'consentStatus',
              t('customers.consent'),
              <select
                id={id('consentStatus')}
                name="consentStatus"
                value={form.consentStatus}
                {...describe('consentStatus')}
                onChange={(event) =>
                  update('consentStatus', {
                    ...form,
                    consentStatus: event.target.value === 'opt_in' || event.target.value === 'opt_out' ? event.target.value : 'unknown',
                  })
                }
              >
                <option value="unknown">{t('customers.consentUnknown')}</option>
                <option value="opt_in">{t('customers.consentOptIn')}</option>
                <option value="opt_out">{t('customers.consentOptOut')}</option>
              </select>,
            )}
          </div>
          {fieldBox(
            'paymentTermsDays',
            t('customers.paymentTerms'),
            <select
              id={id('paymentTermsDays')}
              name="paymentTermsDays"
              value={String(form.paymentTermsDays)}
              {...describe('paymentTermsDays')}
              onChange={(event) => update('paymentTermsDays', { ...form, paymentTermsDays: Number(event.target.value) })}
            >
              {termChoices.map((days) => (
                <option key={days} value={String(days)}>
                  {paymentTermsText(t, days)}
                </option>
              ))}
            </select>,
          )}
          {activeVariables.length > 0 && <div className="form-row contact-custom-fields">{activeVariables.map(customInput)}</div>}
          {kept.length > 0 && (
            <div className="contact-kept-values" role="group" aria-labelledby={id('keptHint')}>
              <p id={id('keptHint')} className="field-hint">
                {own('keptValuesHint')}
              </p>
              <ul>
                {kept.map((entry) => {
                  const cleared = (form.customFields[entry.key] ?? '') === '';
                  return (
                    <li key={entry.key} id={id(`kept-${entry.key}`)} tabIndex={-1}>
                      <span className="contact-kept-label">
                        {entry.label} <span className="pill">{own('archivedMark')}</span>
                      </span>
                      <output id={id(entry.key)} aria-label={entry.label}>
                        {cleared ? own('clearedValue') : customValueText(entry.value, entry.variable)}
                      </output>
                      {problemLine(entry.key)}
                      {!cleared && (
                        <button type="button" className="button button--secondary" onClick={() => clearKept(entry.key)}>
                          {own('clearValue', { label: entry.label })}
                        </button>
                      )}
                    </li>
                  );
                })}
              </ul>
            </div>
          )}
          {textField('notes', t('customers.notes'), { rows: 3 })}
        </div>

        <FormError message={formError} />
        <div className="dialog-actions">
          <button type="button" className="button button--secondary" disabled={saving} onClick={onClose}>
            {t('common.cancel')}
          </button>
          <button type="submit" className="button button--primary" disabled={saving}>
            {saving ? t('customers.saving') : t('common.save')}
          </button>
        </div>
      </form>
    </ModalDialog>
  );
}
