import type { ReactNode } from 'react';
import { useTexts } from '../../i18n/texts';
import { useLanguage } from '../../i18n/useLanguage';
import type { ProductStatus } from '../../api/generated/contract';
import { VALUE_STATUSES, type Variable } from './productDocument';
import type { SkuSettings } from './productEditorCommands';
import { PRODUCT_EDITOR_TEXTS } from './productEditorTexts';
import { fieldRules } from '../common/fieldRules';

const SKU_RULES = fieldRules.ProductSkuAction;

interface ChoiceFieldProps<Choice extends string> {
  label: ReactNode;
  value: Choice;
  choices: readonly Choice[];
  /** A choice as shown. */
  text: (choice: Choice) => string;
  required?: boolean;
  disabled?: boolean;
  onChange: (value: Choice) => void;
}

/** A labelled choice among fixed values. */
export function ChoiceField<Choice extends string>({ label, value, choices, text, required, disabled, onChange }: ChoiceFieldProps<Choice>) {
  return (
    <label>
      <span>{label}</span>
      <select
        required={required}
        disabled={disabled}
        value={value}
        onChange={(event) => {
          const choice = choices.find((candidate) => candidate === event.target.value);
          if (choice !== undefined) onChange(choice);
        }}
      >
        {choices.map((choice) => (
          <option key={choice} value={choice}>
            {text(choice)}
          </option>
        ))}
      </select>
    </label>
  );
}

/** A product's or a variant's status: active or archived. */
export function StatusField({ value, onChange }: { value: ProductStatus; onChange: (status: ProductStatus) => void }) {
  const { t } = useLanguage();
  return (
    <ChoiceField
      label={t('productV2.status')}
      value={value}
      choices={VALUE_STATUSES}
      text={(status) => t(status === 'active' ? 'common.active' : 'common.archived')}
      onChange={onChange}
    />
  );
}

/** A sequence number field (1 to 999999999); text that is not one keeps the last number. */
function SequenceInput({ value, onChange }: { value: number; onChange: (value: number) => void }) {
  return (
    <input
      type="number"
      min={1}
      max={999999999}
      step={1}
      required
      value={value}
      onChange={(event) => {
        const number = Number(event.target.value);
        if (Number.isSafeInteger(number) && number >= 1 && number <= 999_999_999) onChange(number);
      }}
    />
  );
}

export function VariableField({ variable, onChange }: { variable: Variable; onChange: (value: string) => void }) {
  const { t } = useLanguage();
  const own = useTexts(PRODUCT_EDITOR_TEXTS);
  const label = variable.label;
  if (variable.variableType === 'boolean' || variable.variableType === 'single_select') {
    const options =
      variable.variableType === 'boolean'
        ? [
            ['true', t('common.yes')],
            ['false', t('common.no')],
          ]
        : variable.options.map((option) => [option, option]);
    return (
      <label>
        <span>{label}</span>
        <select required={variable.required} value={variable.value} onChange={(event) => onChange(event.target.value)}>
          <option value="">{own('empty')}</option>
          {options.map(([value, shown]) => (
            <option key={value} value={value}>
              {shown}
            </option>
          ))}
        </select>
      </label>
    );
  }
  const type = variable.variableType === 'date' ? 'date' : variable.variableType === 'number' ? 'number' : 'text';
  return (
    <label>
      <span>{label}</span>
      <input
        type={type}
        step={type === 'number' ? 'any' : undefined}
        required={variable.required}
        placeholder={variable.variableType === 'multi_select' ? t('productStandard.multiHint') : undefined}
        value={variable.value}
        onChange={(event) => onChange(event.target.value)}
      />
    </label>
  );
}

/** A SKU box with its generate button, for the product and for each variant; `maxLength` is its field's declared limit. */
export function SkuField({
  maxLength,
  value,
  onChange,
  onGenerate,
  generateDisabled = false,
}: {
  maxLength: number;
  value: string;
  onChange: (sku: string) => void;
  onGenerate: () => void;
  generateDisabled?: boolean;
}) {
  const { t } = useLanguage();
  return (
    <div className="product-editor__sku">
      <label>
        <span>
          {t('products.sku')} <b>*</b>
        </span>
        <input required maxLength={maxLength} value={value} onChange={(event) => onChange(event.target.value)} />
      </label>
      <button type="button" className="button button--secondary" disabled={generateDisabled} onClick={onGenerate}>
        {t('productV2.generate')}
      </button>
    </div>
  );
}

/** The numbering that generated SKUs follow, kept with the company. */
export function SkuSettingsPanel({ sku, onChange }: { sku: SkuSettings; onChange: (sku: SkuSettings) => void }) {
  const { t } = useLanguage();
  return (
    <details className="product-editor__panel">
      <summary>{t('productV2.skuSettings')}</summary>
      <div className="form-row">
        <label>
          <span>{t('productV2.prefix')}</span>
          <input maxLength={SKU_RULES.prefix.max} value={sku.prefix} onChange={(event) => onChange({ ...sku, prefix: event.target.value })} />
        </label>
        <label>
          <span>{t('productV2.sequence')}</span>
          <SequenceInput value={sku.nextSequence} onChange={(value) => onChange({ ...sku, nextSequence: value })} />
        </label>
        <label>
          <span>{t('productV2.variantPrefix')}</span>
          <input maxLength={SKU_RULES.variantPrefix.max} value={sku.variantPrefix} onChange={(event) => onChange({ ...sku, variantPrefix: event.target.value })} />
        </label>
        <label>
          <span>{t('productV2.variantSequence')}</span>
          <SequenceInput value={sku.variantSequence} onChange={(value) => onChange({ ...sku, variantSequence: value })} />
        </label>
      </div>
    </details>
  );
}
