import { Trash2 } from 'lucide-react';
import type { ChangeEvent } from 'react';
import { useTexts } from '../../i18n/texts';
import { useLanguage } from '../../i18n/useLanguage';
import { fieldRules } from '../common/fieldRules';
import type { EditedProduct, ImageTarget } from './productDocument';
import type { ProductEdit } from './productEditorState';
import { PRODUCT_EDITOR_TEXTS } from './productEditorTexts';
import { ImageSection } from './ProductPictures';
import { SkuField, StatusField } from './productEditorFields';
import { ValuesEditor } from './ProductValuesEditor';

const CHILD_RULES = fieldRules.ProductChild;
const VALUES_RULES = fieldRules.ProductValues;

export interface ProductVariantsProps {
  idPrefix: string;
  product: EditedProduct;
  companyCurrency: string;
  isNew: boolean;
  newId: () => string;
  edit: (edit: ProductEdit) => void;
  onGenerateSku: (index: number) => void;
  onChooseImages: (target: ImageTarget, event: ChangeEvent<HTMLInputElement>) => void;
  /** Asks before a variant is removed. */
  onRemoveVariant: (index: number) => void;
  /** Asks before a picture is removed. */
  onRemoveImage: (index: number) => void;
}

/** The product's variants, each with its own name, SKU, status, values, cover and description. */
export function ProductVariants({ idPrefix, product, companyCurrency, isNew, newId, edit, onGenerateSku, onChooseImages, onRemoveVariant, onRemoveImage }: ProductVariantsProps) {
  const { t } = useLanguage();
  const own = useTexts(PRODUCT_EDITOR_TEXTS);
  const standard = product.standard;
  return (
    <section className="product-editor__variants" aria-labelledby={`${idPrefix}-variants`}>
      <div className="product-editor__section-heading">
        <h3 id={`${idPrefix}-variants`}>{t('productStandard.variants')}</h3>
        <button type="button" className="button button--secondary" onClick={() => edit({ type: 'addVariant', id: newId() })}>
          {t('productStandard.addVariant')}
        </button>
      </div>
      {standard.variants.map((child, index) => {
        const owner = { kind: 'variant', index } as const;
        return (
          <article key={child.id || index} className="product-editor__variant" aria-label={own('variantNumber', { number: index + 1 })}>
            <div className="product-editor__section-heading">
              <h4>{own('variantNumber', { number: index + 1 })}</h4>
              <button type="button" className="icon-button" aria-label={own('removeVariant', { number: index + 1 })} onClick={() => onRemoveVariant(index)}>
                <Trash2 aria-hidden="true" />
              </button>
            </div>
            <label>
              <span>
                {t('productStandard.variantName')} <b>*</b>
              </span>
              <input required maxLength={CHILD_RULES.name.max} value={child.name} onChange={(event) => edit({ type: 'variantName', index, value: event.target.value })} />
            </label>
            <SkuField
              maxLength={CHILD_RULES.sku.max}
              value={child.sku}
              onChange={(sku) => edit({ type: 'sku', owner, value: sku })}
              onGenerate={() => onGenerateSku(index)}
              generateDisabled={standard.sku.trim() === ''}
            />
            <StatusField value={child.values.status} onChange={(status) => edit({ type: 'values', owner, update: (values) => ({ ...values, status }) })} />
            <ValuesEditor
              idPrefix={`${idPrefix}-child-${index}`}
              values={child.values}
              productType={product.productType}
              companyCurrency={companyCurrency}
              isNew={isNew}
              onChange={(update) => edit({ type: 'values', owner, update })}
            />
            <ImageSection
              title={t('productV2.variantCover')}
              images={child.coverIndex === null ? [] : [child.coverIndex]}
              product={product}
              multiple={false}
              onChoose={(event) => onChooseImages({ kind: 'child', index }, event)}
              onRemove={onRemoveImage}
            />
            <label>
              <span>{t('productV2.description')}</span>
              <textarea
                rows={2}
                maxLength={VALUES_RULES.description.max}
                value={child.values.description}
                onChange={(event) => {
                  const description = event.target.value;
                  edit({ type: 'values', owner, update: (values) => ({ ...values, description }) });
                }}
              />
            </label>
          </article>
        );
      })}
    </section>
  );
}
