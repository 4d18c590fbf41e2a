import { ArrowLeft, ArrowRight, Database, ShieldCheck } from 'lucide-react';
import { useEffect, useId, useMemo, useRef, useState, type ChangeEvent, type FormEvent, type ReactNode } from 'react';
import { enumChoice } from '../../api/enumChoice';
import { enumTexts, type TaxCalculationType } from '../../api/generated/contract';
import { useApp } from '../../app/appContext';
import { markReplacedScreen } from '../../app/screenHandover';
import type { MessageKey } from '../../i18n/catalog';
import { useLanguage } from '../../i18n/useLanguage';
import { FileUploadField } from '../../components/FileUploadField';
import { PreferenceControls } from '../../components/PreferenceControls';
import { ACCEPTED_IMAGE_LIST, isAcceptedImage, readFileAsDataUrl } from '../common/images';
import { fieldRules, ruleLimits } from '../common/fieldRules';
import { useLengthChecks, type LengthLimit } from '../common/useLengthChecks';
import { useModalFocusTrap } from '../../shell/useModalFocusTrap';
import { LazyTemplatePreviewSelector } from '../templates/LazyTemplatePreviewSelector';
import {
  buildCreateCompanyInput,
  INITIAL_ONBOARDING_VALUES,
  ONBOARDING_CURRENCIES,
  type OnboardingValues,
} from './onboardingForm';
import './onboarding.css';

type Step = 'company' | 'document';

/** The label of each way the default tax is calculated. */
const TAX_CALCULATION_LABELS: Readonly<Record<TaxCalculationType, MessageKey>> = {
  exclusive: 'onboarding.exclusive',
  inclusive: 'onboarding.inclusive',
};


/**
 * The typed fields whose length the page checks, as the program declares them; the name, of at least 2
 * characters here, counts without its surrounding spaces.
 */
type CheckedField = 'name' | 'registrationNumber' | 'email' | 'taxName';
const LIMITS: Readonly<Record<CheckedField, LengthLimit>> = {
  name: ruleLimits(fieldRules.CreateCompanyInput.name, 2),
  registrationNumber: ruleLimits(fieldRules.CreateCompanyInput.registrationNumber),
  email: ruleLimits(fieldRules.CreateCompanyInput.email),
  taxName: ruleLimits(fieldRules.CreateDefaultTaxInput.name),
};

interface FieldProps {
  id: string;
  label: ReactNode;
  problem: string | undefined;
  children: ReactNode;
}

/** A label, its input and, when the input's text is refused, the reason below it. */
function Field({ id, label, problem, children }: FieldProps) {
  return (
    <div className="onboarding__field">
      <label htmlFor={id}>{label}</label>
      {children}
      {problem !== undefined && (
        <small id={`${id}-error`} className="field-error">
          {problem}
        </small>
      )}
    </div>
  );
}

type DisplayFlag = 'showLineDiscount' | 'showDocumentDiscount' | 'showShipping' | 'showTax';

const DISPLAY_OPTIONS: readonly { flag: DisplayFlag; title: MessageKey; hint: MessageKey }[] = [
  { flag: 'showLineDiscount', title: 'onboarding.lineDiscount', hint: 'onboarding.lineDiscountHint' },
  { flag: 'showDocumentDiscount', title: 'onboarding.documentDiscount', hint: 'onboarding.documentDiscountHint' },
  { flag: 'showShipping', title: 'onboarding.shippingCharges', hint: 'onboarding.shippingChargesHint' },
  { flag: 'showTax', title: 'onboarding.tax', hint: 'onboarding.taxHint' },
];

/**
 * First-time setup: two steps that create the first company. Nothing is saved
 * before the last step, except the language and colour mode, which apply at
 * once. The page stays until the start-up payload names an active company.
 */
export function OnboardingPage() {
  useEffect(() => markReplacedScreen(), []);
  const { error, addCompany } = useApp();
  const { t, intlLocale } = useLanguage();
  const ids = useId();
  const field = (name: string) => `${ids}-${name}`;
  const { problems, accept, recheck, describe } = useLengthChecks(LIMITS, field);
  const [step, setStep] = useState<Step>('company');
  const [busy, setBusy] = useState(false);
  const [localError, setLocalError] = useState('');
  // The step-2 field whose text the alert below refuses, marked and described by it.
  const [refusedInput, setRefusedInput] = useState<'rounding' | 'taxName' | 'taxRate' | null>(null);
  const [values, setValues] = useState<OnboardingValues>(INITIAL_ONBOARDING_VALUES);
  const headingRef = useRef<HTMLHeadingElement>(null);
  const nameRef = useRef<HTMLInputElement>(null);
  const movedRef = useRef(false);
  useModalFocusTrap();

  const set = <Key extends keyof OnboardingValues>(key: Key, value: OnboardingValues[Key]) => {
    setValues((current) => ({ ...current, [key]: value }));
    if (typeof value === 'string') recheck(key, value);
    if (key === refusedInput) setRefusedInput(null);
  };

  // Focus follows the step: the company name on step 1, the step's heading on step 2.
  useEffect(() => {
    if (step === 'company') nameRef.current?.focus();
    else if (movedRef.current) headingRef.current?.focus();
  }, [step]);

  const chooseLogo = async (event: ChangeEvent<HTMLInputElement>) => {
    setLocalError('');
    const input = event.target;
    const file = input.files?.[0];
    if (file === undefined) return;
    const refuse = () => {
      setValues((current) => ({ ...current, logoDataUrl: '', logoFileName: '' }));
      setLocalError(t('onboarding.imageInvalid'));
      input.value = '';
    };
    if (!isAcceptedImage(file)) return refuse();
    try {
      const dataUrl = await readFileAsDataUrl(file);
      setValues((current) => ({ ...current, logoDataUrl: dataUrl, logoFileName: file.name }));
    } catch {
      refuse();
    }
  };

  const continueToDocuments = (event: FormEvent) => {
    event.preventDefault();
    setLocalError('');
    if (!accept(values, ['name', 'registrationNumber', 'email'])) return;
    movedRef.current = true;
    setStep('document');
  };

  const back = () => {
    setLocalError('');
    setStep('company');
  };

  const create = async (event: FormEvent) => {
    event.preventDefault();
    setLocalError('');
    if (values.showTax && values.taxMode === 'custom' && !accept(values, ['taxName'])) return;
    const result = buildCreateCompanyInput(values, intlLocale);
    if (!result.ok) {
      setLocalError(t(`onboarding.${result.problem}`));
      const refused = result.problem === 'invalidRounding' ? 'rounding' : values.taxName.trim() === '' ? 'taxName' : 'taxRate';
      setRefusedInput(refused);
      document.getElementById(field(refused))?.focus();
      return;
    }
    setRefusedInput(null);
    setBusy(true);
    try {
      await addCompany(result.input);
    } catch {
      // The application context has shown the toast and keeps the error for the alert area.
    } finally {
      setBusy(false);
    }
  };

  /** Marks a step-2 field that the alert refuses. */
  const refusedBy = (input: 'taxName' | 'taxRate') =>
    refusedInput === input ? { 'aria-invalid': true as const, 'aria-describedby': field('alert') } : {};

  const { showLineDiscount, showDocumentDiscount, showShipping, showTax } = values;
  const presentation = useMemo(
    () => ({ showLineDiscount, showDocumentDiscount, showShipping, showTax }),
    [showLineDiscount, showDocumentDiscount, showShipping, showTax],
  );

  const alertText = localError !== '' ? localError : step === 'document' ? (error?.message ?? '') : '';

  return (
    <main className="onboarding" aria-labelledby={field('title')}>
      <div className="onboarding__controls">
        <PreferenceControls languageClassName="onboarding__language" themeTitle />
      </div>

      <div className="onboarding__layout">
        <OnboardingIntro titleId={field('title')} />

        {step === 'company' ? (
          <form className="onboarding__card" onSubmit={continueToDocuments} aria-labelledby={field('step')}>
            <header className="onboarding__step">
              <span>{t('onboarding.companyStep')}</span>
              <h2 id={field('step')}>{t('onboarding.setup')}</h2>
              <p>{t('onboarding.setupHint')}</p>
            </header>

            <Field
              id={field('name')}
              label={
                <>
                  {t('onboarding.companyName')} <b aria-hidden="true">*</b>
                </>
              }
              problem={problems.name}
            >
              <input
                id={field('name')}
                {...describe('name')}
                ref={nameRef}
                name="name"
                required
                minLength={2}
                autoComplete="organization"
                placeholder={t('onboarding.companyPlaceholder')}
                value={values.name}
                onChange={(event) => set('name', event.target.value)}
              />
            </Field>
            <div className="onboarding__row">
              <Field id={field('registrationNumber')} label={t('onboarding.registration')} problem={problems.registrationNumber}>
                <input
                  id={field('registrationNumber')}
                  {...describe('registrationNumber')}
                  name="registrationNumber"
                  placeholder={t('onboarding.optional')}
                  value={values.registrationNumber}
                  onChange={(event) => set('registrationNumber', event.target.value)}
                />
              </Field>
              <label className="onboarding__field">
                <span>{t('onboarding.currency')}</span>
                <select
                  name="currencyCode"
                  value={values.currencyCode}
                  onChange={(event) => set('currencyCode', event.target.value)}
                >
                  {ONBOARDING_CURRENCIES.map((code) => (
                    <option key={code} value={code}>
                      {`${code} — ${t(`currency.${code}`)}`}
                    </option>
                  ))}
                </select>
              </label>
            </div>
            <Field id={field('email')} label={t('onboarding.email')} problem={problems.email}>
              <input
                id={field('email')}
                {...describe('email')}
                name="email"
                type="email"
                autoComplete="email"
                placeholder="billing@example.com"
                value={values.email}
                onChange={(event) => set('email', event.target.value)}
              />
            </Field>

            <OnboardingLogoField
              logoDataUrl={values.logoDataUrl}
              logoFileName={values.logoFileName}
              onChoose={(event) => void chooseLogo(event)}
              onRemove={() => setValues((current) => ({ ...current, logoDataUrl: '', logoFileName: '' }))}
            />

            <p className="form-error" role="alert" hidden={alertText === ''}>
              {alertText}
            </p>
            <button type="submit" className="button button--primary button--large onboarding__submit">
              {t('onboarding.continue')}
              <ArrowRight aria-hidden="true" />
            </button>
            <p className="onboarding__privacy">{t('onboarding.privacy')}</p>
          </form>
        ) : (
          <form className="onboarding__card" onSubmit={(event) => void create(event)} aria-labelledby={field('step')} aria-busy={busy}>
            <header className="onboarding__step">
              <span>{t('onboarding.invoiceStep')}</span>
              <h2 id={field('step')} ref={headingRef} tabIndex={-1}>
                {t('onboarding.setupInvoice')}
              </h2>
              <p>{t('onboarding.setupInvoiceHint')}</p>
            </header>

            <LazyTemplatePreviewSelector
              loadingText={t('onboarding.loadingTemplates')}
              companyName={values.name}
              currencyCode={values.currencyCode}
              logoDataUrl={values.logoDataUrl}
              selections={values.templates}
              presentation={presentation}
              onChange={(kind, templateId) =>
                setValues((current) => ({ ...current, templates: { ...current.templates, [kind]: templateId } }))
              }
            />

            <fieldset className="onboarding__display">
              <legend>{t('onboarding.documentDisplay')}</legend>
              {DISPLAY_OPTIONS.map((option) => (
                <label key={option.flag} className="onboarding__check">
                  <input
                    type="checkbox"
                    checked={values[option.flag]}
                    onChange={(event) => set(option.flag, event.target.checked)}
                    aria-describedby={field(`${option.flag}-hint`)}
                  />
                  <span>
                    <strong>{t(option.title)}</strong>
                    <small id={field(`${option.flag}-hint`)}>{t(option.hint)}</small>
                  </span>
                </label>
              ))}
            </fieldset>

            {values.showTax && (
              <OnboardingTaxFields
                values={values}
                field={field}
                taxNameProps={problems.taxName === undefined ? refusedBy('taxName') : describe('taxName')}
                taxRateProps={refusedBy('taxRate')}
                taxNameProblem={problems.taxName}
                set={set}
              />
            )}

            <div className="onboarding__field">
              <label htmlFor={field('rounding')}>{t('onboarding.rounding')}</label>
              <input
                id={field('rounding')}
                name="rounding"
                inputMode="decimal"
                value={values.rounding}
                onChange={(event) => set('rounding', event.target.value)}
                aria-invalid={refusedInput === 'rounding' || undefined}
                aria-describedby={[field('rounding-hint'), refusedInput === 'rounding' ? field('alert') : ''].join(' ').trim()}
              />
              <small id={field('rounding-hint')} className="field-hint">
                {t('onboarding.roundingHint')}
              </small>
            </div>

            <p id={field('alert')} className="form-error" role="alert" hidden={alertText === ''}>
              {alertText}
            </p>
            <div className="onboarding__actions">
              <button type="button" className="button button--secondary" onClick={back} disabled={busy}>
                <ArrowLeft aria-hidden="true" />
                {t('onboarding.back')}
              </button>
              <button type="submit" className="button button--primary button--large" disabled={busy}>
                {busy ? t('onboarding.creating') : t('onboarding.create')}
              </button>
            </div>
          </form>
        )}
      </div>
    </main>
  );
}

/** What the application promises before the first company is made. */
function OnboardingIntro({ titleId }: { titleId: string }) {
  const { t } = useLanguage();
  return (
    <section className="onboarding__intro">
      <img src="/logo.png" alt="Tallowen" className="onboarding__logo" />
      <h1 id={titleId}>{t('onboarding.title')}</h1>
      <p>{t('onboarding.subtitle')}</p>
      <ul className="onboarding__points">
        <li>
          <Database aria-hidden="true" />
          <span>
            <strong>{t('onboarding.local')}</strong>
            <small>{t('onboarding.localHint')}</small>
          </span>
        </li>
        <li>
          <ShieldCheck aria-hidden="true" />
          <span>
            <strong>{t('onboarding.private')}</strong>
            <small>{t('onboarding.privateHint')}</small>
          </span>
        </li>
      </ul>
      <p className="onboarding__note">{t('onboarding.moreCompanies')}</p>
    </section>
  );
}

/** The company's logo: chosen from a file, shown once read, and removable. */
function OnboardingLogoField({
  logoDataUrl,
  logoFileName,
  onChoose,
  onRemove,
}: {
  logoDataUrl: string;
  logoFileName: string;
  onChoose: (event: ChangeEvent<HTMLInputElement>) => void;
  onRemove: () => void;
}) {
  const { t } = useLanguage();
  return (
    <div className="onboarding__logo-field">
      {logoDataUrl !== '' && (
        <img src={logoDataUrl} alt={t('onboarding.companyLogo')} className="onboarding__logo-preview" />
      )}
      <FileUploadField
        label={t('onboarding.companyLogo')}
        action={t('onboarding.chooseLogo')}
        hint={t('onboarding.logoHint')}
        accept={ACCEPTED_IMAGE_LIST}
        name="logo"
        fileName={logoFileName}
        compact={logoDataUrl !== ''}
        onChange={onChoose}
      />
      {logoDataUrl !== '' && (
        <button
          type="button"
          className="button button--secondary"
          onClick={onRemove}
        >
          {t('onboarding.removeLogo')}
        </button>
      )}
    </div>
  );
}

/** The attributes that tie a field to the reason it is refused. */
type RefusalProps = { 'aria-invalid'?: true; 'aria-describedby'?: string };

/** The default tax the company starts with: none, or one created with a name, rate and treatment. */
function OnboardingTaxFields({
  values,
  field,
  taxNameProps,
  taxRateProps,
  taxNameProblem,
  set,
}: {
  values: OnboardingValues;
  field: (name: string) => string;
  taxNameProps: RefusalProps;
  taxRateProps: RefusalProps;
  taxNameProblem: string | undefined;
  set: <Key extends keyof OnboardingValues>(key: Key, value: OnboardingValues[Key]) => void;
}) {
  const { t } = useLanguage();
  return (
    <div className="onboarding__tax">
      <label className="onboarding__field">
        <span>{t('onboarding.defaultTax')}</span>
        <select
          name="taxMode"
          value={values.taxMode}
          onChange={(event) => set('taxMode', event.target.value === 'custom' ? 'custom' : 'none')}
        >
          <option value="none">{t('onboarding.noTax')}</option>
          <option value="custom">{t('onboarding.createDefaultTax')}</option>
        </select>
      </label>
      {values.taxMode === 'custom' && (
        <div className="onboarding__row onboarding__row--three">
          <Field id={field('taxName')} label={t('onboarding.taxName')} problem={taxNameProblem}>
            <input
              id={field('taxName')}
              {...taxNameProps}
              name="taxName"
              required
              value={values.taxName}
              onChange={(event) => set('taxName', event.target.value)}
            />
          </Field>
          <label className="onboarding__field">
            <span>{t('onboarding.taxRate')}</span>
            <input
              id={field('taxRate')}
              {...taxRateProps}
              name="taxRate"
              required
              inputMode="decimal"
              placeholder="8.00"
              value={values.taxRate}
              onChange={(event) => set('taxRate', event.target.value)}
            />
          </label>
          <label className="onboarding__field">
            <span>{t('onboarding.taxCalculation')}</span>
            <select
              name="taxCalculation"
              value={values.taxCalculation}
              onChange={(event) =>
                set('taxCalculation', enumChoice('TaxCalculationType', event.target.value) ?? 'exclusive')
              }
            >
              {enumTexts.TaxCalculationType.map((type) => (
                <option key={type} value={type}>
                  {t(TAX_CALCULATION_LABELS[type])}
                </option>
              ))}
            </select>
          </label>
        </div>
      )}
    </div>
  );
}
