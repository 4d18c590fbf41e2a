import { Building2, Plus } from 'lucide-react';
import { useId, useState, type FormEvent } from 'react';
import type { CreateCompanyInput } from '../../api/types';
import { useApp } from '../../app/appContext';
import { isLanguageCode } from '../../i18n/catalog';
import { useTexts } from '../../i18n/texts';
import { fieldRules, ruleLimits } from '../common/fieldRules';
import { useLengthChecks, type LengthLimit } from '../common/useLengthChecks';
import { COMPANIES_TEXTS } from './companiesTexts';
import './companies.css';
import { PageHeading } from '../common/PageHeading';
import { ModalDialog } from '../common/ModalDialog';

/** The currencies offered for a further company; the first is chosen at first. */
const COMPANY_CURRENCIES = ['MYR', 'USD', 'SGD', 'EUR', 'GBP'] as const;

interface CompanyForm {
  name: string;
  registrationNumber: string;
  taxNumber: string;
  email: string;
  phone: string;
  address: string;
  currencyCode: string;
}

/** Lengths the form takes, as the program declares them; the name, of at least 2 characters here, counts without its surrounding spaces. */
const RULES = fieldRules.CreateCompanyInput;
const LIMITS: Readonly<Record<Exclude<keyof CompanyForm, 'currencyCode'>, LengthLimit>> = {
  name: ruleLimits(RULES.name, 2),
  registrationNumber: ruleLimits(RULES.registrationNumber),
  taxNumber: ruleLimits(RULES.taxNumber),
  email: ruleLimits(RULES.email),
  phone: ruleLimits(RULES.phone),
  address: ruleLimits(RULES.address),
};
const CHECKED_FIELDS = Object.keys(LIMITS) as (keyof typeof LIMITS)[];

const EMPTY_FORM: CompanyForm = {
  name: '',
  registrationNumber: '',
  taxNumber: '',
  email: '',
  phone: '',
  address: '',
  currencyCode: 'MYR',
};

export interface CompaniesPageProps {
  /** Opens the settings screen (of the company that is active by then). */
  onOpenSettings: () => void;
}

/** The companies of this installation: switch between them, create more, open one's settings. */
export function CompaniesPage({ onOpenSettings }: CompaniesPageProps) {
  const { bootstrap, error, addCompany, switchCompany } = useApp();
  const t = useTexts(COMPANIES_TEXTS);
  const [dialogOpen, setDialogOpen] = useState(false);
  const [creating, setCreating] = useState(false);
  const [form, setForm] = useState<CompanyForm>(EMPTY_FORM);
  const ids = useId();
  const id = (name: string) => `${ids}-${name}`;
  const { problems, accept, recheck, describe } = useLengthChecks(LIMITS, id);
  const companies = bootstrap?.companies ?? [];
  const locale = isLanguageCode(bootstrap?.locale) ? bootstrap.locale : 'en';

  const set = (key: keyof CompanyForm, value: string) => {
    setForm((current) => ({ ...current, [key]: value }));
    recheck(key, value);
  };

  /** The reason a field's text is refused, below the field. */
  const problemLine = (field: keyof typeof LIMITS) =>
    problems[field] === undefined ? null : (
      <small id={`${id(field)}-error`} className="field-error">
        {problems[field]}
      </small>
    );

  const manage = async (companyId: string, active: boolean) => {
    if (!active) await switchCompany(companyId);
    onOpenSettings();
  };

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (!accept(form, CHECKED_FIELDS)) return;
    const input: CreateCompanyInput = { name: form.name.trim(), currencyCode: form.currencyCode, locale };
    for (const key of ['registrationNumber', 'taxNumber', 'email', 'phone', 'address'] as const) {
      const value = form[key].trim();
      if (value !== '') input[key] = value;
    }
    setCreating(true);
    try {
      await addCompany(input);
      setForm(EMPTY_FORM);
      setDialogOpen(false);
    } catch {
      // The application context shows the failure; the dialog keeps the values.
    } finally {
      setCreating(false);
    }
  };

  return (
    <div className="page companies-page">
      <PageHeading module title={t('title')} subtitle={t('subtitle')}>
        <div className="heading-actions">
          <button type="button" className="button button--primary" onClick={() => setDialogOpen(true)}>
            <Plus aria-hidden="true" />
            {t('addCompany')}
          </button>
        </div>
      </PageHeading>

      {error !== null && error.message !== '' && !dialogOpen && (
        <p className="page-error" role="alert">
          {error.message}
        </p>
      )}

      <ul className="company-cards" aria-label={t('list')}>
        {companies.map((company) => (
          <li key={company.id} className={`company-card${company.isActive ? ' is-active' : ''}`}>
            <span className="company-card__avatar" aria-hidden="true">
              {company.name.trim().charAt(0).toUpperCase() || <Building2 />}
            </span>
            <div className="company-card__copy">
              {company.isActive && <span className="active-label">{t('activeCompany')}</span>}
              <h2>{company.name}</h2>
              <p>{company.currencyCode}</p>
            </div>
            <div className="company-card__actions">
              {!company.isActive && (
                <button
                  type="button"
                  className="button button--secondary"
                  aria-label={`${t('switchCompany')}: ${company.name}`}
                  onClick={() => void switchCompany(company.id)}
                >
                  {t('switchCompany')}
                </button>
              )}
              <button
                type="button"
                className="button button--secondary"
                aria-label={`${t('manageDetails')}: ${company.name}`}
                onClick={() => void manage(company.id, company.isActive)}
              >
                {t('manageDetails')}
              </button>
            </div>
          </li>
        ))}
      </ul>

      {dialogOpen && (
        <ModalDialog
          className="company-dialog"
          title={t('createTitle')}
          hint={t('createHint')}
          closeLabel={t('closeForm')}
          closeDisabled={creating}
          onClose={() => setDialogOpen(false)}
        >
          <form className="entity-form" onSubmit={(event) => void submit(event)} aria-busy={creating}>
            <div>
              <label>
                <span>
                  {t('companyName')} <b aria-hidden="true">*</b>
                </span>
                <input
                  id={id('name')}
                  {...describe('name')}
                  name="name"
                  required
                  minLength={2}
                  autoFocus
                  autoComplete="organization"
                  value={form.name}
                  onChange={(event) => set('name', event.target.value)}
                />
              </label>
              {problemLine('name')}
            </div>
            <div className="form-row">
              <div>
                <label>
                  <span>{t('registrationNumber')}</span>
                  <input
                    id={id('registrationNumber')}
                    {...describe('registrationNumber')}
                    name="registrationNumber"
                    value={form.registrationNumber}
                    onChange={(event) => set('registrationNumber', event.target.value)}
                  />
                </label>
                {problemLine('registrationNumber')}
              </div>
              <div>
                <label>
                  <span>{t('taxNumber')}</span>
                  <input
                    id={id('taxNumber')}
                    {...describe('taxNumber')}
                    name="taxNumber"
                    value={form.taxNumber}
                    onChange={(event) => set('taxNumber', event.target.value)}
                  />
                </label>
                {problemLine('taxNumber')}
              </div>
            </div>
            <div className="form-row">
              <div>
                <label>
                  <span>{t('email')}</span>
                  <input
                    id={id('email')}
                    {...describe('email')}
                    name="email"
                    type="email"
                    autoComplete="email"
                    value={form.email}
                    onChange={(event) => set('email', event.target.value)}
                  />
                </label>
                {problemLine('email')}
              </div>
              <div>
                <label>
                  <span>{t('phone')}</span>
                  <input
                    id={id('phone')}
                    {...describe('phone')}
                    name="phone"
                    type="tel"
                    autoComplete="tel"
                    value={form.phone}
                    onChange={(event) => set('phone', event.target.value)}
                  />
                </label>
                {problemLine('phone')}
              </div>
            </div>
            <div>
              <label>
                <span>{t('businessAddress')}</span>
                <textarea
                  id={id('address')}
                  {...describe('address')}
                  name="address"
                  rows={3}
                  value={form.address}
                  onChange={(event) => set('address', event.target.value)}
                />
              </label>
              {problemLine('address')}
            </div>
            <label>
              <span>{t('currency')}</span>
              <select name="currencyCode" value={form.currencyCode} onChange={(event) => set('currencyCode', event.target.value)}>
                {COMPANY_CURRENCIES.map((code) => (
                  <option key={code} value={code}>
                    {code}
                  </option>
                ))}
              </select>
            </label>
            {error !== null && error.message !== '' && (
              <p className="form-error" role="alert">
                {error.message}
              </p>
            )}
            <div className="dialog-actions">
              <button type="button" className="button button--secondary" disabled={creating} onClick={() => setDialogOpen(false)}>
                {t('cancel')}
              </button>
              <button type="submit" className="button button--primary" disabled={creating}>
                {creating ? t('creating') : t('create')}
              </button>
            </div>
          </form>
        </ModalDialog>
      )}
    </div>
  );
}
