import { screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it } from 'vitest';
import { ShellRouter } from '../../shell/ShellRouter';
import { renderWithApp, testAppContext, testPayload } from '../../shell/testing';

// The page answers from its preview store here, as in a plain browser.
function start(hash: string) {
  window.history.replaceState(null, '', `/${hash}`);
  renderWithApp(<ShellRouter />, testAppContext({ bootstrap: testPayload({ activeCompanyId: 'company-demo' }) }));
  return userEvent.setup();
}

/** The shell header's "New invoice" (the editor's own heading has none). */
const headerNewInvoice = () => screen.getAllByRole('button', { name: 'New invoice' }).find((button) => button.classList.contains('header-new'))!;
const description = () => screen.findByLabelText('Description, line 1');

afterEach(() => {
  window.history.replaceState(null, '', '/');
});

describe('New invoice from an open invoice', () => {
  it('asks before leaving a half-filled new invoice that cannot be saved, then opens a new draft', async () => {
    const user = start('#invoice-new');
    await user.type(await description(), 'Half-written line');
    await user.click(headerNewInvoice());
    const question = await screen.findByRole('dialog', { name: 'Leave this document?' });
    await user.click(within(question).getByRole('button', { name: 'Stay' }));
    expect(await description()).toHaveValue('Half-written line');

    await user.click(headerNewInvoice());
    await user.click(within(await screen.findByRole('dialog', { name: 'Leave this document?' })).getByRole('button', { name: 'Leave' }));
    await waitFor(async () => expect(await description()).toHaveValue(''));
    expect(screen.getByRole('heading', { level: 1 })).toHaveTextContent('New invoice');
    expect(window.location.hash).toBe('#invoice-new');
  });

  it('opens a new draft at once from an invoice issued there', async () => {
    const user = start('#invoice-new');
    await user.type(await description(), 'Tea set');
    await user.type(screen.getByRole('combobox', { name: 'Customer' }), 'Walk-in Buyer');
    await user.clear(screen.getByLabelText('Unit price, line 1'));
    await user.type(screen.getByLabelText('Unit price, line 1'), '38.00');
    await user.click(screen.getByRole('button', { name: 'Issue' }));
    await waitFor(() => expect(screen.getByRole('heading', { level: 1 })).not.toHaveTextContent('New invoice'));
    expect(await description()).toBeDisabled();

    await user.click(headerNewInvoice());
    await waitFor(() => expect(screen.getByRole('heading', { level: 1 })).toHaveTextContent('New invoice'));
    expect(await description()).toHaveValue('');
    expect(await description()).toBeEnabled();
    expect(screen.queryByRole('dialog')).not.toBeInTheDocument();
  });
});
