import { render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeEach, describe, expect, it, onTestFinished, vi } from 'vitest';
import * as api from '../../api/client';
import type { ReminderHistoryRecord } from '../../api/generated/contract';
import { AppContextHarness, bootstrapPayload, harnessActions } from '../../test/appContextHarness';
import { catalogItem, customerPage, customerRecord, itemPage, notificationSettings, recurringProfile, reminderHistory } from '../../test/records';
import { RecurringPage } from './RecurringPage';

vi.mock('../../api/client', () => ({
  listRecurringProfiles: vi.fn(),
  saveRecurringProfile: vi.fn(),
  setRecurringProfileArchived: vi.fn(),
  listRecurringRuns: vi.fn(),
  evaluateRecurring: vi.fn(),
  listReminderRules: vi.fn(),
  saveReminderRule: vi.fn(),
  setReminderRuleArchived: vi.fn(),
  listReminderHistory: vi.fn(),
  evaluateReminders: vi.fn(),
  notifyReminder: vi.fn(),
  markReminderShared: vi.fn(),
  listCustomers: vi.fn(),
  getCatalog: vi.fn(),
  listItems: vi.fn(),
  getNotificationSettings: vi.fn(),
}));

const mocked = vi.mocked(api);

const template = {
  currencyCode: 'MYR',
  dueDays: 14,
  customerReference: 'PO-77',
  customerNotes: null,
  internalNotes: 'Kept note',
  terms: 'Net 14',
  lines: [
    { itemId: 'item-1', description: 'Hosting', quantityScaled: 1000, quantityScale: 1000, unitPriceMinor: 12000, discountBasisPoints: 0, taxId: null },
    { itemId: null, description: 'Support hours', quantityScaled: 2000, quantityScale: 1000, unitPriceMinor: 8000, discountBasisPoints: 0, taxId: null },
  ],
};

const storedProfile = recurringProfile({
  customerId: 'cust-1',
  customerName: 'Harbour Lane Studio',
  nextRunDate: '2027-01-01',
  revision: 3,
  templateJson: JSON.stringify(template),
});

function answer({ customers = [customerRecord({ id: 'cust-1', displayName: 'Harbour Lane Studio' })], history = [] as ReminderHistoryRecord[], profiles = [storedProfile] } = {}) {
  mocked.listRecurringProfiles.mockImplementation(async (_company, archived) => (archived ? [] : profiles));
  mocked.listRecurringRuns.mockResolvedValue([]);
  mocked.listReminderRules.mockResolvedValue([]);
  mocked.listReminderHistory.mockResolvedValue(history);
  mocked.listCustomers.mockResolvedValue(customerPage(customers));
  mocked.getCatalog.mockResolvedValue({ taxes: [], units: [], categories: [] });
  mocked.listItems.mockResolvedValue(itemPage([catalogItem({ id: 'item-1', name: 'Hosting plan', sellingPriceMinor: 12000 })]));
  mocked.getNotificationSettings.mockResolvedValue(notificationSettings({ permissionState: 'granted' }));
}

/** The success toasts shown from now on. */
function successToasts(): string[] {
  const messages: string[] = [];
  const onToast = (event: Event) => {
    const detail = (event as CustomEvent<{ kind: string; message: string }>).detail;
    if (detail.kind === 'success') messages.push(detail.message);
  };
  window.addEventListener('tallowen:toast', onToast);
  onTestFinished(() => window.removeEventListener('tallowen:toast', onToast));
  return messages;
}

function renderPage(locale: 'en' | 'zh-CN' | 'ms-MY' = 'en') {
  render(
    <AppContextHarness initial={bootstrapPayload({ locale })} actions={harnessActions()}>
      <RecurringPage />
    </AppContextHarness>,
  );
  return userEvent.setup();
}

beforeEach(() => {
  vi.clearAllMocks();
  answer();
});

describe('RecurringPage', () => {
  it('edits a two-line profile and saves both lines with the rest of its template', async () => {
    mocked.saveRecurringProfile.mockResolvedValue(storedProfile);
    const toasts = successToasts();
    const user = renderPage();
    await user.click(await screen.findByRole('button', { name: 'Edit Monthly hosting' }));
    const dialog = screen.getByRole('dialog', { name: 'Edit' });
    expect(within(dialog).getByRole('textbox', { name: 'Line 2: Invoice line description' })).toHaveValue('Support hours');
    await user.clear(within(dialog).getByRole('spinbutton', { name: 'Line 2: Quantity' }));
    await user.type(within(dialog).getByRole('spinbutton', { name: 'Line 2: Quantity' }), '3');
    await user.click(within(dialog).getByRole('button', { name: 'Save' }));
    await waitFor(() => expect(mocked.saveRecurringProfile).toHaveBeenCalledTimes(1));
    const input = mocked.saveRecurringProfile.mock.calls[0]![0] as { template: typeof template; id: string; revision: number };
    expect(input).toMatchObject({ id: 'prof-1', revision: 3 });
    expect(input.template).toEqual({ ...template, lines: [template.lines[0], { ...template.lines[1], quantityScaled: 3000 }] });
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(toasts).toEqual(['Recurring profile saved.']);
  });

  it.each([
    ['en', 'Reminder rules', 'New reminder', 'Name', 'Save', 'Reminder rule saved.'],
    ['ms-MY', 'Peraturan peringatan', 'Peringatan baharu', 'Nama', 'Simpan', 'Peraturan peringatan disimpan.'],
  ] as const)('in %s a saved reminder rule is confirmed in a sentence', async (locale, tab, newRule, name, save, saved) => {
    mocked.saveReminderRule.mockResolvedValue({ id: 'r1', name: 'Week before', offsetDays: -7, isActive: true, messageTemplate: 'Due soon.', revision: 1, updatedAt: '2026-12-01 00:00:00', isArchived: false });
    const toasts = successToasts();
    const user = renderPage(locale);
    await user.click(await screen.findByRole('tab', { name: tab }));
    await user.click(await screen.findByRole('button', { name: newRule }));
    const dialog = screen.getByRole('dialog', { name: newRule });
    await user.type(within(dialog).getByRole('textbox', { name }), 'Week before');
    await user.click(within(dialog).getByRole('button', { name: save }));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(toasts).toEqual([saved]);
  });

  it.each([
    ['shown', async () => notificationSettings({ permissionState: 'granted' }), true],
    ['not shown on this computer', async () => notificationSettings({ permissionState: 'unsupported' }), false],
    ['not known', async () => Promise.reject({ code: 'database', message: 'The local database could not complete the operation.' }), true],
  ] as const)('offers "Notify" for a reminder only where desktop notifications are %s, and says why when not', async (_case, settings, offered) => {
    answer({ history: [reminderHistory({ id: 'h2', invoiceNumber: 'INV-2', customerName: 'Harbour', status: 'pending', messageSnapshot: 'Invoice INV-2 is due.' })] });
    mocked.getNotificationSettings.mockImplementation(settings);
    const user = renderPage();
    await user.click(await screen.findByRole('tab', { name: 'Reminder rules' }));
    const row = await screen.findByRole('listitem');
    expect(within(row).queryByRole('button', { name: 'Notify' }) !== null).toBe(offered);
    expect(within(row).getByRole('button', { name: 'Mark shared' })).toBeEnabled();
    const note = screen.queryByText('Desktop notifications cannot be shown on this computer: deliver a reminder with “Mark shared”.');
    expect(note !== null).toBe(!offered);
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('keeps a refused field as typed with the reason beside it, and reports nothing saved', async () => {
    mocked.saveRecurringProfile.mockRejectedValue({ code: 'validation', field: 'name', message: 'Name is too long.' });
    const toasts: string[] = [];
    window.addEventListener('tallowen:toast', (event) => toasts.push((event as CustomEvent<{ kind: string }>).detail.kind));
    const user = renderPage();
    await user.click(await screen.findByRole('button', { name: 'Edit Monthly hosting' }));
    const dialog = screen.getByRole('dialog', { name: 'Edit' });
    const name = within(dialog).getByRole('textbox', { name: 'Name' });
    await user.type(name, ' extra');
    await user.click(within(dialog).getByRole('button', { name: 'Save' }));
    await waitFor(() => expect(name).toHaveAccessibleDescription('Name is too long.'));
    expect(name).toHaveValue('Monthly hosting extra');
    expect(screen.getByRole('dialog', { name: 'Edit' })).toBeInTheDocument();
    expect(toasts).not.toContain('success');
  });

  it('refuses an "Every" past what the back end accepts before sending', async () => {
    const user = renderPage();
    await user.click(await screen.findByRole('button', { name: 'Edit Monthly hosting' }));
    const dialog = screen.getByRole('dialog', { name: 'Edit' });
    const every = within(dialog).getByRole('spinbutton', { name: 'Every' });
    expect(every).toHaveAttribute('max', '365');
    await user.clear(every);
    await user.type(every, '366');
    await user.click(within(dialog).getByRole('button', { name: 'Save' }));
    expect(every).toHaveAccessibleDescription('Enter a whole number from 1 to 365.');
    expect(mocked.saveRecurringProfile).not.toHaveBeenCalled();
  });

  it.each([
    ['Start date', '1899-01-01'],
    ['End date', '20255-12-31'],
  ])('refuses a %s of another era beside the field before sending, and lifts it once the date changes', async (label, typed) => {
    const user = renderPage();
    await user.click(await screen.findByRole('button', { name: 'Edit Monthly hosting' }));
    const dialog = screen.getByRole('dialog', { name: 'Edit' });
    const date = within(dialog).getByLabelText(label);
    await user.clear(date);
    await user.type(date, typed);
    await user.click(within(dialog).getByRole('button', { name: 'Save' }));
    expect(date).toHaveAccessibleDescription('Use a date between 1900 and 2999.');
    expect(mocked.saveRecurringProfile).not.toHaveBeenCalled();
    await user.clear(date);
    await user.type(date, '2027-06-30');
    expect(date).not.toHaveAccessibleDescription();
  });

  it.each([
    [0, '· 0 runs'],
    [1, '· 1 run'],
    [2, '· 2 runs'],
  ])('counts %i run(s) of a profile in words that agree with the count', async (runCount, expected) => {
    answer({ profiles: [{ ...storedProfile, runCount, lastRunDate: runCount === 0 ? null : '2026-12-01' }] });
    renderPage();
    const counted = await screen.findByText((_, element) => element?.classList.contains('recurring-muted') === true && /· \d+ runs?$/.test(element.textContent ?? ''));
    expect(counted.textContent?.replace(/\s+/g, ' ')).toMatch(new RegExp(`${expected}$`));
  });

  // The heading tells a user what happens, in the words of each language; the English one is the screen's own.
  it.each([
    ['en', 'Idempotent local schedules are evaluated when Tallowen becomes active.'],
    ['zh-CN', '到期的定期发票和付款提醒会在 Tallowen 打开或回到前台时处理，同一项不会处理两次。'],
    ['ms-MY', 'Invois berulang dan peringatan bayaran yang tiba masanya diproses apabila Tallowen dibuka atau kembali aktif, tidak pernah dua kali.'],
  ] as const)('explains in %s when due work runs', async (locale, subtitle) => {
    renderPage(locale);
    expect(await screen.findByText(subtitle)).toBeInTheDocument();
  });

  it('disables "New profile" without customers and says why', async () => {
    answer({ customers: [], profiles: [] });
    renderPage();
    expect(await screen.findByRole('heading', { name: 'Create a customer before adding a recurring profile.' })).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'New profile' })).toBeDisabled();
  });

  it('keeps a delivered reminder with both buttons disabled, and copies a pending one before marking it shared', async () => {
    answer({
      history: [
        reminderHistory({ id: 'h1', invoiceNumber: 'INV-1', customerName: 'Harbour', scheduledDate: '2026-12-01', status: 'delivered', messageSnapshot: 'Old' }),
        reminderHistory({ id: 'h2', invoiceNumber: 'INV-2', customerName: 'Harbour', scheduledDate: '2026-12-02', status: 'pending', messageSnapshot: 'Invoice INV-2 is due.' }),
      ],
    });
    mocked.markReminderShared.mockResolvedValue(null);
    const user = renderPage();
    // After the user-event set-up, which puts a clipboard of its own in place.
    const writeText = vi.fn().mockResolvedValue(undefined);
    Object.defineProperty(navigator, 'clipboard', { value: { writeText }, configurable: true });
    await user.click(await screen.findByRole('tab', { name: 'Reminder rules' }));
    const rows = screen.getAllByRole('listitem');
    expect(within(rows[0]!).getByRole('button', { name: 'Notify' })).toBeDisabled();
    expect(within(rows[0]!).getByRole('button', { name: 'Mark shared' })).toBeDisabled();
    await user.click(within(rows[1]!).getByRole('button', { name: 'Mark shared' }));
    await waitFor(() => expect(mocked.markReminderShared).toHaveBeenCalledWith('c1', 'h2'));
    expect(writeText).toHaveBeenCalledWith('Invoice INV-2 is due.');
  });

  it('evaluates due work through the UTC date and reports both counts', async () => {
    mocked.evaluateRecurring.mockResolvedValue({ created: 2, failed: 0, skippedExisting: 0 });
    mocked.evaluateReminders.mockResolvedValue(3);
    const user = renderPage();
    await user.click(await screen.findByRole('button', { name: 'Evaluate due work' }));
    const today = new Date().toISOString().slice(0, 10);
    await waitFor(() => expect(mocked.evaluateRecurring).toHaveBeenCalledWith('c1', today));
    expect(mocked.evaluateReminders).toHaveBeenCalledWith('c1', today);
    await waitFor(() => expect(mocked.listRecurringProfiles).toHaveBeenCalledTimes(4));
  });

  it.each([
    [
      'en',
      'Reminder rules',
      'New reminder',
      'Message template',
      'Filled in for each invoice: {invoice_number} or {invoice} (its number), {customer} (the customer’s name), {due_date} or {dueDate} (its due date).',
      'Not filled, sent as written: {customer_name}, {balance}.',
    ],
    [
      'zh-CN',
      '提醒规则',
      '新建提醒',
      '消息模板',
      '每张发票会填入：{invoice_number} 或 {invoice}（发票号码）、{customer}（客户名称）、{due_date} 或 {dueDate}（到期日）。',
      '不会填入，将按原样发送：{customer_name}、{balance}。',
    ],
  ] as const)('in %s the rule dialog names the placeholders it fills and those of the message it will not, before saving', async (locale, tab, newRule, label, filled, unfilled) => {
    const user = renderPage(locale);
    await user.click(await screen.findByRole('tab', { name: tab }));
    await user.click(await screen.findByRole('button', { name: newRule }));
    const message = screen.getByRole('textbox', { name: label });
    expect(message).toHaveAccessibleDescription(filled);
    await user.clear(message);
    await user.click(message);
    await user.paste('Dear {customer_name}, {balance} is due on {due_date} for {invoice_number}. {balance}');
    expect(message).toHaveAccessibleDescription(`${filled} ${unfilled}`);
    expect(mocked.saveReminderRule).not.toHaveBeenCalled();
    await user.clear(message);
    await user.click(message);
    await user.paste('Pay {invoice} by {dueDate}, {customer}.');
    expect(message).toHaveAccessibleDescription(filled);
  });
});
