import { Trash2 } from 'lucide-react';
import { useEffect, useId, useRef, useState, type ChangeEvent, type FormEvent, type ReactNode } from 'react';
import { productSyncMessageKey } from '../../api/productWorkspace';
import { FileUploadField } from '../../components/FileUploadField';
import type { MessageKey } from '../../i18n/catalog';
import { useTexts } from '../../i18n/texts';
import { useLanguage } from '../../i18n/useLanguage';
import { minorUnitStep } from '../../lib/currency';
import { toast } from '../../lib/toast';
import { ConfirmDialog } from '../../shell/ConfirmDialog';
import { ImageRefused, imagePreviewUrl, readImageFiles } from './imageReading';
import {
  addChild,
  addImages,
  currencyFieldText,
  DIMENSION_UNITS,
  editChild,
  companyTax,
  editTax,
  newProduct,
  priceCurrency,
  priceDecimals,
  priceText,
  PRODUCT_IMAGE_TYPES,
  PRODUCT_TYPES,
  readPriceText,
  readScaled,
  readTaxPercent,
  removeChild,
  removeImage,
  scaledText,
  TAX_MODES,
  usesValidity,
  validityInOrder,
  VALUE_STATUSES,
  variableFields,
  withCurrency,
  withHaveVariants,
  withTaxInclusion,
  withVariableValue,
  type EditedProduct,
  type ImageTarget,
  type Values,
  type Variable,
} from './productDocument';
import {
  DEFAULT_SKU_SETTINGS,
  getMasters,
  getProduct,
  getSkuSettings,
  listVariables,
  proposeSku,
  saveProduct,
  type Masters,
  type SkuSettings,
} from './productEditorCommands';
import { PRODUCT_EDITOR_TEXTS } from './productEditorTexts';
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

type Pending = { kind: 'variant'; index: number } | { kind: 'image'; index: number } | { kind: 'discard' };

const newId = (): string =>
  typeof crypto !== 'undefined' && typeof crypto.randomUUID === 'function'
    ? crypto.randomUUID()
    : '10000000-1000-4000-8000-100000000000'.replace(/[018]/g, (digit) =>
        (Number(digit) ^ (Math.floor(Math.random() * 256) & (15 >> (Number(digit) / 4)))).toString(16),
      );

const EMPTY_MASTERS: Masters = { categories: [], brands: [], taxes: [] };

// The limits the program declares beside the product document's and the SKU action's texts.
const PRODUCT_RULES = fieldRules.Product;
const VALUES_RULES = fieldRules.ProductValues;
const CHILD_RULES = fieldRules.ProductChild;
const SKU_RULES = fieldRules.ProductSkuAction;

/**
 * The product editor: one product of the company as the workspace's product
 * document (its standard part, children, tax, pictures and Variables), saved
 * whole through the workspace. A new product starts from the defaults in the
 * company's currency.
 */
export function ProductEditorDialog({ companyId, itemId, currencyCode, onClose, onSaved }: ProductEditorDialogProps) {
  const { t } = useLanguage();
  const own = useTexts(PRODUCT_EDITOR_TEXTS);
  const ids = useId();
  const [document, setDocument] = useState<EditedProduct | null>(() => (itemId === null ? newProduct(currencyCode) : null));
  const [revision, setRevision] = useState<number | null>(null);
  const [error, setError] = useState<MessageKey | null>(null);
  const [busy, setBusy] = useState(false);
  const [progress, setProgress] = useState<number | null>(null);
  const [dirty, setDirty] = useState(false);
  const [sku, setSku] = useState<SkuSettings>(DEFAULT_SKU_SETTINGS);
  const [masters, setMasters] = useState<Masters>(EMPTY_MASTERS);
  const [variables, setVariables] = useState<Awaited<ReturnType<typeof listVariables>>>([]);
  const [pending, setPending] = useState<Pending | null>(null);
  const running = useRef(false);
  const open = useRef(true);

  // The loads of the open run once; answers that come after closing are dropped.
  useEffect(() => {
    open.current = true;
    if (itemId !== null) {
      getProduct(companyId, itemId, currencyCode).then(
        (loaded) => {
          if (!open.current) return;
          setDocument(loaded.product);
          setRevision(loaded.revision);
        },
        (failure: unknown) => {
          if (open.current) setError(productSyncMessageKey(failure));
        },
      );
    }
    getSkuSettings(companyId).then(
      (settings) => open.current && setSku(settings),
      () => undefined,
    );
    listVariables(companyId).then(
      (entries) => open.current && setVariables(entries),
      () => undefined,
    );
    getMasters(companyId).then(
      (answer) => open.current && setMasters(answer),
      () => undefined,
    );
    return () => {
      open.current = false;
    };
  }, [companyId, itemId, currencyCode]);

  const change = (update: (current: EditedProduct) => EditedProduct) => {
    setDocument((current) => (current === null ? current : update(current)));
    setDirty(true);
  };
  const changeValues = (update: (values: Values) => Values) =>
    change((current) => ({ ...current, standard: { ...current.standard, values: update(current.standard.values) } }));

  /** Runs one request at a time; a second is refused while one runs. */
  const exclusive = async (work: () => Promise<void>) => {
    if (running.current) return;
    running.current = true;
    setBusy(true);
    try {
      await work();
    } finally {
      running.current = false;
      if (open.current) setBusy(false);
    }
  };

  const failWith = (failure: unknown, withToast: boolean) => {
    const key = productSyncMessageKey(failure);
    setError(key);
    if (withToast) toast.error(t(key));
  };

  const generateSku = (childIndex: number | null) =>
    exclusive(async () => {
      if (document === null) return;
      try {
        const parent = childIndex === null ? null : document.standard.sku;
        const answer = await proposeSku(companyId, sku, parent);
        if (!open.current) return;
        setSku((current) => ({ ...current, nextSequence: answer.nextSequence, variantSequence: answer.variantSequence }));
        if (childIndex === null) change((current) => ({ ...current, standard: { ...current.standard, sku: answer.sku } }));
        else change((current) => editChild(current, childIndex, (child) => ({ ...child, sku: answer.sku })));
      } catch (failure) {
        if (open.current) failWith(failure, false);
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
        setProgress(0);
        const images = await readImageFiles(taken, (share) => open.current && setProgress(share), () => !open.current);
        if (!open.current) return;
        images.forEach((image, at) => {
          const file = taken[at];
          if (file !== undefined) imagePreviewUrl(image, file);
        });
        change((current) => addImages(current, target, images));
        setError(null);
      } catch (failure) {
        if (open.current) setError(failure instanceof ImageRefused ? 'productSync.imageInvalid' : productSyncMessageKey(failure));
      } finally {
        if (open.current) setProgress(null);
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
        const saved = await saveProduct(companyId, document, itemId, itemId === null ? null : revision);
        if (!open.current) return;
        toast.success(t('feedback.saved'));
        setDirty(false);
        onSaved(saved);
      } catch (failure) {
        if (open.current) failWith(failure, true);
      }
    });
  };

  const requestClose = () => {
    if (running.current) return;
    if (dirty) setPending({ kind: 'discard' });
    else onClose();
  };

  const confirmPending = () => {
    if (pending === null) return;
    if (pending.kind === 'discard') {
      setPending(null);
      onClose();
      return;
    }
    if (pending.kind === 'variant') change((current) => removeChild(current, pending.index));
    else change((current) => removeImage(current, pending.index));
    setPending(null);
  };

  const title = itemId === null ? t('products.new') : t('products.edit');
  const standard = document?.standard;
  const companyVariables = document === null ? [] : variableFields(variables, document.variables);

  return (
    <>
      <ModalDialog
        className="product-editor"
        title={title}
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
            <progress max={100} value={Math.round(progress * 100)} aria-label={own('reading', { percent: Math.round(progress * 100) })} />
            <span>{own('reading', { percent: Math.round(progress * 100) })}</span>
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
              <div className="form-row">
                <ChoiceField
                  label={
                    <>
                      {t('products.type')} <b>*</b>
                    </>
                  }
                  required
                  value={document.productType}
                  choices={PRODUCT_TYPES}
                  text={(type) => t(`productStandard.${type}` as MessageKey)}
                  onChange={(productType) => change((current) => ({ ...current, productType }))}
                />
                <StatusField value={standard.values.status} onChange={(status) => changeValues((values) => ({ ...values, status }))} />
              </div>
              <SkuField
                maxLength={fieldRules.ProductDetails.sku.max}
                value={standard.sku}
                onChange={(sku) => change((current) => ({ ...current, standard: { ...current.standard, sku } }))}
                onGenerate={() => void generateSku(null)}
              />
              <label>
                <span>
                  {t('products.name')} <b>*</b>
                </span>
                <input
                  required
                  maxLength={PRODUCT_RULES.name.max}
                  autoFocus
                  value={document.name}
                  onChange={(event) => change((current) => ({ ...current, name: event.target.value }))}
                />
              </label>
              <div className="form-row">
                <label>
                  <span>{t('productV2.category')}</span>
                  <input
                    maxLength={PRODUCT_RULES.category.max}
                    list={`${ids}-categories`}
                    value={document.category.join(' / ')}
                    onChange={(event) => change((current) => ({ ...current, category: event.target.value === '' ? [] : [event.target.value] }))}
                  />
                  <datalist id={`${ids}-categories`}>
                    {masters.categories.map((name) => (
                      <option key={name} value={name} />
                    ))}
                  </datalist>
                </label>
                <label>
                  <span>{t('productStandard.brand')}</span>
                  <input
                    maxLength={PRODUCT_RULES.brand.max}
                    list={`${ids}-brands`}
                    value={document.brand ?? ''}
                    onChange={(event) => change((current) => ({ ...current, brand: event.target.value === '' ? null : event.target.value }))}
                  />
                  <datalist id={`${ids}-brands`}>
                    {masters.brands.map((name) => (
                      <option key={name} value={name} />
                    ))}
                  </datalist>
                </label>
              </div>
              <details className="product-editor__panel">
                <summary>{t('productV2.skuSettings')}</summary>
                <div className="form-row">
                  <label>
                    <span>{t('productV2.prefix')}</span>
                    <input maxLength={SKU_RULES.prefix.max} value={sku.prefix} onChange={(event) => setSku({ ...sku, prefix: event.target.value })} />
                  </label>
                  <label>
                    <span>{t('productV2.sequence')}</span>
                    <SequenceInput value={sku.nextSequence} onChange={(value) => setSku({ ...sku, nextSequence: value })} />
                  </label>
                  <label>
                    <span>{t('productV2.variantPrefix')}</span>
                    <input maxLength={SKU_RULES.variantPrefix.max} value={sku.variantPrefix} onChange={(event) => setSku({ ...sku, variantPrefix: event.target.value })} />
                  </label>
                  <label>
                    <span>{t('productV2.variantSequence')}</span>
                    <SequenceInput value={sku.variantSequence} onChange={(value) => setSku({ ...sku, variantSequence: value })} />
                  </label>
                </div>
              </details>
              <label className="checkbox-row product-editor__switch">
                <input
                  type="checkbox"
                  role="switch"
                  checked={standard.haveVariants}
                  onChange={(event) => change((current) => withHaveVariants(current, event.target.checked, newId))}
                />
                <span>{t('productV2.haveVariants')}</span>
              </label>
              {!standard.haveVariants && (
                <ValuesEditor
                  idPrefix={`${ids}-own`}
                  values={standard.values}
                  productType={document.productType}
                  companyCurrency={currencyCode}
                  isNew={itemId === null}
                  onChange={changeValues}
                />
              )}
              <TaxFields
                idPrefix={ids}
                product={document}
                masters={masters}
                onChange={change}
              />
              <ImageSection
                title={t('productV2.cover')}
                images={standard.coverIndex === null ? [] : [standard.coverIndex]}
                product={document}
                multiple={false}
                onChoose={(event) => chooseImages({ kind: 'cover' }, event)}
                onRemove={(index) => setPending({ kind: 'image', index })}
              />
              <ImageSection
                title={t('productV2.gallery')}
                images={standard.galleryIndexes}
                product={document}
                multiple
                onChoose={(event) => chooseImages({ kind: 'gallery' }, event)}
                onRemove={(index) => setPending({ kind: 'image', index })}
              />
              <label>
                <span>{t('productV2.description')}</span>
                <textarea
                  rows={3}
                  maxLength={VALUES_RULES.description.max}
                  value={standard.values.description}
                  onChange={(event) => changeValues((values) => ({ ...values, description: event.target.value }))}
                />
              </label>
              <div className="product-editor__checks">
                <label className="checkbox-row">
                  <input type="checkbox" checked={document.isSellable} onChange={(event) => change((current) => ({ ...current, isSellable: event.target.checked }))} />
                  <span>{t('productStandard.sellable')}</span>
                </label>
                <label className="checkbox-row">
                  <input
                    type="checkbox"
                    checked={document.isPurchasable}
                    onChange={(event) => change((current) => ({ ...current, isPurchasable: event.target.checked }))}
                  />
                  <span>{t('productStandard.purchasable')}</span>
                </label>
              </div>
              {standard.haveVariants && (
                <section className="product-editor__variants" aria-labelledby={`${ids}-variants`}>
                  <div className="product-editor__section-heading">
                    <h3 id={`${ids}-variants`}>{t('productStandard.variants')}</h3>
                    <button type="button" className="button button--secondary" onClick={() => change((current) => addChild(current, newId()))}>
                      {t('productStandard.addVariant')}
                    </button>
                  </div>
                  {standard.variants.map((child, index) => (
                    <article key={child.id || index} className="product-editor__variant" aria-label={own('variantNumber', { number: index + 1 })}>
                      <div className="product-editor__section-heading">
                        <h4>{own('variantNumber', { number: index + 1 })}</h4>
                        <button
                          type="button"
                          className="icon-button"
                          aria-label={own('removeVariant', { number: index + 1 })}
                          onClick={() => setPending({ kind: 'variant', index })}
                        >
                          <Trash2 aria-hidden="true" />
                        </button>
                      </div>
                      <label>
                        <span>
                          {t('productStandard.variantName')} <b>*</b>
                        </span>
                        <input
                          required
                          maxLength={CHILD_RULES.name.max}
                          value={child.name}
                          onChange={(event) => change((current) => editChild(current, index, (entry) => ({ ...entry, name: event.target.value })))}
                        />
                      </label>
                      <SkuField
                        maxLength={CHILD_RULES.sku.max}
                        value={child.sku}
                        onChange={(sku) => change((current) => editChild(current, index, (entry) => ({ ...entry, sku })))}
                        onGenerate={() => void generateSku(index)}
                        generateDisabled={standard.sku.trim() === ''}
                      />
                      <StatusField
                        value={child.values.status}
                        onChange={(status) => change((current) => editChild(current, index, (entry) => ({ ...entry, values: { ...entry.values, status } })))}
                      />
                      <ValuesEditor
                        idPrefix={`${ids}-child-${index}`}
                        values={child.values}
                        productType={document.productType}
                        companyCurrency={currencyCode}
                        isNew={itemId === null}
                        onChange={(update) => change((current) => editChild(current, index, (entry) => ({ ...entry, values: update(entry.values) })))}
                      />
                      <ImageSection
                        title={t('productV2.variantCover')}
                        images={child.coverIndex === null ? [] : [child.coverIndex]}
                        product={document}
                        multiple={false}
                        onChoose={(event) => chooseImages({ kind: 'child', index }, event)}
                        onRemove={(imageIndex) => setPending({ kind: 'image', index: imageIndex })}
                      />
                      <label>
                        <span>{t('productV2.description')}</span>
                        <textarea
                          rows={2}
                          maxLength={VALUES_RULES.description.max}
                          value={child.values.description}
                          onChange={(event) =>
                            change((current) =>
                              editChild(current, index, (entry) => ({ ...entry, values: { ...entry.values, description: event.target.value } })),
                            )
                          }
                        />
                      </label>
                    </article>
                  ))}
                </section>
              )}
              <section className="product-editor__variables" aria-labelledby={`${ids}-variables`}>
                <h3 id={`${ids}-variables`}>{t('productStandard.variables')}</h3>
                {companyVariables.length === 0 ? (
                  <p className="field-help-inline">{own('variablesEmpty')}</p>
                ) : (
                  companyVariables.map(([key, variable]) => (
                    <VariableField key={key} variable={variable} onChange={(value) => change((current) => withVariableValue(current, key, variable, value))} />
                  ))
                )}
              </section>
              <label>
                <span>{t('productStandard.notes')}</span>
                <textarea rows={3} maxLength={PRODUCT_RULES.notes.max} value={document.notes} onChange={(event) => change((current) => ({ ...current, notes: event.target.value }))} />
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
      {pending !== null && (
        <PendingConfirmation
          pending={pending}
          product={document}
          onCancel={() => setPending(null)}
          onConfirm={confirmPending}
        />
      )}
    </>
  );
}

function PendingConfirmation({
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

/** A sequence number field (1 to 999999999); text that is not one keeps the last number. */
interface ChoiceFieldProps<Choice extends string> {
  label: ReactNode;
  value: string;
  choices: readonly Choice[];
  /** A choice as shown. */
  text: (choice: Choice) => string;
  required?: boolean;
  disabled?: boolean;
  onChange: (value: string) => void;
}

/** A labelled choice among fixed values. */
function ChoiceField<Choice extends string>({ label, value, choices, text, required, disabled, onChange }: ChoiceFieldProps<Choice>) {
  return (
    <label>
      <span>{label}</span>
      <select required={required} disabled={disabled} value={value} onChange={(event) => onChange(event.target.value)}>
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
function StatusField({ value, onChange }: { value: string; onChange: (status: string) => void }) {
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

interface ValuesEditorProps {
  idPrefix: string;
  values: Values;
  productType: string;
  companyCurrency: string;
  isNew: boolean;
  onChange: (update: (values: Values) => Values) => void;
}

/** The values of the product or of one variant: currency, price, stock, and measures or validity. */
function ValuesEditor({ idPrefix, values, productType, companyCurrency, isNew, onChange }: ValuesEditorProps) {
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
              <input
                type="date"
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
      <input
        ref={input}
        type="date"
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

function TaxFields({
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

function ImageSection({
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

function VariableField({ variable, onChange }: { variable: Variable; onChange: (value: string) => void }) {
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
function SkuField({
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
