import { fireEvent, render, screen, waitFor } from '@testing-library/react';
import type { ReactNode } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { AppContextHarness, bootstrapPayload, harnessActions } from '../../test/appContextHarness';
import { TOAST_EVENT } from '../../lib/events';
import type { ToastDetail } from '../../lib/toast';
import { EmailDialog, type EmailDocument } from './EmailDialog';
import { buildMessage, fillTokens, startingMessage, startingSubject, type EmailCandidate } from './emailMessages';

const commands = vi.hoisted(() => ({ sendWithPostlark: vi.fn() }));
vi.mock('../integrations/postlarkCommands', async (original) => ({
  ...(await original<typeof import('../integrations/postlarkCommands')>()),
  ...commands,
}));
const render_ = vi.hoisted(() => ({ createDocumentRenderer: vi.fn() }));
vi.mock('./documentRenderer', async (original) => ({ ...(await original<typeof import('./documentRenderer')>()), ...render_ }));

const doc = (id: string, number: string, email: string | null): EmailDocument => ({
  id,
  kind: 'invoice',
  number,
  customerName: 'Ann Lee',
  customerEmail: email,
  companyName: 'Acme',
  invoiceTemplateId: null,
});
const candidate: EmailCandidate = {
  sourceKind: 'invoice',
  sourceId: 'i1',
  number: 'INV-1',
  kindText: 'invoice',
  customerName: 'Ann <Lee>',
  customerEmail: 'ann@client.test',
  companyName: 'Acme & Co',
  templateId: null,
};

const inApp = (node: ReactNode) => (
  <AppContextHarness initial={bootstrapPayload()} actions={harnessActions()}>
    {node}
  </AppContextHarness>
);

let toasts: ToastDetail[] = [];
const onToast = (event: Event) => toasts.push((event as CustomEvent<ToastDetail>).detail);
const renderer = vi.fn();
beforeEach(() => {
  toasts = [];
  window.addEventListener(TOAST_EVENT, onToast);
  commands.sendWithPostlark.mockReset();
  renderer.mockReset();
  renderer.mockImplementation(async (request: { displayNumber: string }) => ({
    fileName: `${request.displayNumber}.pdf`,
    mediaType: 'application/pdf',
    dataBase64: 'JVBERi0x',
    pageCount: 1,
  }));
  render_.createDocumentRenderer.mockReturnValue(renderer);
});
afterEach(() => window.removeEventListener(TOAST_EVENT, onToast));

describe('the e-mail messages', () => {
  it('start from the first document and fill every token', () => {
    expect(startingSubject([candidate])).toBe('invoice INV-1 from Acme & Co');
    expect(startingSubject([])).toBe('Your document');
    expect(startingMessage([candidate])).toBe('Hello Ann <Lee>,\n\nPlease find your invoice INV-1 attached.\n\nRegards,\nAcme & Co');
    expect(fillTokens('{number} and {number} for {customer}', candidate)).toBe('INV-1 and INV-1 for Ann <Lee>');
    const message = buildMessage(candidate, 'Re {number}', 'Dear {customer} "x"', { fileName: 'INV-1.pdf', dataBase64: 'QQ==' });
    expect(message).toMatchObject({ subject: 'Re INV-1', textBody: 'Dear Ann <Lee> "x"', attachmentFileName: 'INV-1.pdf' });
    expect(message.htmlBody).toBe('<div style="font-family:Arial,sans-serif;white-space:pre-line">Dear Ann &lt;Lee&gt; &quot;x&quot;</div>');
  });
});

describe('the e-mail dialog', () => {
  it('sends one message per document with an address, each with its PDF', async () => {
    commands.sendWithPostlark.mockResolvedValue({ sentCount: 2, failedCount: 0, failures: [], smtpAccountName: 'Sales', smtpFromEmail: 's@x', message: 'ok' });
    const onClose = vi.fn();
    const onSent = vi.fn();
    render(inApp(<EmailDialog companyId="c1" documents={[doc('i1', 'INV-1', 'ann@client.test'), doc('i2', 'INV-2', ' ann@client.test '), doc('i3', 'INV-3', null)]} onClose={onClose} onSent={onSent} />));
    expect(screen.getByRole('heading', { name: 'Send 3 document emails' })).toBeInTheDocument();
    expect(screen.getByRole('alert')).toHaveTextContent('1 · This contact does not have an email address.');
    fireEvent.click(screen.getByRole('button', { name: 'Send to Email' }));
    await waitFor(() => expect(onClose).toHaveBeenCalled());
    const [companyId, messages] = commands.sendWithPostlark.mock.lastCall as [string, { sourceId: string; attachmentFileName: string; subject: string }[]];
    expect(companyId).toBe('c1');
    expect(messages.map((m) => [m.sourceId, m.attachmentFileName, m.subject])).toEqual([
      ['i1', 'INV-1.pdf', 'invoice INV-1 from Acme'],
      ['i2', 'INV-2.pdf', 'invoice INV-1 from Acme'],
    ]);
    expect(renderer).toHaveBeenCalledWith(expect.objectContaining({ documentId: 'i1', pageSize: 'a4', templateId: 'builtin:default' }));
    expect(onSent).toHaveBeenCalled();
    expect(toasts.at(-1)).toMatchObject({ kind: 'success', message: '2 email message(s) sent successfully.', title: 'Sales' });
  });

  it('stays open with the failures Postlark reported', async () => {
    commands.sendWithPostlark.mockResolvedValue({
      sentCount: 1,
      failedCount: 1,
      failures: [{ sourceId: 'i2', displayNumber: 'INV-2', message: 'Mailbox full.' }],
      smtpAccountName: null,
      smtpFromEmail: null,
      message: 'partly',
    });
    const onClose = vi.fn();
    render(inApp(<EmailDialog companyId="c1" documents={[doc('i1', 'INV-1', 'a@x.test'), doc('i2', 'INV-2', 'b@x.test')]} onClose={onClose} />));
    fireEvent.click(screen.getByRole('button', { name: 'Send to Email' }));
    expect(await screen.findByRole('alert')).toHaveTextContent('1 email message(s) sent; 1 failed. INV-2: Mailbox full.');
    expect(onClose).not.toHaveBeenCalled();
    expect(toasts.at(-1)).toMatchObject({ kind: 'error', message: '1 email message(s) sent; 1 failed.' });
  });

  it('cannot send without a recipient or with a blank subject, and shows a refusal', async () => {
    const { unmount } = render(inApp(<EmailDialog companyId="c1" documents={[doc('i1', 'INV-1', null)]} onClose={() => {}} />));
    expect(screen.getByText('This contact does not have an email address.')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Send to Email' })).toBeDisabled();
    unmount();

    commands.sendWithPostlark.mockRejectedValue({ code: 'validation', field: 'integration', message: 'Postlark is not installed on this device.' });
    render(inApp(<EmailDialog companyId="c1" documents={[doc('i1', 'INV-1', 'a@x.test')]} onClose={() => {}} />));
    fireEvent.change(screen.getByRole('textbox', { name: 'Subject' }), { target: { value: '  ' } });
    expect(screen.getByRole('button', { name: 'Send to Email' })).toBeDisabled();
    fireEvent.change(screen.getByRole('textbox', { name: 'Subject' }), { target: { value: 'Hi' } });
    fireEvent.click(screen.getByRole('button', { name: 'Send to Email' }));
    expect(await screen.findByRole('alert')).toHaveTextContent('Postlark is not installed on this device.');
  });
});
