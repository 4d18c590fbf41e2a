import { render, screen, waitFor, within } from '@testing-library/react';
import { companyProfile } from '../../test/records';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { BootstrapPayload } from '../../api/types';
import { TOAST_EVENT } from '../../lib/events';
import type { ToastDetail } from '../../lib/toast';
import { AppContextHarness, bootstrapPayload, harnessActions } from '../../test/appContextHarness';

import { SettingsPage } from './SettingsPage';

const client = vi.hoisted(() => ({
  getCompanyProfile: vi.fn(),
  listNumberSequences: vi.fn(),
  updateCompanyProfile: vi.fn(),
  updateNumberSequence: vi.fn(),
  getCatalog: vi.fn(),
  saveTax: vi.fn(),
  clearDefaultTax: vi.fn(),
  deleteCatalogEntry: vi.fn(),
}));
vi.mock('../../api/client', () => client);

const tax = (id: string, name: string, rateBasisPoints: number, changes: Record<string, unknown> = {}) => ({
  id,
  name,
  rateBasisPoints,
  calculationType: 'exclusive',
  taxCategory: 'standard',
  isDefault: false,
  isArchived: false,
  ...changes,
});
const lookups = (...taxes: ReturnType<typeof tax>[]) => ({ units: [], categories: [], taxes });

const SST = tax('t1', 'SST', 600, { isDefault: true });
const SERVICE = tax('t2', 'Service tax', 825, { calculationType: 'inclusive', taxCategory: 'zero_rated' });

let toasts: ToastDetail[] = [];
const onToast = (event: Event) => toasts.push((event as CustomEvent<ToastDetail>).detail);

/** The settings screen opened on its Tax tab, with the tax list shown. */
async function renderTaxTab(payload: BootstrapPayload = bootstrapPayload()) {
  const user = userEvent.setup();
  render(
    <AppContextHarness initial={payload} actions={harnessActions()}>
      <SettingsPage initialTab="tax" />
    </AppContextHarness>,
  );
  await screen.findByRole('table');
  return user;
}

/** Each row of the tax list as its cells' texts. */
const rows = () =>
  within(screen.getByRole('table'))
    .getAllByRole('row')
    .slice(1)
    .map((row) => within(row).getAllByRole('cell').map((cell) => cell.textContent?.trim() ?? ''));

const form = () => screen.getByRole('form', { name: /Add a tax|Edit tax/ });

beforeEach(() => {
  toasts = [];
  window.addEventListener(TOAST_EVENT, onToast);
  for (const fn of Object.values(client)) fn.mockReset();
  client.getCompanyProfile.mockResolvedValue(companyProfile({ id: 'c1', name: 'Acme Trading', revision: 1 }));
  client.listNumberSequences.mockResolvedValue([]);
  client.getCatalog.mockResolvedValue(lookups(SST, SERVICE));
});

afterEach(() => window.removeEventListener(TOAST_EVENT, onToast));

describe('the tax tab', () => {
  it('lists the company’s taxes after the “No tax” choice, the default marked', async () => {
    await renderTaxTab();
    expect(client.getCatalog).toHaveBeenCalledWith('c1');
    expect(screen.getByRole('tab', { name: 'Tax' })).toHaveAttribute('aria-selected', 'true');
    expect(rows()).toEqual([
      ['', 'No tax New lines start without a tax.'],
      ['', 'SSTDefault', '6%', 'Exclusive (added to the price)', 'Standard', ''],
      ['', 'Service tax', '8.25%', 'Inclusive (contained in the price)', 'Zero-rated', ''],
    ]);
    expect(screen.getByRole('radio', { name: 'Make SST the default tax' })).toBeChecked();
    expect(screen.getByRole('radio', { name: 'Use no default tax' })).not.toBeChecked();
  });

  it('adds a tax from the form, sending the rate as basis points, and shows the answered list', async () => {
    const user = await renderTaxTab();
    const added = tax('t3', 'GST', 1050, { calculationType: 'inclusive', taxCategory: 'exempt', isDefault: true });
    client.saveTax.mockResolvedValue(lookups(added, { ...SST, isDefault: false }, SERVICE));
    await user.type(within(form()).getByRole('textbox', { name: 'Tax name' }), '  GST ');
    await user.type(within(form()).getByRole('textbox', { name: 'Rate (%)' }), '10.5');
    await user.selectOptions(within(form()).getByRole('combobox', { name: 'Calculation' }), 'inclusive');
    await user.selectOptions(within(form()).getByRole('combobox', { name: 'Tax category' }), 'exempt');
    await user.click(within(form()).getByRole('checkbox', { name: 'Use as the default tax' }));
    await user.click(within(form()).getByRole('button', { name: 'Add tax' }));

    expect(client.saveTax).toHaveBeenCalledWith({
      companyId: 'c1',
      name: 'GST',
      rateBasisPoints: 1050,
      calculationType: 'inclusive',
      taxCategory: 'exempt',
      isDefault: true,
    });
    await waitFor(() => expect(rows()[1]?.[1]).toBe('GSTDefault'));
    expect(screen.getByRole('radio', { name: 'Make GST the default tax' })).toBeChecked();
    expect(within(form()).getByRole('textbox', { name: 'Tax name' })).toHaveValue('');
    expect(toasts).toContainEqual({ kind: 'success', message: 'Tax saved.', title: 'Tax rates' });
  });

  it.each(['8.255', '1000.5', 'abc', '', '-1'])('refuses the rate "%s" beside its field and sends nothing', async (rate) => {
    const user = await renderTaxTab();
    await user.type(within(form()).getByRole('textbox', { name: 'Tax name' }), 'GST');
    const field = within(form()).getByRole('textbox', { name: 'Rate (%)' });
    if (rate !== '') await user.type(field, rate);
    await user.click(within(form()).getByRole('button', { name: 'Add tax' }));
    expect(client.saveTax).not.toHaveBeenCalled();
    expect(field).toHaveAttribute('aria-invalid', 'true');
    expect(field).toHaveAccessibleDescription(/Use a rate between 0% and 1000% with up to two decimals\./);
  });

  it('refuses a name longer than 80 characters beside the field, keeping the text', async () => {
    const user = await renderTaxTab();
    const name = within(form()).getByRole('textbox', { name: 'Tax name' });
    await user.click(name);
    await user.paste('x'.repeat(81));
    await user.type(within(form()).getByRole('textbox', { name: 'Rate (%)' }), '6');
    await user.click(within(form()).getByRole('button', { name: 'Add tax' }));
    expect(client.saveTax).not.toHaveBeenCalled();
    expect(name).toHaveValue('x'.repeat(81));
    expect(name).toHaveAccessibleDescription('Use 80 characters or fewer.');
    expect(name).toHaveFocus();
  });

  it.each([
    [{ code: 'validation', field: 'name', message: 'This field is required.' }, 'Tax name', 'This field is required.'],
    [{ code: 'conflict', message: 'That change conflicts with the current record state.' }, 'Tax name', 'Another tax already has this name.'],
    [{ code: 'validation', field: 'rateBasisPoints', message: 'Use a rate between 0% and 1000%.' }, 'Rate (%)', 'Use a rate between 0% and 1000%.'],
  ])('shows the refusal %j beside its field and keeps the form', async (failure, label, sentence) => {
    const user = await renderTaxTab();
    client.saveTax.mockRejectedValue(failure);
    await user.type(within(form()).getByRole('textbox', { name: 'Tax name' }), 'sst');
    await user.type(within(form()).getByRole('textbox', { name: 'Rate (%)' }), '6');
    await user.click(within(form()).getByRole('button', { name: 'Add tax' }));
    const field = within(form()).getByRole('textbox', { name: label });
    await waitFor(() => expect(field).toHaveAttribute('aria-invalid', 'true'));
    expect(field).toHaveAccessibleDescription(new RegExp(sentence.replace(/[.%()]/g, '\\$&')));
    expect(within(form()).getByRole('textbox', { name: 'Tax name' })).toHaveValue('sst');
    expect(toasts.at(-1)).toMatchObject({ kind: 'error' });
  });

  it('shows a refusal of no field below the form', async () => {
    const user = await renderTaxTab();
    client.saveTax.mockRejectedValue({ code: 'database', message: 'The local database could not complete the operation.' });
    await user.type(within(form()).getByRole('textbox', { name: 'Tax name' }), 'Old name');
    await user.type(within(form()).getByRole('textbox', { name: 'Rate (%)' }), '6');
    await user.click(within(form()).getByRole('button', { name: 'Add tax' }));
    expect(await within(form()).findByRole('alert')).toHaveTextContent('The local database could not complete the operation.');
  });

  it('edits a tax in the form and saves it under its id', async () => {
    const user = await renderTaxTab();
    client.saveTax.mockResolvedValue(lookups(SST, { ...SERVICE, rateBasisPoints: 900 }));
    await user.click(screen.getByRole('button', { name: 'Edit Service tax' }));
    expect(form()).toHaveAccessibleName('Edit tax');
    expect(within(form()).getByRole('textbox', { name: 'Tax name' })).toHaveValue('Service tax');
    const rate = within(form()).getByRole('textbox', { name: 'Rate (%)' });
    expect(rate).toHaveValue('8.25');
    expect(within(form()).getByRole('combobox', { name: 'Calculation' })).toHaveValue('inclusive');
    expect(within(form()).getByRole('combobox', { name: 'Tax category' })).toHaveValue('zero_rated');
    await user.clear(rate);
    await user.type(rate, '9');
    await user.click(within(form()).getByRole('button', { name: 'Save tax' }));
    expect(client.saveTax).toHaveBeenCalledWith({
      id: 't2',
      companyId: 'c1',
      name: 'Service tax',
      rateBasisPoints: 900,
      calculationType: 'inclusive',
      taxCategory: 'zero_rated',
      isDefault: false,
    });
    await waitFor(() => expect(form()).toHaveAccessibleName('Add a tax'));
    expect(rows()[2]?.[2]).toBe('9%');
  });

  it('cancelling an edit empties the form without saving', async () => {
    const user = await renderTaxTab();
    await user.click(screen.getByRole('button', { name: 'Edit SST' }));
    await user.click(within(form()).getByRole('button', { name: 'Cancel' }));
    expect(form()).toHaveAccessibleName('Add a tax');
    expect(within(form()).getByRole('textbox', { name: 'Tax name' })).toHaveValue('');
    expect(client.saveTax).not.toHaveBeenCalled();
  });

  it('makes a tax the default, keeping its other values, and “No tax” clears the default', async () => {
    const user = await renderTaxTab();
    client.saveTax.mockResolvedValue(lookups({ ...SERVICE, isDefault: true }, { ...SST, isDefault: false }));
    await user.click(screen.getByRole('radio', { name: 'Make Service tax the default tax' }));
    expect(client.saveTax).toHaveBeenCalledWith({
      id: 't2',
      companyId: 'c1',
      name: 'Service tax',
      rateBasisPoints: 825,
      calculationType: 'inclusive',
      taxCategory: 'zero_rated',
      isDefault: true,
    });
    expect(screen.getByRole('radio', { name: 'Make Service tax the default tax' })).toBeChecked();
    await waitFor(() => expect(rows()[1]?.[1]).toBe('Service taxDefault'));

    client.clearDefaultTax.mockResolvedValue(lookups({ ...SST, isDefault: false }, SERVICE));
    await user.click(screen.getByRole('radio', { name: 'Use no default tax' }));
    expect(client.clearDefaultTax).toHaveBeenCalledWith('c1');
    expect(screen.getByRole('radio', { name: 'Use no default tax' })).toBeChecked();
    await waitFor(() => expect(rows()[1]?.[1]).toBe('SST'));
    expect(toasts.filter((toast) => toast.kind === 'success').map((toast) => toast.message)).toEqual([
      'Default tax changed.',
      'Default tax changed.',
    ]);
  });

  it('deletes a tax after the confirmation, and not when it is cancelled', async () => {
    const user = await renderTaxTab();
    await user.click(screen.getByRole('button', { name: 'Delete SST' }));
    const dialog = screen.getByRole('dialog', { name: 'Delete tax' });
    expect(dialog).toHaveAccessibleDescription('Delete SST? Existing items and documents will keep their historical references.');
    await user.click(within(dialog).getByRole('button', { name: 'Cancel' }));
    expect(screen.queryByRole('dialog')).not.toBeInTheDocument();
    expect(client.deleteCatalogEntry).not.toHaveBeenCalled();

    client.deleteCatalogEntry.mockResolvedValue(lookups(SERVICE));
    await user.click(screen.getByRole('button', { name: 'Delete SST' }));
    await user.click(within(screen.getByRole('dialog')).getByRole('button', { name: 'Delete' }));
    expect(client.deleteCatalogEntry).toHaveBeenCalledWith('c1', 'tax', 't1');
    await waitFor(() => expect(screen.queryByRole('dialog')).not.toBeInTheDocument());
    expect(rows().map((row) => row[1])).toEqual(['No tax New lines start without a tax.', 'Service tax']);
    expect(screen.getByRole('radio', { name: 'Use no default tax' })).toBeChecked();
  });

  // Each change disables the control that ran it; focus never stays on the page body.
  it.each([
    {
      change: 'adding a tax leaves focus on the emptied name field',
      run: async (user: ReturnType<typeof userEvent.setup>) => {
        client.saveTax.mockResolvedValue(lookups(SST, SERVICE, tax('t3', 'GST', 1000)));
        await user.type(within(form()).getByRole('textbox', { name: 'Tax name' }), 'GST');
        await user.type(within(form()).getByRole('textbox', { name: 'Rate (%)' }), '10');
        await user.click(within(form()).getByRole('button', { name: 'Add tax' }));
        await waitFor(() => expect(rows()).toHaveLength(4));
      },
      focused: () => within(form()).getByRole('textbox', { name: 'Tax name' }),
    },
    {
      change: 'a refused save leaves focus on the field it names',
      run: async (user: ReturnType<typeof userEvent.setup>) => {
        client.saveTax.mockRejectedValue({ code: 'validation', field: 'taxCategory', message: 'Choose a tax category.' });
        await user.type(within(form()).getByRole('textbox', { name: 'Tax name' }), 'GST');
        await user.type(within(form()).getByRole('textbox', { name: 'Rate (%)' }), '10');
        await user.click(within(form()).getByRole('button', { name: 'Add tax' }));
        await within(form()).findByText('Choose a tax category.');
      },
      focused: () => within(form()).getByRole('combobox', { name: 'Tax category' }),
    },
    {
      change: 'choosing the default keeps focus on the chosen choice',
      run: async (user: ReturnType<typeof userEvent.setup>) => {
        client.saveTax.mockResolvedValue(lookups({ ...SERVICE, isDefault: true }, { ...SST, isDefault: false }));
        await user.click(screen.getByRole('radio', { name: 'Make Service tax the default tax' }));
        await waitFor(() => expect(rows()[1]?.[1]).toBe('Service taxDefault'));
      },
      focused: () => screen.getByRole('radio', { name: 'Make Service tax the default tax' }),
    },
    {
      change: 'deleting a tax leaves focus on the default choice',
      run: async (user: ReturnType<typeof userEvent.setup>) => {
        client.deleteCatalogEntry.mockResolvedValue(lookups(SERVICE));
        await user.click(screen.getByRole('button', { name: 'Delete SST' }));
        await user.click(within(screen.getByRole('dialog')).getByRole('button', { name: 'Delete' }));
        await waitFor(() => expect(screen.queryByRole('dialog')).not.toBeInTheDocument());
      },
      focused: () => screen.getByRole('radio', { name: 'Use no default tax' }),
    },
  ])('$change', async ({ run, focused }) => {
    const user = await renderTaxTab();
    await run(user);
    await waitFor(() => expect(focused()).toHaveFocus());
  });

  it('shows a failed deletion above the list and reads the list again when the tax is gone', async () => {
    const user = await renderTaxTab();
    client.deleteCatalogEntry.mockRejectedValue({ code: 'not_found', message: 'The requested record was not found.' });
    client.getCatalog.mockResolvedValue(lookups(SERVICE));
    await user.click(screen.getByRole('button', { name: 'Delete SST' }));
    await user.click(within(screen.getByRole('dialog')).getByRole('button', { name: 'Delete' }));
    expect(await screen.findByRole('alert')).toHaveTextContent('The requested record was not found.');
    await waitFor(() => expect(rows()).toHaveLength(2));
    expect(client.getCatalog).toHaveBeenCalledTimes(2);
  });

  it('shows a failed load of the list', async () => {
    client.getCatalog.mockRejectedValue('Command catalog_get failed (HTTP 500).');
    render(
      <AppContextHarness initial={bootstrapPayload()} actions={harnessActions()}>
        <SettingsPage initialTab="tax" />
      </AppContextHarness>,
    );
    expect(await screen.findByRole('alert')).toHaveTextContent('Taxes could not be loaded.');
  });

  it.each([
    ['zh-CN', '税务', '税率', '添加税率', '不使用默认税'],
    ['ms-MY', 'Cukai', 'Kadar cukai', 'Tambah cukai', 'Tiada cukai lalai'],
  ] as const)('speaks %s', async (locale, tabLabel, heading, addLabel, noTaxLabel) => {
    await renderTaxTab(bootstrapPayload({ locale }));
    expect(screen.getByRole('tab', { name: tabLabel })).toHaveAttribute('aria-selected', 'true');
    expect(screen.getByRole('heading', { level: 2, name: heading })).toBeInTheDocument();
    expect(screen.getByRole('button', { name: addLabel })).toBeInTheDocument();
    expect(screen.getByRole('radio', { name: noTaxLabel })).toBeInTheDocument();
  });
});
