import { render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import type { ReactElement } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { FieldRule } from '../../api/generated/contract';
import * as bridge from '../../api/invoke';
import { AppContextHarness, bootstrapPayload, harnessActions } from '../../test/appContextHarness';
import { setDesktopRuntime } from '../../test/runtime';
import { fieldRules } from '../common/fieldRules';
import { ProductEditorDialog } from './ProductEditorDialog';
import { newProduct } from './productDocument';

// The program's bridge: each workspace action is answered by its handler, and
// the answer passes the client's strict reading as the program's would.
vi.mock('../../api/invoke', async (original) => ({
  ...(await original<typeof import('../../api/invoke')>()),
  invokeCommand: vi.fn(),
}));

const call = vi.mocked(bridge.invokeCommand);
type Handler = (request: Record<string, unknown>) => unknown;
let handlers: Record<string, Handler> = {};
const sentRequests = () => call.mock.calls.map(([, args]) => (args as { input: Record<string, unknown> }).input);

const show = (element: ReactElement) =>
  render(
    <AppContextHarness initial={bootstrapPayload()} actions={harnessActions()}>
      {element}
    </AppContextHarness>,
  );

const requests = (action: string) =>
  sentRequests().filter((request) => request.action === action) as (Record<string, unknown> & { product?: unknown })[];

beforeEach(() => {
  vi.clearAllMocks();
  handlers = {
    skuSettings: () => ({ prefix: 'PROD-', nextSequence: 7, variantPrefix: '-V', variantSequence: 1 }),
    variables: () => [],
    masters: () => ({ categories: ['Drinks'], brands: [], taxes: [{ name: 'SST', rateBasisPoints: 800, calculationMode: 'exclusive' }] }),
    save: () => ({ itemId: 'item-1' }),
    sku: () => ({ sku: 'PROD-000007', nextSequence: 8, variantSequence: 1 }),
  };
  setDesktopRuntime(true);
  call.mockImplementation(async (_command, args) => {
    const request = (args as { input: Record<string, unknown> }).input;
    const handler = handlers[String(request.action)];
    if (handler === undefined) throw { code: 'internal', message: 'unexpected' };
    return handler(request);
  });
});
afterEach(() => setDesktopRuntime(false));

const editor = (props: Partial<Parameters<typeof ProductEditorDialog>[0]> = {}) => {
  const onSaved = vi.fn();
  const onClose = vi.fn();
  show(<ProductEditorDialog companyId="c1" itemId={null} currencyCode="MYR" onSaved={onSaved} onClose={onClose} {...props} />);
  return { onSaved, onClose };
};

const dialog = () => screen.getByRole('dialog', { name: /New item|Edit item/ });

describe('ProductEditorDialog', () => {
  it('saves a new product with only a type, a generated SKU and a name, sending no item id and no revision', async () => {
    const user = userEvent.setup();
    const { onSaved } = editor();
    await user.type(screen.getByRole('textbox', { name: /Name/ }), 'Jasmine tea');
    await user.click(screen.getByRole('button', { name: 'Generate SKU' }));
    await waitFor(() => expect(screen.getByRole('textbox', { name: /SKU/ })).toHaveValue('PROD-000007'));
    expect(requests('sku')[0]).toMatchObject({ prefix: 'PROD-', nextSequence: 7, parentSku: null });
    await user.click(screen.getByRole('button', { name: 'Save item' }));
    await waitFor(() => expect(onSaved).toHaveBeenCalledWith('item-1'));
    const [saved] = requests('save');
    expect(saved).toMatchObject({ itemId: null, expectedRevision: null });
    expect(saved?.product).toMatchObject({ name: 'Jasmine tea', productType: 'physical', currencyCode: 'MYR', standard: { sku: 'PROD-000007' } });
  });

  it.each([
    ['MYR', '12.345', 'Enter a non-negative price with at most 2 decimal places.', '12.3', 1230],
    ['KWD', '1.2345', 'Enter a non-negative price with at most 3 decimal places.', '1.234', 1234],
    ['JPY', '150.5', 'Enter a non-negative whole price; JPY has no decimal places.', '150', 150],
  ])('in %s a price of %s is refused naming the currency’s decimals and blocks the save', async (currency, wrong, refusal, right, minorUnits) => {
    const user = userEvent.setup();
    const { onSaved } = editor({ currencyCode: currency });
    await user.type(screen.getByRole('textbox', { name: /Name/ }), 'Tea');
    await user.type(screen.getByRole('textbox', { name: /SKU/ }), 'TEA');
    const price = screen.getByRole('textbox', { name: `Price (${currency})` });
    await user.type(price, right);
    await user.clear(price);
    await user.type(price, wrong);
    expect(price).toHaveAttribute('aria-invalid', 'true');
    expect(screen.getByText(refusal)).toBeInTheDocument();
    await user.click(screen.getByRole('button', { name: 'Save item' }));
    expect(requests('save')).toHaveLength(0);
    await user.clear(price);
    await user.type(price, right);
    expect(price).not.toHaveAttribute('aria-invalid');
    await user.click(screen.getByRole('button', { name: 'Save item' }));
    await waitFor(() => expect(onSaved).toHaveBeenCalled());
    expect(requests('save')[0]?.product).toMatchObject({ standard: { values: { priceMinorUnits: minorUnits } } });
  });

  it.each<[string | RegExp, FieldRule]>([
    [/^Name/, fieldRules.Product.name],
    [/^SKU/, fieldRules.ProductDetails.sku],
    ['Category', fieldRules.Product.category],
    ['Brand', fieldRules.Product.brand],
    ['Product prefix', fieldRules.ProductSkuAction.prefix],
    ['Variant suffix prefix', fieldRules.ProductSkuAction.variantPrefix],
    ['Description', fieldRules.ProductValues.description],
    ['Internal notes', fieldRules.Product.notes],
    ['Weight unit', fieldRules.ProductValues.weightUnit],
    [/^Tax name/, fieldRules.ProductTax.name],
  ])('the %s box takes the limit the program declares for its text', async (label, rule) => {
    editor();
    await screen.findByDisplayValue('PROD-');
    expect(screen.getByLabelText(label)).toHaveAttribute('maxLength', String(rule.max));
  });

  it('a variant’s name, SKU and description take the limits the program declares for a variant; its currency box keeps three letters', async () => {
    const user = userEvent.setup();
    editor();
    await screen.findByDisplayValue('PROD-');
    await user.click(screen.getByRole('switch', { name: 'Have variants' }));
    const card = screen.getByRole('article', { name: 'Variant 1' });
    expect(within(card).getByLabelText(/^Variant name/)).toHaveAttribute('maxLength', String(fieldRules.ProductChild.name.max));
    expect(within(card).getByLabelText(/^SKU/)).toHaveAttribute('maxLength', String(fieldRules.ProductChild.sku.max));
    expect(within(card).getByLabelText('Description')).toHaveAttribute('maxLength', String(fieldRules.ProductValues.description.max));
    expect(within(card).getByLabelText('Currency (three-letter code)')).toHaveAttribute('maxLength', '3');
  });

  it.each([
    ['a member of the product', (product: Record<string, unknown>) => delete product.brand],
    ['a member of its standard part', (product: Record<string, unknown>) => delete (product.standard as Record<string, unknown>).values],
    ['the revision', null],
  ])('refuses a loaded product missing %s: the editor shows the failure and holds nothing it could save back', async (_name, drop) => {
    const stored: Record<string, unknown> = structuredClone({ ...newProduct('MYR'), name: 'Tea', brand: 'Leafy' });
    if (drop !== null) drop(stored);
    handlers.get = () => (drop === null ? { product: stored } : { product: stored, revision: 4 });
    editor({ itemId: 'item-1' });
    expect(await screen.findByRole('alert')).toHaveTextContent('The product operation could not be completed.');
    expect(screen.queryByDisplayValue('Tea')).not.toBeInTheDocument();
    expect(within(dialog()).queryByRole('textbox', { name: /Name/ })).not.toBeInTheDocument();
    expect(within(dialog()).queryByRole('button', { name: 'Save item' })).not.toBeInTheDocument();
    expect(requests('save')).toHaveLength(0);
  });

  it('keeps the dialog open with the edits when the save answers a revision conflict', async () => {
    const user = userEvent.setup();
    const stored = newProduct('MYR');
    handlers.get = () => ({ product: { ...stored, name: 'Tea', standard: { ...stored.standard, sku: 'TEA' } }, revision: 4 });
    handlers.save = () => {
      throw { code: 'product_sync', message: 'productSync.revisionConflict' };
    };
    const { onSaved } = editor({ itemId: 'item-1' });
    const name = await screen.findByRole('textbox', { name: /Name/ });
    await user.clear(name);
    await user.type(name, 'Oolong');
    await user.click(screen.getByRole('button', { name: 'Save item' }));
    expect(await within(dialog()).findByRole('alert')).toHaveTextContent('This product changed while you were editing. Close and reopen it before saving.');
    expect(requests('save')[0]).toMatchObject({ itemId: 'item-1', expectedRevision: 4 });
    expect(name).toHaveValue('Oolong');
    expect(onSaved).not.toHaveBeenCalled();
  });

  it.each([
    ['a GIF', new File([new Uint8Array(10)], 'anim.gif', { type: 'image/gif' })],
    ['an image above 10 MB', Object.defineProperty(new File([new Uint8Array(10)], 'big.png', { type: 'image/png' }), 'size', { value: 11 * 1024 * 1024 })],
  ])('refuses %s with the image message and changes nothing', async (_, file) => {
    const user = userEvent.setup({ applyAccept: false });
    editor();
    await user.upload(screen.getByLabelText(/Product cover/), file);
    expect(await within(dialog()).findByRole('alert')).toHaveTextContent('Use a valid PNG, JPEG or WebP image up to 10 MB.');
    expect(screen.queryByRole('img')).not.toBeInTheDocument();
  });

  it('asks through the confirmation dialog before removing a variant or a picture', async () => {
    const user = userEvent.setup();
    editor();
    await user.click(screen.getByRole('switch', { name: 'Have variants' }));
    await user.click(screen.getByRole('button', { name: 'Add variant' }));
    expect(screen.getAllByRole('article')).toHaveLength(2);
    // Each card is headed by its number, as it is named.
    const headings = () => screen.getAllByRole('article').map((card) => within(card).getByRole('heading').textContent);
    expect(headings()).toEqual(['Variant 1', 'Variant 2']);
    await user.click(screen.getByRole('button', { name: 'Remove variant 1' }));
    const confirm = screen.getByRole('dialog', { name: 'Remove this variant?' });
    await user.click(within(confirm).getByRole('button', { name: 'Cancel' }));
    expect(screen.getAllByRole('article')).toHaveLength(2);
    await user.click(screen.getByRole('button', { name: 'Remove variant 1' }));
    await user.click(within(screen.getByRole('dialog', { name: 'Remove this variant?' })).getByRole('button', { name: 'Remove' }));
    expect(screen.getAllByRole('article')).toHaveLength(1);
    expect(headings()).toEqual(['Variant 1']);

    await user.upload(screen.getByLabelText(/Product cover/), new File([new Uint8Array([137, 80, 78, 71])], 'cover.png', { type: 'image/png' }));
    expect(await screen.findByRole('img', { name: 'cover.png' })).toBeInTheDocument();
    await user.click(screen.getByRole('button', { name: 'Remove cover.png' }));
    await user.click(within(screen.getByRole('dialog', { name: 'Remove this image?' })).getByRole('button', { name: 'Remove' }));
    expect(screen.queryByRole('img', { name: 'cover.png' })).not.toBeInTheDocument();
  });

  it('asks before discarding unsaved changes and stays open when the user keeps editing', async () => {
    const user = userEvent.setup();
    const { onClose } = editor();
    await user.click(screen.getByRole('button', { name: 'Cancel' }));
    expect(onClose).toHaveBeenCalledTimes(1);
    await user.type(screen.getByRole('textbox', { name: /Name/ }), 'Tea');
    await user.click(screen.getByRole('button', { name: 'Close' }));
    const confirm = screen.getByRole('dialog', { name: 'Discard changes?' });
    expect(confirm).toHaveTextContent('Discard unsaved product changes?');
    await user.click(within(confirm).getByRole('button', { name: 'Keep editing' }));
    expect(onClose).toHaveBeenCalledTimes(1);
    expect(screen.getByRole('textbox', { name: /Name/ })).toHaveValue('Tea');
    await user.click(screen.getByRole('button', { name: 'Close' }));
    await user.click(within(screen.getByRole('dialog', { name: 'Discard changes?' })).getByRole('button', { name: 'Discard changes' }));
    expect(onClose).toHaveBeenCalledTimes(2);
  });

  it('a service shows validity dates instead of measures and keeps the measures entered', async () => {
    const user = userEvent.setup();
    editor();
    await user.type(screen.getByRole('textbox', { name: 'Weight' }), '1.5');
    await user.selectOptions(screen.getByRole('combobox', { name: /Type/ }), 'service');
    expect(screen.queryByRole('textbox', { name: 'Weight' })).not.toBeInTheDocument();
    expect(screen.getByLabelText('Valid from')).toBeInTheDocument();
    await user.type(screen.getByRole('textbox', { name: /Name/ }), 'Support');
    await user.type(screen.getByRole('textbox', { name: /SKU/ }), 'SUP');
    await user.click(screen.getByRole('button', { name: 'Save item' }));
    await waitFor(() => expect(requests('save')).toHaveLength(1));
    expect(requests('save')[0]?.product).toMatchObject({ productType: 'service', standard: { values: { weightScaled: 1500 } } });
  });
  it('choosing the company’s inclusive tax by name saves that tax and its treatment; only a new name is a new tax', async () => {
    const user = userEvent.setup();
    handlers.masters = () => ({ categories: [], brands: [], taxes: [{ name: 'Service Tax', rateBasisPoints: 800, calculationMode: 'inclusive' }] });
    const { onSaved } = editor();
    await user.type(screen.getByRole('textbox', { name: /Name/ }), 'Repair');
    await user.type(screen.getByRole('textbox', { name: /SKU/ }), 'REP');
    const taxName = screen.getByRole('combobox', { name: 'Tax name' });
    const treatment = screen.getByRole('combobox', { name: 'Price tax treatment' });
    await waitFor(() => expect(requests('masters')).toHaveLength(1));
    await user.type(taxName, 'Repair tax');
    expect(treatment).toHaveValue('exclusive');
    expect(treatment).toBeEnabled();
    expect(taxName).toHaveAccessibleDescription('“Repair tax” is not one of the company’s taxes: saving adds it as a new tax.');
    await user.clear(taxName);
    await user.type(taxName, 'service tax');
    expect(taxName).toHaveValue('Service Tax');
    expect(treatment).toHaveValue('inclusive');
    expect(treatment).toBeDisabled();
    expect(screen.getByRole('spinbutton', { name: 'Tax (%)' })).toHaveValue(8);
    expect(screen.getByRole('spinbutton', { name: 'Tax (%)' })).toHaveAttribute('readonly');
    expect(taxName).toHaveAccessibleDescription('The company’s tax Service Tax: its rate and price treatment apply.');
    await user.click(screen.getByRole('button', { name: 'Save item' }));
    await waitFor(() => expect(onSaved).toHaveBeenCalled());
    expect(requests('save')[0]?.product).toMatchObject({
      tax: { name: 'Service Tax', rateBasisPoints: 800, calculationMode: 'inclusive' },
      standard: { taxInclusion: 'inclusive' },
    });
  });
});
