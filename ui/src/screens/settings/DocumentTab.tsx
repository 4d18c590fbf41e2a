import { useEffect, useId, useMemo } from 'react';
import { useCommandQuery } from '../../api/useCommandQuery';
import { toast } from '../../lib/toast';
import { DEFAULT_TEMPLATE_FIELDS, DEFAULT_TEMPLATE_SELECTIONS, TEMPLATE_KINDS, type TemplateKind } from '../common/templateChoices';
import { LazyTemplatePreviewSelector } from '../templates/LazyTemplatePreviewSelector';
import { loadTemplates } from '../templates/templateCommands';
import { describedBy } from './fieldIds';
import { AmountInput, FieldFrame } from './fields';
import type { ProfileTabProps } from './CompanyTab';
import type { ChopStyle, CompanyProfile, DocumentDiscountType } from './profile';
import { CHOP_STYLES, type SettingsTextKey } from './settingsTexts';

type DisplayFlag =
  | 'defaultShowLineDiscount'
  | 'defaultShowDocumentDiscount'
  | 'defaultShowShipping'
  | 'defaultShowTax'
  | 'defaultShowSignature'
  | 'showInvoiceQr';

const DISPLAY_FLAGS: readonly { flag: DisplayFlag; title: SettingsTextKey; hint: SettingsTextKey }[] = [
  { flag: 'defaultShowLineDiscount', title: 'lineDiscount', hint: 'lineDiscountHint' },
  { flag: 'defaultShowDocumentDiscount', title: 'documentDiscount', hint: 'documentDiscountHint' },
  { flag: 'defaultShowShipping', title: 'shipping', hint: 'shippingHint' },
  { flag: 'defaultShowTax', title: 'tax', hint: 'taxHint' },
  { flag: 'defaultShowSignature', title: 'showSignature', hint: 'showSignatureHint' },
  { flag: 'showInvoiceQr', title: 'showQr', hint: 'showQrHint' },
];

const DISCOUNT_TYPES: readonly { value: DocumentDiscountType; label: SettingsTextKey }[] = [
  { value: 'none', label: 'discountNone' },
  { value: 'fixed', label: 'discountFixed' },
  { value: 'percentage', label: 'discountPercentage' },
];


const templateCatalog = () => import('../templates/templateCatalog');

/** What new documents start from: default templates, what they show, discount, charges and chop. */
export function DocumentTab({ profile, t, update, flush, errorFor }: ProfileTabProps) {
  const ids = useId();
  const id = (name: string) => `${ids}-${name}`;
  const set = <Key extends keyof CompanyProfile>(key: Key, value: CompanyProfile[Key]) =>
    update((current) => ({ ...current, [key]: value }));
  const currency = profile.currencyCode;
  const chopStyles = CHOP_STYLES.filter(
    (style) => style.value !== 'company' || profile.companyChopDataUrl !== null || profile.defaultChopStyle === 'company',
  );
  const shippingError = errorFor('defaultShippingMinor');

  // The built-in designs of each kind with the company's own templates, read
  // when the tab opens; without them the built-in designs alone are offered.
  const templates = useCommandQuery(profile.id, async () => {
    const [{ catalogEntries }, ...stored] = await Promise.all([
      templateCatalog(),
      ...TEMPLATE_KINDS.map((kind) => loadTemplates(profile.id, kind)),
    ]);
    return Object.fromEntries(TEMPLATE_KINDS.map((kind, index) => [kind, catalogEntries(kind, stored[index] ?? [])]));
  });
  const templatesFailed = templates.error !== null && templates.data === undefined;
  useEffect(() => {
    if (templatesFailed) toast.error(null, t('templatesFailed'));
  }, [templatesFailed, t]);
  const selections = useMemo(
    () =>
      Object.fromEntries(
        TEMPLATE_KINDS.map((kind) => [kind, profile[DEFAULT_TEMPLATE_FIELDS[kind]] ?? DEFAULT_TEMPLATE_SELECTIONS[kind]]),
      ) as Record<TemplateKind, string>,
    [profile],
  );
  const presentation = useMemo(
    () => ({
      showLineDiscount: profile.defaultShowLineDiscount,
      showDocumentDiscount: profile.defaultShowDocumentDiscount,
      showShipping: profile.defaultShowShipping,
      showTax: profile.defaultShowTax,
    }),
    [profile.defaultShowLineDiscount, profile.defaultShowDocumentDiscount, profile.defaultShowShipping, profile.defaultShowTax],
  );
  const roundingError = errorFor('defaultRoundingMinor');

  return (
    <div className="settings-form">
      <section className="settings-card" aria-labelledby={id('heading')}>
        <div className="settings-card-heading">
          <div>
            <h2 id={id('heading')}>{t('documentHeading')}</h2>
            <p>{t('documentHint')}</p>
          </div>
        </div>
        <LazyTemplatePreviewSelector
          loadingText={t('loadingTemplates')}
          loading={templates.data === undefined && !templatesFailed}
          companyName={profile.name}
          currencyCode={profile.currencyCode}
          logoDataUrl={profile.logoDataUrl ?? ''}
          companyProfile={profile}
          {...(templates.data === undefined ? {} : { catalogs: templates.data })}
          selections={selections}
          presentation={presentation}
          onChange={(kind, templateId) => {
            set(DEFAULT_TEMPLATE_FIELDS[kind], templateId);
            flush();
          }}
        />
        {errorFor('defaultInvoiceTemplateId', 'defaultQuoteTemplateId', 'defaultReceiptTemplateId', 'defaultCreditNoteTemplateId') ? (
          <small className="field-error">
            {errorFor('defaultInvoiceTemplateId', 'defaultQuoteTemplateId', 'defaultReceiptTemplateId', 'defaultCreditNoteTemplateId')}
          </small>
        ) : null}
      </section>

      <section className="settings-card">
        <fieldset className="settings-checks">
          <legend>{t('display')}</legend>
          {DISPLAY_FLAGS.map((option) => (
            <label key={option.flag} className="settings-check">
              <input
                type="checkbox"
                checked={profile[option.flag]}
                onChange={(event) => set(option.flag, event.target.checked)}
                onBlur={flush}
                aria-describedby={id(`${option.flag}-hint`)}
              />
              <span>
                <strong>{t(option.title)}</strong>
                <small id={id(`${option.flag}-hint`)}>{t(option.hint)}</small>
              </span>
            </label>
          ))}
        </fieldset>

        <div className="settings-grid">
          <FieldFrame id={id('discount')} label={t('discountType')} error={errorFor('defaultDocumentDiscountType')}>
            <select
              id={id('discount')}
              value={profile.defaultDocumentDiscountType}
              onChange={(event) => set('defaultDocumentDiscountType', event.target.value as DocumentDiscountType)}
              onBlur={flush}
            >
              {DISCOUNT_TYPES.map((type) => (
                <option key={type.value} value={type.value}>
                  {t(type.label)}
                </option>
              ))}
            </select>
          </FieldFrame>
          <FieldFrame id={id('shipping')} label={t('defaultShipping', { currency })} error={shippingError}>
            <AmountInput
              id={id('shipping')}
              name="defaultShipping"
              currencyCode={currency}
              floorAtZero
              aria-invalid={shippingError ? true : undefined}
              aria-describedby={describedBy(id('shipping'), false, shippingError)}
              value={profile.defaultShippingMinor}
              onValueChange={(minor) => set('defaultShippingMinor', minor)}
              onCommit={flush}
            />
          </FieldFrame>
          <FieldFrame id={id('rounding')} label={t('defaultRounding', { currency })} error={roundingError}>
            <AmountInput
              id={id('rounding')}
              name="defaultRounding"
              currencyCode={currency}
              aria-invalid={roundingError ? true : undefined}
              aria-describedby={describedBy(id('rounding'), false, roundingError)}
              value={profile.defaultRoundingMinor}
              onValueChange={(minor) => set('defaultRoundingMinor', minor)}
              onCommit={flush}
            />
          </FieldFrame>
          <FieldFrame id={id('chop')} label={t('chopDesign')} error={errorFor('defaultChopStyle')}>
            <select
              id={id('chop')}
              value={profile.defaultChopStyle}
              onChange={(event) => set('defaultChopStyle', event.target.value as ChopStyle)}
              onBlur={flush}
            >
              {chopStyles.map((style) => (
                <option key={style.value} value={style.value}>
                  {t(style.label)}
                </option>
              ))}
            </select>
          </FieldFrame>
        </div>
      </section>
    </div>
  );
}
