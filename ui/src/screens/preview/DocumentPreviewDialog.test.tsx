import { render, screen, waitFor, within } from '@testing-library/react';
import { companyProfile } from '../../test/records';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import * as api from '../../api/client';
import { AppContextHarness, bootstrapPayload, harnessActions } from '../../test/appContextHarness';
import * as settings from '../settings/settingsCommands';
import * as templateCommands from '../templates/templateCommands';
import { creditNoteDetail, paymentDetail, salesDocument } from '../templates/testing';
import { DocumentPreviewDialog } from './DocumentPreviewDialog';
import * as engine from './pdfEngine';
import { catchDownloads } from './testing';

vi.mock('./pdfEngine', () => ({ createHtmlTemplatePdfArtifact: vi.fn() }));
vi.mock('../templates/templateCommands', () => ({ loadTemplates: vi.fn(async () => []), recordDelivery: vi.fn() }));
vi.mock('../settings/settingsCommands', () => ({ loadCompanyProfile: vi.fn() }));

const make = vi.mocked(engine.createHtmlTemplatePdfArtifact);
const loadProfile = vi.mocked(settings.loadCompanyProfile);
let downloads: string[];

beforeEach(() => {
  downloads = catchDownloads();
});

afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  make.mockReset();
});

function show(props: Partial<Parameters<typeof DocumentPreviewDialog>[0]> = {}) {
  const onClose = vi.fn();
  render(
    <AppContextHarness initial={bootstrapPayload()} actions={harnessActions()}>
      <DocumentPreviewDialog companyId="c1" sourceKind="invoice" sourceId="doc-1" displayNumber="INV-0042" onClose={onClose} {...props} />
    </AppContextHarness>,
  );
  return onClose;
}

const ARTIFACT = { fileName: 'INV-0042.pdf', mediaType: 'application/pdf' as const, dataBase64: btoa('%PDF-1.4'), pageCount: 2 };

describe('DocumentPreviewDialog', () => {
  it('shows the document in its design, makes the PDF in the page and exports it', async () => {
    make.mockResolvedValue(ARTIFACT);
    show({ document: salesDocument({ number: 'INV-0042' }) });
    await screen.findByText('2 page(s)');
    expect(screen.getByText(/^INV-0042 · /)).toBeInTheDocument();
    expect(screen.getByTitle('Preview of INV-0042')).toHaveAttribute('sandbox', 'allow-same-origin');
    const request = make.mock.calls[0]?.[0];
    expect(request).toMatchObject({ fileName: 'INV-0042', pageSize: 'a4', templateId: 'builtin:default' });
    expect(request?.html).toContain('INV-0042');

    await userEvent.selectOptions(screen.getByRole('combobox', { name: 'Paper size' }), 'letter');
    await waitFor(() => expect(make).toHaveBeenLastCalledWith(expect.objectContaining({ pageSize: 'letter' })));
    expect(make.mock.calls[0]?.[0].signal?.aborted).toBe(true);
    expect(make.mock.lastCall?.[0].signal?.aborted).toBe(false);
    await userEvent.click(await screen.findByRole('button', { name: 'Export PDF' }));
    await waitFor(() => expect(downloads).toEqual(['INV-0042.pdf']));
  });

  it('shows the pages made while the PDF is being made, and the page count once it is done', async () => {
    let finish: (artifact: typeof ARTIFACT) => void = () => undefined;
    make.mockImplementation(
      (request) =>
        new Promise((resolve) => {
          request.onProgress?.(1, 3);
          finish = resolve;
        }),
    );
    show({ document: salesDocument({ number: 'INV-0042' }) });
    expect(await screen.findByText('Making the PDF: page 1 of 3…')).toBeInTheDocument();
    expect(document.querySelector('.preview-progress')).toHaveAttribute('value', '1');
    expect(screen.getByRole('button', { name: 'Export PDF' })).toBeDisabled();
    make.mock.lastCall?.[0].onProgress?.(3, 3);
    expect(await screen.findByText('Making the PDF: page 3 of 3…')).toBeInTheDocument();
    finish({ ...ARTIFACT, pageCount: 3 });
    expect(await screen.findByText('3 page(s)')).toBeInTheDocument();
    expect(document.querySelector('.preview-progress')).toBeNull();
  });

  it('uses the program’s PDF when the page cannot make it, and says so', async () => {
    make.mockRejectedValue(new Error('The selected template took too long to render.'));
    const generate = vi.spyOn(api, 'generateDocumentPdf');
    show({ document: salesDocument({ number: 'INV-0042' }) });
    await screen.findByText('1 page(s)');
    expect(generate).toHaveBeenCalledWith({ companyId: 'c1', sourceKind: 'invoice', sourceId: 'doc-1', template: 'modern', pageSize: 'a4', locale: 'en' });
    expect(screen.getByText(/standard layout/)).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Print' })).toBeEnabled();
  });

  it('shows the program’s PDF when no document could be had', async () => {
    show({ document: null });
    await screen.findByText('1 page(s)');
    expect(make).not.toHaveBeenCalled();
    expect(screen.getByRole('link', { name: 'Open PDF preview' })).toHaveAttribute('href', 'blob:test');
  });

  it.each([
    ['renders the quote it loads itself', 'quote', true, '2 page(s)'],
    ['shows the program’s PDF when the invoice it loads cannot be had', 'invoice', false, '1 page(s)'],
  ] as const)('%s', async (_case, sourceKind, found, pages) => {
    make.mockResolvedValue(ARTIFACT);
    const load = vi.spyOn(api, 'getDocument');
    if (found) load.mockResolvedValue(salesDocument({ kind: sourceKind, number: 'Q-0042' }));
    else load.mockRejectedValue({ code: 'not_found', message: 'The document was not found.' });
    show({ sourceKind, displayNumber: 'Q-0042' });
    await screen.findByText(pages);
    expect(load).toHaveBeenCalledTimes(1);
    expect(load).toHaveBeenCalledWith('c1', sourceKind, 'doc-1');
    expect(make).toHaveBeenCalledTimes(found ? 1 : 0);
    if (found) expect(make.mock.calls[0]?.[0].html).toContain('Q-0042');
  });

  it('exports once by itself when opened to export', async () => {
    make.mockResolvedValue(ARTIFACT);
    show({ document: salesDocument({ number: 'INV-0042' }), initialAction: 'export' });
    await waitFor(() => expect(downloads).toEqual(['INV-0042.pdf']));
    await screen.findByText('2 page(s)');
    expect(downloads).toHaveLength(1);
  });

  it.each([
    ['a receipt in the company’s default design', { payment: paymentDetail() }, { defaultReceiptTemplateId: 'receipt:modern' }, 'receipt:modern', 'Modern Receipt', 'REC-2026-00007'],
    ['a receipt whose default design is gone, in the first of the list', { payment: paymentDetail() }, { defaultReceiptTemplateId: 'gone' }, 'receipt:bold', 'Bold Receipt', 'REC-2026-00007'],
    ['a receipt without company details, in the classic design', { payment: paymentDetail() }, null, 'receipt:classic', 'Classic Receipt', 'REC-2026-00007'],
    ['a credit note in the company’s default design', { creditNote: creditNoteDetail() }, { defaultCreditNoteTemplateId: 'credit:tax' }, 'credit:tax', 'Tax Credit', 'CN-2026-00003'],
  ] as const)('shows %s', async (_name, record, profile, templateId, templateName, number) => {
    make.mockResolvedValue(ARTIFACT);
    if (profile === null) loadProfile.mockRejectedValue({ message: 'locked' });
    else loadProfile.mockResolvedValue(companyProfile({ id: 'c1', name: 'Acme', revision: 1, ...profile }));
    show({ ...record, sourceKind: 'payment' in record ? 'payment_receipt' : 'credit_note', displayNumber: number });
    await screen.findByText('2 page(s)');
    const request = make.mock.calls[0]?.[0];
    expect(request?.templateId).toBe(templateId);
    expect(request?.html).toContain(number);
    expect(screen.getByRole('button', { name: `PDF export style ${templateName}` })).toBeEnabled();
  });

  it('switches the design through the template picker', async () => {
    make.mockResolvedValue(ARTIFACT);
    loadProfile.mockResolvedValue(companyProfile({ id: 'c1', name: 'Acme', revision: 1 }));
    show({ document: salesDocument({ number: 'INV-0042' }) });
    await userEvent.click(await screen.findByRole('button', { name: 'PDF export style Default' }));
    const picker = await screen.findByRole('dialog', { name: /Select .* template/ });
    await userEvent.click(within(picker).getByRole('button', { name: /^Classic/ }));
    await waitFor(() => expect(make).toHaveBeenLastCalledWith(expect.objectContaining({ templateId: 'builtin:classic' })));
    expect(await screen.findByRole('button', { name: 'PDF export style Classic' })).toBeInTheDocument();
    expect(screen.queryByRole('dialog', { name: /Select .* template/ })).toBeNull();
  });

  it('offers the sales picker its own wording, neutral previews and a filter by origin', async () => {
    make.mockResolvedValue(ARTIFACT);
    loadProfile.mockResolvedValue(companyProfile({ id: 'c1', name: 'Acme', revision: 1 }));
    vi.mocked(templateCommands.loadTemplates).mockResolvedValue([
      { id: 'own-1', companyId: 'c1', documentType: 'invoice', name: 'Shop layout', description: null, htmlContent: '<p>{{company.name}}</p>', cssContent: '', revision: 1, updatedAt: '' },
    ]);
    show({ document: salesDocument({ number: 'INV-0042' }) });
    await userEvent.click(await screen.findByRole('button', { name: 'PDF export style Default' }));
    const picker = await screen.findByRole('dialog', { name: 'Select invoice template' });
    expect(picker).toHaveAccessibleDescription('Search and preview built-in or customized templates.');
    expect(within(picker).getByRole('button', { name: 'Close template selection' })).toBeInTheDocument();
    expect(within(picker).getByPlaceholderText('Search templates…')).toHaveFocus();
    expect(within(picker).getByTitle('Classic').getAttribute('srcdoc')).toContain('Sample Customer');

    await userEvent.selectOptions(within(picker).getByRole('combobox', { name: 'Template type' }), 'Customized');
    expect(within(picker).getAllByRole('button', { pressed: false }).map((button) => button.textContent)).toEqual(['Shop layoutCustomized']);
    await userEvent.selectOptions(within(picker).getByRole('combobox', { name: 'Template type' }), 'Built-in');
    expect(within(picker).queryByText('Shop layout')).toBeNull();
    vi.mocked(templateCommands.loadTemplates).mockResolvedValue([]);
  });

  it.each([
    ['receipt', { payment: paymentDetail() }, 'payment_receipt', 'REC-2026-00007', 'Select receipt template', 'Close receipt template selection', 'Search receipt templates…'],
    ['credit note', { creditNote: creditNoteDetail() }, 'credit_note', 'CN-2026-00003', 'Select credit-note template', 'Close credit-note template selection', 'Search credit-note templates…'],
  ] as const)('previews the %s picker’s designs on the record itself, with its own wording', async (_name, record, sourceKind, number, title, close, search) => {
    make.mockResolvedValue(ARTIFACT);
    loadProfile.mockResolvedValue(companyProfile({ id: 'c1', name: 'Acme', revision: 1 }));
    show({ ...record, sourceKind, displayNumber: number });
    await userEvent.click(await screen.findByRole('button', { name: /^PDF export style / }));
    const picker = await screen.findByRole('dialog', { name: title });
    expect(within(picker).getByRole('button', { name: close })).toBeInTheDocument();
    expect(within(picker).getByPlaceholderText(search)).toBeInTheDocument();
    expect(within(picker).getByRole('status')).toHaveTextContent('10 templates');
    expect(within(picker).queryByRole('combobox')).toBeNull();
    for (const frame of within(picker).getAllByTitle(/./)) expect(frame.getAttribute('srcdoc')).toContain(number);
  });

  it('says why a receipt picker cannot open when the company details cannot be read', async () => {
    make.mockResolvedValue(ARTIFACT);
    loadProfile.mockResolvedValueOnce(companyProfile({ id: 'c1', name: 'Acme', revision: 1 })).mockRejectedValue({ code: 'database', message: '' });
    show({ payment: paymentDetail(), sourceKind: 'payment_receipt', displayNumber: 'REC-2026-00007' });
    await userEvent.click(await screen.findByRole('button', { name: /^PDF export style / }));
    expect(await screen.findByText('Company details could not be loaded.')).toBeInTheDocument();
    expect(screen.queryByRole('dialog', { name: 'Select receipt template' })).toBeNull();
  });

  it('asks again when the picker is opened after a failed load, and keeps what came for later openings', async () => {
    make.mockResolvedValue(ARTIFACT);
    const profile = companyProfile({ id: 'c1', name: 'Acme', revision: 1 });
    loadProfile.mockClear();
    loadProfile.mockResolvedValueOnce(profile).mockRejectedValueOnce({ code: 'database', message: '' }).mockResolvedValue(profile);
    show({ payment: paymentDetail(), sourceKind: 'payment_receipt', displayNumber: 'REC-2026-00007' });
    const button = await screen.findByRole('button', { name: /^PDF export style / });
    await userEvent.click(button);
    expect(await screen.findByText('Company details could not be loaded.')).toBeInTheDocument();
    await userEvent.click(button);
    const picker = await screen.findByRole('dialog', { name: 'Select receipt template' });
    expect(screen.queryByText('Company details could not be loaded.')).toBeNull();
    await userEvent.click(within(picker).getByRole('button', { name: 'Close receipt template selection' }));
    await userEvent.click(button);
    expect(await screen.findByRole('dialog', { name: 'Select receipt template' })).toBeInTheDocument();
    expect(loadProfile).toHaveBeenCalledTimes(3);
  });
});
