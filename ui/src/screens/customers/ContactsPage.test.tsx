import { render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import * as api from '../../api/client';
import type { CustomerRecord } from '../../api/generated/contract';
import { AppContextHarness, bootstrapPayload, harnessActions } from '../../test/appContextHarness';
import { contactGroup, contactVariable, customerRecord } from '../../test/records';
import { ContactsPage } from './ContactsPage';

vi.mock('../../api/client', () => ({
  listCustomers: vi.fn(),
  listContactVariables: vi.fn(),
  createCustomer: vi.fn(),
  updateCustomer: vi.fn(),
  archiveCustomer: vi.fn(),
  restoreCustomer: vi.fn(),
  deleteCustomer: vi.fn(),
  deleteCustomers: vi.fn(),
  bulkUpdateCustomers: vi.fn(),
  saveContactVariable: vi.fn(),
  setContactVariableArchived: vi.fn(),
  deleteContactVariable: vi.fn(),
  listContactGroups: vi.fn(),
  saveContactGroup: vi.fn(),
  deleteContactGroup: vi.fn(),
}));

const mocked = vi.mocked(api);

function contact(id: string, name: string, changes: Partial<CustomerRecord> = {}) {
  return customerRecord({ id, customerType: 'company', firstName: name, lastName: '', displayName: name, email: `${id}@example.com`, ...changes });
}

const PAGE = {
  items: [contact('k1', 'Harbour Lane', { customFields: { old_code: 'X1', tier: 'Gold' } }), contact('k2', 'Daniel Tan'), contact('k3', 'Siti')],
  currencies: ['MYR', 'SGD'],
  total: 3,
  limit: 10,
  offset: 0,
};

const VARIABLES = [
  contactVariable({ id: 'v1', label: 'Tier', variableKey: 'tier', variableType: 'single_select', options: ['Gold', 'Silver'] }),
  contactVariable({ id: 'v2', label: 'Old code', variableKey: 'old_code', variableType: 'text', isArchived: true }),
];

function renderPage(archived = false) {
  render(
    <AppContextHarness initial={bootstrapPayload()} actions={harnessActions()}>
      <ContactsPage archived={archived} onNavigate={vi.fn()} />
    </AppContextHarness>,
  );
  return userEvent.setup();
}

beforeEach(() => {
  vi.clearAllMocks();
  mocked.listCustomers.mockResolvedValue(PAGE);
  mocked.listContactVariables.mockResolvedValue(VARIABLES);
});

describe('the contacts page', () => {
  it('lists ten rows of the active contacts and starts again from the first page on a new search', async () => {
    const user = renderPage();
    await screen.findByRole('row', { name: /Harbour Lane/ });
    expect(mocked.listCustomers).toHaveBeenLastCalledWith('c1', expect.objectContaining({ archivedOnly: false, limit: 10, offset: 0, search: '' }));
    expect(screen.getByText('Showing 1–3 of 3')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Next page' })).toBeDisabled();

    await user.type(screen.getByRole('searchbox'), 'ha');
    await waitFor(() => expect(mocked.listCustomers).toHaveBeenLastCalledWith('c1', expect.objectContaining({ search: 'ha', offset: 0 })));
  });

  it('shows the archive route’s empty state', async () => {
    mocked.listCustomers.mockResolvedValue({ ...PAGE, items: [], total: 0 });
    renderPage(true);
    expect(await screen.findByText('No archived contacts')).toBeInTheDocument();
    expect(mocked.listCustomers).toHaveBeenLastCalledWith('c1', expect.objectContaining({ archivedOnly: true }));
    expect(screen.getByText('No records')).toBeInTheDocument();
  });

  it('archives the selected rows; when one call fails it shows the error and does not reload', async () => {
    mocked.archiveCustomer.mockImplementation(async (_company, id) => {
      if (id === 'k2') throw { code: 'not_found', message: 'The contact was not found.' };
      return null;
    });
    const user = renderPage();
    await user.click(await screen.findByRole('checkbox', { name: 'Select all contacts on this page' }));
    const bar = screen.getByRole('region', { name: 'Bulk contact actions' });
    expect(within(bar).getByText('3 selected')).toBeInTheDocument();
    await user.click(within(bar).getByRole('button', { name: 'Archive selected' }));
    const confirm = screen.getByRole('dialog', { name: 'Archive selected' });
    expect(confirm).toHaveTextContent('Archive 3 selected contacts?');
    await user.click(within(confirm).getByRole('button', { name: 'Archive' }));

    expect(await screen.findByRole('alert')).toHaveTextContent('The contact was not found.');
    expect(mocked.archiveCustomer).toHaveBeenCalledTimes(3);
    expect(mocked.listCustomers).toHaveBeenCalledTimes(1);
  });

  it('deletes several contacts in one command and answers a refusal with the business-history text', async () => {
    mocked.deleteCustomers.mockRejectedValueOnce({ code: 'validation', message: 'Contact k2 has documents.' });
    const user = renderPage();
    await user.click(await screen.findByRole('checkbox', { name: 'Select Harbour Lane' }));
    await user.click(screen.getByRole('checkbox', { name: 'Select Daniel Tan' }));
    await user.click(screen.getByRole('button', { name: 'Delete selected' }));
    const confirm = screen.getByRole('dialog', { name: 'Delete 2 contacts?' });
    await user.click(within(confirm).getByRole('button', { name: 'Confirm delete' }));

    expect(await screen.findByRole('alert')).toHaveTextContent('This contact has business history and cannot be deleted. Archive it instead.');
    expect(mocked.deleteCustomers).toHaveBeenCalledWith('c1', ['k1', 'k2']);
    expect(confirm).toBeInTheDocument();

    mocked.deleteCustomers.mockResolvedValueOnce(2);
    await user.click(within(confirm).getByRole('button', { name: 'Confirm delete' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).not.toBeInTheDocument());
    expect(mocked.listCustomers).toHaveBeenCalledTimes(2);
  });

  it('bulk-edits the selected contacts in one command', async () => {
    mocked.bulkUpdateCustomers.mockResolvedValue(1);
    const user = renderPage();
    await user.click(await screen.findByRole('checkbox', { name: 'Select Siti' }));
    await user.click(screen.getByRole('button', { name: 'Edit selected' }));
    const dialog = screen.getByRole('dialog', { name: 'Edit 1 contacts' });
    await user.selectOptions(within(dialog).getByRole('combobox', { name: 'Contact type' }), 'individual');
    await user.click(within(dialog).getByRole('button', { name: 'Apply to selected' }));
    expect(mocked.bulkUpdateCustomers).toHaveBeenCalledWith({ companyId: 'c1', customerIds: ['k3'], customerType: 'individual', currencyCode: null });
    await waitFor(() => expect(screen.queryByRole('dialog')).not.toBeInTheDocument());
  });
});

describe('the contact editor', () => {
  it('shows an archived field’s value read-only, keeps it on save, and sends it cleared when cleared', async () => {
    mocked.updateCustomer.mockResolvedValue(PAGE.items[0]!);
    const user = renderPage();
    await user.click(await screen.findByRole('button', { name: 'Edit Harbour Lane' }));
    const dialog = screen.getByRole('dialog', { name: 'Edit contact' });
    expect(within(dialog).getByRole('status', { name: 'Old code' })).toHaveTextContent('X1');
    expect(within(dialog).queryByRole('textbox', { name: 'Old code' })).not.toBeInTheDocument();
    expect(within(dialog).getByRole('combobox', { name: 'Tier' })).toHaveValue('Gold');

    await user.click(within(dialog).getByRole('button', { name: 'Save' }));
    expect(mocked.updateCustomer).toHaveBeenLastCalledWith(
      expect.objectContaining({ customerId: 'k1', customFields: { old_code: 'X1', tier: 'Gold' } }),
    );

    await user.click(await screen.findByRole('button', { name: 'Edit Harbour Lane' }));
    const again = screen.getByRole('dialog', { name: 'Edit contact' });
    await user.click(within(again).getByRole('button', { name: 'Clear Old code' }));
    expect(within(again).getByRole('status', { name: 'Old code' })).toHaveTextContent('Removed when you save.');
    await user.click(within(again).getByRole('button', { name: 'Save' }));
    expect(mocked.updateCustomer).toHaveBeenLastCalledWith(expect.objectContaining({ customFields: { old_code: '', tier: 'Gold' } }));
  });

  it.each([
    ['a new contact', 'New contact', 'New contact'],
    ['an existing contact', 'Edit Harbour Lane', 'Edit contact'],
  ])('opens the editor of %s on its first field', async (_name, button, title) => {
    const user = renderPage();
    await user.click((await screen.findAllByRole('button', { name: button }))[0]!);
    const dialog = screen.getByRole('dialog', { name: title });
    expect(within(dialog).getByRole('combobox', { name: 'Contact type' })).toHaveFocus();
  });

  it('refuses names and an unknown country before sending, and shows the program’s refusal beside its field', async () => {
    mocked.createCustomer.mockRejectedValueOnce({ code: 'validation', message: 'Enter a valid email address.', field: 'email' });
    const user = renderPage();
    await user.click((await screen.findAllByRole('button', { name: 'New contact' }))[0]!);
    const dialog = screen.getByRole('dialog', { name: 'New contact' });
    await user.click(within(dialog).getByRole('button', { name: 'Save' }));
    expect(within(dialog).getByRole('alert')).toHaveTextContent('Enter a First Name or Last Name.');
    expect(within(dialog).getByRole('textbox', { name: 'First Name' })).toHaveFocus();

    await user.type(within(dialog).getByRole('textbox', { name: 'First Name' }), 'Aina');
    await user.click(within(dialog).getByRole('button', { name: 'More fields' }));
    await user.type(within(dialog).getByRole('combobox', { name: 'Country' }), 'Atlantis');
    await user.click(within(dialog).getByRole('button', { name: 'Save' }));
    expect(within(dialog).getByRole('alert')).toHaveTextContent('Choose a valid country from the suggestions.');
    expect(mocked.createCustomer).not.toHaveBeenCalled();

    const country = within(dialog).getByRole('combobox', { name: 'Country' });
    await user.clear(country);
    await user.type(country, 'malays{ArrowDown}{Enter}');
    expect(country).toHaveValue('Malaysia');
    await user.type(within(dialog).getByRole('textbox', { name: 'Email' }), 'aina@');
    await user.click(within(dialog).getByRole('button', { name: 'Save' }));
    const email = within(dialog).getByRole('textbox', { name: 'Email' });
    await waitFor(() => expect(email).toHaveAccessibleDescription('Enter a valid email address.'));
    expect(email).toHaveValue('aina@');
    expect(mocked.createCustomer).toHaveBeenCalledWith(expect.objectContaining({ countryName: 'Malaysia', countryCode: 'MY', email: 'aina@' }));
  });
});

describe('the contact groups manager', () => {
  const GROUP = contactGroup({ id: 'g1', name: 'Retainers', memberCount: 1, revision: 4, customerIds: ['k1'] });

  it('offers one page of contacts at a time, searches, and saves the chosen members of every page', async () => {
    mocked.listContactGroups.mockResolvedValue([GROUP]);
    mocked.listCustomers.mockImplementation(async (_company, filters = {}) =>
      filters.limit === 20 ? { ...PAGE, total: 250, offset: filters.offset ?? 0 } : PAGE,
    );
    mocked.saveContactGroup.mockResolvedValue(GROUP);
    const user = renderPage();
    await user.click(await screen.findByRole('button', { name: 'Contact groups' }));
    const dialog = screen.getByRole('dialog', { name: 'Contact groups' });
    expect(await within(dialog).findByText('1 group')).toBeInTheDocument();
    await user.click(within(dialog).getByRole('button', { name: 'Edit: Retainers' }));

    await within(dialog).findByRole('checkbox', { name: /Daniel Tan/ });
    const memberCalls = () => mocked.listCustomers.mock.calls.filter(([, filters]) => filters?.limit === 20);
    expect(memberCalls()).toHaveLength(1);
    expect(memberCalls()[0]![1]).toMatchObject({ search: '', offset: 0, archivedOnly: false });
    expect(within(dialog).getByRole('checkbox', { name: /Harbour Lane/ })).toBeChecked();
    expect(within(dialog).getByText('Showing 1–3 of 250')).toBeInTheDocument();

    await user.click(within(dialog).getByRole('checkbox', { name: /Daniel Tan/ }));
    await user.click(within(dialog).getByRole('button', { name: 'Next page' }));
    await waitFor(() => expect(memberCalls().at(-1)![1]).toMatchObject({ offset: 20 }));
    await user.type(within(dialog).getByRole('searchbox'), 'siti');
    await waitFor(() => expect(memberCalls().at(-1)![1]).toMatchObject({ search: 'siti', offset: 0 }));
    expect(within(dialog).getByText(/2 contacts selected/)).toBeInTheDocument();

    await user.click(within(dialog).getByRole('button', { name: 'Save' }));
    expect(mocked.saveContactGroup).toHaveBeenCalledWith({ id: 'g1', revision: 4, companyId: 'c1', name: 'Retainers', customerIds: ['k1', 'k2'] });
    expect(await within(dialog).findByText('1 group')).toBeInTheDocument();
    // Only the pages looked at were asked for, never the rest of the 250.
    expect(memberCalls().every(([, filters]) => filters!.offset === 0 || filters!.offset === 20)).toBe(true);
  });

  it('deletes a group with its revision after confirming', async () => {
    mocked.listContactGroups.mockResolvedValue([GROUP]);
    mocked.deleteContactGroup.mockResolvedValue(null);
    const user = renderPage();
    await user.click(await screen.findByRole('button', { name: 'Contact groups' }));
    await user.click(await screen.findByRole('button', { name: 'Delete: Retainers' }));
    const confirm = screen.getByRole('dialog', { name: 'Delete' });
    expect(confirm).toHaveTextContent('Delete Retainers? Existing invoices, quotes, and payments are not affected.');
    await user.click(within(confirm).getByRole('button', { name: 'Confirm delete' }));
    expect(mocked.deleteContactGroup).toHaveBeenCalledWith('c1', 'g1', 4);
    await waitFor(() => expect(mocked.listContactGroups).toHaveBeenCalledTimes(2));
  });
});
