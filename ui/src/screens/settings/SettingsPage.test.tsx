import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { companyProfile } from '../../test/records';
import userEvent from '@testing-library/user-event';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import type { NumberedDocument } from '../../api/generated/contract';
import type { BootstrapPayload } from '../../api/types';
import { TOAST_EVENT } from '../../lib/events';
import type { ToastDetail } from '../../lib/toast';
import { AppContextHarness, bootstrapPayload, harnessActions, type HarnessControl } from '../../test/appContextHarness';
import type { CompanyProfile } from './profile';
import { SettingsPage } from './SettingsPage';

const client = vi.hoisted(() => ({
  getCompanyProfile: vi.fn(),
  listNumberSequences: vi.fn(),
  updateCompanyProfile: vi.fn(),
  updateNumberSequence: vi.fn(),
  listInvoiceTemplates: vi.fn(),
}));
vi.mock('../../api/client', () => client);

function profile(changes: Partial<CompanyProfile> = {}): CompanyProfile {
  return companyProfile({
    id: 'c1',
    name: 'Acme Trading',
    currencyCode: 'MYR',
    locale: 'en-MY',
    defaultInvoiceTemplateId: 'builtin:default',
    defaultQuoteTemplateId: 'builtin:default',
    defaultReceiptTemplateId: 'receipt:classic',
    defaultCreditNoteTemplateId: 'credit:classic',
    revision: 3,
    ...changes,
  });
}

const sequence = (documentType: NumberedDocument, index: number, changes: Record<string, unknown> = {}) => ({
  id: `s${index}`,
  documentType,
  prefix: ['INV', 'QUO', 'CN', 'REC'][index],
  suffix: '',
  padding: 5,
  nextValue: 1,
  randomizeValue: false,
  resetYearly: true,
  currentYear: null,
  revision: 1,
  ...changes,
});

const SEQUENCES = [sequence('invoice', 0), sequence('quote', 1), sequence('credit_note', 2), sequence('receipt', 3, { randomizeValue: true })];

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

// Testing Library lets faked timers run while it waits when it finds this global.
const globals = globalThis as { jest?: unknown };
beforeAll(() => {
  globals.jest = { advanceTimersByTime: (ms: number) => vi.advanceTimersByTime(ms) };
});
afterAll(() => {
  delete globals.jest;
});

let toasts: ToastDetail[] = [];
const onToast = (event: Event) => toasts.push((event as CustomEvent<ToastDetail>).detail);

/** Renders the screen and waits for the profile; with `fakeTimers` the clock is faked from then on. */
async function renderSettings(options: { payload?: BootstrapPayload; fakeTimers?: boolean } = {}) {
  const actions = harnessActions();
  let control!: HarnessControl;
  render(
    <AppContextHarness initial={options.payload ?? bootstrapPayload()} actions={actions} control={(value) => (control = value)}>
      <SettingsPage />
    </AppContextHarness>,
  );
  await screen.findByRole('textbox', { name: 'Company name' });
  // Only the timers the autosave uses: the rendering keeps its own scheduling.
  if (options.fakeTimers) vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
  const user = userEvent.setup(options.fakeTimers ? { advanceTimers: (ms) => vi.advanceTimersByTime(ms) } : {});
  return { actions, control: () => control, user };
}

/** The inputs of each company_profile_update call. */
const sentProfiles = () => client.updateCompanyProfile.mock.calls.map(([input]) => input as CompanyProfile);

beforeEach(() => {
  toasts = [];
  window.addEventListener(TOAST_EVENT, onToast);
  for (const fn of Object.values(client)) fn.mockReset();
  client.getCompanyProfile.mockResolvedValue(profile());
  client.listNumberSequences.mockResolvedValue(SEQUENCES);
  client.listInvoiceTemplates.mockResolvedValue([]);
  client.updateCompanyProfile.mockImplementation(async (input: CompanyProfile) => ({ ...input, revision: input.revision + 1 }));
});

afterEach(() => {
  window.removeEventListener(TOAST_EVENT, onToast);
  vi.useRealTimers();
});

describe('the company tab’s autosave', () => {
  it('saves once after a 700 ms pause, then once more with the answered revision for typing during the save', async () => {
    const first = deferred<CompanyProfile>();
    client.updateCompanyProfile.mockReturnValueOnce(first.promise);
    const { actions, user } = await renderSettings({ fakeTimers: true });
    const name = screen.getByRole('textbox', { name: 'Company name' });
    expect(screen.getByRole('status')).toHaveTextContent('Changes save automatically.');

    await user.type(name, ' Sdn');
    expect(screen.getByRole('status')).toHaveTextContent('Unsaved changes');
    await act(() => vi.advanceTimersByTimeAsync(699));
    expect(client.updateCompanyProfile).not.toHaveBeenCalled();
    await act(() => vi.advanceTimersByTimeAsync(1));
    expect(sentProfiles()).toHaveLength(1);
    expect(sentProfiles()[0]).toMatchObject({ id: 'c1', name: 'Acme Trading Sdn', revision: 3 });
    expect(screen.getByRole('status')).toHaveTextContent('Saving…');

    await user.type(name, ' Bhd');
    await act(() => vi.advanceTimersByTimeAsync(2000));
    expect(sentProfiles()).toHaveLength(1);

    await act(async () => first.resolve({ ...sentProfiles()[0]!, name: 'Acme Trading Sdn', revision: 4 }));
    expect(sentProfiles()).toHaveLength(2);
    expect(sentProfiles()[1]).toMatchObject({ name: 'Acme Trading Sdn Bhd', revision: 4 });
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(screen.getByRole('status')).toHaveTextContent('Saved automatically');
    expect(name).toHaveValue('Acme Trading Sdn Bhd');
    expect(actions.refresh).toHaveBeenCalledTimes(1);
  });

  it('saves at once when a field is left', async () => {
    const { user } = await renderSettings();
    await user.type(screen.getByRole('textbox', { name: 'Phone' }), '+60 3 1234 5678');
    await user.tab();
    await waitFor(() => expect(sentProfiles()).toHaveLength(1));
    expect(sentProfiles()[0]).toMatchObject({ phone: '+60 3 1234 5678', revision: 3 });
  });

  it('sends emptied optional fields as null and the currency upper-cased as typed', async () => {
    client.getCompanyProfile.mockResolvedValue(profile({ website: 'https://acme.example' }));
    const { user } = await renderSettings();
    await user.clear(screen.getByRole('textbox', { name: 'Website' }));
    const currency = screen.getByRole('textbox', { name: 'Currency' });
    await user.clear(currency);
    await user.type(currency, 'sgd');
    expect(currency).toHaveValue('SGD');
    await user.tab();
    await waitFor(() => expect(sentProfiles().at(-1)).toMatchObject({ website: null, currencyCode: 'SGD' }));
  });

  it('shows a refusal beside its field, above the tabs, in the footer and as a toast, keeping the edits', async () => {
    client.updateCompanyProfile.mockRejectedValue({ code: 'validation', message: 'Use a valid currency code.', field: 'currencyCode' });
    const { user } = await renderSettings();
    const currency = screen.getByRole('textbox', { name: 'Currency' });
    await user.clear(currency);
    await user.type(currency, 'ZZ9');
    await user.tab();
    await waitFor(() => expect(screen.getByRole('status')).toHaveTextContent('Autosave failed'));
    expect(currency).toHaveAttribute('aria-invalid', 'true');
    expect(currency).toHaveAccessibleDescription('Use a valid currency code.');
    expect(screen.getByRole('alert')).toHaveTextContent('Use a valid currency code.');
    expect(toasts).toContainEqual({ kind: 'error', message: 'Use a valid currency code.', title: 'Action failed' });
    expect(currency).toHaveValue('ZZ9');
  });

  it('keeps the conflict sentence until the profile is loaded again', async () => {
    client.updateCompanyProfile.mockRejectedValue({ code: 'conflict', message: 'That change conflicts with the current record state.' });
    const { user } = await renderSettings();
    await user.type(screen.getByRole('textbox', { name: 'Company name' }), '!');
    await user.tab();
    expect(await screen.findByRole('alert')).toHaveTextContent('That change conflicts with the current record state.');
    await user.type(screen.getByRole('textbox', { name: 'Email' }), 'a@b.example');
    expect(screen.getByRole('alert')).toHaveTextContent('That change conflicts');
  });

  it('uses its own sentence for a failure without a message', async () => {
    client.updateCompanyProfile.mockRejectedValue('Command company_profile_update failed (HTTP 500).');
    const { user } = await renderSettings();
    await user.type(screen.getByRole('textbox', { name: 'Company name' }), '!');
    await user.tab();
    expect(await screen.findByRole('alert')).toHaveTextContent('Changes could not be saved.');
  });

  it.each([
    ['a 2 MB PNG', 2_000_000, 'image/png'],
    ['a GIF', 500, 'image/gif'],
  ])('refuses %s as the logo and sends nothing', async (_label, size, type) => {
    const { user } = await renderSettings();
    const picture = new File([new Uint8Array(size)], 'logo', { type });
    await userEvent.setup({ applyAccept: false }).upload(screen.getByLabelText(/Upload company \/ invoice logo/), picture);
    expect(screen.getByRole('alert')).toHaveTextContent('Use a PNG, JPEG, or WebP image smaller than 1.4 MB.');
    expect(toasts.at(-1)).toMatchObject({ kind: 'error', message: 'Use a PNG, JPEG, or WebP image smaller than 1.4 MB.' });
    await user.tab();
    expect(client.updateCompanyProfile).not.toHaveBeenCalled();
  });

  it('removing the chop turns a "company" chop design into "none"', async () => {
    client.getCompanyProfile.mockResolvedValue(
      profile({ companyChopDataUrl: 'data:image/png;base64,AAAA', defaultChopStyle: 'company' }),
    );
    const { user } = await renderSettings({ fakeTimers: true });
    await user.click(screen.getByRole('button', { name: 'Remove' }));
    await act(() => vi.advanceTimersByTimeAsync(700));
    expect(sentProfiles()).toHaveLength(1);
    expect(sentProfiles()[0]).toMatchObject({ companyChopDataUrl: null, defaultChopStyle: 'none' });
  });

  it('keeps a new custom field row on screen but sends it only once both its label and value are filled in', async () => {
    client.getCompanyProfile.mockResolvedValue(profile({ customFields: [{ label: 'SST No.', value: 'W10-1808' }] }));
    const { user } = await renderSettings();
    await user.click(screen.getByRole('button', { name: 'Add field' }));
    const labels = screen.getAllByRole('textbox', { name: 'Label' });
    expect(labels).toHaveLength(2);
    expect(labels[1]).toHaveFocus();
    await user.tab();
    await waitFor(() => expect(sentProfiles()).toHaveLength(1));
    expect(sentProfiles()[0]!.customFields).toEqual([{ label: 'SST No.', value: 'W10-1808' }]);
    expect(screen.getAllByRole('textbox', { name: 'Label' })).toHaveLength(2);

    // The label alone, the focus moving on to the value: nothing half filled goes out.
    await user.type(screen.getAllByRole('textbox', { name: 'Label' })[1]!, 'Bank');
    await user.tab();
    await waitFor(() => expect(sentProfiles()).toHaveLength(2));
    expect(sentProfiles()[1]!.customFields).toEqual([{ label: 'SST No.', value: 'W10-1808' }]);
    await user.type(screen.getAllByRole('textbox', { name: 'Value' })[1]!, 'Maybank');
    await user.tab();
    await waitFor(() => expect(sentProfiles().at(-1)!.customFields).toHaveLength(2));
    expect(sentProfiles().at(-1)!.customFields[1]).toEqual({ label: 'Bank', value: 'Maybank' });
  });

  it('shows and keeps a custom field value of several lines', async () => {
    const value = 'Maybank 5140 1234 5678\nSwift MBBEMYKL';
    client.getCompanyProfile.mockResolvedValue(profile({ customFields: [{ label: 'Bank', value }] }));
    const { user } = await renderSettings();
    const box = screen.getByRole('textbox', { name: 'Value' });
    expect(box).toHaveValue(value);
    await user.click(box);
    await user.keyboard('{End}{Enter}Kuala Lumpur');
    await user.tab();
    await waitFor(() => expect(sentProfiles()).toHaveLength(1));
    expect(sentProfiles()[0]!.customFields).toEqual([{ label: 'Bank', value: `${value}\nKuala Lumpur` }]);
  });
});

describe('values a field cannot take', () => {
  it.each([
    ['Company preferences', 'textbox', 'Company name', 'A'.repeat(161), 'Use 160 characters or fewer.'],
    ['Company preferences', 'spinbutton', 'Default payment terms (days)', '99999999999999999999', 'Enter a whole number from 0 to 3650.'],
    ['Company preferences', 'spinbutton', 'Fiscal year start month', '13', 'Enter a whole number from 1 to 12.'],
    ['Company preferences', 'textbox', 'Email', 'accounts.example.com', 'Enter a valid email address.'],
    ['Company preferences', 'textbox', 'Email', 'accounts@example', 'Enter a valid email address.'],
    ['Document Preference', 'spinbutton', 'Default shipping / charges (MYR)', '-5', 'Enter an amount of 0 or more, such as 12.50.'],
    ['Document Preference', 'spinbutton', 'Default shipping / charges (MYR)', '1e20', 'Enter an amount such as 12.50.'],
    ['Document Preference', 'spinbutton', 'Default shipping / charges (MYR)', '12.345', 'Enter an amount such as 12.50.'],
  ] as const)('%s, %s "%s", case %#: a refused text says so beside the field and is never reported saved', async (tab, role, name, typed, message) => {
    const { user } = await renderSettings({ fakeTimers: true });
    await user.click(screen.getByRole('tab', { name: tab }));
    const field = screen.getByRole(role, { name });
    fireEvent.focus(field);
    fireEvent.change(field, { target: { value: typed } });
    fireEvent.blur(field);
    await act(() => vi.advanceTimersByTimeAsync(2000));

    expect(field).toHaveValue(role === 'spinbutton' ? Number(typed) : typed);
    expect(field).toHaveAttribute('aria-invalid', 'true');
    expect(field).toHaveAccessibleDescription(message);
    expect(screen.getByRole('status')).toHaveTextContent('Not saved: correct the marked fields');
    expect(client.updateCompanyProfile).not.toHaveBeenCalled();
  });

  it('takes the corrected value, clears the message and saves it', async () => {
    await renderSettings({ fakeTimers: true });
    const terms = screen.getByRole('spinbutton', { name: 'Default payment terms (days)' });
    fireEvent.focus(terms);
    fireEvent.change(terms, { target: { value: '4000' } });
    expect(terms).toHaveAccessibleDescription('Enter a whole number from 0 to 3650.');
    fireEvent.change(terms, { target: { value: '45' } });
    fireEvent.blur(terms);
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(terms).not.toHaveAttribute('aria-invalid');
    expect(sentProfiles()).toHaveLength(1);
    expect(sentProfiles()[0]).toMatchObject({ defaultPaymentTermsDays: 45 });
    expect(screen.getByRole('status')).toHaveTextContent('Saved automatically');
  });
});

describe('the document tab', () => {
  it.each([
    ['JPY', 1500, '1500', '2500', 2500, '-40', -40],
    ['KWD', 1500, '1.500', '2.25', 2250, '-0.005', -5],
    ['MYR', 1500, '15.00', '-3', 0, '-0.05', -5],
  ])(
    'converts %s amounts with the currency’s digits',
    async (currencyCode, shippingMinor, shown, typedShipping, sentShipping, typedRounding, sentRounding) => {
      client.getCompanyProfile.mockResolvedValue(profile({ currencyCode, defaultShippingMinor: shippingMinor }));
      const { user } = await renderSettings();
      await user.click(screen.getByRole('tab', { name: 'Document Preference' }));
      const shipping = screen.getByRole('spinbutton', { name: `Default shipping / charges (${currencyCode})` });
      expect(shipping).toHaveValue(Number(shown));
      expect(shipping).toHaveDisplayValue(shown);
      await user.clear(shipping);
      await user.type(shipping, typedShipping);
      const rounding = screen.getByRole('spinbutton', { name: `Default rounding adjustment (${currencyCode})` });
      await user.clear(rounding);
      await user.type(rounding, typedRounding);
      await user.tab();
      await waitFor(() => expect(sentProfiles().at(-1)).toMatchObject({ defaultRoundingMinor: sentRounding }));
      expect(sentProfiles().at(-1)).toMatchObject({ defaultShippingMinor: sentShipping });
    },
  );

  it('offers the company chop design only while a chop picture exists, and names the default templates', async () => {
    const { user } = await renderSettings();
    await user.click(screen.getByRole('tab', { name: 'Document Preference' }));
    const chop = screen.getByRole('combobox', { name: 'Default chop design' });
    expect(within(chop).queryByRole('option', { name: 'Company chop' })).not.toBeInTheDocument();
    expect(await screen.findByText('Default')).toBeInTheDocument();
    expect(screen.getByText('Classic Quote')).toBeInTheDocument();
    await user.click(screen.getByRole('checkbox', { name: /Show invoice verification QR/ }));
    await user.tab();
    await waitFor(() => expect(sentProfiles().at(-1)).toMatchObject({ showInvoiceQr: true }));
  });
});

describe('the default templates of the document tab', () => {
  it('offers the built-in designs with the company’s own templates and saves the choice at once', async () => {
    client.listInvoiceTemplates.mockImplementation(async (_companyId: string, type: string) =>
      type === 'quote'
        ? [{ id: 't7', companyId: 'c1', documentType: 'quote', name: 'Acme Quote', description: null, htmlContent: '<p>{{company.name}}</p>', cssContent: '', revision: 1, updatedAt: '' }]
        : [],
    );
    const { user } = await renderSettings();
    await user.click(screen.getByRole('tab', { name: 'Document Preference' }));
    await user.click(await screen.findByRole('button', { name: /^Choose the default quote template/ }));
    const picker = screen.getByRole('dialog', { name: 'Select quote template' });
    expect(within(picker).getByText('11 templates')).toBeInTheDocument();
    expect(within(picker).getByRole('button', { name: /Classic Quote/ })).toHaveAttribute('aria-pressed', 'true');
    await user.type(within(picker).getByRole('searchbox'), 'acme');
    await waitFor(() => expect(within(picker).getByText('1 template')).toBeInTheDocument());
    await user.click(within(picker).getByRole('button', { name: /Acme Quote/ }));
    expect(screen.queryByRole('dialog')).not.toBeInTheDocument();
    await waitFor(() => expect(sentProfiles().at(-1)).toMatchObject({ defaultQuoteTemplateId: 't7' }));
    expect(screen.getByRole('button', { name: /^Choose the default quote template/ })).toHaveTextContent('Acme Quote');
  });

  it('offers the built-in designs alone when the company’s templates cannot be read', async () => {
    client.listInvoiceTemplates.mockRejectedValue(new Error(''));
    const { user } = await renderSettings();
    await user.click(screen.getByRole('tab', { name: 'Document Preference' }));
    await user.click(await screen.findByRole('button', { name: /^Choose the default receipt template/ }));
    expect(within(screen.getByRole('dialog')).getByText('10 templates')).toBeInTheDocument();
    expect(toasts).toContainEqual(expect.objectContaining({ kind: 'error', message: 'Templates could not be loaded.' }));
  });
});

describe('the number sequences tab', () => {
  it('saves a block with its own button and takes the answer’s revision', async () => {
    client.updateNumberSequence.mockImplementation(async (_companyId: string, record: Record<string, unknown>) => ({
      ...record,
      prefix: String(record.prefix).trim(),
      revision: Number(record.revision) + 1,
    }));
    const { user } = await renderSettings();
    await user.click(screen.getByRole('tab', { name: 'Number sequences' }));
    const invoice = screen.getByRole('form', { name: 'Invoice' });
    const prefix = within(invoice).getByRole('textbox', { name: 'Prefix' });
    await user.clear(prefix);
    await user.type(prefix, 'INV{{YYYY}');
    await user.clear(within(invoice).getByRole('spinbutton', { name: 'Padding' }));
    await user.type(within(invoice).getByRole('spinbutton', { name: 'Padding' }), '6');
    await user.click(within(invoice).getByRole('button', { name: 'Save changes' }));
    await waitFor(() => expect(client.updateNumberSequence).toHaveBeenCalledTimes(1));
    expect(client.updateNumberSequence).toHaveBeenCalledWith('c1', expect.objectContaining({ id: 's0', prefix: 'INV{YYYY}', padding: 6, revision: 1 }));
    await waitFor(() => expect(toasts).toContainEqual({ kind: 'success', message: 'Changes saved successfully.', title: 'Number sequences' }));

    await user.click(within(invoice).getByRole('button', { name: 'Save changes' }));
    await waitFor(() => expect(client.updateNumberSequence).toHaveBeenCalledTimes(2));
    expect(client.updateNumberSequence.mock.calls[1]![1]).toMatchObject({ revision: 2 });
  });

  it('refuses a prefix that is too long and out-of-range numbers beside their fields, whole, and sends nothing', async () => {
    const { user } = await renderSettings();
    await user.click(screen.getByRole('tab', { name: 'Number sequences' }));
    const invoice = screen.getByRole('form', { name: 'Invoice' });
    const prefix = within(invoice).getByRole('textbox', { name: 'Prefix' });
    const longPrefix = 'P'.repeat(10_000);
    fireEvent.change(prefix, { target: { value: longPrefix } });
    fireEvent.change(within(invoice).getByRole('spinbutton', { name: 'Padding' }), { target: { value: '13' } });
    await user.click(within(invoice).getByRole('button', { name: 'Save changes' }));

    expect(prefix).toHaveValue(longPrefix);
    expect(prefix).toHaveAccessibleDescription('Use 40 characters or fewer.');
    expect(prefix).toHaveFocus();
    expect(within(invoice).getByRole('spinbutton', { name: 'Padding' })).toHaveAccessibleDescription('Enter a whole number from 1 to 12.');
    expect(screen.getByRole('alert')).toHaveTextContent('Use 40 characters or fewer.');
    expect(client.updateNumberSequence).not.toHaveBeenCalled();
    expect(toasts).toEqual([]);
  });

  it('shows a randomised sequence with its next value disabled and the random-number hint', async () => {
    const { user } = await renderSettings();
    await user.click(screen.getByRole('tab', { name: 'Number sequences' }));
    const receipt = screen.getByRole('form', { name: 'Receipt' });
    expect(within(receipt).getByRole('spinbutton', { name: 'Next value' })).toBeDisabled();
    expect(receipt).toHaveTextContent('A fresh collision-checked random value is generated');
    await user.click(within(receipt).getByRole('checkbox', { name: /Generate a random number/ }));
    expect(within(receipt).getByRole('spinbutton', { name: 'Next value' })).toBeEnabled();
  });

  it('keeps the edits after a refusal; after a conflict it reads the sequences again and saves on the fresh revision', async () => {
    client.updateNumberSequence
      .mockRejectedValueOnce({ code: 'validation', message: 'This field is required.', field: 'prefix' })
      .mockRejectedValueOnce({ code: 'conflict', message: 'That change conflicts with the current record state.' })
      .mockImplementation(async (_companyId: string, record: Record<string, unknown>) => ({ ...record, revision: Number(record.revision) + 1 }));
    const { user } = await renderSettings();
    await user.click(screen.getByRole('tab', { name: 'Number sequences' }));
    const quote = screen.getByRole('form', { name: 'Quote' });
    const prefix = within(quote).getByRole('textbox', { name: 'Prefix' });
    await user.clear(prefix);
    await user.type(prefix, '   ');
    await user.click(within(quote).getByRole('button', { name: 'Save changes' }));
    await waitFor(() => expect(prefix).toHaveAccessibleDescription('This field is required.'));
    expect(prefix).toHaveAttribute('aria-invalid', 'true');
    expect(screen.getAllByRole('alert')[0]).toHaveTextContent('This field is required.');
    await user.clear(prefix);
    await user.type(prefix, 'QT');
    const padding = within(quote).getByRole('spinbutton', { name: 'Padding' });

    client.listNumberSequences.mockResolvedValue(SEQUENCES.map((entry) => (entry.id === 's1' ? { ...entry, revision: 5 } : entry)));
    await user.clear(padding);
    await user.type(padding, '7');
    await user.click(within(quote).getByRole('button', { name: 'Save changes' }));
    expect(await within(quote).findByRole('alert')).toHaveTextContent('That change conflicts');
    await waitFor(() => expect(client.listNumberSequences).toHaveBeenCalledTimes(2));
    expect(padding).toHaveValue(7);
    expect(prefix).toHaveValue('QT');
    await user.click(within(quote).getByRole('button', { name: 'Save changes' }));
    await waitFor(() => expect(client.updateNumberSequence).toHaveBeenCalledTimes(3));
    expect(client.updateNumberSequence.mock.calls[2]![1]).toMatchObject({ prefix: 'QT', padding: 7, revision: 5 });
  });
});

describe('the settings screen', () => {
  it('switches theme and application theme at once', async () => {
    const { actions, user } = await renderSettings();
    await user.click(screen.getByRole('tab', { name: 'Appearance' }));
    expect(screen.getByRole('button', { name: /Office/ })).toHaveAttribute('aria-pressed', 'true');
    await user.click(screen.getByRole('button', { name: /Dark/ }));
    expect(actions.setPreferences).toHaveBeenCalledWith({ theme: 'dark' });
    await user.click(screen.getByRole('button', { name: /Classic/ }));
    expect(actions.setPreferences).toHaveBeenLastCalledWith({ appTheme: 'classic' });
  });

  it('moves between tabs with the arrow keys', async () => {
    const { user } = await renderSettings();
    screen.getByRole('tab', { name: 'Company preferences' }).focus();
    await user.keyboard('{ArrowRight}');
    expect(screen.getByRole('tab', { name: 'Appearance' })).toHaveFocus();
    expect(screen.getByRole('tab', { name: 'Appearance' })).toHaveAttribute('aria-selected', 'true');
    await user.keyboard('{End}');
    expect(screen.getByRole('tab', { name: 'Data & privacy' })).toHaveAttribute('aria-selected', 'true');
    await user.keyboard('{ArrowRight}');
    expect(screen.getByRole('tab', { name: 'Company preferences' })).toHaveFocus();
  });

  it('shows the application lock on the Security tab, read with the rest', async () => {
    const { user } = await renderSettings();
    await user.click(screen.getByRole('tab', { name: 'Security' }));
    const panel = screen.getByRole('tabpanel');
    expect(within(panel).getByRole('heading', { name: 'Security' })).toBeInTheDocument();
    expect(within(panel).getByRole('status')).toHaveTextContent('Disabled');
    expect(within(panel).getByRole('spinbutton', { name: 'Auto-lock minutes' })).toHaveValue(15);
  });

  it('says on the Data & privacy tab where the data stays, with the ways to the backup screen and the template library', async () => {
    const onNavigate = vi.fn();
    render(
      <AppContextHarness initial={bootstrapPayload({ locale: 'zh-CN' })} actions={harnessActions()}>
        <SettingsPage onNavigate={onNavigate} />
      </AppContextHarness>,
    );
    const user = userEvent.setup();
    await user.click(await screen.findByRole('tab', { name: '数据与隐私' }));
    const panel = screen.getByRole('tabpanel');
    expect(within(panel).getByRole('heading', { name: '数据与隐私' })).toBeInTheDocument();
    expect(panel).toHaveTextContent('您的公司数据保存在这台电脑上');
    await user.click(within(panel).getByRole('button', { name: '备份与恢复' }));
    expect(onNavigate).toHaveBeenLastCalledWith('backup');
    await user.click(within(panel).getByRole('button', { name: '模板库' }));
    expect(onNavigate).toHaveBeenLastCalledWith('templates');
  });

  it.each([
    [{ code: 'not_found', message: 'The requested record was not found.' }, 'The requested record was not found.'],
    ['Command company_profile_get not found', 'Settings could not be loaded.'],
  ])('shows a load failure (%j) and no tab content', async (failure, message) => {
    client.getCompanyProfile.mockRejectedValue(failure);
    render(
      <AppContextHarness initial={bootstrapPayload()} actions={harnessActions()}>
        <SettingsPage />
      </AppContextHarness>,
    );
    expect(await screen.findByRole('alert')).toHaveTextContent(message);
    expect(screen.queryByRole('textbox')).not.toBeInTheDocument();
  });

  it('loads the other company when the active company changes, and drops the first one’s pending edits', async () => {
    const { control, user } = await renderSettings({ fakeTimers: true });
    await user.type(screen.getByRole('textbox', { name: 'Company name' }), ' old');
    client.getCompanyProfile.mockResolvedValue(profile({ id: 'c2', name: 'Beta Studio' }));
    act(() =>
      control().setBootstrap(
        bootstrapPayload({
          activeCompanyId: 'c2',
          companies: [
            { id: 'c1', name: 'Acme Trading', currencyCode: 'MYR', isActive: false },
            { id: 'c2', name: 'Beta Studio', currencyCode: 'MYR', isActive: true },
          ],
        }),
      ),
    );
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(client.getCompanyProfile).toHaveBeenLastCalledWith('c2');
    expect(screen.getByRole('textbox', { name: 'Company name' })).toHaveValue('Beta Studio');
    await act(() => vi.advanceTimersByTimeAsync(5000));
    expect(client.updateCompanyProfile).not.toHaveBeenCalled();
  });

  it('speaks the interface language', async () => {
    render(
      <AppContextHarness initial={bootstrapPayload({ locale: 'ms-MY' })} actions={harnessActions()}>
        <SettingsPage />
      </AppContextHarness>,
    );
    await screen.findByRole('textbox', { name: 'Nama syarikat' });
    expect(screen.getByRole('heading', { level: 1 })).toHaveTextContent('Tetapan');
    expect(screen.getByRole('tab', { name: 'Jujukan nombor' })).toBeInTheDocument();
    fireEvent.click(screen.getByRole('tab', { name: 'Jujukan nombor' }));
    expect(screen.getByRole('form', { name: 'Resit' })).toBeInTheDocument();
  });
});
