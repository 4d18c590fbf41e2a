import { describe, expect, it } from 'vitest';
import { newProduct, withHaveVariants, type EditedProduct, type ProductImage } from './productDocument';
import { editProduct, initialProductEditorState, productEditorReducer, type ProductEdit, type ProductEditorEvent } from './productEditorState';

const picture = (name: string): ProductImage => ({ variantSku: null, displayName: name, mediaType: 'image/png', bytes: [137, 80, 78, 71] });

/** A product with two variants, the second one named. */
function withVariants(): EditedProduct {
  let next = 0;
  const product = withHaveVariants(newProduct('MYR'), true, () => `v${(next += 1)}`);
  return editProduct(editProduct(product, { type: 'addVariant', id: 'v2' }), { type: 'variantName', index: 1, value: 'Large' });
}

describe('editing the product', () => {
  it.each<[string, ProductEdit, Partial<EditedProduct>]>([
    ['an emptied category is none', { type: 'category', value: '' }, { category: [] }],
    ['a typed category is the only one', { type: 'category', value: 'Tools' }, { category: ['Tools'] }],
    ['an emptied brand is none', { type: 'brand', value: '' }, { brand: null }],
    ['the notes', { type: 'text', name: 'notes', value: 'Fragile' }, { notes: 'Fragile' }],
    ['not for sale', { type: 'flag', name: 'isSellable', value: false }, { isSellable: false }],
    ['the type', { type: 'productType', value: 'service' }, { productType: 'service' }],
  ])('%s', (_case, edit, expected) => {
    expect(editProduct(newProduct('MYR'), edit)).toMatchObject(expected);
  });

  it('changes the values and SKU of the product or of one variant, leaving the others', () => {
    const product = withVariants();
    const priced = editProduct(product, { type: 'values', owner: { kind: 'variant', index: 1 }, update: (values) => ({ ...values, priceMinorUnits: 990 }) });
    expect(priced.standard.variants.map((child) => child.values.priceMinorUnits)).toEqual([null, 990]);
    expect(priced.standard.values.priceMinorUnits).toBeNull();
    const own = editProduct(priced, { type: 'sku', owner: { kind: 'product' }, value: 'P-1' });
    const child = editProduct(own, { type: 'sku', owner: { kind: 'variant', index: 0 }, value: 'P-1-V1' });
    expect(child.standard.sku).toBe('P-1');
    expect(child.standard.variants.map((entry) => entry.sku)).toEqual(['P-1-V1', '']);
  });
});

describe('the product editor’s state', () => {
  const run = (start: EditedProduct | null, ...events: ProductEditorEvent[]) => events.reduce(productEditorReducer, initialProductEditorState(start));

  it('marks the product edited until it is saved', () => {
    const edited = run(newProduct('MYR'), { type: 'edit', edit: { type: 'text', name: 'name', value: 'Lamp' } });
    expect(edited).toMatchObject({ dirty: true, document: { name: 'Lamp' } });
    expect(productEditorReducer(edited, { type: 'saved' }).dirty).toBe(false);
  });

  it('changes nothing of a stored product before it has loaded', () => {
    expect(run(null, { type: 'edit', edit: { type: 'text', name: 'name', value: 'Lamp' } }).document).toBeNull();
  });

  it('removes the variant or the picture only once the user confirms, and a discard removes nothing', () => {
    const product = editProduct(withVariants(), { type: 'addImages', target: { kind: 'gallery' }, images: [picture('a.png'), picture('b.png')] });
    const asked = run(product, { type: 'ask', pending: { kind: 'variant', index: 0 } });
    expect(asked.document?.standard.variants).toHaveLength(2);
    const removed = productEditorReducer(asked, { type: 'confirmed' });
    expect(removed.pending).toBeNull();
    expect(removed.document?.standard.variants.map((child) => child.name)).toEqual(['Large']);
    const image = run(product, { type: 'ask', pending: { kind: 'image', index: 0 } }, { type: 'confirmed' });
    expect(image.document?.images.map((entry) => entry.displayName)).toEqual(['b.png']);
    const discarded = run(product, { type: 'ask', pending: { kind: 'discard' } }, { type: 'confirmed' });
    expect(discarded).toMatchObject({ pending: null, document: product, dirty: false });
  });

  it('moves the SKU sequences past a proposed SKU and keeps the prefixes typed', () => {
    const state = run(
      newProduct('MYR'),
      { type: 'skuSettings', sku: { prefix: 'LMP-', nextSequence: 4, variantPrefix: '-S', variantSequence: 2 } },
      { type: 'skuProposed', nextSequence: 5, variantSequence: 2 },
    );
    expect(state.sku).toEqual({ prefix: 'LMP-', nextSequence: 5, variantPrefix: '-S', variantSequence: 2 });
  });
});
