// The product document the editor works on (the workspace's exchange model,
// with its standard part) and the editor's rules on it: defaults, currency
// and price texts, scaled measures, tax entry, variants and the image list.
// Pure functions: every change answers a new document.
import type {
  Child,
  Details,
  Image,
  MasterTax,
  Product as ContractProduct,
  ProductVariableEntry,
  StockEvent,
  Tax,
  TaxCalculationType,
  Values,
  Variable,
} from '../../api/generated/contract';
import { currencyExponent } from '../../lib/currency';
import { enumTexts } from '../../api/generated/contract';
import { formatMinorUnits, parseMinorUnits, parseSignedThousandths } from '../../lib/money';

// The document's records are the contract's: the workspace's exchange model
// as the program writes it.
export type { Child, Details, StockEvent, Tax, Values, Variable };
export type ProductImage = Image;
export type Product = ContractProduct;

/** A product document whose standard part is present: what the editor edits. */
export type EditedProduct = Product & { standard: Details };

export const PRODUCT_TYPES = enumTexts.ProductType;
export const DIMENSION_UNITS = enumTexts.DimensionUnit;
export const VALUE_STATUSES = enumTexts.ProductStatus;
export const TAX_MODES = enumTexts.TaxCalculationType;

export function defaultValues(currencyCode: string): Values {
  return {
    currencyCode,
    priceMinorUnits: null,
    stocksScaled: null,
    validFrom: null,
    validTo: null,
    lengthScaled: null,
    widthScaled: null,
    heightScaled: null,
    dimensionUnit: 'cm',
    weightScaled: null,
    weightUnit: '',
    description: '',
    status: 'active',
  };
}

function defaultDetails(currencyCode: string): Details {
  return {
    sku: '',
    haveVariants: false,
    taxInclusion: 'exclusive',
    values: defaultValues(currencyCode),
    variants: [],
    coverIndex: null,
    galleryIndexes: [],
    stockEvents: [],
  };
}

/** The document of a new product in the company's currency. */
export function newProduct(currencyCode: string): EditedProduct {
  return {
    standard: defaultDetails(currencyCode),
    name: '',
    productType: 'physical',
    currencyCode,
    shortDescription: '',
    longDescription: '',
    notes: '',
    category: [],
    brand: null,
    tax: null,
    isSellable: true,
    isPurchasable: true,
    units: [{ code: 'EA', name: 'Each', symbol: 'ea', precision: 0 }],
    conversions: [],
    priceLists: [],
    variants: [
      {
        name: '',
        sku: '',
        optionValues: {},
        baseUnitCode: 'EA',
        saleUnitCode: 'EA',
        purchaseUnitCode: 'EA',
        costMinorUnits: null,
        status: 'active',
        codes: [],
        prices: [],
        weightScaled: null,
        dimensions: {},
        variables: {},
      },
    ],
    variables: {},
    images: [],
  };
}

/** A new child variant with a fresh identity. */
export function newChild(currencyCode: string, id: string): Child {
  return { id, name: '', sku: '', values: defaultValues(currencyCode), coverIndex: null };
}

// ------------------------------------------------------------ the document

/**
 * The editor's document from the workspace's "get" answer (read strictly by
 * the contract): a product without a standard part gets the default one in
 * its currency, a product without a currency or a type takes the company's
 * currency and "physical".
 */
export function editedProduct(product: Product, fallbackCurrency: string): EditedProduct {
  const currencyCode = product.currencyCode || fallbackCurrency;
  return {
    ...product,
    currencyCode,
    productType: product.productType || 'physical',
    standard: product.standard ?? defaultDetails(currencyCode),
  };
}

// ---------------------------------------------------------- texts of fields

/** The text a currency field keeps: letters only, upper-cased, at most three. */
export function currencyFieldText(typed: string): string {
  return typed
    .replace(/[^A-Za-z]/g, '')
    .toUpperCase()
    .slice(0, 3);
}

/** Values with another currency: a price of the old currency does not carry over. */
export function withCurrency(values: Values, typed: string): Values {
  const currencyCode = currencyFieldText(typed);
  if (currencyCode === values.currencyCode) return values;
  return { ...values, currencyCode, priceMinorUnits: null };
}

/** The currency a price is entered in: the values' own, else the company's. */
export function priceCurrency(values: Values, companyCurrency: string): string {
  return /^[A-Z]{3}$/.test(values.currencyCode) ? values.currencyCode : companyCurrency;
}

/** How a typed price reads: empty (no price), an amount of minor units, or refused. */
export type PriceEntry = { kind: 'empty' } | { kind: 'amount'; minorUnits: number } | { kind: 'invalid' };

/**
 * A typed price in the currency's own digits: digits with an optional point
 * and at most as many decimals as the currency has (none for JPY, three for
 * KWD); no sign. More decimals are refused, never rounded.
 */
export function readPriceText(typed: string, currencyCode: string): PriceEntry {
  if (typed.trim() === '') return { kind: 'empty' };
  const minorUnits = parseMinorUnits(typed, currencyCode);
  return minorUnits === null ? { kind: 'invalid' } : { kind: 'amount', minorUnits };
}

/** The text of a stored price in its currency's digits ("12.30", "1230", "1.230"). */
export function priceText(minorUnits: number | null, currencyCode: string): string {
  return minorUnits === null ? '' : formatMinorUnits(minorUnits, currencyCode);
}

/** Decimals a price of the currency may carry, for the refusal's text. */
export function priceDecimals(currencyCode: string): number {
  return currencyExponent(currencyCode);
}

/** A measure typed in units as thousandths (1.5 is 1500); empty is none; null when it is not a number. */
export function readScaled(typed: string, allowNegative: boolean): { value: number | null } | null {
  if (typed.trim() === '') return { value: null };
  const scaled = parseSignedThousandths(typed);
  if (scaled === null || (!allowNegative && scaled < 0)) return null;
  return { value: scaled };
}

/** The text of thousandths as a plain number ("1.5", "-2", "0.125"). */
export function scaledText(scaled: number | null): string {
  if (scaled === null) return '';
  const magnitude = Math.abs(scaled);
  const whole = Math.trunc(magnitude / 1000);
  const fraction = String(magnitude % 1000)
    .padStart(3, '0')
    .replace(/0+$/, '');
  return `${scaled < 0 ? '-' : ''}${whole}${fraction === '' ? '' : `.${fraction}`}`;
}

/** Validity dates: "valid to" may not come before "valid from". */
export function validityInOrder(values: Values): boolean {
  return values.validFrom === null || values.validTo === null || values.validTo >= values.validFrom;
}

/** Whether the product type shows validity dates instead of measures. */
export const usesValidity = (productType: string) => productType === 'digital' || productType === 'service';

// --------------------------------------------------------------------- tax

/** One of the company's taxes, as the masters action answers it. */
export type TaxSuggestion = MasterTax;

/** The exchange code of a tax: "T", the rate, the mode's first letter and the name's letters and digits (24 at most). */
export function taxCode(tax: Pick<Tax, 'name' | 'rateBasisPoints' | 'calculationMode'>): string {
  return `T${tax.rateBasisPoints}${tax.calculationMode.slice(0, 1)}${tax.name.replace(/[^A-Za-z0-9]/g, '').slice(0, 24)}`;
}

/**
 * The company's tax a typed name stands for, matched without regard to case
 * as the program matches tax names; none when the name is a new tax.
 */
export function companyTax(suggestions: readonly TaxSuggestion[], name: string): TaxSuggestion | undefined {
  const wanted = name.trim().toLowerCase();
  return wanted === '' ? undefined : suggestions.find((entry) => entry.name.toLowerCase() === wanted);
}

/**
 * The product after an edit of the tax name or rate. A name that is one of
 * the company's taxes takes that tax as it is (its spelling, rate and
 * calculation mode, which becomes the price treatment), so saving reuses it;
 * its rate is not edited here. Any other name is a new tax: it starts at rate
 * 0 in the price treatment and takes the typed rate. An empty name removes the
 * tax.
 */
export function editTax(
  product: EditedProduct,
  suggestions: readonly TaxSuggestion[],
  edit: { name?: string; rateBasisPoints?: number },
): EditedProduct {
  const base: Tax = product.tax ?? { code: '', name: '', rateBasisPoints: 0, calculationMode: product.standard.taxInclusion };
  const name = edit.name ?? base.name;
  if (name === '') return { ...product, tax: null };
  const existing = companyTax(suggestions, name);
  if (existing !== undefined) {
    const tax = { name: existing.name, rateBasisPoints: existing.rateBasisPoints, calculationMode: existing.calculationMode };
    return {
      ...product,
      tax: { ...tax, code: taxCode(tax) },
      standard: { ...product.standard, taxInclusion: existing.calculationMode },
    };
  }
  const fresh = { name, rateBasisPoints: edit.rateBasisPoints ?? base.rateBasisPoints, calculationMode: product.standard.taxInclusion };
  return { ...product, tax: { ...fresh, code: taxCode(fresh) } };
}

/** A tax percent field as basis points: 0 to 10000 percent in hundredths; null when it is not one. */
export function readTaxPercent(typed: string): number | null {
  const match = /^(\d+)(?:\.(\d{0,2}))?$/.exec(typed.trim());
  if (match === null) return null;
  const basisPoints = Number(match[1]) * 100 + Number((match[2] ?? '').padEnd(2, '0'));
  return Number.isSafeInteger(basisPoints) && basisPoints <= 1_000_000 ? basisPoints : null;
}

/**
 * The price treatment, carried to the tax's calculation mode when there is a
 * new tax. A company tax keeps its own mode, and the treatment stays that mode.
 */
export function withTaxInclusion(product: EditedProduct, mode: TaxCalculationType, suggestions: readonly TaxSuggestion[]): EditedProduct {
  if (product.tax !== null && companyTax(suggestions, product.tax.name) !== undefined) return product;
  const tax = product.tax === null ? null : { ...product.tax, calculationMode: mode, code: taxCode({ ...product.tax, calculationMode: mode }) };
  return { ...product, tax, standard: { ...product.standard, taxInclusion: mode } };
}

// ---------------------------------------------------------------- variants

/** "Have variants": switching on with no children adds one; switching off keeps them for later. */
export function withHaveVariants(product: EditedProduct, on: boolean, newId: () => string): EditedProduct {
  const variants =
    on && product.standard.variants.length === 0 ? [newChild(product.currencyCode, newId())] : product.standard.variants;
  return { ...product, standard: { ...product.standard, haveVariants: on, variants } };
}

export function addChild(product: EditedProduct, id: string): EditedProduct {
  return { ...product, standard: { ...product.standard, variants: [...product.standard.variants, newChild(product.currencyCode, id)] } };
}

export function editChild(product: EditedProduct, index: number, change: (child: Child) => Child): EditedProduct {
  const variants = product.standard.variants.map((child, at) => (at === index ? change(child) : child));
  return { ...product, standard: { ...product.standard, variants } };
}

/** Removes a child and, first, its cover picture. */
export function removeChild(product: EditedProduct, index: number): EditedProduct {
  const cover = product.standard.variants[index]?.coverIndex ?? null;
  const withoutCover = cover === null ? product : removeImage(product, cover);
  const variants = withoutCover.standard.variants.filter((_, at) => at !== index);
  return { ...withoutCover, standard: { ...withoutCover.standard, variants } };
}

// ------------------------------------------------------------------ images

export const MAX_IMAGE_BYTES = 10 * 1024 * 1024;
export const MAX_GALLERY_FILES = 250;
export const PRODUCT_IMAGE_TYPES = ['image/png', 'image/jpeg', 'image/webp'] as const;

/** Where chosen pictures go: the cover, the gallery, or a child's cover. */
export type ImageTarget = { kind: 'cover' } | { kind: 'gallery' } | { kind: 'child'; index: number };

/** Whether a chosen file may become a product picture (type and size). */
export function acceptableImage(file: { type: string; size: number }): boolean {
  return file.size <= MAX_IMAGE_BYTES && (PRODUCT_IMAGE_TYPES as readonly string[]).includes(file.type);
}

/** How many of the chosen files the target takes. */
export function filesTaken(target: ImageTarget, count: number): number {
  return target.kind === 'gallery' ? Math.min(count, MAX_GALLERY_FILES) : Math.min(count, 1);
}

/** Maps every picture reference through `move` (null drops it). */
function remapImages(product: EditedProduct, images: ProductImage[], move: (index: number) => number | null): EditedProduct {
  const map = (index: number | null) => (index === null ? null : move(index));
  const standard = product.standard;
  return {
    ...product,
    images,
    standard: {
      ...standard,
      coverIndex: map(standard.coverIndex),
      galleryIndexes: standard.galleryIndexes.map(move).filter((index): index is number => index !== null),
      variants: standard.variants.map((child) => ({ ...child, coverIndex: map(child.coverIndex) })),
    },
  };
}

/** Keeps only the pictures that the cover, the gallery or a child's cover refers to, renumbering every reference. */
export function compactImages(product: EditedProduct): EditedProduct {
  const used = new Set<number>();
  const standard = product.standard;
  if (standard.coverIndex !== null) used.add(standard.coverIndex);
  for (const index of standard.galleryIndexes) used.add(index);
  for (const child of standard.variants) if (child.coverIndex !== null) used.add(child.coverIndex);
  const renumbered = new Map<number, number>();
  const images: ProductImage[] = [];
  product.images.forEach((image, index) => {
    if (!used.has(index)) return;
    renumbered.set(index, images.length);
    images.push(image);
  });
  return remapImages(product, images, (index) => renumbered.get(index) ?? null);
}

/** Adds read pictures to their target, then compacts the list (a replaced cover drops its old picture). */
export function addImages(product: EditedProduct, target: ImageTarget, added: ProductImage[]): EditedProduct {
  const taken = added.slice(0, filesTaken(target, added.length));
  if (taken.length === 0) return product;
  const first = product.images.length;
  const standard = product.standard;
  const child = target.kind === 'child' ? standard.variants[target.index] : undefined;
  const images = [...product.images, ...taken.map((image) => ({ ...image, variantSku: child === undefined ? null : child.sku }))];
  let next: EditedProduct;
  if (target.kind === 'cover') next = { ...product, images, standard: { ...standard, coverIndex: first } };
  else if (target.kind === 'gallery')
    next = { ...product, images, standard: { ...standard, galleryIndexes: [...standard.galleryIndexes, ...taken.map((_, at) => first + at)] } };
  else next = editChild({ ...product, images }, target.index, (entry) => ({ ...entry, coverIndex: first }));
  return compactImages(next);
}

/** Removes one picture: references to it become none, later ones move down by one. */
export function removeImage(product: EditedProduct, removed: number): EditedProduct {
  if (removed < 0 || removed >= product.images.length) return product;
  const images = product.images.filter((_, at) => at !== removed);
  return remapImages(product, images, (index) => (index === removed ? null : index > removed ? index - 1 : index));
}

// --------------------------------------------------------------- variables

export type VariableEntry = ProductVariableEntry;

/**
 * The variable fields of the editor: the company's variables that are not
 * archived, each empty, overlaid by the document's own (shown with their
 * value, archived or not). In key order.
 */
export function variableFields(company: readonly VariableEntry[], own: Readonly<Record<string, Variable>>): [string, Variable][] {
  const fields = new Map<string, Variable>();
  for (const entry of company) if (!entry.variable.archived) fields.set(entry.key, { ...entry.variable, value: '' });
  for (const [key, variable] of Object.entries(own)) fields.set(key, variable);
  return [...fields.entries()].sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0));
}

/** The document with one variable's new value (the whole variable stored under its key). */
export function withVariableValue(product: EditedProduct, key: string, variable: Variable, value: string): EditedProduct {
  return { ...product, variables: { ...product.variables, [key]: { ...variable, value } } };
}

// ------------------------------------------------------ variable definitions

export const VARIABLE_TYPES = enumTexts.ProductVariableType;

/** The variables dialog's form: the key, the definition, its options as lines, and the revision loaded (null for a new key). */
export interface VariableForm {
  key: string;
  variable: Variable;
  optionsText: string;
  revision: number | null;
}

/** The form for a stored variable, or for a new one. */
export function variableFormOf(entry: VariableEntry | null): VariableForm {
  if (entry === null)
    return {
      key: '',
      variable: { archived: false, label: '', variableType: 'text', required: false, searchable: true, options: [], value: '' },
      optionsText: '',
      revision: null,
    };
  return { key: entry.key, variable: entry.variable, optionsText: entry.variable.options.join('\n'), revision: entry.revision };
}

/** The options of the options text: one per non-empty line. */
export function optionsFromText(text: string): string[] {
  return text
    .split(/\r?\n/)
    .map((line) => line.trim())
    .filter((line) => line !== '');
}
