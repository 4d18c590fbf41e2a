import type { ChangeEvent, ReactNode } from 'react';
import { FileUploadField } from '../../components/FileUploadField';
import { useTexts } from '../../i18n/texts';
import { useLanguage } from '../../i18n/useLanguage';
import { imagePreviewUrl } from './imageReading';
import { PRODUCT_IMAGE_TYPES, type EditedProduct } from './productDocument';
import { PRODUCT_EDITOR_TEXTS } from './productEditorTexts';

/** One picture slot of the product (its cover, its gallery or a variant's cover): the pictures in it and a box to add more. */
export function ImageSection({
  title,
  images,
  product,
  multiple,
  onChoose,
  onRemove,
}: {
  title: string;
  images: number[];
  product: EditedProduct;
  multiple: boolean;
  onChoose: (event: ChangeEvent<HTMLInputElement>) => void;
  onRemove: (index: number) => void;
}): ReactNode {
  const { t } = useLanguage();
  const own = useTexts(PRODUCT_EDITOR_TEXTS);
  return (
    <div className="product-editor__images">
      <FileUploadField
        label={`${title}: ${t('productV2.addImage')}`}
        hint={own('imageHint')}
        action={own('browse')}
        accept={PRODUCT_IMAGE_TYPES.join(',')}
        multiple={multiple}
        fileName={null}
        onChange={onChoose}
      />
      {images.length > 0 && (
        <ul className="product-editor__thumbs">
          {images.map((index) => {
            const image = product.images[index];
            if (image === undefined) return null;
            return (
              <li key={index}>
                <img src={imagePreviewUrl(image)} alt={image.displayName} decoding="async" loading="lazy" />
                <button type="button" className="button button--secondary" aria-label={own('removeImage', { name: image.displayName })} onClick={() => onRemove(index)}>
                  {t('productStandard.remove')}
                </button>
              </li>
            );
          })}
        </ul>
      )}
    </div>
  );
}

