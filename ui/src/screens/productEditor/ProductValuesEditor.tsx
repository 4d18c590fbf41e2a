import { useEffect, useId, useRef, useState } from 'react';
import type { MessageKey } from '../../i18n/catalog';
import { useTexts } from '../../i18n/texts';
import { useLanguage } from '../../i18n/useLanguage';
import { minorUnitStep } from '../../lib/currency';
import {
  currencyFieldText,
  DIMENSION_UNITS,
  priceCurrency,
  priceDecimals,
  priceText,
  readPriceText,
  readScaled,
  scaledText,
  usesValidity,
  validityInOrder,
  withCurrency,
  type Values,
} from './productDocument';
import { PRODUCT_EDITOR_TEXTS } from './productEditorTexts';
import { ChoiceField } from './productEditorFields';
import { fieldRules } from '../common/fieldRules';
import { DateInput } from '../../components/DateInput';

const VALUES_RULES = fieldRules.ProductValues;

interface ValuesEditorProps {
  idPrefix: string;
  values: Values;
  productType: string;
  companyCurrency: string;
  isNew: boolean;
  onChange: (update: (values: Values) => Values) => void;
}

/** The values of the product or of one variant: currency, price, stock, and measures or validity. */
export function ValuesEditor({ idPrefix, values, productType, companyCurrency, isNew, onChange }: ValuesEditorProps) {
  const { t } = useLanguage();
  const own = useTexts(PRODUCT_EDITOR_TEXTS);
  const currency = priceCurrency(values, companyCurrency);
  const validity = usesValidity(productType);
  const measure = (key: 'lengthScaled' | 'widthScaled' | 'heightScaled' | 'weightScaled', label: MessageKey) => (
    <ScaledField label={t(label)} value={values[key]} allowNegative={false} onChange={(value) => onChange((current) => ({ ...current, [key]: value }))} />
  );
  return (
    <div className="product-editor__values">
      <div className="form-row">
        <label>
          <span>{t('productStandard.currency')}</span>
          {/* Kept on the page: the program checks a currency as exactly three capitals A-Z, which no text rule declares. */}
          <input
            maxLength={3}
            pattern="[A-Z]{3}"
            autoCapitalize="characters"
            value={values.currencyCode}
            onChange={(event) => onChange((current) => withCurrency(current, currencyFieldText(event.target.value)))}
          />
        </label>
        <PriceField key={currency} idPrefix={idPrefix} currencyCode={currency} value={values.priceMinorUnits} onChange={(price) => onChange((current) => ({ ...current, priceMinorUnits: price }))} />
      </div>
      <ScaledField
        label={t('productV2.stocks')}
        value={values.stocksScaled}
        allowNegative
        hint={isNew ? `${t('productV2.stocksHint')} ${own('openingStockHint')}` : t('productV2.stocksHint')}
        onChange={(value) => onChange((current) => ({ ...current, stocksScaled: value }))}
      />
      {validity ? (
        <>
          <div className="form-row">
            <label>
              <span>{t('productStandard.start')}</span>
              <DateInput
                value={values.validFrom ?? ''}
                onChange={(event) => onChange((current) => ({ ...current, validFrom: event.target.value === '' ? null : event.target.value }))}
              />
            </label>
            <DateTo values={values} onChange={onChange} />
          </div>
          <p className="product-editor__hint">{t('productV2.validityHint')}</p>
        </>
      ) : (
        <>
          <div className="form-row product-editor__measures">
            {measure('lengthScaled', 'productV2.length')}
            {measure('widthScaled', 'productV2.width')}
            {measure('heightScaled', 'productV2.height')}
            <ChoiceField
              label={t('productV2.dimensionUnit')}
              value={values.dimensionUnit}
              choices={DIMENSION_UNITS}
              text={(unit) => t(unit === 'cm' ? 'productV2.unitCm' : unit === 'mm' ? 'productV2.unitMm' : 'productV2.unitInches')}
              onChange={(dimensionUnit) => onChange((current) => ({ ...current, dimensionUnit }))}
            />
          </div>
          <div className="form-row">
            {measure('weightScaled', 'productV2.weight')}
            <label>
              <span>{t('productV2.weightUnit')}</span>
              <input
                maxLength={VALUES_RULES.weightUnit.max}
                placeholder={t('productV2.weightUnitHint')}
                value={values.weightUnit}
                onChange={(event) => onChange((current) => ({ ...current, weightUnit: event.target.value }))}
              />
            </label>
          </div>
        </>
      )}
    </div>
  );
}

function DateTo({ values, onChange }: { values: Values; onChange: (update: (values: Values) => Values) => void }) {
  const { t } = useLanguage();
  const own = useTexts(PRODUCT_EDITOR_TEXTS);
  const input = useRef<HTMLInputElement>(null);
  const inOrder = validityInOrder(values);
  useEffect(() => {
    input.current?.setCustomValidity(inOrder ? '' : own('validityOrder'));
  }, [inOrder, own]);
  return (
    <label>
      <span>{t('productStandard.end')}</span>
      <DateInput
        ref={input}
        min={values.validFrom ?? undefined}
        aria-invalid={!inOrder || undefined}
        value={values.validTo ?? ''}
        onChange={(event) => onChange((current) => ({ ...current, validTo: event.target.value === '' ? null : event.target.value }))}
      />
      {!inOrder && <small className="field-error">{own('validityOrder')}</small>}
    </label>
  );
}

/**
 * The price in the currency's own digits. Text that is not a price marks the
 * field invalid with the currency's number of decimals and keeps the stored
 * price; the form cannot be saved while it stands.
 */
export function PriceField({
  idPrefix,
  currencyCode,
  value,
  onChange,
}: {
  idPrefix: string;
  currencyCode: string;
  value: number | null;
  onChange: (value: number | null) => void;
}) {
  const { t } = useLanguage();
  const own = useTexts(PRODUCT_EDITOR_TEXTS);
  const [typed, setTyped] = useState(() => priceText(value, currencyCode));
  const [invalid, setInvalid] = useState(false);
  const input = useRef<HTMLInputElement>(null);
  const decimals = priceDecimals(currencyCode);
  const refusal = decimals === 0 ? own('priceWhole', { currency: currencyCode }) : own('priceInvalid', { digits: decimals });
  const [focused, setFocused] = useState(false);
  const shown = invalid || focused ? typed : priceText(value, currencyCode);
  useEffect(() => {
    input.current?.setCustomValidity(invalid ? refusal : '');
  }, [invalid, refusal]);
  return (
    <label>
      <span>
        {t('productV2.price')} ({currencyCode})
      </span>
      <input
        ref={input}
        inputMode={decimals === 0 ? 'numeric' : 'decimal'}
        data-step={minorUnitStep(currencyCode)}
        aria-invalid={invalid || undefined}
        aria-describedby={invalid ? `${idPrefix}-price-problem` : undefined}
        value={shown}
        onChange={(event) => {
          const text = event.target.value;
          setTyped(text);
          const entry = readPriceText(text, currencyCode);
          if (entry.kind === 'invalid') {
            setInvalid(true);
            return;
          }
          setInvalid(false);
          onChange(entry.kind === 'empty' ? null : entry.minorUnits);
        }}
        onFocus={() => {
          setFocused(true);
          if (!invalid) setTyped(priceText(value, currencyCode));
        }}
        onBlur={() => {
          setFocused(false);
          if (!invalid) setTyped(priceText(value, currencyCode));
        }}
      />
      {invalid && (
        <small id={`${idPrefix}-price-problem`} className="field-error">
          {refusal}
        </small>
      )}
    </label>
  );
}

/** A number stored in thousandths; text that is not a number marks the field and keeps the stored figure. */
function ScaledField({
  label,
  value,
  allowNegative,
  hint,
  onChange,
}: {
  label: string;
  value: number | null;
  allowNegative: boolean;
  hint?: string;
  onChange: (value: number | null) => void;
}) {
  const own = useTexts(PRODUCT_EDITOR_TEXTS);
  const [typed, setTyped] = useState(() => scaledText(value));
  const [invalid, setInvalid] = useState(false);
  const hintId = useId();
  const input = useRef<HTMLInputElement>(null);
  useEffect(() => {
    input.current?.setCustomValidity(invalid ? own('measureInvalid') : '');
  }, [invalid, own]);
  const [focused, setFocused] = useState(false);
  const shown = invalid || focused ? typed : scaledText(value);
  return (
    <label>
      <span>{label}</span>
      <input
        ref={input}
        inputMode="decimal"
        aria-invalid={invalid || undefined}
        aria-describedby={hint === undefined ? undefined : hintId}
        value={shown}
        onChange={(event) => {
          setTyped(event.target.value);
          const read = readScaled(event.target.value, allowNegative);
          setInvalid(read === null);
          if (read !== null) onChange(read.value);
        }}
        onFocus={() => {
          setFocused(true);
          if (!invalid) setTyped(scaledText(value));
        }}
        onBlur={() => {
          setFocused(false);
          if (!invalid) setTyped(scaledText(value));
        }}
      />
      {invalid && <small className="field-error">{own('measureInvalid')}</small>}
      {hint !== undefined && (
        <small id={hintId} className="product-editor__hint">
          {hint}
        </small>
      )}
    </label>
  );
}

