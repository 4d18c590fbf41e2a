import { act, render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { LanguageCode } from '../i18n/types';
import { AppContextHarness, bootstrapPayload, harnessActions } from '../test/appContextHarness';
import { TOAST_EVENT } from './events';
import { toast, toastMessageFrom } from './toast';
import { ToastRegion } from './ToastRegion';

describe('toastMessageFrom', () => {
  it.each([
    ['an application error', { code: 'validation', message: 'Use a valid ISO date.', field: 'issueDate' }, 'Use a valid ISO date.'],
    ['a message with spaces around it', { message: '  Saved elsewhere.  ' }, 'Saved elsewhere.'],
    ['a blank message', { code: 'internal', message: '   ' }, 'Fallback.'],
    ['a missing message value', { message: undefined }, 'Fallback.'],
    ['a number as message', { message: 42 }, '42'],
    ['the shell’s plain text', 'invalid args `input` for command `x`', 'Fallback.'],
    ['a number', 7, 'Fallback.'],
    ['null', null, 'Fallback.'],
    ['an object without message', { code: 'x' }, 'Fallback.'],
  ])('%s', (_name, error, expected) => {
    expect(toastMessageFrom(error, 'Fallback.')).toBe(expected);
  });

  it('falls back to the generic text', () => {
    expect(toastMessageFrom('text')).toBe('Tallowen could not complete that action.');
  });
});

/** The region as the page holds it, inside the application context, in `locale`. */
function renderRegion(locale: LanguageCode = 'en') {
  return render(
    <AppContextHarness initial={bootstrapPayload({ locale })} actions={harnessActions()}>
      <ToastRegion />
    </AppContextHarness>,
  );
}

describe('ToastRegion', () => {
  beforeEach(() => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  const region = () => screen.getByRole('region', { name: 'Notifications' });

  it('shows at most four toasts, the newest last', () => {
    renderRegion();
    act(() => {
      for (let index = 1; index <= 5; index += 1) toast.success(`Saved ${index}.`);
    });
    expect(region().querySelectorAll('.app-toast')).toHaveLength(4);
    const texts = Array.from(region().querySelectorAll('.app-toast p'), (node) => node.textContent);
    expect(texts).toEqual(['Saved 2.', 'Saved 3.', 'Saved 4.', 'Saved 5.']);
  });

  it('announces errors at once and successes politely, with default titles', () => {
    renderRegion();
    act(() => {
      toast.error({ code: 'conflict', message: 'That change conflicts with the current record state.' });
      toast.success('Changes saved successfully.');
    });
    const alert = screen.getByRole('alert');
    expect(alert).toHaveClass('app-toast', 'app-toast--error');
    expect(alert).toHaveAttribute('aria-live', 'assertive');
    expect(alert).toHaveTextContent('Action failed');
    expect(alert).toHaveTextContent('That change conflicts with the current record state.');
    const status = screen.getByRole('status');
    expect(status).toHaveAttribute('aria-live', 'polite');
    expect(status).toHaveTextContent('Success');
  });

  it.each([
    ['zh-CN', '通知', '成功', '操作失败', '关闭通知'],
    ['ms-MY', 'Pemberitahuan', 'Berjaya', 'Tindakan gagal', 'Tutup pemberitahuan'],
  ] as const)('in %s, names the region, the default titles and the dismiss buttons in that language; a title given is kept', (locale, name, success, failed, dismiss) => {
    renderRegion(locale);
    act(() => {
      toast.error({ code: 'conflict', message: 'Ditolak.' });
      toast.success('Disimpan.');
      toast.success('Disemak.', 'Versi');
    });
    const shown = screen.getByRole('region', { name });
    expect(within(shown).getByRole('alert')).toHaveTextContent(`${failed}Ditolak.`);
    const [saved, checked] = within(shown).getAllByRole('status');
    expect(saved).toHaveTextContent(`${success}Disimpan.`);
    expect(checked).toHaveTextContent('VersiDisemak.');
    expect(within(shown).getAllByRole('button', { name: dismiss })).toHaveLength(3);
    expect(shown).not.toHaveTextContent(/Success|Action failed/);
  });

  it('shows the fallback for a plain-text failure', () => {
    renderRegion();
    act(() => toast.error('invalid args `input` for command `company_create`', 'Company could not be created.'));
    expect(screen.getByRole('alert')).toHaveTextContent('Company could not be created.');
  });

  it('keeps an error for 6 seconds and a success for 4, each on its own timer', () => {
    renderRegion();
    act(() => toast.error({ message: 'Failed.' }));
    act(() => vi.advanceTimersByTime(1000));
    act(() => toast.success('Done.'));
    act(() => vi.advanceTimersByTime(3999));
    expect(region().querySelectorAll('.app-toast')).toHaveLength(2);
    act(() => vi.advanceTimersByTime(1));
    expect(screen.queryByRole('status')).toBeNull();
    expect(screen.getByRole('alert')).toBeInTheDocument();
    act(() => vi.advanceTimersByTime(1000));
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('removes a toast at once on dismiss and drops details without a message', async () => {
    const user = userEvent.setup({ advanceTimers: vi.advanceTimersByTime });
    renderRegion();
    act(() => {
      window.dispatchEvent(new CustomEvent(TOAST_EVENT, { detail: { kind: 'success', message: '', title: 'Empty' } }));
      window.dispatchEvent(new CustomEvent(TOAST_EVENT, { detail: null }));
      toast.success('Kept.', 'Saved');
    });
    expect(region().querySelectorAll('.app-toast')).toHaveLength(1);
    await user.click(screen.getByRole('button', { name: 'Dismiss notification' }));
    expect(region().querySelectorAll('.app-toast')).toHaveLength(0);
  });
});
