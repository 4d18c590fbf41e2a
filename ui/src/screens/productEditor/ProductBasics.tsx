import type { MessageKey } from '../../i18n/catalog';
import { useLanguage } from '../../i18n/useLanguage';
import { fieldRules } from '../common/fieldRules';
import { PRODUCT_TYPES, type EditedProduct } from './productDocument';
import type { Masters } from './productEditorCommands';
import { ChoiceField, SkuField, StatusField } from './productEditorFields';
import type { ProductEdit } from './productEditorState';

const PRODUCT_RULES = fieldRules.Product;
const OWN_VALUES = { kind: 'product' } as const;

export interface ProductBasicsProps {
  idPrefix: string;
  product: EditedProduct;
  masters: Masters;
  edit: (edit: ProductEdit) => void;
  onGenerateSku: () => void;
}

/** What names the product: its type and status, SKU, name, category and brand (the last two offered from the company's own). */
export function ProductBasics({ idPrefix, product, masters, edit, onGenerateSku }: ProductBasicsProps) {
  const { t } = useLanguage();
  const standard = product.standard;
  return (
    <>
      <div className="form-row">
        <ChoiceField
          label={
            <>
              {t('products.type')} <b>*</b>
            </>
          }
          required
          value={product.productType}
          choices={PRODUCT_TYPES}
          text={(type) => t(`productStandard.${type}` as MessageKey)}
          onChange={(productType) => edit({ type: 'productType', value: productType })}
        />
        <StatusField value={standard.values.status} onChange={(status) => edit({ type: 'values', owner: OWN_VALUES, update: (values) => ({ ...values, status }) })} />
      </div>
      <SkuField
        maxLength={fieldRules.ProductDetails.sku.max}
        value={standard.sku}
        onChange={(value) => edit({ type: 'sku', owner: OWN_VALUES, value })}
        onGenerate={onGenerateSku}
      />
      <label>
        <span>
          {t('products.name')} <b>*</b>
        </span>
        <input required maxLength={PRODUCT_RULES.name.max} autoFocus value={product.name} onChange={(event) => edit({ type: 'text', name: 'name', value: event.target.value })} />
      </label>
      <div className="form-row">
        <label>
          <span>{t('productV2.category')}</span>
          <input
            maxLength={PRODUCT_RULES.category.max}
            list={`${idPrefix}-categories`}
            value={product.category.join(' / ')}
            onChange={(event) => edit({ type: 'category', value: event.target.value })}
          />
          <datalist id={`${idPrefix}-categories`}>
            {masters.categories.map((name) => (
              <option key={name} value={name} />
            ))}
          </datalist>
        </label>
        <label>
          <span>{t('productStandard.brand')}</span>
          <input maxLength={PRODUCT_RULES.brand.max} list={`${idPrefix}-brands`} value={product.brand ?? ''} onChange={(event) => edit({ type: 'brand', value: event.target.value })} />
          <datalist id={`${idPrefix}-brands`}>
            {masters.brands.map((name) => (
              <option key={name} value={name} />
            ))}
          </datalist>
        </label>
      </div>
    </>
  );
}
