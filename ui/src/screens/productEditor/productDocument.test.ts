import { describe, expect, it } from 'vitest';
import type { ProductType, TaxCalculationType } from '../../api/generated/contract';
import {
  addImages,
  editTax,
  editedProduct,
  newProduct,
  readPriceText,
  readScaled,
  readTaxPercent,
  removeChild,
  removeImage,
  scaledText,
  taxCode,
  variableFields,
  withCurrency,
  withHaveVariants,
  withTaxInclusion,
  type EditedProduct,
  type ProductImage,
  type TaxSuggestion,
  type Variable,
} from './productDocument';

const picture = (name: string): ProductImage => ({ variantSku: null, displayName: name, mediaType: 'image/png', bytes: [137, 80, 78, 71] });
let ids = 0;
const nextId = () => `child-${(ids += 1)}`;

describe('prices in the currency’s own digits', () => {
  it.each([
    ['12.3', 'MYR', { kind: 'amount', minorUnits: 1230 }],
    [' 7 ', 'MYR', { kind: 'amount', minorUnits: 700 }],
    ['12.345', 'MYR', { kind: 'invalid' }],
    ['1,000', 'MYR', { kind: 'invalid' }],
    ['-3', 'MYR', { kind: 'invalid' }],
    ['1e3', 'MYR', { kind: 'invalid' }],
    ['', 'MYR', { kind: 'empty' }],
    ['1500', 'JPY', { kind: 'amount', minorUnits: 1500 }],
    ['1500.5', 'JPY', { kind: 'invalid' }],
    ['1.250', 'KWD', { kind: 'amount', minorUnits: 1250 }],
    ['1.2505', 'KWD', { kind: 'invalid' }],
  ])('%s in %s', (typed, currency, entry) => {
    expect(readPriceText(typed, currency)).toEqual(entry);
  });

  it('a new currency clears the price; the same currency keeps it', () => {
    const values = { ...newProduct('MYR').standard.values, priceMinorUnits: 1230 };
    expect(withCurrency(values, 'usd')).toMatchObject({ currencyCode: 'USD', priceMinorUnits: null });
    expect(withCurrency(values, 'MYR').priceMinorUnits).toBe(1230);
    expect(withCurrency(values, 'us1d').currencyCode).toBe('USD');
  });
});

describe('measures in thousandths', () => {
  it.each([
    ['1.5', true, 1500],
    ['-2', true, -2000],
    ['0.125', false, 125],
    ['', false, null],
  ])('%s (negative allowed: %s) stores %s', (typed, negative, scaled) => {
    expect(readScaled(typed, negative)).toEqual({ value: scaled });
  });

  it('refuses what is not a number, and negatives where they are not allowed', () => {
    expect(readScaled('abc', true)).toBeNull();
    expect(readScaled('-1', false)).toBeNull();
  });

  it.each([
    [1500, '1.5'],
    [-2000, '-2'],
    [125, '0.125'],
    [null, ''],
  ])('%s reads back as %s', (scaled, text) => {
    expect(scaledText(scaled)).toBe(text);
  });
});

describe('tax entry', () => {
  const suggestions: TaxSuggestion[] = [{ name: 'SST', rateBasisPoints: 800, calculationMode: 'inclusive' }];

  it.each<[string, TaxCalculationType]>([
    ['SST', 'exclusive'],
    ['sst ', 'exclusive'],
    ['SST', 'inclusive'],
  ])('naming the company’s tax as %j takes its spelling, rate and mode, and makes the price treatment its mode (from %s)', (typed, treatment) => {
    const start = withTaxInclusion(newProduct('MYR'), treatment, suggestions);
    const product = editTax(start, suggestions, { name: typed });
    expect(product.tax).toEqual({ code: 'T800iSST', name: 'SST', rateBasisPoints: 800, calculationMode: 'inclusive' });
    expect(product.standard.taxInclusion).toBe('inclusive');
  });

  it('a company tax keeps its rate and treatment against later edits, so saving never makes a second one', () => {
    const chosen = editTax(newProduct('MYR'), suggestions, { name: 'SST' });
    expect(editTax(chosen, suggestions, { rateBasisPoints: 600 })).toEqual(chosen);
    expect(withTaxInclusion(chosen, 'exclusive', suggestions)).toEqual(chosen);
  });

  it('a rate typed while the name is empty is not kept', () => {
    expect(editTax(newProduct('MYR'), suggestions, { rateBasisPoints: 600 }).tax).toBeNull();
  });

  it('a typed tax starts at the price treatment and keeps letters and digits in its code', () => {
    let product = editTax(newProduct('MYR'), suggestions, { name: 'Service tax 6%' });
    product = editTax(product, suggestions, { rateBasisPoints: 600 });
    expect(product.tax).toEqual({ code: 'T600eServicetax6', name: 'Service tax 6%', rateBasisPoints: 600, calculationMode: 'exclusive' });
    expect(withTaxInclusion(product, 'inclusive', suggestions).tax?.calculationMode).toBe('inclusive');
    expect(withTaxInclusion(product, 'inclusive', suggestions).standard.taxInclusion).toBe('inclusive');
  });

  it('cuts the name part of the code at 24 characters', () => {
    expect(taxCode({ name: 'a'.repeat(30), rateBasisPoints: 0, calculationMode: 'exclusive' })).toBe(`T0e${'a'.repeat(24)}`);
  });

  it.each([
    ['6', 600],
    ['6.25', 625],
    ['10000', 1_000_000],
    ['10000.01', null],
    ['6.255', null],
  ])('the percent %s is %s basis points', (typed, basisPoints) => {
    expect(readTaxPercent(typed)).toBe(basisPoints);
  });
});

describe('variants', () => {
  it('switching on, off and on again keeps the children made the first time', () => {
    const on = withHaveVariants(newProduct('MYR'), true, nextId);
    expect(on.standard.variants).toHaveLength(1);
    const again = withHaveVariants(withHaveVariants(on, false, nextId), true, nextId);
    expect(again.standard.variants).toEqual(on.standard.variants);
  });

  it('removing a child removes its cover first and renumbers the others', () => {
    let product = withHaveVariants(newProduct('MYR'), true, nextId);
    product = { ...product, standard: { ...product.standard, variants: [...product.standard.variants, { ...product.standard.variants[0]!, id: 'second', sku: 'B' }] } };
    product = addImages(product, { kind: 'child', index: 0 }, [picture('first.png')]);
    product = addImages(product, { kind: 'child', index: 1 }, [picture('second.png')]);
    const removed = removeChild(product, 0);
    expect(removed.images.map((image) => image.displayName)).toEqual(['second.png']);
    expect(removed.standard.variants).toHaveLength(1);
    expect(removed.standard.variants[0]?.coverIndex).toBe(0);
    expect(removed.images[0]?.variantSku).toBe('B');
  });
});

describe('images', () => {
  const withPictures = (): EditedProduct => {
    let product = newProduct('MYR');
    product = addImages(product, { kind: 'gallery' }, [picture('g1.png'), picture('g2.png')]);
    product = addImages(product, { kind: 'cover' }, [picture('cover.png')]);
    return product;
  };

  it('a second cover keeps one picture for the cover', () => {
    const product = addImages(withPictures(), { kind: 'cover' }, [picture('new-cover.png'), picture('ignored.png')]);
    expect(product.images.map((image) => image.displayName)).toEqual(['g1.png', 'g2.png', 'new-cover.png']);
    expect(product.standard.coverIndex).toBe(2);
    expect(product.standard.galleryIndexes).toEqual([0, 1]);
  });

  it('removing a gallery picture moves the references to later pictures down', () => {
    const product = removeImage(withPictures(), 0);
    expect(product.images.map((image) => image.displayName)).toEqual(['g2.png', 'cover.png']);
    expect(product.standard.galleryIndexes).toEqual([0]);
    expect(product.standard.coverIndex).toBe(1);
  });

  it('removing the cover leaves the product without one', () => {
    const product = removeImage(withPictures(), 2);
    expect(product.standard.coverIndex).toBeNull();
    expect(product.images).toHaveLength(2);
  });

  it('the gallery takes at most 250 pictures at once', () => {
    const many = Array.from({ length: 260 }, (_, at) => picture(`p${at}.png`));
    expect(addImages(newProduct('MYR'), { kind: 'gallery' }, many).standard.galleryIndexes).toHaveLength(250);
  });
});

describe('the editor’s document of the workspace’s product', () => {
  const stored = () => ({ ...newProduct('MYR'), name: 'Tea', currencyCode: 'JPY' });

  it('gives a product without a standard part the default one in its currency, and keeps the rest as sent', () => {
    const product = editedProduct({ ...stored(), standard: null, isSellable: false }, 'MYR');
    expect(product.standard).toMatchObject({ sku: '', haveVariants: false, values: { currencyCode: 'JPY', status: 'active' } });
    expect(product.variants).toEqual(newProduct('MYR').variants);
    expect(product.isSellable).toBe(false);
  });

  it('takes the company’s currency and the physical type where the product has none', () => {
    // The type a product holds is always one of the list; the editor still fills one left empty.
    const product = editedProduct({ ...stored(), currencyCode: '', productType: '' as ProductType, standard: null }, 'MYR');
    expect(product).toMatchObject({ currencyCode: 'MYR', productType: 'physical', standard: { values: { currencyCode: 'MYR' } } });
  });

  it('keeps the children, covers and stock events as sent', () => {
    const base = newProduct('MYR');
    const product = editedProduct(
      {
        ...base,
        name: 'Tea',
        standard: {
          ...base.standard,
          sku: 'TEA',
          haveVariants: true,
          values: { ...base.standard.values, stocksScaled: 5000 },
          variants: [{ id: 'a', name: 'Green', sku: 'TEA-G', values: { ...base.standard.values, priceMinorUnits: 1250 }, coverIndex: 0 }],
          coverIndex: null,
          galleryIndexes: [1],
          stockEvents: [{ id: 'e', owner: 'parent', deltaScaled: 5000 }],
        },
        images: [picture('a.png'), picture('b.png')],
      },
      'MYR',
    );
    expect(product.standard.variants[0]).toMatchObject({ id: 'a', sku: 'TEA-G', coverIndex: 0, values: { priceMinorUnits: 1250, currencyCode: 'MYR' } });
    expect(product.standard.stockEvents).toEqual([{ id: 'e', owner: 'parent', deltaScaled: 5000 }]);
    expect(product.standard.galleryIndexes).toEqual([1]);
  });
});

describe('variable fields', () => {
  const definition = (label: string, archived = false): Variable => ({
    archived,
    label,
    variableType: 'text',
    required: false,
    searchable: true,
    options: [],
    value: '',
  });

  it('shows the company’s live variables empty, overlaid by the document’s own, archived or not', () => {
    const fields = variableFields(
      [
        { key: 'warranty', variable: definition('Warranty'), revision: 1 },
        { key: 'origin', variable: definition('Origin', true), revision: 1 },
        { key: 'colour', variable: { ...definition('Colour'), value: 'stale' }, revision: 1 },
      ],
      { origin: { ...definition('Origin', true), value: 'Japan' } },
    );
    expect(fields.map(([key, variable]) => [key, variable.value])).toEqual([
      ['colour', ''],
      ['origin', 'Japan'],
      ['warranty', ''],
    ]);
  });
});
