import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import * as api from '../../api/client';
import { AppContextHarness, bootstrapPayload, harnessActions } from '../../test/appContextHarness';
import { notificationSettings, without } from '../../test/records';
import { programAnswers, setDesktopRuntime } from '../../test/runtime';
import { NotificationSettingsCard } from './NotificationSettingsCard';

vi.mock('../../api/client', () => ({
  getNotificationSettings: vi.fn(),
  updateNotificationSettings: vi.fn(),
  requestNotificationPermission: vi.fn(),
  sendTestNotification: vi.fn(),
  evaluateNotifications: vi.fn(),
}));

const mocked = vi.mocked(api);
const actual = await vi.importActual<typeof import('../../api/client')>('../../api/client');

const defaults = notificationSettings();

function renderCard() {
  render(
    <AppContextHarness initial={bootstrapPayload()} actions={harnessActions()}>
      <NotificationSettingsCard companyId="c1" />
    </AppContextHarness>,
  );
  return userEvent.setup();
}

beforeEach(() => {
  vi.clearAllMocks();
  mocked.getNotificationSettings.mockResolvedValue(defaults);
  mocked.updateNotificationSettings.mockImplementation(async (input) => ({ ...input, revision: Number(input.revision) + 1, permissionState: 'granted' }));
  mocked.evaluateNotifications.mockResolvedValue(0);
});

afterEach(() => {
  setDesktopRuntime(false);
  vi.unstubAllGlobals();
});

describe('NotificationSettingsCard', () => {
  it('shows a company that never saved: master off, every category on, 3, 3 and 8, allowed', async () => {
    renderCard();
    expect(await screen.findByRole('checkbox', { name: /Enable desktop notifications/ })).not.toBeChecked();
    for (const name of [/Invoices due soon/, /Overdue invoices/, /Low stock/, /Long-running project timers/]) expect(screen.getByRole('checkbox', { name })).toBeChecked();
    expect(screen.getByRole('spinbutton', { name: 'Invoices due soon' })).toHaveValue(3);
    expect(screen.getByRole('spinbutton', { name: 'Quotes expiring soon' })).toHaveValue(3);
    expect(screen.getByRole('spinbutton', { name: 'Long-running project timers' })).toHaveAttribute('max', '72');
    expect(screen.getByRole('spinbutton', { name: 'Long-running project timers' })).toHaveValue(8);
    expect(screen.getByText('System permission: Allowed')).toBeInTheDocument();
  });

  it('saves the master switch once, evaluates after switching on, and keeps the test disabled while a change waits', async () => {
    const user = renderCard();
    const master = await screen.findByRole('checkbox', { name: /Enable desktop notifications/ });
    await user.click(master);
    expect(screen.getByRole('button', { name: 'Send test notification' })).toBeDisabled();
    await waitFor(() => expect(screen.getByRole('status')).toHaveTextContent('Saved automatically'));
    expect(mocked.updateNotificationSettings).toHaveBeenCalledTimes(1);
    expect(mocked.updateNotificationSettings.mock.calls[0]![0]).toEqual({ ...defaults, enabled: true, permissionState: undefined });
    expect(mocked.evaluateNotifications).toHaveBeenCalledTimes(1);
    await user.click(master);
    await waitFor(() => expect(mocked.updateNotificationSettings).toHaveBeenCalledTimes(2));
    expect(mocked.updateNotificationSettings.mock.calls[1]![0]).toMatchObject({ enabled: false, revision: 1 });
    await waitFor(() => expect(screen.getByRole('status')).toHaveTextContent('Saved automatically'));
    expect(mocked.evaluateNotifications).toHaveBeenCalledTimes(1);
  });

  it.each([
    ['unsupported', 'Unavailable on this platform'],
    ['denied', 'Blocked in system settings'],
  ])('turns the switch back off when the system answers the permission %s, keeping the reason and that answer shown', async (state, label) => {
    vi.useFakeTimers();
    try {
      mocked.getNotificationSettings.mockResolvedValue({ ...defaults, permissionState: 'prompt' });
      mocked.requestNotificationPermission.mockResolvedValue(state);
      mocked.updateNotificationSettings.mockImplementation(async (input) => ({ ...input, revision: Number(input.revision) + 1, permissionState: state }));
      renderCard();
      await act(() => vi.advanceTimersByTimeAsync(0));
      const master = screen.getByRole('checkbox', { name: /Enable desktop notifications/ });
      fireEvent.click(master);
      await act(() => vi.advanceTimersByTimeAsync(700));
      const reason = 'Desktop notification permission is not allowed. Enable it in your operating-system notification settings.';
      expect(screen.getByRole('alert')).toHaveTextContent(reason);
      expect(master).not.toBeChecked();
      expect(screen.getByText(`System permission: ${label}`)).toBeInTheDocument();
      expect(mocked.updateNotificationSettings).not.toHaveBeenCalled();

      // The switch's way back is saved, and the reason stays until the user changes something.
      await act(() => vi.advanceTimersByTimeAsync(700));
      expect(mocked.updateNotificationSettings).toHaveBeenCalledTimes(1);
      expect(mocked.updateNotificationSettings.mock.calls[0]![0]).toMatchObject({ enabled: false });
      expect(screen.getByRole('status')).toHaveTextContent('Saved automatically');
      expect(screen.getByRole('alert')).toHaveTextContent(reason);
      expect(mocked.evaluateNotifications).not.toHaveBeenCalled();
    } finally {
      vi.useRealTimers();
    }
  });

  it('shows stored settings without a window as a failed load instead of filling in a default', async () => {
    // The card's read goes through the real client, which gets the program's answer.
    mocked.getNotificationSettings.mockImplementation(actual.getNotificationSettings);
    programAnswers({ notification_settings_get: without(defaults, 'timerHours') });
    renderCard();
    expect(await screen.findByRole('alert')).toHaveTextContent('$.timerHours');
    expect(screen.queryByRole('spinbutton', { name: 'Long-running project timers' })).not.toBeInTheDocument();
  });

  it('shows a saved answer without its revision as a failed save instead of filling in a default', async () => {
    mocked.updateNotificationSettings.mockImplementation(actual.updateNotificationSettings);
    programAnswers({ notification_settings_update: without({ ...defaults, enabled: true }, 'revision') });
    const user = renderCard();
    await user.click(await screen.findByRole('checkbox', { name: /Enable desktop notifications/ }));
    await waitFor(() => expect(screen.getByRole('status')).toHaveTextContent('Autosave failed'));
    expect(screen.getByRole('alert')).toHaveTextContent('$.revision');
    expect(mocked.evaluateNotifications).not.toHaveBeenCalled();
  });

  it('shows the back end refusal of a window out of range and the failed autosave, keeping the typed value', async () => {
    mocked.updateNotificationSettings.mockRejectedValue({ code: 'validation', field: 'notificationSettings', message: 'Choose reminder windows within the supported range.' });
    const user = renderCard();
    const days = await screen.findByRole('spinbutton', { name: 'Invoices due soon' });
    await user.clear(days);
    await user.type(days, '31');
    await waitFor(() => expect(screen.getByRole('status')).toHaveTextContent('Autosave failed'));
    expect(screen.getByRole('alert')).toHaveTextContent('Choose reminder windows within the supported range.');
    expect(mocked.updateNotificationSettings.mock.lastCall?.[0]).toMatchObject({ dueSoonDays: 31 });
    expect(days).toHaveValue(31);
  });
});
