import { ChevronDown } from 'lucide-react';
import type { Ref } from 'react';
import { enumTexts } from '../../api/generated/contract';
import { useTexts } from '../../i18n/texts';
import { useLanguage } from '../../i18n/useLanguage';
import { PAYMENT_TERM_CHOICES, multiSelectText, multiSelectValues, type keptCustomValues } from './contactForm';
import { ContactTextField, FieldBox, ProblemLine } from './contactEditorFields';
import { describeField, type ContactFieldKit } from './contactEditorState';
import { customValueText, paymentTermsText } from './contactList';
import { CONSENT_LABELS, CUSTOMER_TYPE_LABELS, type ContactVariable } from './customerRecords';
import { CUSTOMERS_TEXTS } from './customersTexts';
import { COUNTRY_OPTIONS, LANGUAGE_CHOICES, type CodeOption } from './regions';
import { SuggestionInput } from './SuggestionInput';
import { DateInput } from '../../components/DateInput';

const todayInUtc = () => new Date().toISOString().slice(0, 10);

/** The fields shown first: type, name parts, display name, e-mail, phone and address. */
export function ContactMainFields({ kit, firstField }: { kit: ContactFieldKit; firstField: Ref<HTMLSelectElement> }) {
  const { t } = useLanguage();
  const { form, id, edit } = kit;
  const nameField = (field: 'firstName' | 'lastName', label: string) => (
    <FieldBox kit={kit} field={field} label={label}>
      <input
        id={id(field)}
        name={field}
        autoComplete={field === 'firstName' ? 'given-name' : 'family-name'}
        value={form[field]}
        {...describeField(kit, field, id('nameRequirement'))}
        onChange={(event) => edit({ type: 'namePart', field, value: event.target.value })}
      />
    </FieldBox>
  );
  return (
    <>
      <FieldBox kit={kit} field="customerType" label={t('customers.type')}>
        <select
          ref={firstField}
          id={id('customerType')}
          name="customerType"
          value={form.customerType}
          {...describeField(kit, 'customerType')}
          onChange={(event) => edit({ type: 'customerType', value: event.target.value })}
        >
          {enumTexts.CustomerType.map((type) => (
            <option key={type} value={type}>
              {t(CUSTOMER_TYPE_LABELS[type])}
            </option>
          ))}
        </select>
      </FieldBox>
      <div className="form-row">
        {nameField('firstName', t('customers.firstName'))}
        {nameField('lastName', t('customers.lastName'))}
      </div>
      <p id={id('nameRequirement')} className="field-hint">
        <b aria-hidden="true">* </b>
        {t('customers.nameRequirement')}
      </p>
      <FieldBox
        kit={kit}
        field="displayName"
        label={t('customers.displayName')}
        after={
          <small id={id('displayNameHelp')} className="field-hint">
            {t('customers.displayNameHelp')}
          </small>
        }
      >
        <input
          id={id('displayName')}
          name="displayName"
          value={form.displayName}
          {...describeField(kit, 'displayName', id('displayNameHelp'))}
          onChange={(event) => edit({ type: 'displayName', value: event.target.value })}
        />
      </FieldBox>
      <div className="form-row">
        <ContactTextField kit={kit} field="email" label={t('customers.email')} options={{ type: 'email', autoComplete: 'email', placeholder: 'name@example.com' }} />
        <ContactTextField kit={kit} field="phone" label={t('customers.phone')} options={{ type: 'tel', autoComplete: 'tel', placeholder: '+60123456789' }} />
      </div>
      <ContactTextField kit={kit} field="address" label={t('customers.address')} options={{ rows: 2 }} />
    </>
  );
}

/** A field typed freely or picked from the suggestions, which also sets its code. */
function CodedField({
  kit,
  field,
  codeField,
  options,
  texts,
}: {
  kit: ContactFieldKit;
  field: 'countryName' | 'preferredLanguage';
  codeField: 'countryCode' | 'languageCode';
  options: readonly CodeOption[];
  texts: { label: string; placeholder: string; help: string };
}) {
  const { t } = useLanguage();
  return (
    <SuggestionInput
      id={kit.id(field)}
      name={field}
      {...texts}
      noSuggestions={t('customers.noSuggestions')}
      options={options}
      value={kit.form[field]}
      code={kit.form[codeField]}
      problem={kit.problemOf(field)}
      onChange={(name, code) => kit.edit({ type: 'suggestion', field, codeField, name, code })}
    />
  );
}

export interface ContactMoreFieldsProps {
  kit: ContactFieldKit;
  open: boolean;
  onToggle: () => void;
  activeVariables: readonly ContactVariable[];
  kept: ReturnType<typeof keptCustomValues>;
}

/** The fields behind "More fields": address details, work, birthday, language, currency, tax, consent, terms, the company's own fields and notes. */
export function ContactMoreFields({ kit, open, onToggle, activeVariables, kept }: ContactMoreFieldsProps) {
  const { t } = useLanguage();
  const { form, id, edit } = kit;
  const termChoices: number[] = PAYMENT_TERM_CHOICES.includes(form.paymentTermsDays as (typeof PAYMENT_TERM_CHOICES)[number])
    ? [...PAYMENT_TERM_CHOICES]
    : [...PAYMENT_TERM_CHOICES, form.paymentTermsDays].sort((left, right) => left - right);
  return (
    <>
      <button type="button" className="text-button contact-more-toggle" aria-expanded={open} aria-controls={id('more')} onClick={onToggle}>
        <ChevronDown aria-hidden="true" className={open ? 'is-open' : undefined} />
        {t('customers.moreFields')}
      </button>
      <div id={id('more')} className="contact-more" hidden={!open}>
        <div className="form-row">
          <ContactTextField kit={kit} field="postalCode" label={t('customers.postalCode')} options={{ autoComplete: 'postal-code' }} />
          <CodedField
            kit={kit}
            field="countryName"
            codeField="countryCode"
            options={COUNTRY_OPTIONS}
            texts={{ label: t('customers.country'), placeholder: t('customers.countryPlaceholder'), help: t('customers.countryHelp') }}
          />
        </div>
        <div className="form-row">
          <ContactTextField kit={kit} field="company" label={t('customers.companyField')} options={{ autoComplete: 'organization' }} />
          <ContactTextField kit={kit} field="jobTitle" label={t('customers.jobTitle')} options={{ autoComplete: 'organization-title' }} />
        </div>
        <div className="form-row">
          <FieldBox kit={kit} field="birthday" label={t('customers.birthday')}>
            <DateInput
              id={id('birthday')}
              name="birthday"
              max={todayInUtc()}
              value={form.birthday}
              {...describeField(kit, 'birthday')}
              onChange={(event) => edit({ type: 'text', field: 'birthday', value: event.target.value })}
            />
          </FieldBox>
          <CodedField
            kit={kit}
            field="preferredLanguage"
            codeField="languageCode"
            options={LANGUAGE_CHOICES}
            texts={{ label: t('customers.language'), placeholder: t('customers.languagePlaceholder'), help: t('customers.languageHelp') }}
          />
        </div>
        <div className="form-row">
          <FieldBox
            kit={kit}
            field="currencyCode"
            label={
              <>
                {t('customers.currency')} <b aria-hidden="true">*</b>
              </>
            }
          >
            <input
              id={id('currencyCode')}
              name="currencyCode"
              required
              autoComplete="off"
              value={form.currencyCode}
              {...describeField(kit, 'currencyCode')}
              onChange={(event) => edit({ type: 'text', field: 'currencyCode', value: event.target.value.toUpperCase() })}
            />
          </FieldBox>
          <ContactTextField kit={kit} field="taxNumber" label={t('customers.taxNumber')} />
        </div>
        <div className="form-row">
          <ContactTextField kit={kit} field="leadSource" label={t('customers.leadSource')} />
          <FieldBox kit={kit} field="consentStatus" label={t('customers.consent')}>
            <select id={id('consentStatus')} name="consentStatus" value={form.consentStatus} {...describeField(kit, 'consentStatus')} onChange={(event) => edit({ type: 'consent', value: event.target.value })}>
              {enumTexts.ConsentStatus.map((consent) => (
                <option key={consent} value={consent}>
                  {t(CONSENT_LABELS[consent])}
                </option>
              ))}
            </select>
          </FieldBox>
        </div>
        <FieldBox kit={kit} field="paymentTermsDays" label={t('customers.paymentTerms')}>
          <select
            id={id('paymentTermsDays')}
            name="paymentTermsDays"
            value={String(form.paymentTermsDays)}
            {...describeField(kit, 'paymentTermsDays')}
            onChange={(event) => edit({ type: 'paymentTerms', days: Number(event.target.value) })}
          >
            {termChoices.map((days) => (
              <option key={days} value={String(days)}>
                {paymentTermsText(t, days)}
              </option>
            ))}
          </select>
        </FieldBox>
        {activeVariables.length > 0 && (
          <div className="form-row contact-custom-fields">
            {activeVariables.map((variable) => (
              <CustomField key={variable.variableKey} kit={kit} variable={variable} />
            ))}
          </div>
        )}
        {kept.length > 0 && <KeptValues kit={kit} kept={kept} />}
        <ContactTextField kit={kit} field="notes" label={t('customers.notes')} options={{ rows: 3 }} />
      </div>
    </>
  );
}

/** The input of one of the company's own contact fields, of the Variable's type. */
function CustomField({ kit, variable }: { kit: ContactFieldKit; variable: ContactVariable }) {
  const { t } = useLanguage();
  const key = variable.variableKey;
  const value = kit.form.customFields[key] ?? '';
  const common = { id: kit.id(key), name: `custom.${key}`, ...describeField(kit, key) };
  const set = (text: string) => kit.edit({ type: 'custom', key, value: text });
  let input;
  switch (variable.variableType) {
    case 'boolean':
      input = (
        <select {...common} value={value} onChange={(event) => set(event.target.value)}>
          <option value="" />
          <option value="true">{t('common.yes')}</option>
          <option value="false">{t('common.no')}</option>
        </select>
      );
      break;
    case 'single_select':
      input = (
        <select {...common} value={value} onChange={(event) => set(event.target.value)}>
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
        <select {...common} multiple value={multiSelectValues(value)} onChange={(event) => set(multiSelectText(Array.from(event.target.selectedOptions, (option) => option.value)))}>
          {variable.options.map((option) => (
            <option key={option} value={option}>
              {option}
            </option>
          ))}
        </select>
      );
      break;
    case 'number':
      input = <input {...common} type="number" step="any" value={value} onChange={(event) => set(event.target.value)} />;
      break;
    case 'date':
      input = <DateInput {...common} value={value} onChange={(event) => set(event.target.value)} />;
      break;
    default:
      input = <input {...common} type="text" value={value} onChange={(event) => set(event.target.value)} />;
  }
  return (
    <FieldBox kit={kit} field={key} label={variable.label}>
      {input}
    </FieldBox>
  );
}

/** Values kept from Variables archived since: shown read-only, each clearable. */
function KeptValues({ kit, kept }: { kit: ContactFieldKit; kept: ReturnType<typeof keptCustomValues> }) {
  const own = useTexts(CUSTOMERS_TEXTS);
  const { id, form, edit } = kit;
  const clearKept = (key: string) => {
    edit({ type: 'custom', key, value: '' });
    window.requestAnimationFrame(() => document.getElementById(id(`kept-${key}`))?.focus());
  };
  return (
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
              <ProblemLine kit={kit} field={entry.key} />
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
  );
}
