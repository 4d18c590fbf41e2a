import { fireEvent, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { TOAST_EVENT } from '../../lib/events';
import type { ToastDetail } from '../../lib/toast';
import { renderWithApp } from '../../shell/testing';
import { companyProfile } from '../../test/records';
import { InvoiceTemplatesPage } from './InvoiceTemplatesPage';
import { TemplateEditorPage } from './TemplateEditorPage';

const client = vi.hoisted(() => ({
  getCompanyProfile: vi.fn(),
  updateCompanyProfile: vi.fn(),
  listInvoiceTemplates: vi.fn(),
  saveInvoiceTemplate: vi.fn(),
  archiveInvoiceTemplate: vi.fn(),
}));
vi.mock('../../api/client', () => client);

const PROFILE = companyProfile({
  id: 'c1',
  name: 'Acme Trading',
  currencyCode: 'MYR',
  locale: 'en-MY',
  defaultInvoiceTemplateId: 'builtin:default',
  defaultQuoteTemplateId: null,
  defaultReceiptTemplateId: 'receipt:classic',
  defaultCreditNoteTemplateId: 'credit:classic',
  revision: 3,
});

const STORED = {
  id: 't1',
  companyId: 'c1',
  documentType: 'quote',
  name: 'Acme Quote',
  description: 'Our own quote',
  htmlContent: '<h1>{{invoice.number}}</h1>',
  cssContent: '',
  revision: 1,
  updatedAt: '2026-08-24T10:00:00Z',
};

let toasts: ToastDetail[] = [];
const onToast = (event: Event) => toasts.push((event as CustomEvent<ToastDetail>).detail);

beforeEach(() => {
  toasts = [];
  window.addEventListener(TOAST_EVENT, onToast);
  client.getCompanyProfile.mockResolvedValue(PROFILE);
  client.listInvoiceTemplates.mockImplementation((_company: string, type: string) =>
    Promise.resolve(type === 'quote' ? [STORED] : []),
  );
});

afterEach(() => {
  window.removeEventListener(TOAST_EVENT, onToast);
  window.sessionStorage.clear();
  vi.clearAllMocks();
});

describe('the template library', () => {
  it('lists quotes first, marks no default when the company has none, and sets one', async () => {
    client.updateCompanyProfile.mockImplementation((input: Record<string, unknown>) =>
      Promise.resolve({ ...input, revision: 4 }),
    );
    const onEdit = vi.fn();
    renderWithApp(<InvoiceTemplatesPage onEditTemplate={onEdit} />);
    expect(screen.getByRole('tab', { name: 'Quotes' })).toHaveAttribute('aria-selected', 'true');
    const list = await screen.findByRole('list', { name: 'Templates' });
    expect(within(list).getAllByRole('button')).toHaveLength(11);
    expect(within(list).queryByText('Default')).toBeNull();

    // The built-in default is selected; customizing it asks for a new template from it.
    const stage = screen.getByRole('region', { name: 'Classic Quote' });
    await userEvent.click(within(stage).getByRole('button', { name: 'Customize design' }));
    expect(onEdit).toHaveBeenLastCalledWith({ mode: 'create', documentType: 'quote', templateId: 'builtin:default' });

    await userEvent.click(within(list).getByRole('button', { name: /Acme Quote/ }));
    const own = screen.getByRole('region', { name: 'Acme Quote' });
    expect(within(own).getByTitle('Acme Quote Preview')).toHaveAttribute('sandbox', 'allow-same-origin');
    await userEvent.click(within(own).getByRole('button', { name: 'Use as default' }));
    await waitFor(() => expect(within(own).getByRole('button', { name: 'Default template' })).toBeDisabled());
    expect(client.updateCompanyProfile).toHaveBeenCalledWith(
      expect.objectContaining({ id: 'c1', revision: 3, defaultQuoteTemplateId: 't1', defaultInvoiceTemplateId: 'builtin:default' }),
    );
    expect(toasts.at(-1)).toMatchObject({ kind: 'success', message: 'Quotes default template updated.' });
    expect(within(list).getByRole('button', { name: /Acme Quote/ })).toHaveTextContent('Default');
    await userEvent.click(within(own).getByRole('button', { name: 'Edit design' }));
    expect(onEdit).toHaveBeenLastCalledWith({ mode: 'edit', documentType: 'quote', templateId: 't1' });
  });

  it('changing the tab clears the search and loads that type', async () => {
    renderWithApp(<InvoiceTemplatesPage initialType="receipt" onEditTemplate={vi.fn()} />);
    await screen.findByRole('list', { name: 'Templates' });
    await userEvent.type(screen.getByRole('searchbox'), 'nothing like this');
    expect(within(screen.getByRole('list', { name: 'Templates' })).queryAllByRole('button')).toHaveLength(0);
    // The stage stays on an entry of the whole list.
    expect(screen.getByRole('region', { name: 'Classic Receipt' })).toBeInTheDocument();
    await userEvent.click(screen.getByRole('tab', { name: 'Credit Notes' }));
    expect(screen.getByRole('searchbox')).toHaveValue('');
    await waitFor(() => expect(client.listInvoiceTemplates).toHaveBeenLastCalledWith('c1', 'credit_note'));
    expect(await screen.findByRole('region', { name: 'Classic Credit' })).toBeInTheDocument();
  });

  it('duplicates a stored template and archives it after the confirmation', async () => {
    client.saveInvoiceTemplate.mockImplementation((input: Record<string, unknown>) =>
      Promise.resolve({ ...input, id: 't2', revision: 1, updatedAt: 'now' }),
    );
    client.archiveInvoiceTemplate.mockResolvedValue(null);
    renderWithApp(<InvoiceTemplatesPage onEditTemplate={vi.fn()} />);
    const list = await screen.findByRole('list', { name: 'Templates' });
    await userEvent.click(within(list).getByRole('button', { name: /Acme Quote/ }));
    await userEvent.click(within(screen.getByRole('region', { name: 'Acme Quote' })).getByRole('button', { name: 'Duplicate' }));
    const copy = await screen.findByRole('region', { name: 'Acme Quote (copy)' });
    expect(client.saveInvoiceTemplate).toHaveBeenCalledWith(
      expect.objectContaining({ name: 'Acme Quote (copy)', documentType: 'quote', description: 'Our own quote', htmlContent: STORED.htmlContent }),
    );
    // A new template: no id or revision of the one copied.
    expect(client.saveInvoiceTemplate.mock.calls[0]?.[0]).not.toHaveProperty('id');
    expect(within(list).getAllByRole('button')).toHaveLength(12);

    await userEvent.click(within(copy).getByRole('button', { name: 'Archive template' }));
    await userEvent.click(within(screen.getByRole('dialog', { name: 'Archive template?' })).getByRole('button', { name: 'Archive template' }));
    await waitFor(() => expect(client.archiveInvoiceTemplate).toHaveBeenCalledWith('c1', 't2', 1));
    expect(toasts.at(-1)).toMatchObject({ kind: 'success', message: 'Template archived.' });
    // The list is read again: the stored answer no longer holds the copy, and the stage goes to the default.
    await waitFor(() => expect(within(list).getAllByRole('button')).toHaveLength(11));
    expect(screen.getByRole('region', { name: 'Classic Quote' })).toBeInTheDocument();
  });

  it('shows a failed load above the workspace', async () => {
    client.listInvoiceTemplates.mockRejectedValue({ code: 'database', message: 'The database is locked.' });
    renderWithApp(<InvoiceTemplatesPage onEditTemplate={vi.fn()} />);
    expect(await screen.findByRole('alert')).toHaveTextContent('The database is locked.');
  });
});

describe('the template editor', () => {
  const REFUSAL = { code: 'validation', field: 'htmlContent', message: 'Scripts, embedded pages, forms, and event handlers are not allowed.' };

  it('keeps the working copy after a refused save, shows the refusal beside the field, then saves and updates', async () => {
    client.saveInvoiceTemplate
      .mockRejectedValueOnce(REFUSAL)
      .mockImplementation((input: Record<string, unknown>) =>
        Promise.resolve({ ...input, id: 'new1', revision: input.revision === null ? 1 : Number(input.revision) + 1, updatedAt: 'now' }),
      );
    const onRequestChange = vi.fn();
    renderWithApp(
      <TemplateEditorPage
        request={{ mode: 'create', documentType: 'invoice', templateId: 'builtin:default' }}
        onBack={vi.fn()}
        onRequestChange={onRequestChange}
      />,
    );
    const name = await screen.findByLabelText('Template name');
    expect(name).toHaveValue('Default Custom');
    expect(screen.getByRole('heading', { level: 1 })).toHaveTextContent('Create Template');
    const html = screen.getByLabelText('Template HTML');
    fireEvent.change(html, { target: { value: '<p>{{company.name}}</p><script>alert(1)</script>' } });
    expect(screen.getByText('Unsaved changes')).toBeInTheDocument();

    await userEvent.click(screen.getByRole('button', { name: 'Save template' }));
    expect(await screen.findByText(REFUSAL.message)).toHaveAttribute('id', html.getAttribute('aria-describedby'));
    expect(html).toHaveAttribute('aria-invalid', 'true');
    expect(html).toHaveValue('<p>{{company.name}}</p><script>alert(1)</script>');
    expect(toasts.at(-1)).toMatchObject({ kind: 'error', message: REFUSAL.message });
    // The preview never carries the script.
    expect(screen.getByTitle('Live invoice preview').getAttribute('srcdoc')).not.toMatch(/<script/i);

    fireEvent.change(html, { target: { value: '<p>{{company.name}}</p>' } });
    expect(html).not.toHaveAttribute('aria-invalid');
    await userEvent.click(screen.getByRole('button', { name: 'Save template' }));
    await waitFor(() => expect(screen.getByRole('heading', { level: 1 })).toHaveTextContent('Edit Template'));
    expect(client.saveInvoiceTemplate).toHaveBeenLastCalledWith(
      expect.objectContaining({ id: null, revision: null, companyId: 'c1', documentType: 'invoice', name: 'Default Custom' }),
    );
    expect(onRequestChange).toHaveBeenCalledWith({ mode: 'edit', documentType: 'invoice', templateId: 'new1' });
    await userEvent.type(screen.getByLabelText('Description'), '!');
    await userEvent.click(screen.getByRole('button', { name: 'Save template' }));
    await waitFor(() => expect(client.saveInvoiceTemplate).toHaveBeenCalledTimes(3));
    expect(client.saveInvoiceTemplate).toHaveBeenLastCalledWith(expect.objectContaining({ id: 'new1', revision: 1 }));
    expect(toasts.filter((toast) => toast.message === 'Template saved.')).toHaveLength(2);
    expect(onRequestChange).toHaveBeenCalledTimes(1);
  });

  it('keeps unsaved changes when the user leaves and comes back, until they are discarded', async () => {
    const request = { mode: 'edit', documentType: 'quote', templateId: 't1' };
    const first = renderWithApp(<TemplateEditorPage request={request} onBack={vi.fn()} />);
    const name = await screen.findByLabelText('Template name');
    expect(name).toHaveValue('Acme Quote');
    fireEvent.change(name, { target: { value: 'Acme Quote 2027' } });
    expect(screen.getByText('Unsaved changes')).toBeInTheDocument();
    // Going back asks first.
    await userEvent.click(screen.getByRole('button', { name: 'Back to templates' }));
    expect(screen.getByRole('dialog', { name: 'Leave without saving?' })).toBeInTheDocument();
    first.unmount();

    renderWithApp(<TemplateEditorPage request={request} onBack={vi.fn()} />);
    expect(await screen.findByLabelText('Template name')).toHaveValue('Acme Quote 2027');
    expect(screen.getByText('Your unsaved changes to this template were kept.')).toBeInTheDocument();
    await userEvent.click(screen.getByRole('button', { name: 'Discard changes' }));
    expect(screen.getByLabelText('Template name')).toHaveValue('Acme Quote');
    expect(screen.getByText('All changes saved')).toBeInTheDocument();
  });

  it('archives after the confirmation and goes back', async () => {
    client.archiveInvoiceTemplate.mockResolvedValue(null);
    const onBack = vi.fn();
    renderWithApp(<TemplateEditorPage request={{ mode: 'edit', documentType: 'quote', templateId: 't1' }} onBack={onBack} />);
    await userEvent.click(await screen.findByRole('button', { name: 'Archive template' }));
    const dialog = screen.getByRole('dialog', { name: 'Archive template?' });
    await userEvent.click(within(dialog).getByRole('button', { name: 'Archive template' }));
    await waitFor(() => expect(onBack).toHaveBeenCalled());
    expect(client.archiveInvoiceTemplate).toHaveBeenCalledWith('c1', 't1', 1);
    expect(toasts.at(-1)).toMatchObject({ kind: 'success', message: 'Template archived.' });
  });
});
