import { render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it, vi } from 'vitest';
import type { BootstrapPayload } from '../../api/types';
import { AppContextHarness, bootstrapPayload, harnessActions, type HarnessControl } from '../../test/appContextHarness';
import { CompaniesPage } from './CompaniesPage';

const TWO_COMPANIES = bootstrapPayload({
  activeCompanyId: 'c1',
  companies: [
    { id: 'c1', name: 'Acme Trading', currencyCode: 'MYR', isActive: true },
    { id: 'c2', name: 'Beta Studio', currencyCode: 'SGD', isActive: false },
  ],
});

function renderPage(payload: BootstrapPayload = TWO_COMPANIES) {
  const actions = harnessActions();
  const onOpenSettings = vi.fn();
  let control!: HarnessControl;
  render(
    <AppContextHarness initial={payload} actions={actions} control={(value) => (control = value)}>
      <CompaniesPage onOpenSettings={onOpenSettings} />
    </AppContextHarness>,
  );
  return { actions, onOpenSettings, control: () => control, user: userEvent.setup() };
}

describe('the companies screen', () => {
  it('lists the companies in the payload’s order with the active one marked', () => {
    renderPage();
    const cards = within(screen.getByRole('list', { name: 'Your companies' })).getAllByRole('listitem');
    expect(cards[0]).toHaveTextContent('Active company');
    expect(cards[0]).toHaveTextContent('Acme TradingMYR');
    expect(within(cards[0]!).queryByRole('button', { name: /Switch company/ })).not.toBeInTheDocument();
    expect(cards[1]).toHaveTextContent('Beta StudioSGD');
    expect(cards[1]).not.toHaveTextContent('Active company');
  });

  it('switches company, and manages another company’s details by switching first', async () => {
    const { actions, onOpenSettings, user } = renderPage();
    await user.click(screen.getByRole('button', { name: 'Switch company: Beta Studio' }));
    expect(actions.switchCompany).toHaveBeenCalledWith('c2');
    expect(onOpenSettings).not.toHaveBeenCalled();

    await user.click(screen.getByRole('button', { name: 'Manage details: Beta Studio' }));
    expect(actions.switchCompany).toHaveBeenCalledTimes(2);
    expect(onOpenSettings).toHaveBeenCalledTimes(1);

    await user.click(screen.getByRole('button', { name: 'Manage details: Acme Trading' }));
    expect(actions.switchCompany).toHaveBeenCalledTimes(2);
    expect(onOpenSettings).toHaveBeenCalledTimes(2);
  });

  it('creates a company with only a name: MYR and the interface language', async () => {
    const { actions, user } = renderPage(bootstrapPayload({ ...TWO_COMPANIES, locale: 'zh-CN' }));
    await user.click(screen.getByRole('button', { name: '添加公司' }));
    const dialog = screen.getByRole('dialog', { name: '创建公司' });
    expect(within(dialog).getByRole('textbox', { name: /公司名称/ })).toHaveFocus();
    await user.type(within(dialog).getByRole('textbox', { name: /公司名称/ }), '  Gamma Works  ');
    await user.click(within(dialog).getByRole('button', { name: '创建公司' }));
    expect(actions.addCompany).toHaveBeenCalledWith({ name: 'Gamma Works', currencyCode: 'MYR', locale: 'zh-CN' });
    expect(screen.queryByRole('dialog')).not.toBeInTheDocument();
  });

  it('sends the filled-in details trimmed and the chosen currency', async () => {
    const { actions, user } = renderPage();
    await user.click(screen.getByRole('button', { name: 'Add company' }));
    const dialog = screen.getByRole('dialog');
    await user.type(within(dialog).getByRole('textbox', { name: /Company name/ }), 'Gamma Works');
    await user.type(within(dialog).getByRole('textbox', { name: 'Tax number' }), ' SST-1 ');
    await user.type(within(dialog).getByRole('textbox', { name: 'Business address' }), '1 Jalan Satu{Enter}Kuala Lumpur');
    await user.selectOptions(within(dialog).getByRole('combobox', { name: 'Default currency' }), 'EUR');
    await user.click(within(dialog).getByRole('button', { name: 'Create company' }));
    expect(actions.addCompany).toHaveBeenCalledWith({
      name: 'Gamma Works',
      taxNumber: 'SST-1',
      address: '1 Jalan Satu\nKuala Lumpur',
      currencyCode: 'EUR',
      locale: 'en',
    });
  });

  it('refuses a blank name and a phone that is too long beside the fields, whole, and creates nothing', async () => {
    const { actions, user } = renderPage();
    await user.click(screen.getByRole('button', { name: 'Add company' }));
    const dialog = screen.getByRole('dialog', { name: 'Create company' });
    const name = within(dialog).getByRole('textbox', { name: /Company name/ });
    await user.type(name, '    ');
    const phone = within(dialog).getByRole('textbox', { name: 'Phone' });
    await user.click(phone);
    await user.paste('0'.repeat(51));
    await user.click(within(dialog).getByRole('button', { name: 'Create company' }));

    expect(name).toHaveAccessibleDescription('Enter at least 2 characters.');
    expect(name).toHaveFocus();
    expect(phone).toHaveValue('0'.repeat(51));
    expect(phone).toHaveAccessibleDescription('Use 50 characters or fewer.');
    expect(actions.addCompany).not.toHaveBeenCalled();
  });

  it('keeps the dialog and its values open with the context’s error when creation fails', async () => {
    const { actions, control, user } = renderPage();
    actions.addCompany.mockImplementation(async () => {
      const failure = { code: 'database', message: 'The local database could not complete the operation.' };
      control().setError(failure);
      throw failure;
    });
    await user.click(screen.getByRole('button', { name: 'Add company' }));
    await user.type(screen.getByRole('textbox', { name: /Company name/ }), 'Gamma Works');
    await user.click(screen.getByRole('button', { name: 'Create company' }));
    const dialog = screen.getByRole('dialog');
    expect(within(dialog).getByRole('alert')).toHaveTextContent('The local database could not complete the operation.');
    expect(within(dialog).getByRole('textbox', { name: /Company name/ })).toHaveValue('Gamma Works');
    expect(within(dialog).getByRole('button', { name: 'Create company' })).toBeEnabled();
    await user.click(within(dialog).getByRole('button', { name: 'Cancel' }));
    expect(screen.getByRole('alert')).toHaveTextContent('The local database could not complete the operation.');
  });
});
