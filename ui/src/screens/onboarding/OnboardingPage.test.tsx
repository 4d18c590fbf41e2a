import { act, render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it } from 'vitest';
import type { LanguageCode } from '../../i18n/types';
import { AppContextHarness, bootstrapPayload, harnessActions, type HarnessControl } from '../../test/appContextHarness';
import { OnboardingPage } from './OnboardingPage';

function renderPage(locale: LanguageCode = 'en') {
  const actions = harnessActions();
  let control!: HarnessControl;
  render(
    <AppContextHarness
      initial={bootstrapPayload({ activeCompanyId: null, companies: [], locale })}
      actions={actions}
      control={(value) => (control = value)}
    >
      <OnboardingPage />
    </AppContextHarness>,
  );
  return { actions, control: () => control, user: userEvent.setup({ applyAccept: false }) };
}

function file(bytes: number, type: string, name = 'logo.png') {
  return new File([new Uint8Array(bytes)], name, { type });
}

describe('first-time setup', () => {
  it('walks both steps, keeps every value when going back, and creates the company', async () => {
    const { actions, user } = renderPage();
    const name = screen.getByRole('textbox', { name: /Company name/ });
    expect(name).toHaveFocus();
    await user.type(name, 'Acme Trading');
    await user.type(screen.getByRole('textbox', { name: 'Registration number' }), '202001');
    await user.selectOptions(screen.getByRole('combobox', { name: 'Default currency' }), 'SGD');
    await user.type(screen.getByRole('textbox', { name: 'Business email' }), 'billing@acme.example');
    await user.click(screen.getByRole('button', { name: /Continue/ }));

    expect(screen.getByRole('heading', { name: 'Set up your documents' })).toHaveFocus();
    expect(await screen.findByText('Default invoice template')).toBeInTheDocument();
    expect(screen.getByText('Classic Receipt')).toBeInTheDocument();
    await user.click(screen.getByRole('checkbox', { name: /Line discount/ }));
    await user.selectOptions(screen.getByRole('combobox', { name: 'Default tax' }), 'custom');
    await user.type(screen.getByRole('textbox', { name: 'Tax rate (%)' }), '6');
    const rounding = screen.getByRole('textbox', { name: 'Rounding adjustment' });
    await user.clear(rounding);
    await user.type(rounding, '-0.05');

    await user.click(screen.getByRole('button', { name: /Back/ }));
    expect(screen.getByRole('textbox', { name: /Company name/ })).toHaveValue('Acme Trading');
    expect(screen.getByRole('combobox', { name: 'Default currency' })).toHaveValue('SGD');
    await user.click(screen.getByRole('button', { name: /Continue/ }));
    expect(screen.getByRole('checkbox', { name: /Line discount/ })).not.toBeChecked();
    expect(screen.getByRole('textbox', { name: 'Tax rate (%)' })).toHaveValue('6');

    await user.click(screen.getByRole('button', { name: 'Create company' }));
    expect(actions.addCompany).toHaveBeenCalledWith({
      name: 'Acme Trading',
      registrationNumber: '202001',
      email: 'billing@acme.example',
      currencyCode: 'SGD',
      locale: 'en-MY',
      defaultInvoiceTemplateId: 'builtin:default',
      defaultQuoteTemplateId: 'builtin:default',
      defaultReceiptTemplateId: 'receipt:classic',
      defaultCreditNoteTemplateId: 'credit:classic',
      defaultShowLineDiscount: false,
      defaultShowDocumentDiscount: true,
      defaultShowShipping: true,
      defaultShowTax: true,
      defaultRoundingMinor: -5,
      defaultTax: { name: 'SST', rateBasisPoints: 600, calculationType: 'exclusive' },
    });
  });

  it('picks the default templates from previews carrying the typed name and currency', async () => {
    const { actions, user } = renderPage();
    await user.type(screen.getByRole('textbox', { name: /Company name/ }), 'Borneo Crafts');
    await user.selectOptions(screen.getByRole('combobox', { name: 'Default currency' }), 'USD');
    await user.click(screen.getByRole('button', { name: /Continue/ }));
    await user.click(await screen.findByRole('button', { name: /^Choose the default credit note template/ }));
    const picker = screen.getByRole('dialog', { name: 'Select credit note template' });
    expect(screen.getByText('10 templates')).toBeInTheDocument();
    const modern = screen.getByRole('button', { name: /Modern Credit/ });
    const preview = modern.querySelector('iframe');
    expect(preview).toHaveAttribute('sandbox', 'allow-same-origin');
    expect(preview?.getAttribute('srcdoc')).toContain('Borneo Crafts');
    expect(preview?.getAttribute('srcdoc')).toContain('USD 106.00');
    await user.type(screen.getByRole('searchbox'), 'no design has this name');
    await waitFor(() => expect(screen.getByText('0 templates')).toBeInTheDocument());
    await user.clear(screen.getByRole('searchbox'));
    await user.click(await screen.findByRole('button', { name: /Modern Credit/ }));
    expect(picker).not.toBeInTheDocument();
    expect(screen.getByRole('button', { name: /^Choose the default credit note template/ })).toHaveTextContent('Modern Credit');

    await user.click(screen.getByRole('button', { name: 'Create company' }));
    expect(actions.addCompany).toHaveBeenCalledWith(
      expect.objectContaining({ defaultCreditNoteTemplateId: 'credit:modern', defaultInvoiceTemplateId: 'builtin:default' }),
    );
  });

  it.each([
    ['a name of four spaces', '    ', 'Enter at least 2 characters.'],
    ['a name with one letter inside spaces', '  A  ', 'Enter at least 2 characters.'],
    ['a name of 161 characters', 'N'.repeat(161), 'Use 160 characters or fewer.'],
  ])('keeps step 1 for %s and says why beside the name', async (_label, typed, message) => {
    const { user } = renderPage();
    const name = screen.getByRole('textbox', { name: /Company name/ });
    await user.click(name);
    await user.paste(typed);
    await user.click(screen.getByRole('button', { name: /Continue/ }));

    expect(screen.getByRole('heading', { name: 'Set up your company' })).toBeInTheDocument();
    expect(name).toHaveValue(typed);
    expect(name).toHaveFocus();
    expect(name).toHaveAttribute('aria-invalid', 'true');
    expect(name).toHaveAccessibleDescription(message);

    await user.clear(name);
    await user.type(name, 'Acme');
    expect(name).not.toHaveAttribute('aria-invalid');
    await user.click(screen.getByRole('button', { name: /Continue/ }));
    expect(screen.getByRole('heading', { name: 'Set up your documents' })).toBeInTheDocument();
  });

  it('refuses an unreadable rounding or tax on the page and sends nothing', async () => {
    const { actions, user } = renderPage();
    await user.type(screen.getByRole('textbox', { name: /Company name/ }), 'Acme');
    await user.click(screen.getByRole('button', { name: /Continue/ }));
    const rounding = screen.getByRole('textbox', { name: 'Rounding adjustment' });
    await user.clear(rounding);
    await user.type(rounding, '1.234');
    await user.click(screen.getByRole('button', { name: 'Create company' }));
    expect(screen.getByRole('alert')).toHaveTextContent(
      'Enter a valid rounding adjustment with no more than two decimal places.',
    );
    expect(rounding).toHaveAttribute('aria-invalid', 'true');
    expect(rounding).toHaveFocus();
    expect(rounding).toHaveAccessibleDescription(/no more than two decimal places/);

    await user.clear(rounding);
    await user.type(rounding, '0');
    await user.selectOptions(screen.getByRole('combobox', { name: 'Default tax' }), 'custom');
    await user.type(screen.getByRole('textbox', { name: 'Tax rate (%)' }), '1000.01');
    await user.click(screen.getByRole('button', { name: 'Create company' }));
    expect(screen.getByRole('alert')).toHaveTextContent('Enter a tax name and a valid rate');
    expect(rounding).not.toHaveAttribute('aria-invalid');
    expect(screen.getByRole('textbox', { name: 'Tax rate (%)' })).toHaveAttribute('aria-invalid', 'true');
    expect(actions.addCompany).not.toHaveBeenCalled();
  });

  it('stays on step 2 with every value and shows the back end’s refusal when creation fails', async () => {
    const { actions, control, user } = renderPage();
    actions.addCompany.mockImplementation(async () => {
      const error = { code: 'validation', message: 'Use 160 characters or fewer.', field: 'name' };
      control().setError(error);
      throw error;
    });
    await user.type(screen.getByRole('textbox', { name: /Company name/ }), 'Acme');
    await user.click(screen.getByRole('button', { name: /Continue/ }));
    await user.click(screen.getByRole('button', { name: 'Create company' }));
    expect(await screen.findByRole('alert')).toHaveTextContent('Use 160 characters or fewer.');
    expect(screen.getByRole('button', { name: 'Create company' })).toBeEnabled();
    await user.click(screen.getByRole('button', { name: /Back/ }));
    expect(screen.getByRole('textbox', { name: /Company name/ })).toHaveValue('Acme');
  });

  it.each([
    ['a GIF', 1000, 'image/gif', 'logo.gif', false],
    ['a PNG of 1,400,001 bytes', 1_400_001, 'image/png', 'logo.png', false],
    ['a PNG of 1,400,000 bytes', 1_400_000, 'image/png', 'logo.png', true],
    ['a WebP picture', 10, 'image/webp', 'logo.webp', true],
  ])('is given %s as the logo (%i bytes, %s, %s): accepted %s', async (_label, bytes, type, name, accepted) => {
    const picture = file(bytes, type, name);
    const { actions, user } = renderPage();
    await user.type(screen.getByRole('textbox', { name: /Company name/ }), 'Acme');
    await user.upload(screen.getByLabelText(/Company logo/), picture);
    if (accepted) {
      expect(await screen.findByRole('button', { name: 'Remove logo' })).toBeInTheDocument();
      expect(screen.getByText(picture.name)).toBeInTheDocument();
    } else {
      expect(screen.getByRole('alert')).toHaveTextContent('Choose a PNG, JPEG, or WebP image no larger than 1.4 MB.');
      expect(screen.queryByRole('button', { name: 'Remove logo' })).not.toBeInTheDocument();
    }
    await user.click(screen.getByRole('button', { name: /Continue/ }));
    await user.click(screen.getByRole('button', { name: 'Create company' }));
    const sent = actions.addCompany.mock.calls[0]![0];
    if (accepted) expect(sent.logoDataUrl).toMatch(new RegExp(`^data:${picture.type};base64,`));
    else expect(sent).not.toHaveProperty('logoDataUrl');
  });

  it('saves the language and colour mode at once, and redraws in the chosen language', async () => {
    const { actions, control, user } = renderPage();
    await user.selectOptions(screen.getByRole('combobox', { name: 'Language' }), 'ms-MY');
    expect(actions.setPreferences).toHaveBeenCalledWith({ locale: 'ms-MY' });
    await user.click(screen.getByRole('button', { name: 'Switch to dark mode' }));
    expect(actions.setPreferences).toHaveBeenLastCalledWith({ theme: 'dark' });

    act(() => control().setBootstrap(bootstrapPayload({ activeCompanyId: null, companies: [], locale: 'zh-CN', theme: 'dark' })));
    await waitFor(() => expect(screen.getByRole('heading', { level: 1 })).toHaveTextContent('您的业务记录，由您掌控。'));
    await user.click(screen.getByRole('button', { name: '切换到浅色模式' }).closest('button')!);
    expect(actions.setPreferences).toHaveBeenLastCalledWith({ theme: 'light' });

    await user.type(screen.getByRole('textbox', { name: /公司名称/ }), 'Acme');
    await user.click(screen.getByRole('button', { name: /继续/ }));
    await user.click(screen.getByRole('button', { name: '创建公司' }));
    expect(actions.addCompany.mock.calls[0]![0].locale).toBe('zh-CN');
  });
});
