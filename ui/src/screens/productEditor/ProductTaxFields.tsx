import { useState } from 'react';
import { useTexts } from '../../i18n/texts';
import { useLanguage } from '../../i18n/useLanguage';
import { companyTax, editTax, readTaxPercent, TAX_MODES, withTaxInclusion, type EditedProduct } from './productDocument';
import type { Masters } from './productEditorCommands';
import { PRODUCT_EDITOR_TEXTS } from './productEditorTexts';
import { ChoiceField } from './productEditorFields';
import { fieldRules } from '../common/fieldRules';

/** The product's tax: a tax of the company chosen by name (its rate and treatment then fixed), or a new one. */
export function TaxFields({
  idPrefix,
  product,
  masters,
  onChange,
}: {
  idPrefix: string;
  product: EditedProduct;
  masters: Masters;
  onChange: (update: (current: EditedProduct) => EditedProduct) => void;
}) {
  const { t } = useLanguage();
  const own = useTexts(PRODUCT_EDITOR_TEXTS);
  const [rateText, setRateText] = useState<string | null>(null);
  const rate = product.tax === null ? '' : String(product.tax.rateBasisPoints / 100);
  const existing = product.tax === null ? undefined : companyTax(masters.taxes, product.tax.name);
  const hintId = `${idPrefix}-tax-hint`;
  const hint =
    product.tax === null
      ? null
      : existing !== undefined
        ? own('taxExisting', { name: existing.name })
        : own('taxNew', { name: product.tax.name });
  return (
    <div className="form-row product-editor__tax">
      <label>
        <span>{t('productV2.taxName')}</span>
        <input
          maxLength={fieldRules.ProductTax.name.max}
          list={`${idPrefix}-taxes`}
          value={product.tax?.name ?? ''}
          aria-describedby={hint === null ? undefined : hintId}
          onChange={(event) => {
            setRateText(null);
            onChange((current) => editTax(current, masters.taxes, { name: event.target.value }));
          }}
        />
        <datalist id={`${idPrefix}-taxes`}>
          {masters.taxes.map((tax) => (
            <option key={tax.name} value={tax.name}>
              {`${tax.name} ${tax.rateBasisPoints / 100}%`}
            </option>
          ))}
        </datalist>
      </label>
      <label>
        <span>{t('productV2.taxRate')}</span>
        <input
          type="number"
          min={0}
          max={10000}
          step={0.01}
          readOnly={existing !== undefined}
          value={rateText ?? rate}
          onChange={(event) => {
            setRateText(event.target.value);
            const basisPoints = readTaxPercent(event.target.value === '' ? '0' : event.target.value);
            if (basisPoints !== null) onChange((current) => editTax(current, masters.taxes, { rateBasisPoints: basisPoints }));
          }}
        />
      </label>
      <ChoiceField
        label={t('productV2.taxMode')}
        value={product.standard.taxInclusion}
        choices={TAX_MODES}
        disabled={existing !== undefined}
        text={(mode) => t(mode === 'exclusive' ? 'productV2.exclusive' : 'productV2.inclusive')}
        onChange={(mode) => onChange((current) => withTaxInclusion(current, mode, masters.taxes))}
      />
      {hint !== null && (
        <small id={hintId} className="product-editor__hint product-editor__tax-hint">
          {hint}
        </small>
      )}
    </div>
  );
}

