import { act, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import * as api from '../../api/client';
import * as invoke from '../../api/invoke';
import * as workspace from '../../api/productWorkspace';
import { AppContextHarness, bootstrapPayload, harnessActions } from '../../test/appContextHarness';
import { fieldRules, type SalesDocument, type SaveDocumentDraftInput } from '../../api/generated/contract';
import {
  calculation,
  catalogItem,
  companyProfile,
  contactGroup,
  customerPage,
  customerRecord,
  itemPage,
  lineAmounts,
  taxRecord,
} from '../../test/records';
import { documentLine, salesDocument, twoRateDocument } from '../templates/testing';
import { DocumentEditorScreen } from './DocumentEditorScreen';
import { addDaysToIsoDate } from './editorForm';
import { toIsoDate } from '../../lib/format';

vi.mock('../../api/client', () => ({
  getCompanyProfile: vi.fn(),
  getCatalog: vi.fn(),
  getDocument: vi.fn(),
  getDocumentNumberPreview: vi.fn(),
  calculateInvoicePreview: vi.fn(),
  saveDocumentDraft: vi.fn(),
  listCustomers: vi.fn(),
  listItems: vi.fn(),
  issueDocument: vi.fn(),
  voidInvoice: vi.fn(),
  acceptQuote: vi.fn(),
  rejectQuote: vi.fn(),
  convertQuote: vi.fn(),
  duplicateDocument: vi.fn(),
  listContactGroups: vi.fn(),
  createGroupDocumentDrafts: vi.fn(),
  createGroupIssuedDocuments: vi.fn(),
  listInvoiceTemplates: vi.fn(),
}));

vi.mock('../../api/invoke', async (original) => ({
  ...(await original<typeof import('../../api/invoke')>()),
  isDesktopRuntime: vi.fn(() => false),
}));

vi.mock('../../api/productWorkspace', async (original) => ({
  ...(await original<typeof import('../../api/productWorkspace')>()),
  productWorkspace: vi.fn(),
}));

const mocked = vi.mocked(api);

/** A stored document as the program answers it. */
function stored(changes: Partial<SalesDocument> = {}): SalesDocument {
  return {
    ...salesDocument(),
    // Nothing optional filled in, as a new draft is stored.
    customerReference: null,
    customerAddress: null,
    customerTaxNumber: null,
    customerEmail: null,
    customerPhone: null,
    customerNotes: null,
    internalNotes: null,
    terms: null,
    invoiceTemplateId: null,
    verificationCode: null,
    issuedAt: null,
    paidMinor: 0,
    balanceMinor: 31800,
    id: 'd1',
    kind: 'invoice',
    number: null,
    status: 'draft',
    companyId: 'c1',
    customerId: 'cu1',
    customerName: 'Acme Sdn Bhd',
    issueDate: '2026-03-01',
    dueDate: '2026-03-31',
    currencyCode: 'MYR',
    presentationJson: '{}',
    documentDiscountType: 'none',
    documentDiscountValue: 0,
    subtotalMinor: 30000,
    totalMinor: 31800,
    taxMinor: 1800,
    revision: 1,
    lines: [
      documentLine({
        id: 'l1',
        description: 'Design',
        subDescription: null,
        unit: null,
        quantityScaled: 2000,
        quantityScale: 1000,
        unitPriceMinor: 15000,
        discountBasisPoints: 0,
        taxId: 'sst',
        taxName: 'SST',
        taxRateBasisPoints: 600,
        taxCalculationType: 'exclusive',
        subtotalMinor: 30000,
        lineDiscountMinor: 0,
        taxableMinor: 30000,
        taxMinor: 1800,
        totalMinor: 31800,
      }),
    ],
    ...changes,
  };
}

interface PendingSave {
  input: SaveDocumentDraftInput;
  resolve: (answer: SalesDocument) => void;
}

let saves: PendingSave[] = [];

/**
 * The clock is the test's: it moves with real time, so that waits for the
 * screen's answers end as they come, and a test moves it past the autosave's
 * pause at once instead of sleeping through it.
 */
beforeEach(() => {
  vi.useFakeTimers({ shouldAdvanceTime: true });
});

afterEach(() => {
  vi.useRealTimers();
});

/** Moves the clock past the autosave's pause after the last edit. */
const passAutosavePause = () => act(() => vi.advanceTimersByTimeAsync(900));

beforeEach(() => {
  vi.clearAllMocks();
  vi.mocked(invoke.isDesktopRuntime).mockReturnValue(false);
  saves = [];
  mocked.getCompanyProfile.mockResolvedValue(companyProfile());
  mocked.getCatalog.mockResolvedValue({
    units: [],
    categories: [],
    taxes: [
      taxRecord({ id: 'sst', name: 'SST', rateBasisPoints: 600, isDefault: true }),
      taxRecord({ id: 'old', name: 'Old tax', rateBasisPoints: 500, isArchived: true }),
    ],
  });
  mocked.getDocumentNumberPreview.mockResolvedValue({ kind: 'invoice', value: 'INV-2026-00001' });
  mocked.calculateInvoicePreview.mockImplementation(async (input) => {
    return calculation(input.lines.map((line) => lineAmounts((line.quantityScaled * line.unitPriceMinor) / 1000)));
  });
  mocked.listCustomers.mockResolvedValue(customerPage([]));
  mocked.listItems.mockResolvedValue(itemPage([]));
  mocked.listContactGroups.mockResolvedValue([contactGroup({ memberCount: 3 })]);
  mocked.listInvoiceTemplates.mockResolvedValue([]);
  mocked.saveDocumentDraft.mockImplementation(
    (input) =>
      new Promise((resolve) => {
        saves.push({ input, resolve });
      }),
  );
});

function renderEditor(documentId: string | null = null, onOpenDocument = vi.fn(), onClose = vi.fn()) {
  render(
    <AppContextHarness initial={bootstrapPayload()} actions={harnessActions()}>
      <DocumentEditorScreen kind="invoice" documentId={documentId} onClose={onClose} onOpenDocument={onOpenDocument} />
    </AppContextHarness>,
  );
  return userEvent.setup({ advanceTimers: vi.advanceTimersByTime });
}

/** Answers save `index` as the program would: the draft with its ids and the next revision. */
function answerSave(index: number, id = 'd1') {
  const { input, resolve } = saves[index]!;
  const lines = input.lines.map((line, position) =>
    documentLine({
      id: line.id ?? `l${position + 1}`,
      itemId: line.itemId ?? null,
      description: line.description,
      subDescription: line.subDescription ?? null,
      unit: line.unit ?? null,
      quantityScaled: line.quantityScaled,
      quantityScale: line.quantityScale,
      unitPriceMinor: line.unitPriceMinor,
      discountBasisPoints: line.discountBasisPoints,
      taxId: line.taxId ?? null,
    }),
  );
  resolve(
    stored({
      id,
      revision: (input.revision ?? 0) + 1,
      companyId: input.companyId,
      kind: input.kind,
      customerId: input.customerId ?? 'cu-new',
      customerName: input.customerName ?? '',
      issueDate: input.issueDate,
      dueDate: input.dueDate,
      customerReference: input.customerReference ?? null,
      currencyCode: input.currencyCode,
      documentDiscountType: input.documentDiscountType,
      documentDiscountValue: input.documentDiscountValue,
      shippingMinor: input.shippingMinor,
      roundingMinor: input.roundingMinor,
      customerNotes: input.customerNotes ?? null,
      internalNotes: input.internalNotes ?? null,
      terms: input.terms ?? null,
      invoiceTemplateId: input.invoiceTemplateId ?? null,
      lines,
    }),
  );
}

const saveState = () => screen.getByRole('status');
const currencyField = () => screen.getByRole('textbox', { name: 'Currency' });

describe('the document editor', () => {
  it('saves a new invoice once the customer is confirmed; an edit made meanwhile goes out next with the answered id and revision', async () => {
    const user = renderEditor();
    await screen.findByRole('heading', { name: 'New invoice', level: 1 });
    expect(await screen.findByText('INV-2026-00001')).toBeInTheDocument();

    const customer = screen.getByRole('combobox', { name: 'Customer' });
    await user.type(customer, 'New Buyer');
    await user.type(screen.getByLabelText('Description, line 1'), 'Design');
    await user.clear(screen.getByLabelText('Unit price, line 1'));
    await user.type(screen.getByLabelText('Unit price, line 1'), '150.00');
    // Leaving the customer field confirmed the name; the save follows 750 ms after the last edit.
    await waitFor(() => expect(saves).toHaveLength(1));
    expect(saves[0]!.input).toMatchObject({ customerName: 'New Buyer', lines: [{ description: 'Design', unitPriceMinor: 15000, quantityScaled: 1000, taxId: 'sst' }] });
    expect(saves[0]!.input).not.toHaveProperty('id');
    expect(saves[0]!.input).not.toHaveProperty('customerId');
    expect(saveState()).toHaveTextContent('Saving locally…');

    await user.type(screen.getByLabelText('Description, line 1'), ' work');
    await passAutosavePause();
    expect(saves).toHaveLength(1);
    answerSave(0);
    await waitFor(() => expect(saves).toHaveLength(2));
    expect(saves[1]!.input).toMatchObject({ id: 'd1', revision: 1, customerId: 'cu-new', lines: [{ id: 'l1', description: 'Design work' }] });
    answerSave(1);
    await waitFor(() => expect(saveState()).toHaveTextContent('Saved locally'));
    expect(saves).toHaveLength(2);
    expect(screen.getByText('MYR 150.00', { selector: '[data-total="total"] strong' })).toBeInTheDocument();
  });

  it('names an existing customer whose name is typed instead of creating a second one', async () => {
    mocked.listCustomers.mockResolvedValue(customerPage([customerRecord({ id: 'cu-old', displayName: 'acme sdn bhd', email: 'a@acme.example' })]));
    const user = renderEditor();
    const customer = await screen.findByRole('combobox', { name: 'Customer' });
    await user.type(customer, 'Acme Sdn Bhd ');
    await user.keyboard('{Enter}');
    await user.type(screen.getByLabelText('Description, line 1'), 'Design');
    await waitFor(() => expect(saves).toHaveLength(1));
    expect(saves[0]!.input).toMatchObject({ customerId: 'cu-old' });
  });

  it('offers to create a customer only when no found customer has the typed name, and picks one with the keyboard', async () => {
    mocked.listCustomers.mockResolvedValue(
      customerPage([customerRecord({ id: 'cu-1', displayName: 'Harbour Lane', email: 'x@harbour.example', phone: '012', taxNumber: 'T-1' })]),
    );
    const user = renderEditor();
    const customer = await screen.findByRole('combobox', { name: 'Customer' });
    await user.type(customer, 'Harbour');
    const list = await screen.findByRole('listbox', { name: 'Customer' });
    await within(list).findByRole('option', { name: /Harbour Lane/ });
    expect(within(list).getByRole('option', { name: /Create customer “Harbour”/ })).toBeInTheDocument();
    await user.keyboard('{ArrowDown}{Enter}');
    expect(customer).toHaveValue('Harbour Lane');
    expect(screen.getByLabelText('Email')).toHaveValue('x@harbour.example');
    expect(screen.getByLabelText('Tax number')).toHaveValue('T-1');
  });

  it('issues after saving unsaved edits, then shows the issued document read-only', async () => {
    mocked.getDocument.mockResolvedValue(stored());
    mocked.issueDocument.mockResolvedValue(stored({ status: 'issued', number: 'INV-2026-00009', revision: 3 }));
    const user = renderEditor('d1');
    await screen.findByDisplayValue('Design');
    await user.type(screen.getByLabelText('Customer reference / PO'), 'PO-7');
    await user.keyboard('{Control>}{Enter}{/Control}');
    await waitFor(() => expect(saves).toHaveLength(1));
    expect(saves[0]!.input).toMatchObject({ id: 'd1', revision: 1, customerReference: 'PO-7' });
    expect(mocked.issueDocument).not.toHaveBeenCalled();
    answerSave(0);
    await waitFor(() => expect(mocked.issueDocument).toHaveBeenCalledWith({ companyId: 'c1', kind: 'invoice', documentId: 'd1', revision: 2 }));
    await screen.findByRole('heading', { name: 'INV-2026-00009', level: 1 });
    expect(screen.getByText('Issued', { selector: '.status' })).toBeInTheDocument();
    expect(screen.getByLabelText('Description, line 1')).toBeDisabled();
    expect(screen.queryByRole('button', { name: 'Issue' })).not.toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Void invoice' })).toBeEnabled();
  });

  it.each([
    ['the Issue button', 'button'],
    ['Ctrl+Enter in a line field', 'keys'],
  ] as const)('after issuing with %s, focus lands on the first heading action, not on the page body', async (_name, how) => {
    mocked.getDocument.mockResolvedValue(stored());
    mocked.issueDocument.mockResolvedValue(stored({ status: 'issued', number: 'INV-2026-00009', revision: 2 }));
    const user = renderEditor('d1');
    await screen.findByDisplayValue('Design');
    if (how === 'button') {
      await user.click(screen.getByRole('button', { name: 'Issue' }));
    } else {
      await user.click(screen.getByLabelText('Description, line 1'));
      await user.keyboard('{Control>}{Enter}{/Control}');
    }
    await screen.findByRole('heading', { name: 'INV-2026-00009', level: 1 });
    await waitFor(() => expect(document.activeElement).not.toBe(document.body));
    expect(document.activeElement).toBe(screen.getAllByRole('button', { name: 'Document preview' })[0]);
  });

  it('voids an issued invoice only after confirmation, at the revision it shows', async () => {
    mocked.getDocument.mockResolvedValue(stored({ status: 'issued', number: 'INV-1', revision: 4 }));
    mocked.voidInvoice.mockResolvedValue(stored({ status: 'void', number: 'INV-1', revision: 5 }));
    const user = renderEditor('d1');
    await user.click(await screen.findByRole('button', { name: 'Void invoice' }));
    const dialog = screen.getByRole('dialog');
    await user.click(within(dialog).getByRole('button', { name: 'Cancel' }));
    expect(mocked.voidInvoice).not.toHaveBeenCalled();
    await user.click(screen.getByRole('button', { name: 'Void invoice' }));
    await user.click(within(screen.getByRole('dialog')).getByRole('button', { name: 'Void invoice' }));
    await waitFor(() => expect(mocked.voidInvoice).toHaveBeenCalledWith({ companyId: 'c1', kind: 'invoice', documentId: 'd1', revision: 4 }));
    await screen.findByText('Void', { selector: '.status' });
    expect(saves).toHaveLength(0);
  });

  it('duplicates and opens the copy', async () => {
    mocked.getDocument.mockResolvedValue(stored({ status: 'issued', number: 'INV-1', revision: 2 }));
    mocked.duplicateDocument.mockResolvedValue(stored({ id: 'd2' }));
    const onOpenDocument = vi.fn();
    const user = renderEditor('d1', onOpenDocument);
    await user.click(await screen.findByRole('button', { name: 'Duplicate' }));
    await waitFor(() => expect(onOpenDocument).toHaveBeenCalledWith('invoice', 'd2'));
    expect(mocked.duplicateDocument).toHaveBeenCalledWith({ companyId: 'c1', kind: 'invoice', documentId: 'd1', revision: 2 });
  });

  it('in group mode saves nothing by itself and issues one document per member from a draft without customer', async () => {
    mocked.createGroupIssuedDocuments.mockResolvedValue({ ids: ['a', 'b', 'c'], count: 3 });
    const onClose = vi.fn();
    render(
      <AppContextHarness initial={bootstrapPayload()} actions={harnessActions()}>
        <DocumentEditorScreen kind="invoice" documentId={null} onClose={onClose} onOpenDocument={vi.fn()} />
      </AppContextHarness>,
    );
    const user = userEvent.setup({ advanceTimers: vi.advanceTimersByTime });
    await user.click(await screen.findByRole('radio', { name: 'Contact group' }));
    expect(screen.queryByRole('combobox', { name: 'Customer' })).not.toBeInTheDocument();
    await user.type(screen.getByLabelText('Description, line 1'), 'Retainer');
    expect(screen.getByRole('button', { name: 'Issue group' })).toBeDisabled();
    await user.selectOptions(await screen.findByRole('combobox', { name: 'Contact group' }), 'Retainers (3)');
    await passAutosavePause();
    expect(saves).toHaveLength(0);
    await user.click(screen.getByRole('button', { name: 'Issue group' }));
    await waitFor(() => expect(onClose).toHaveBeenCalled());
    const sent = mocked.createGroupIssuedDocuments.mock.lastCall![0];
    expect(sent.groupId).toBe('g1');
    expect(sent.draft).toMatchObject({ companyId: 'c1', kind: 'invoice', lines: [{ description: 'Retainer' }] });
    expect(sent.draft).not.toHaveProperty('customerName');
    expect(mocked.createGroupDocumentDrafts).not.toHaveBeenCalled();
  });

  it('starts a new invoice with the company default of the kind and changes it through the template picker', async () => {
    mocked.getCompanyProfile.mockResolvedValue(companyProfile({ defaultInvoiceTemplateId: 'builtin:classic' }));
    const user = renderEditor();
    const button = await screen.findByRole('button', { name: 'Template Classic' });
    await user.click(button);
    const picker = await screen.findByRole('dialog', { name: /Select .*invoice template/i });
    await user.click(within(picker).getByRole('button', { name: /^Bold/ }));
    expect(await screen.findByRole('button', { name: /^Template Bold/ })).toBeInTheDocument();
    await user.click(screen.getByRole('combobox', { name: 'Customer' }));
    await user.type(screen.getByRole('combobox', { name: 'Customer' }), 'Buyer{Enter}');
    await user.type(screen.getByLabelText('Description, line 1'), 'Design');
    await waitFor(() => expect(saves.length).toBeGreaterThan(0));
    expect(saves.at(-1)?.input.invoiceTemplateId).toMatch(/^builtin:bold/);
  });

  it.each([
    ['invoice', 'Invoice settings'],
    ['quote', 'Quote settings'],
  ] as const)('titles the settings panel of a new %s by its kind', async (kind, title) => {
    render(
      <AppContextHarness initial={bootstrapPayload()} actions={harnessActions()}>
        <DocumentEditorScreen kind={kind} documentId={null} onClose={vi.fn()} onOpenDocument={vi.fn()} />
      </AppContextHarness>,
    );
    expect(await screen.findByRole('heading', { name: title, level: 2 })).toBeInTheDocument();
  });

  it('takes a chop label up to the limit the program declares for it', async () => {
    renderEditor();
    const label = await screen.findByLabelText('Status chop');
    expect(label).toHaveAttribute('maxLength', String(fieldRules.DocumentPresentation.chopLabel.max));
    expect(fieldRules.DocumentPresentation.chopLabel.max).toBe(40);
  });

  it('clears the customer when a contact group is chosen', async () => {
    const user = renderEditor();
    const customer = await screen.findByRole('combobox', { name: 'Customer' });
    await user.type(customer, 'Someone{Enter}');
    await user.type(screen.getByLabelText('Email'), 'someone@example.com');
    await user.click(screen.getByRole('radio', { name: 'Contact group' }));
    await user.selectOptions(await screen.findByRole('combobox', { name: 'Contact group' }), 'Retainers (3)');
    await user.click(screen.getByRole('radio', { name: 'Single contact' }));
    expect(screen.getByRole('combobox', { name: 'Customer' })).toHaveValue('');
    expect(screen.getByLabelText('Email')).toHaveValue('');
  });
});

describe('the document editor’s line table', () => {
  it('stops the calculation and saving while a line is incomplete, and offers only the company’s active taxes', async () => {
    mocked.getDocument.mockResolvedValue(stored());
    const user = renderEditor('d1');
    await screen.findByDisplayValue('Design');
    await waitFor(() => expect(mocked.calculateInvoicePreview).toHaveBeenCalled());
    const options = within(screen.getByLabelText('Tax, line 1')).getAllByRole('option').map((option) => option.textContent);
    expect(options).toEqual(['No tax', 'SST (6%)']);
    await user.clear(screen.getByLabelText('Qty, line 1'));
    await user.type(screen.getByLabelText('Qty, line 1'), '0');
    expect(screen.getByRole('button', { name: 'Issue' })).toBeDisabled();
    expect(screen.getByRole('button', { name: 'Save draft' })).toBeDisabled();
    expect(screen.getByText('—', { selector: '[data-line-amount="0"]' })).toBeInTheDocument();
    // The totals fall back to the stored document's.
    expect(screen.getByText('MYR 318.00', { selector: '[data-total="total"] strong' })).toBeInTheDocument();
    await passAutosavePause();
    expect(saves).toHaveLength(0);
  });

  it('moves between line cells with Enter and adds a line at the end', async () => {
    mocked.getDocument.mockResolvedValue(stored());
    const user = renderEditor('d1');
    const quantity = await screen.findByLabelText('Qty, line 1');
    await user.click(quantity);
    await user.keyboard('{Enter}');
    const second = await screen.findByLabelText('Qty, line 2');
    await waitFor(() => expect(second).toHaveFocus());
    expect(second).toHaveValue('1');
  });

  it('types a line by keyboard alone: Tab follows the columns as shown, the sub-description after the figures', async () => {
    const user = renderEditor();
    await user.type(await screen.findByRole('combobox', { name: 'Customer' }), 'Keyboard Buyer');
    await user.click(screen.getByLabelText('Description, line 1'));
    await user.keyboard('Tea set{Tab}2{Tab}38.00');
    const reached: (string | null)[] = [];
    for (let step = 0; step < 4; step += 1) {
      await user.tab();
      reached.push(document.activeElement?.getAttribute('aria-label') ?? document.activeElement?.textContent ?? null);
    }
    // The only line cannot be removed: its remove button is no stop.
    expect(reached).toEqual(['Discount (%), line 1', 'Tax, line 1', 'Add sub-description, line 1', 'Add line item']);
    await waitFor(() => expect(saves).toHaveLength(1));
    expect(saves[0]!.input.lines).toEqual([expect.objectContaining({ description: 'Tea set', quantityScaled: 2000, quantityScale: 1000, unitPriceMinor: 3800 })]);
  });

  it('takes each date field as one stop of the keyboard order', async () => {
    const user = renderEditor();
    const issueDate = await screen.findByLabelText('Issue date');
    issueDate.focus();
    // The web view's date input would move between its own parts on Tab; the field hands Tab on instead.
    const forward = new KeyboardEvent('keydown', { key: 'Tab', bubbles: true, cancelable: true });
    act(() => void issueDate.dispatchEvent(forward));
    expect(forward.defaultPrevented).toBe(true);
    expect(screen.getByLabelText('Due date')).toHaveFocus();
    await user.tab({ shift: true });
    expect(issueDate).toHaveFocus();
    expect(issueDate).toHaveAttribute('aria-keyshortcuts', 'Alt+ArrowDown');
  });

  it('links the catalogue item whose name or SKU is typed, and takes any other text as the description', async () => {
    const tea = catalogItem({ id: 'it1', name: 'Tea set', sku: 'TEA-01', description: '', unitSymbol: 'set', sellingPriceMinor: 4500, defaultTaxId: 'sst' });
    mocked.listItems.mockImplementation(async (_company, filters = {}) => {
      const search = String(filters.search ?? '').toLowerCase();
      const items = search !== '' && (tea.name.toLowerCase().includes(search) || 'tea-01'.includes(search)) ? [tea] : [];
      return itemPage(items);
    });
    const user = renderEditor();
    const item = await screen.findByRole('combobox', { name: 'Catalog item, line 1' });
    // The line's description rule in the program, 4,000 characters.
    expect(item).toHaveAttribute('maxLength', String(fieldRules.SaveDocumentLineInput.description.max));
    expect(fieldRules.SaveDocumentLineInput.description.max).toBe(4000);

    await user.type(item, 'tea-01{Enter}');
    await waitFor(() => expect(screen.getByLabelText('Description, line 1')).toHaveValue('Tea set'));
    expect(screen.getByLabelText('Unit price, line 1')).toHaveValue('45.00');
    expect(item).toHaveValue('Tea set');

    await user.clear(item);
    await user.type(item, 'Gift wrapping{Enter}');
    await waitFor(() => expect(screen.getByLabelText('Description, line 1')).toHaveValue('Gift wrapping'));
    expect(item).toHaveValue('');
  });

  it('finds a product by a variant’s SKU and links that variant, offered in the product’s place', async () => {
    const tea = catalogItem({ id: 'it1', name: 'Tea set', sku: 'TEA-01', description: '', unitSymbol: 'set', sellingPriceMinor: 0, defaultTaxId: '' });
    const green = { ...tea, id: 'it1-green', name: 'Tea set — Green', sku: 'TEA-01-V001', sellingPriceMinor: 1250 };
    mocked.listItems.mockImplementation(async (_company, filters = {}) => {
      const search = String(filters.search ?? '').toLowerCase();
      // The list finds the product by its variant's SKU and names the variant when the SKU is whole.
      const items = search !== '' && 'tea-01-v001'.includes(search) ? [tea] : [];
      return itemPage(items, search === 'tea-01-v001' ? { productId: 'it1', item: green } : null);
    });
    const user = renderEditor();
    const item = await screen.findByRole('combobox', { name: 'Catalog item, line 1' });

    await user.type(item, 'TEA-01-V001');
    const option = await screen.findByRole('option', { name: /TEA-01-V001/ });
    expect(option).toHaveTextContent('Tea set — Green');
    expect(within(screen.getByRole('listbox', { name: 'Catalog item, line 1' })).getAllByRole('option')).toHaveLength(1);
    await user.keyboard('{ArrowDown}{Enter}');
    await waitFor(() => expect(screen.getByLabelText('Description, line 1')).toHaveValue('Tea set — Green'));
    expect(screen.getByLabelText('Unit price, line 1')).toHaveValue('12.50');

    // Enter before the list answers links the variant as well.
    await user.clear(item);
    await user.type(item, 'tea-01-v001{Enter}');
    await waitFor(() => expect(screen.getByLabelText('Description, line 1')).toHaveValue('Tea set — Green'));
    expect(item).toHaveValue('Tea set — Green');
  });

  it('offers the product’s prices for a chosen catalogue item in the program and puts the chosen one on the line', async () => {
    vi.mocked(invoke.isDesktopRuntime).mockReturnValue(true);
    const tea = catalogItem({ id: 'it1', name: 'Tea set', sku: 'TEA-01', description: '', unitSymbol: 'set', sellingPriceMinor: 4500, defaultTaxId: '' });
    mocked.listItems.mockImplementation(async (_company, filters = {}) => {
      const search = String(filters.search ?? '').toLowerCase();
      return itemPage(search !== '' && 'tea-01'.includes(search) ? [tea] : []);
    });
    const offer = { itemId: 'it1-green', name: 'Tea set', variant: 'Green', description: 'Loose leaf', sku: 'TEA-01-V001', list: '', unit: 'pcs', taxId: 'sst', currencyCode: 'MYR' };
    vi.mocked(workspace.productWorkspace).mockResolvedValue([
      { ...offer, amountMinorUnits: 1250 },
      { ...offer, itemId: 'it1-white', variant: 'White', sku: 'TEA-01-V002', amountMinorUnits: null, taxId: null },
    ]);
    const user = renderEditor();
    await user.type(await screen.findByRole('combobox', { name: 'Catalog item, line 1' }), 'tea-01{Enter}');
    const chooser = await screen.findByRole('dialog', { name: 'Choose product / variant price' });
    expect(vi.mocked(workspace.productWorkspace).mock.calls[0]?.[1]).toMatchObject({ action: 'prices', itemId: 'it1', currencyCode: 'MYR' });
    expect(await within(chooser).findByText('Manual price')).toBeInTheDocument();
    await user.click(within(chooser).getAllByRole('button', { name: 'Use this price' })[0]!);
    expect(screen.queryByRole('dialog', { name: 'Choose product / variant price' })).not.toBeInTheDocument();
    expect(screen.getByLabelText('Description, line 1')).toHaveValue('Tea set — Green');
    expect(screen.getByLabelText('Unit price, line 1')).toHaveValue('12.50');
    expect(screen.getByLabelText('Tax, line 1')).toHaveValue('sst');

    await user.click(screen.getByRole('button', { name: 'Choose product / variant price, line 1' }));
    const again = await screen.findByRole('dialog', { name: 'Choose product / variant price' });
    await user.click((await within(again).findAllByRole('button', { name: 'Use this price' }))[1]!);
    expect(screen.getByLabelText('Description, line 1')).toHaveValue('Tea set — White');
    expect(screen.getByLabelText('Unit price, line 1')).toHaveValue('');
  });

  it('puts the only price a chosen catalogue item offers on the line at once, without the chooser', async () => {
    vi.mocked(invoke.isDesktopRuntime).mockReturnValue(true);
    const tea = catalogItem({ id: 'it1', name: 'Tea set', sku: 'TEA-01', description: '', unitSymbol: 'set', sellingPriceMinor: 4500, defaultTaxId: '' });
    mocked.listItems.mockImplementation(async (_company, filters = {}) => itemPage(String(filters.search ?? '') !== '' ? [tea] : []));
    vi.mocked(workspace.productWorkspace).mockResolvedValue([
      { itemId: 'it1', name: 'Tea set', variant: 'Tea set', description: '', sku: 'TEA-01', list: '', unit: 'pcs', taxId: 'sst', currencyCode: 'MYR', amountMinorUnits: 3900 },
    ]);
    const user = renderEditor();
    await user.type(await screen.findByRole('combobox', { name: 'Catalog item, line 1' }), 'tea-01{Enter}');
    await waitFor(() => expect(screen.getByLabelText('Unit price, line 1')).toHaveValue('39.00'));
    expect(screen.getByLabelText('Tax, line 1')).toHaveValue('sst');
    expect(screen.getByLabelText('Description, line 1')).toHaveValue('Tea set');
    expect(screen.queryByRole('dialog')).not.toBeInTheDocument();
  });
});

describe('the document editor’s totals', () => {
  it('shows line amounts and totals that add up: a row per tax rate, included taxes after the total', async () => {
    mocked.getDocument.mockResolvedValue({ ...twoRateDocument({ id: 'd1', companyId: 'c1', customerId: 'cu1', status: 'issued', number: 'INV-2' }) });
    renderEditor('d1');
    await screen.findByRole('heading', { name: 'INV-2', level: 1 });
    const amounts = Array.from(document.querySelectorAll('[data-line-amount]')).map((cell) => cell.textContent);
    expect(amounts).toEqual(['MYR 242.10', 'MYR 136.50', 'MYR 80.80', 'MYR 79.96', 'MYR 50.00']);
    const rows = Array.from(document.querySelectorAll('.canvas-totals .total-row')).map((row) => [
      row.querySelector('dt')?.textContent,
      row.querySelector('dd')?.textContent,
    ]);
    expect(rows).toEqual([
      ['Subtotal', 'MYR 589.36'],
      ['Document discount', '− MYR 12.34'],
      ['SST 6%', 'MYR 18.97'],
      ['Service tax 8%', 'MYR 10.69'],
      ['Shipping / charges', 'MYR 15.00'],
      ['Rounding adjustment', expect.stringMatching(/0\.03/)],
      ['Total', 'MYR 621.65'],
      ['VAT 10% included', 'MYR 7.12'],
    ]);
  });
});

describe('the document editor says why', () => {
  it('follows the chosen customer’s currency and payment terms on a new invoice', async () => {
    mocked.listCustomers.mockResolvedValue(
      customerPage([customerRecord({ id: 'cu-us', displayName: 'Pacific Imports', email: 'ap@pacific.example', currencyCode: 'USD', paymentTermsDays: 7 })]),
    );
    const user = renderEditor();
    const customer = await screen.findByRole('combobox', { name: 'Customer' });
    expect(currencyField()).toHaveValue('MYR');
    await user.type(customer, 'Pacific');
    await within(await screen.findByRole('listbox', { name: 'Customer' })).findByRole('option', { name: /Pacific Imports/ });
    await user.keyboard('{ArrowDown}{Enter}');
    expect(currencyField()).toHaveValue('USD');
    expect(screen.getByLabelText('Due date')).toHaveValue(addDaysToIsoDate(toIsoDate(new Date()), 7));
    await user.type(screen.getByLabelText('Description, line 1'), 'Freight');
    await waitFor(() => expect(saves).toHaveLength(1));
    expect(saves[0]!.input).toMatchObject({ customerId: 'cu-us', currencyCode: 'USD', dueDate: addDaysToIsoDate(toIsoDate(new Date()), 7) });

    // A currency typed by hand that the customer does not pay in is named beside the field.
    await user.clear(currencyField());
    await user.type(currencyField(), 'EUR');
    expect(currencyField()).toHaveAccessibleDescription('Pacific Imports pays in USD; an invoice in EUR could not take their payments.');
  });

  it('keeps a catalogue line when the currency changes by hand, and says its price was given in the old currency', async () => {
    mocked.getDocument.mockResolvedValue(
      stored({ lines: [documentLine({ id: 'l1', itemId: 'i1', description: 'Mug', subDescription: null, unit: null, quantityScaled: 2000, quantityScale: 1000, unitPriceMinor: 2690, discountBasisPoints: 0, taxId: 'sst' })] }),
    );
    const user = renderEditor('d1');
    await waitFor(() => expect(screen.getByLabelText('Description, line 1')).toHaveValue('Mug'));
    await user.clear(currencyField());
    await user.type(currencyField(), 'USD');
    expect(screen.getByLabelText('Description, line 1')).toHaveValue('Mug');
    expect(screen.getByLabelText('Unit price, line 1')).toHaveValue('26.90');
    expect(screen.getByLabelText('Tax, line 1')).toHaveValue('sst');
    expect(screen.getByText('The catalogue price is in MYR; check this price for USD.')).toBeInTheDocument();
    await waitFor(() => expect(saves).toHaveLength(1));
    expect(saves[0]!.input).toMatchObject({ currencyCode: 'USD', lines: [{ itemId: 'i1', unitPriceMinor: 2690, taxId: 'sst' }] });
    // A price typed for the new currency is the user's own: the note goes.
    await user.clear(screen.getByLabelText('Unit price, line 1'));
    await user.type(screen.getByLabelText('Unit price, line 1'), '6.50');
    expect(screen.queryByText('The catalogue price is in MYR; check this price for USD.')).not.toBeInTheDocument();
  });

  it.each([
    ['Unit price, line 1', '1,50', 'Enter an amount such as 12.50.'],
    ['Unit price, line 1', '-3', 'Enter an amount of 0 or more, such as 12.50.'],
    ['Qty, line 1', '0', 'Enter a quantity above 0, such as 1 or 2.5.'],
    ['Shipping / charges', '2.555', 'Enter an amount such as 12.50.'],
    ['Due date', '2026-02-01', 'Choose a date on or after the issue date.'],
    ['Issue date', '1899-03-01', 'Use a date between 1900 and 2999.'],
    ['Issue date', '0055-03-01', 'Use a date between 1900 and 2999.'],
    ['Due date', '20255-03-31', 'Use a date between 1900 and 2999.'],
  ])('a refused %s of %j says why beside the field and in the save state', async (label, typed, reason) => {
    mocked.getDocument.mockResolvedValue(stored());
    const user = renderEditor('d1');
    await screen.findByDisplayValue('Design');
    const field = screen.getByLabelText(label, { selector: 'input:not([type="checkbox"])' });
    await user.clear(field);
    await user.type(field, typed);
    expect(field).toHaveAccessibleDescription(reason);
    expect(field).toHaveAttribute('aria-invalid', 'true');
    expect(saveState()).toHaveTextContent('Check the marked fields to save this draft.');
    expect(screen.getByRole('button', { name: 'Save draft' })).toBeDisabled();
  });

  it('saves nothing while a date is of a year a person would not mean, and clears the refusal once the date is fixed', async () => {
    mocked.getDocument.mockResolvedValue(stored());
    const user = renderEditor('d1');
    await screen.findByDisplayValue('Design');
    const issueDate = screen.getByLabelText('Issue date');
    await user.clear(issueDate);
    await user.type(issueDate, '1899-03-02');
    expect(issueDate).toHaveAccessibleDescription('Use a date between 1900 and 2999.');
    expect(saveState()).toHaveTextContent('Check the marked fields to save this draft.');
    expect(saves).toHaveLength(0);

    await user.clear(issueDate);
    await user.type(issueDate, '2026-03-02');
    expect(issueDate).not.toHaveAccessibleDescription();
    expect(issueDate).not.toHaveAttribute('aria-invalid');
    await waitFor(() => expect(saves).toHaveLength(1), { timeout: 3000 });
    expect(saves[0]!.input).toMatchObject({ issueDate: '2026-03-02' });
  });

  it('says a save refused on a date beside that date instead of in the banner, until the date is edited', async () => {
    mocked.getDocument.mockResolvedValue(stored());
    mocked.saveDocumentDraft.mockRejectedValueOnce({ code: 'validation', field: 'dueDate', message: 'The due or expiry date cannot be before the issue date.' });
    const user = renderEditor('d1');
    await screen.findByDisplayValue('Design');
    const due = screen.getByLabelText('Due date');
    await user.clear(due);
    await user.type(due, '2026-04-30');
    await waitFor(() => expect(due).toHaveAccessibleDescription('The due or expiry date cannot be before the issue date.'), { timeout: 3000 });
    expect(screen.queryByRole('alert')).not.toBeInTheDocument();

    await user.clear(due);
    await user.type(due, '2026-04-29');
    expect(due).not.toHaveAccessibleDescription();
  });

  it('asks before leaving edits that cannot be saved, and leaves saved ones at once', async () => {
    mocked.getDocument.mockResolvedValue(stored());
    const onClose = vi.fn();
    const user = renderEditor('d1', vi.fn(), onClose);
    await screen.findByDisplayValue('Design');
    await user.clear(screen.getByLabelText('Qty, line 1'));
    await user.click(screen.getByRole('button', { name: 'Close editor' }));
    const dialog = await screen.findByRole('dialog', { name: 'Leave this document?' });
    expect(dialog).toHaveTextContent('cannot be saved until the marked fields are complete');
    await user.click(within(dialog).getByRole('button', { name: 'Stay' }));
    expect(onClose).not.toHaveBeenCalled();
    expect(screen.getByLabelText('Qty, line 1')).toHaveValue('');

    // Completed edits are saved on the way out, without a question.
    await user.type(screen.getByLabelText('Qty, line 1'), '3');
    await user.click(screen.getByRole('button', { name: 'Close editor' }));
    await waitFor(() => expect(saves).toHaveLength(1));
    expect(onClose).not.toHaveBeenCalled();
    answerSave(0);
    await waitFor(() => expect(onClose).toHaveBeenCalledTimes(1));
    expect(screen.queryByRole('dialog')).not.toBeInTheDocument();
  });

  it('leaves by keyboard after the question', async () => {
    mocked.getDocument.mockResolvedValue(stored());
    const onClose = vi.fn();
    const user = renderEditor('d1', vi.fn(), onClose);
    await screen.findByDisplayValue('Design');
    await user.clear(screen.getByLabelText('Unit price, line 1'));
    await user.type(screen.getByLabelText('Unit price, line 1'), 'abc');
    screen.getByRole('button', { name: 'Close editor' }).focus();
    await user.keyboard('{Enter}');
    const dialog = await screen.findByRole('dialog', { name: 'Leave this document?' });
    expect(within(dialog).getByRole('button', { name: 'Leave' })).toHaveFocus();
    await user.keyboard('{Enter}');
    expect(onClose).toHaveBeenCalledTimes(1);
  });
});
