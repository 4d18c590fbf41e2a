import { Plus, Trash2 } from 'lucide-react';
import { useEffect, useId, useRef, type ChangeEvent } from 'react';
import { FileUploadField } from '../../components/FileUploadField';
import { useTexts } from '../../i18n/texts';
import { emailProblem, FIELD_TEXTS, fieldRules } from '../common/fieldRules';
import { ACCEPTED_IMAGE_LIST, isAcceptedImage, readFileAsDataUrl } from '../common/images';
import { describedBy } from './fieldIds';
import { DraftInput, DraftTextArea, FieldFrame, IntegerInput } from './fields';
import { TEMPLATE_CONTENT_SCOPES, type CompanyProfile, type RichTextHtmlKey, type RichTextPlainKey, type TemplateContentScope } from './profile';
import { RichTextEditor } from './RichTextEditor';
import type { SettingsTextKey, SettingsTranslate } from './settingsTexts';
import { SignaturePad } from './SignaturePad';

export interface ProfileTabProps {
  profile: CompanyProfile;
  t: SettingsTranslate;
  update: (change: (current: CompanyProfile) => CompanyProfile) => void;
  flush: () => void;
  /** The back end's message for the first of these fields that it refused, or null. */
  errorFor: (...fields: string[]) => string | null;
}

export interface CompanyTabProps extends ProfileTabProps {
  /** A picture that is not a PNG, JPEG or WebP file of at most 1.4 MB was chosen. */
  onImageRefused: () => void;
}

type TextKey = 'name' | 'registrationNumber' | 'taxNumber' | 'email' | 'phone' | 'website';

const TEXT_FIELDS: readonly {
  key: TextKey;
  label: SettingsTextKey;
  type?: string;
  required?: boolean;
  autoComplete?: string;
}[] = [
  { key: 'name', label: 'companyName', required: true, autoComplete: 'organization' },
  { key: 'registrationNumber', label: 'registrationNumber' },
  { key: 'taxNumber', label: 'taxNumber' },
  { key: 'email', label: 'email', type: 'email', autoComplete: 'email' },
  { key: 'phone', label: 'phone', type: 'tel', autoComplete: 'tel' },
  { key: 'website', label: 'website', type: 'url', autoComplete: 'url' },
];

const SCOPE_LABELS: Readonly<Record<TemplateContentScope, SettingsTextKey>> = {
  new_only: 'scopeNewOnly',
  all_templates: 'scopeAllTemplates',
};

const PROFILE_RULES = fieldRules.UpdateCompanyProfileInput;
const CUSTOM_FIELD_RULES = fieldRules.CompanyCustomFieldArguments;

const RICH_FIELDS: readonly { html: RichTextHtmlKey; text: RichTextPlainKey; label: SettingsTextKey }[] = [
  { html: 'businessAddressHtml', text: 'businessAddress', label: 'businessAddress' },
  { html: 'invoiceFooterHtml', text: 'invoiceFooter', label: 'invoiceFooter' },
  { html: 'termsAndConditionsHtml', text: 'termsAndConditions', label: 'termsAndConditions' },
  { html: 'bankDetailsHtml', text: 'bankDetails', label: 'bankDetails' },
];

/** The company's identity, contact details, document texts, images and extra fields. */
export function CompanyTab({ profile, t, update, flush, errorFor, onImageRefused }: CompanyTabProps) {
  const ids = useId();
  const id = (name: string) => `${ids}-${name}`;
  const fieldText = useTexts(FIELD_TEXTS);
  const set = <Key extends keyof CompanyProfile>(key: Key, value: CompanyProfile[Key]) =>
    update((current) => ({ ...current, [key]: value }));

  /** Reads a chosen picture into one of the image fields. */
  const pickImage =
    (apply: (dataUrl: string) => void) =>
    async (event: ChangeEvent<HTMLInputElement>) => {
      const input = event.target;
      const file = input.files?.[0];
      input.value = '';
      if (file === undefined) return;
      if (!isAcceptedImage(file)) return onImageRefused();
      try {
        apply(await readFileAsDataUrl(file));
      } catch {
        onImageRefused();
      }
    };

  const initial = profile.name.trim().charAt(0).toUpperCase() || '?';
  const logoError = errorFor('logo', 'logoDataUrl');

  return (
    <div className="settings-form">
      <section className="settings-card" aria-labelledby={id('identity')}>
        <div className="settings-card-heading">
          <div>
            <h2 id={id('identity')}>{t('companyHeading')}</h2>
            <p>{t('companyHint')}</p>
          </div>
        </div>

        <div className="settings-logo">
          {profile.logoDataUrl !== null ? (
            <img className="settings-logo__image" src={profile.logoDataUrl} alt={t('companyLogo')} />
          ) : (
            <span className="settings-logo__initial" aria-hidden="true">
              {initial}
            </span>
          )}
          <div className="settings-logo__actions">
            <FileUploadField
              label={t('logo')}
              action={t('chooseFile')}
              hint={t('imageHint')}
              accept={ACCEPTED_IMAGE_LIST}
              name="logo"
              compact
              onChange={(event) => void pickImage((dataUrl) => set('logoDataUrl', dataUrl))(event)}
            />
            {profile.logoDataUrl !== null && (
              <button type="button" className="button button--secondary" onClick={() => set('logoDataUrl', null)}>
                {t('removeLogo')}
              </button>
            )}
            {logoError ? <small className="field-error">{logoError}</small> : null}
          </div>
        </div>

        <div className="settings-grid">
          {TEXT_FIELDS.map((field) => {
            const error = errorFor(field.key);
            const value = profile[field.key];
            return (
              <FieldFrame key={field.key} id={id(field.key)} label={t(field.label)} error={error}>
                <DraftInput
                  id={id(field.key)}
                  name={field.key}
                  type={field.type ?? 'text'}
                  maxLength={PROFILE_RULES[field.key].max}
                  required={field.required}
                  autoComplete={field.autoComplete}
                  aria-invalid={error ? true : undefined}
                  aria-describedby={describedBy(id(field.key), false, error)}
                  value={value ?? ''}
                  check={field.key === 'email' ? (text) => emailProblem(fieldText, text) : undefined}
                  onValueChange={(text) =>
                    set(field.key, field.required ? text : text.trim() === '' ? null : text)
                  }
                  onCommit={flush}
                />
              </FieldFrame>
            );
          })}
          <FieldFrame id={id('currencyCode')} label={t('currency')} error={errorFor('currencyCode')}>
            <DraftInput
              id={id('currencyCode')}
              name="currencyCode"
              maxLength={PROFILE_RULES.currencyCode.max}
              required
              autoCapitalize="characters"
              aria-invalid={errorFor('currencyCode') ? true : undefined}
              aria-describedby={describedBy(id('currencyCode'), false, errorFor('currencyCode'))}
              value={profile.currencyCode}
              transform={(text) => text.toUpperCase()}
              onValueChange={(text) => set('currencyCode', text)}
              onCommit={flush}
            />
          </FieldFrame>
          <FieldFrame id={id('fiscal')} label={t('fiscalYearStartMonth')} error={errorFor('fiscalYearStartMonth')}>
            <IntegerInput
              id={id('fiscal')}
              name="fiscalYearStartMonth"
              min={1}
              max={12}
              aria-invalid={errorFor('fiscalYearStartMonth') ? true : undefined}
              aria-describedby={describedBy(id('fiscal'), false, errorFor('fiscalYearStartMonth'))}
              value={profile.fiscalYearStartMonth}
              onValueChange={(value) => set('fiscalYearStartMonth', value)}
              onCommit={flush}
            />
          </FieldFrame>
          <FieldFrame id={id('terms')} label={t('paymentTerms')} error={errorFor('defaultPaymentTermsDays')}>
            <IntegerInput
              id={id('terms')}
              name="defaultPaymentTermsDays"
              min={0}
              max={3650}
              aria-invalid={errorFor('defaultPaymentTermsDays') ? true : undefined}
              aria-describedby={describedBy(id('terms'), false, errorFor('defaultPaymentTermsDays'))}
              value={profile.defaultPaymentTermsDays}
              onValueChange={(value) => set('defaultPaymentTermsDays', value)}
              onCommit={flush}
            />
          </FieldFrame>
        </div>
      </section>

      <section className="settings-card">
        {RICH_FIELDS.map((field) => (
          <RichTextEditor
            key={field.html}
            id={id(field.html)}
            label={t(field.label)}
            html={profile[field.html]}
            plainText={profile[field.text]}
            t={t}
            error={errorFor(field.html, field.text)}
            onChange={(value) => update((current) => ({ ...current, [field.html]: value.html, [field.text]: value.text }))}
            onBlur={flush}
          />
        ))}
        <FieldFrame id={id('scope')} label={t('contentScope')} error={errorFor('templateContentScope')}>
          <select
            id={id('scope')}
            value={profile.templateContentScope}
            onChange={(event) => {
              const scope = TEMPLATE_CONTENT_SCOPES.find((candidate) => candidate === event.target.value);
              if (scope !== undefined) set('templateContentScope', scope);
            }}
            onBlur={flush}
          >
            {TEMPLATE_CONTENT_SCOPES.map((scope) => (
              <option key={scope} value={scope}>
                {t(SCOPE_LABELS[scope])}
              </option>
            ))}
          </select>
        </FieldFrame>
      </section>

      <div className="settings-images">
        <section className="settings-card" aria-labelledby={id('signature')}>
          <h2 id={id('signature')}>{t('signature')}</h2>
          {profile.signatureDataUrl !== null ? (
            <img className="settings-picture" src={profile.signatureDataUrl} alt={t('signatureImage')} />
          ) : (
            <p>{t('noSignature')}</p>
          )}
          <SignaturePad
            label={t('signaturePad')}
            clearLabel={t('clearDrawing')}
            onChange={(dataUrl) => set('signatureDataUrl', dataUrl)}
          />
          <FileUploadField
            label={t('uploadSignature')}
            action={t('chooseFile')}
            hint={t('imageHint')}
            accept={ACCEPTED_IMAGE_LIST}
            name="signature"
            compact
            onChange={(event) => void pickImage((dataUrl) => set('signatureDataUrl', dataUrl))(event)}
          />
          {errorFor('signatureDataUrl') ? <small className="field-error">{errorFor('signatureDataUrl')}</small> : null}
        </section>

        <section className="settings-card" aria-labelledby={id('chop')}>
          <h2 id={id('chop')}>{t('chop')}</h2>
          {profile.companyChopDataUrl !== null ? (
            <img className="settings-picture" src={profile.companyChopDataUrl} alt={t('chopImage')} />
          ) : (
            <p>{t('noChop')}</p>
          )}
          <FileUploadField
            label={t('uploadChop')}
            action={t('chooseFile')}
            hint={t('imageHint')}
            accept={ACCEPTED_IMAGE_LIST}
            name="chop"
            compact
            onChange={(event) => void pickImage((dataUrl) => set('companyChopDataUrl', dataUrl))(event)}
          />
          {profile.companyChopDataUrl !== null && (
            <button
              type="button"
              className="button button--secondary"
              onClick={() =>
                update((current) => ({
                  ...current,
                  companyChopDataUrl: null,
                  defaultChopStyle: current.defaultChopStyle === 'company' ? 'none' : current.defaultChopStyle,
                }))
              }
            >
              {t('removeChop')}
            </button>
          )}
          {errorFor('companyChopDataUrl') ? <small className="field-error">{errorFor('companyChopDataUrl')}</small> : null}
        </section>
      </div>

      <CustomFieldsCard profile={profile} t={t} update={update} flush={flush} errorFor={errorFor} id={id} />
    </div>
  );
}

/** The company's extra fields: label and value pairs printed on its documents, at most 20. */
function CustomFieldsCard({ profile, t, update, flush, errorFor, id }: ProfileTabProps & { id: (name: string) => string }) {
  const customFieldError = errorFor('customFields', 'customFieldLabel', 'customFieldValue');
  // A field row added from the keyboard takes the focus on its label.
  const focusRow = useRef<number | null>(null);
  useEffect(() => {
    if (focusRow.current === null) return;
    const input = document.getElementById(id(`custom-label-${focusRow.current}`));
    if (input === null) return;
    input.focus();
    focusRow.current = null;
  });
  return (
    <section className="settings-card" aria-labelledby={id('custom')}>
      <div className="settings-card-heading">
        <div>
          <h2 id={id('custom')}>{t('customFields')}</h2>
          <p>{t('customFieldsHint')}</p>
        </div>
      </div>
      {profile.customFields.length > 0 && (
        <ul className="custom-fields">
          {profile.customFields.map((field, index) => (
            <li key={index}>
              <FieldFrame id={id(`custom-label-${index}`)} label={t('fieldLabel')}>
                <DraftInput
                  id={id(`custom-label-${index}`)}
                  maxLength={CUSTOM_FIELD_RULES.label.max}
                  value={field.label}
                  onValueChange={(label) =>
                    update((current) => ({
                      ...current,
                      customFields: current.customFields.map((entry, at) => (at === index ? { ...entry, label } : entry)),
                    }))
                  }
                  onCommit={flush}
                />
              </FieldFrame>
              <FieldFrame id={id(`custom-value-${index}`)} label={t('fieldValue')}>
                {/* A value may run over several lines (an address, bank details). */}
                <DraftTextArea
                  id={id(`custom-value-${index}`)}
                  rows={1}
                  maxLength={CUSTOM_FIELD_RULES.value.max}
                  value={field.value}
                  onValueChange={(value) =>
                    update((current) => ({
                      ...current,
                      customFields: current.customFields.map((entry, at) => (at === index ? { ...entry, value } : entry)),
                    }))
                  }
                  onCommit={flush}
                />
              </FieldFrame>
              <button
                type="button"
                className="icon-button"
                aria-label={`${t('removeField')} ${index + 1}`}
                title={t('removeField')}
                onClick={() =>
                  update((current) => ({
                    ...current,
                    customFields: current.customFields.filter((_, at) => at !== index),
                  }))
                }
              >
                <Trash2 aria-hidden="true" />
              </button>
            </li>
          ))}
        </ul>
      )}
      {customFieldError ? <small className="field-error">{customFieldError}</small> : null}
      <button
        type="button"
        className="button button--secondary settings-add-field"
        disabled={profile.customFields.length >= 20}
        onClick={() => {
          focusRow.current = profile.customFields.length;
          update((current) => ({ ...current, customFields: [...current.customFields, { label: '', value: '' }] }));
        }}
      >
        <Plus aria-hidden="true" />
        {t('addField')}
      </button>
    </section>
  );
}
