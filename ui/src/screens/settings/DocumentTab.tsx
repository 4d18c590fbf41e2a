import { useId } from 'react';
import { TemplateChoices } from '../common/TemplateChoices';
import { DEFAULT_TEMPLATE_SELECTIONS } from '../common/templateChoices';
import { describedBy } from './fieldIds';
import { AmountInput, FieldFrame } from './fields';
import type { ProfileTabProps } from './CompanyTab';
import type { ChopStyle, CompanyProfile, DocumentDiscountType } from './profile';
import type { SettingsTextKey } from './settingsTexts';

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

const CHOP_STYLES: readonly { value: ChopStyle; label: SettingsTextKey }[] = [
  { value: 'none', label: 'chopNone' },
  { value: 'classic', label: 'chopClassic' },
  { value: 'round', label: 'chopRound' },
  { value: 'minimal', label: 'chopMinimal' },
  { value: 'bold', label: 'chopBold' },
  { value: 'company', label: 'chopCompany' },
];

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
        <TemplateChoices
          selections={{
            invoice: profile.defaultInvoiceTemplateId ?? DEFAULT_TEMPLATE_SELECTIONS.invoice,
            quote: profile.defaultQuoteTemplateId ?? DEFAULT_TEMPLATE_SELECTIONS.quote,
            credit_note: profile.defaultCreditNoteTemplateId ?? DEFAULT_TEMPLATE_SELECTIONS.credit_note,
            receipt: profile.defaultReceiptTemplateId ?? DEFAULT_TEMPLATE_SELECTIONS.receipt,
          }}
          otherTemplateLabel={t('savedTemplate')}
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
