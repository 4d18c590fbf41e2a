import { useTexts } from '../../i18n/texts';
import { useLanguage } from '../../i18n/useLanguage';
import { ConfirmDialog } from '../../shell/ConfirmDialog';
import type { EditedProduct } from './productDocument';
import type { Pending } from './productEditorState';
import { PRODUCT_EDITOR_TEXTS } from './productEditorTexts';

/** The question asked before a variant or a picture is removed, or unsaved edits are discarded. */
export function PendingConfirmation({
  pending,
  product,
  onCancel,
  onConfirm,
}: {
  pending: Pending;
  product: EditedProduct | null;
  onCancel: () => void;
  onConfirm: () => void;
}) {
  const { t } = useLanguage();
  const own = useTexts(PRODUCT_EDITOR_TEXTS);
  if (pending.kind === 'discard')
    return (
      <ConfirmDialog
        title={own('discardTitle')}
        message={t('productStandard.unsaved')}
        confirmLabel={own('discard')}
        cancelLabel={own('keepEditing')}
        onCancel={onCancel}
        onConfirm={onConfirm}
      />
    );
  if (pending.kind === 'variant') {
    const child = product?.standard.variants[pending.index];
    const name = child === undefined || child.name.trim() === '' ? own('unnamedVariant') : child.name;
    return (
      <ConfirmDialog
        title={own('removeVariantTitle')}
        message={own('removeVariantMessage', { name })}
        confirmLabel={t('productStandard.remove')}
        cancelLabel={t('common.cancel')}
        onCancel={onCancel}
        onConfirm={onConfirm}
      />
    );
  }
  const image = product?.images[pending.index];
  return (
    <ConfirmDialog
      title={own('removeImageTitle')}
      message={own('removeImageMessage', { name: image?.displayName ?? '' })}
      confirmLabel={t('productStandard.remove')}
      cancelLabel={t('common.cancel')}
      onCancel={onCancel}
      onConfirm={onConfirm}
    />
  );
}

