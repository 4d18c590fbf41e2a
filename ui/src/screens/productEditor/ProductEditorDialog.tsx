import { useEffect, useId, useReducer, useRef, type ChangeEvent, type FormEvent } from 'react';
import { productSyncMessageKey } from '../../api/productWorkspace';
import type { MessageKey } from '../../i18n/catalog';
import { useTexts } from '../../i18n/texts';
import { useLanguage } from '../../i18n/useLanguage';
import { toast } from '../../lib/toast';
import { ImageRefused, imagePreviewUrl, readImageFiles } from './imageReading';
import { newProduct, variableFields, type ImageTarget } from './productDocument';
import { getMasters, getProduct, getSkuSettings, listVariables, proposeSku, saveProduct } from './productEditorCommands';
import { initialProductEditorState, productEditorReducer, type ProductEdit } from './productEditorState';
import { PRODUCT_EDITOR_TEXTS } from './productEditorTexts';
import { PendingConfirmation } from './ProductEditorConfirmation';
import { SkuSettingsPanel, VariableField } from './productEditorFields';
import { ProductBasics } from './ProductBasics';
import { ImageSection } from './ProductPictures';
import { TaxFields } from './ProductTaxFields';
import { ValuesEditor } from './ProductValuesEditor';
import { ProductVariants } from './ProductVariants';
import './productEditor.css';
import { ModalDialog } from '../common/ModalDialog';
import { fieldRules } from '../common/fieldRules';

export interface ProductEditorDialogProps {
  companyId: string;
  /** The catalogue item opened; null for a new product. */
  itemId: string | null;
  /** The company's currency: new products and prices without a currency use it. */
  currencyCode: string;
  onClose: () => void;
  /** After a save; the caller closes the editor and reloads. */
  onSaved: (itemId: string) => void;
}

const newId = (): string =>
  typeof crypto !== 'undefined' && typeof crypto.randomUUID === 'function'
    ? crypto.randomUUID()
    : '10000000-1000-4000-8000-100000000000'.replace(/[018]/g, (digit) =>
        (Number(digit) ^ (Math.floor(Math.random() * 256) & (15 >> (Number(digit) / 4)))).toString(16),
      );

// The limits the program declares beside the product document's texts.
const PRODUCT_RULES = fieldRules.Product;
const VALUES_RULES = fieldRules.ProductValues;
const OWN_VALUES = { kind: 'product' } as const;

/**
 * The product editor: one product of the company as the workspace's product
 * document (its standard part, children, tax, pictures and Variables), saved
 * whole through the workspace. A new product starts from the defaults in the
 * company's currency. The product changes only through editProduct, the
 * dialog's own state only through productEditorReducer.
 */
export function ProductEditorDialog({ companyId, itemId, currencyCode, onClose, onSaved }: ProductEditorDialogProps) {
  const { t } = useLanguage();
  const own = useTexts(PRODUCT_EDITOR_TEXTS);
  const ids = useId();
  const [state, dispatch] = useReducer(productEditorReducer, null, () => initialProductEditorState(itemId === null ? newProduct(currencyCode) : null));
  const { document, error, busy, progress, sku, masters } = state;
  const running = useRef(false);
  const open = useRef(true);

  // The loads of the open run once; answers that come after closing are dropped.
  useEffect(() => {
    open.current = true;
    if (itemId !== null) {
      getProduct(companyId, itemId, currencyCode).then(
        (loaded) => open.current && dispatch({ type: 'loaded', product: loaded.product, revision: loaded.revision }),
        (failure: unknown) => open.current && dispatch({ type: 'failed', error: productSyncMessageKey(failure) }),
      );
    }
    getSkuSettings(companyId).then(
      (settings) => open.current && dispatch({ type: 'skuSettings', sku: settings }),
      () => undefined,
    );
    listVariables(companyId).then(
      (entries) => open.current && dispatch({ type: 'variables', variables: entries }),
      () => undefined,
    );
    getMasters(companyId).then(
      (answer) => open.current && dispatch({ type: 'masters', masters: answer }),
      () => undefined,
    );
    return () => {
      open.current = false;
    };
  }, [companyId, itemId, currencyCode]);

  const edit = (change: ProductEdit) => dispatch({ type: 'edit', edit: change });
  const fail = (key: MessageKey) => dispatch({ type: 'failed', error: key });

  /** Runs one request at a time; a second is refused while one runs. */
  const exclusive = async (work: () => Promise<void>) => {
    if (running.current) return;
    running.current = true;
    dispatch({ type: 'busy', busy: true });
    try {
      await work();
    } finally {
      running.current = false;
      if (open.current) dispatch({ type: 'busy', busy: false });
    }
  };

  const generateSku = (childIndex: number | null) =>
    exclusive(async () => {
      if (document === null) return;
      try {
        const parent = childIndex === null ? null : document.standard.sku;
        const answer = await proposeSku(companyId, sku, parent);
        if (!open.current) return;
        dispatch({ type: 'skuProposed', nextSequence: answer.nextSequence, variantSequence: answer.variantSequence });
        edit({ type: 'sku', owner: childIndex === null ? OWN_VALUES : { kind: 'variant', index: childIndex }, value: answer.sku });
      } catch (failure) {
        if (open.current) fail(productSyncMessageKey(failure));
      }
    });

  const chooseImages = (target: ImageTarget, event: ChangeEvent<HTMLInputElement>) => {
    const input = event.target;
    const files = Array.from(input.files ?? []);
    input.value = '';
    if (files.length === 0) return;
    const taken = target.kind === 'gallery' ? files.slice(0, 250) : files.slice(0, 1);
    void exclusive(async () => {
      try {
        dispatch({ type: 'progress', progress: 0 });
        const images = await readImageFiles(taken, (share) => open.current && dispatch({ type: 'progress', progress: share }), () => !open.current);
        if (!open.current) return;
        images.forEach((image, at) => {
          const file = taken[at];
          if (file !== undefined) imagePreviewUrl(image, file);
        });
        edit({ type: 'addImages', target, images });
        dispatch({ type: 'failed', error: null });
      } catch (failure) {
        if (open.current) fail(failure instanceof ImageRefused ? 'productSync.imageInvalid' : productSyncMessageKey(failure));
      } finally {
        if (open.current) dispatch({ type: 'progress', progress: null });
      }
    });
  };

  const submit = (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    if (document === null) return;
    const form = event.currentTarget;
    if (!form.checkValidity()) {
      form.reportValidity();
      return;
    }
    void exclusive(async () => {
      try {
        const saved = await saveProduct(companyId, document, itemId, itemId === null ? null : state.revision);
        if (!open.current) return;
        toast.success(t('feedback.saved'));
        dispatch({ type: 'saved' });
        onSaved(saved);
      } catch (failure) {
        if (!open.current) return;
        const key = productSyncMessageKey(failure);
        fail(key);
        toast.error(t(key));
      }
    });
  };

  const requestClose = () => {
    if (running.current) return;
    if (state.dirty) dispatch({ type: 'ask', pending: { kind: 'discard' } });
    else onClose();
  };

  const confirmPending = () => {
    const discard = state.pending?.kind === 'discard';
    dispatch({ type: 'confirmed' });
    if (discard) onClose();
  };

  const askRemoveImage = (index: number) => dispatch({ type: 'ask', pending: { kind: 'image', index } });
  const standard = document?.standard;
  const companyVariables = document === null ? [] : variableFields(state.variables, document.variables);
  const percent = progress === null ? 0 : Math.round(progress * 100);

  return (
    <>
      <ModalDialog
        className="product-editor"
        title={itemId === null ? t('products.new') : t('products.edit')}
        hint={t('productStandard.requiredHint')}
        busy={busy || document === null}
        closeLabel={own('close')}
        closeDisabled={busy}
        onClose={requestClose}
      >
        {error !== null && (
          <p className="product-editor__error field-error" role="alert">
            {t(error)}
          </p>
        )}
        {progress !== null && (
          <div className="product-editor__progress" role="status">
            <progress max={100} value={percent} aria-label={own('reading', { percent })} />
            <span>{own('reading', { percent })}</span>
          </div>
        )}
        {document === null || standard === undefined ? (
          error === null && (
            <p className="product-editor__loading" aria-busy="true">
              {t('products.loading')}
            </p>
          )
        ) : (
          <form className="entity-form product-editor__form" onSubmit={submit} aria-busy={busy}>
            <fieldset className="product-editor__fields" disabled={busy}>
              <ProductBasics
                idPrefix={ids}
                product={document}
                masters={masters}
                edit={edit}
                onGenerateSku={() => void generateSku(null)}
              />
              <SkuSettingsPanel sku={sku} onChange={(settings) => dispatch({ type: 'skuSettings', sku: settings })} />
              <label className="checkbox-row product-editor__switch">
                <input type="checkbox" role="switch" checked={standard.haveVariants} onChange={(event) => edit({ type: 'haveVariants', on: event.target.checked, newId })} />
                <span>{t('productV2.haveVariants')}</span>
              </label>
              {!standard.haveVariants && (
                <ValuesEditor
                  idPrefix={`${ids}-own`}
                  values={standard.values}
                  productType={document.productType}
                  companyCurrency={currencyCode}
                  isNew={itemId === null}
                  onChange={(update) => edit({ type: 'values', owner: OWN_VALUES, update })}
                />
              )}
              <TaxFields idPrefix={ids} product={document} masters={masters} onChange={(update) => edit({ type: 'document', update })} />
              <ImageSection
                title={t('productV2.cover')}
                images={standard.coverIndex === null ? [] : [standard.coverIndex]}
                product={document}
                multiple={false}
                onChoose={(event) => chooseImages({ kind: 'cover' }, event)}
                onRemove={askRemoveImage}
              />
              <ImageSection
                title={t('productV2.gallery')}
                images={standard.galleryIndexes}
                product={document}
                multiple
                onChoose={(event) => chooseImages({ kind: 'gallery' }, event)}
                onRemove={askRemoveImage}
              />
              <label>
                <span>{t('productV2.description')}</span>
                <textarea
                  rows={3}
                  maxLength={VALUES_RULES.description.max}
                  value={standard.values.description}
                  onChange={(event) => {
                    const description = event.target.value;
                    edit({ type: 'values', owner: OWN_VALUES, update: (values) => ({ ...values, description }) });
                  }}
                />
              </label>
              <div className="product-editor__checks">
                <label className="checkbox-row">
                  <input type="checkbox" checked={document.isSellable} onChange={(event) => edit({ type: 'flag', name: 'isSellable', value: event.target.checked })} />
                  <span>{t('productStandard.sellable')}</span>
                </label>
                <label className="checkbox-row">
                  <input type="checkbox" checked={document.isPurchasable} onChange={(event) => edit({ type: 'flag', name: 'isPurchasable', value: event.target.checked })} />
                  <span>{t('productStandard.purchasable')}</span>
                </label>
              </div>
              {standard.haveVariants && (
                <ProductVariants
                  idPrefix={ids}
                  product={document}
                  companyCurrency={currencyCode}
                  isNew={itemId === null}
                  newId={newId}
                  edit={edit}
                  onGenerateSku={(index) => void generateSku(index)}
                  onChooseImages={chooseImages}
                  onRemoveVariant={(index) => dispatch({ type: 'ask', pending: { kind: 'variant', index } })}
                  onRemoveImage={askRemoveImage}
                />
              )}
              <section className="product-editor__variables" aria-labelledby={`${ids}-variables`}>
                <h3 id={`${ids}-variables`}>{t('productStandard.variables')}</h3>
                {companyVariables.length === 0 ? (
                  <p className="field-help-inline">{own('variablesEmpty')}</p>
                ) : (
                  companyVariables.map(([key, variable]) => (
                    <VariableField key={key} variable={variable} onChange={(value) => edit({ type: 'variable', key, variable, value })} />
                  ))
                )}
              </section>
              <label>
                <span>{t('productStandard.notes')}</span>
                <textarea rows={3} maxLength={PRODUCT_RULES.notes.max} value={document.notes} onChange={(event) => edit({ type: 'text', name: 'notes', value: event.target.value })} />
              </label>
            </fieldset>
            <div className="dialog-actions">
              <button type="button" className="button button--secondary" disabled={busy} onClick={requestClose}>
                {t('common.cancel')}
              </button>
              <button type="submit" className="button button--primary" disabled={busy}>
                {busy && progress === null ? t('products.saving') : t('products.save')}
              </button>
            </div>
          </form>
        )}
      </ModalDialog>
      {state.pending !== null && (
        <PendingConfirmation pending={state.pending} product={document} onCancel={() => dispatch({ type: 'ask', pending: null })} onConfirm={confirmPending} />
      )}
    </>
  );
}
