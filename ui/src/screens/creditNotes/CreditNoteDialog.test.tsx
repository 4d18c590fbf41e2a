import { render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { useState } from 'react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import * as api from '../../api/client';
import { AppContextHarness, bootstrapPayload, harnessActions } from '../../test/appContextHarness';
import { creditNote, openInvoice as anOpenInvoice, pdfArtifact } from '../../test/records';
import { setDesktopRuntime } from '../../test/runtime';
import * as delivery from '../preview/pdfDelivery';
import { CreditNoteDialog } from './CreditNoteDialog';
import type { CreditNoteDetail } from './creditNoteRecords';

vi.mock('../../api/client', () => ({
  listOpenInvoices: vi.fn(),
  saveCreditNoteDraft: vi.fn(),
  issueCreditNote: vi.fn(),
  applyCreditNote: vi.fn(),
  refundCreditNote: vi.fn(),
  reverseCreditRefund: vi.fn(),
  voidCreditNote: vi.fn(),
  generateDocumentPdf: vi.fn(),
  recordDocumentDelivery: vi.fn(),
}));
vi.mock('../preview/pdfDelivery', async (original) => ({ ...(await original<typeof import('../preview/pdfDelivery')>()), exportPdf: vi.fn() }));

const mocked = vi.mocked(api);

const stored = (changes: Parameters<typeof creditNote>[0] = {}) =>
  creditNote({
    id: 'cn1',
    companyId: 'c1',
    customerId: 'cu1',
    invoiceId: 'inv1',
    invoiceNumber: 'INV-0001',
    creditNoteNumber: 'CN-0001',
    status: 'issued',
    issueDate: '2026-03-01',
    currencyCode: 'JPY',
    customerName: 'Sakura KK',
    totalMinor: 5000,
    appliedMinor: 0,
    refundedMinor: 0,
    availableMinor: 5000,
    revision: 2,
    lines: [{ id: 'l1', invoiceItemId: 'ii1', description: 'Tea set', quantityScaled: 2000, quantityScale: 1000, unitPriceMinor: 2500, discountBasisPoints: 0, totalMinor: 5000 }],
    ...changes,
  });

const openInvoice = (id: string, number: string, balanceMinor: number, currencyCode = 'JPY') =>
  anOpenInvoice({ id, invoiceNumber: number, issueDate: '2026-02-01', dueDate: '2026-02-28', currencyCode, totalMinor: balanceMinor, balanceMinor });

/** The dialog as the screen holds it: every answered record replaces the shown one. */
function Holder({ initial, onChanged, onClose = vi.fn() }: { initial: CreditNoteDetail; onChanged: (credit: CreditNoteDetail) => void; onClose?: () => void }) {
  const [credit, setCredit] = useState(initial);
  return (
    <CreditNoteDialog
      credit={credit}
      onChanged={(next) => {
        setCredit(next);
        onChanged(next);
      }}
      onClose={onClose}
    />
  );
}

const show = (changes: Parameters<typeof creditNote>[0] = {}, locale: 'en' | 'zh-CN' = 'en') => {
  const onChanged = vi.fn();
  const onClose = vi.fn();
  render(
    <AppContextHarness initial={bootstrapPayload({ locale })} actions={harnessActions()}>
      <Holder initial={stored(changes)} onChanged={onChanged} onClose={onClose} />
    </AppContextHarness>,
  );
  return { onChanged, onClose, user: userEvent.setup() };
};


beforeEach(() => {
  vi.clearAllMocks();
  mocked.listOpenInvoices.mockResolvedValue([openInvoice('i1', 'INV-0002', 3000), openInvoice('i9', 'INV-USD', 9000, 'USD')]);
});

describe('CreditNoteDialog workspace', () => {
  it('applies whole yen to an open invoice of the same currency and shows the answered record', async () => {
    mocked.applyCreditNote.mockResolvedValue(
      stored({ status: 'partially_applied', appliedMinor: 3000, availableMinor: 2000, revision: 3, allocations: [{ id: 'a1', invoiceId: 'i1', invoiceNumber: 'INV-0002', amountMinor: 3000 }] }),
    );
    const { onChanged, user } = show();
    const apply = await screen.findByRole('form', { name: 'Apply to an open invoice' });
    const choice = within(apply).getByLabelText('Invoice');
    expect(within(choice).queryByText(/INV-USD/)).toBeNull();
    await user.selectOptions(choice, 'i1');
    await user.type(within(apply).getByLabelText('Amount'), '3000');
    await user.click(within(apply).getByRole('button', { name: 'Apply credit' }));

    await waitFor(() => expect(onChanged).toHaveBeenCalled());
    expect(mocked.applyCreditNote).toHaveBeenCalledWith({ companyId: 'c1', creditNoteId: 'cn1', invoiceId: 'i1', amountMinor: 3000, revision: 2 });
    expect(await screen.findByText('Applied to INV-0002')).toBeTruthy();
    expect(screen.getByText('Partially applied')).toBeTruthy();
    expect(screen.queryByRole('button', { name: 'Void credit note' })).toBeNull();
  });

  it('refuses an amount above the credit or in wrong digits without sending, and shows the back end sentence beside its field', async () => {
    mocked.applyCreditNote.mockRejectedValue({ code: 'validation', field: 'invoiceId', message: 'Choose an open invoice for the same customer and currency.' });
    const { user } = show();
    const apply = await screen.findByRole('form', { name: 'Apply to an open invoice' });
    await user.selectOptions(within(apply).getByLabelText('Invoice'), 'i1');
    const amount = within(apply).getByLabelText('Amount');
    for (const typed of ['5001', '10.5', '1,000']) {
      await user.clear(amount);
      await user.type(amount, typed);
      await user.click(within(apply).getByRole('button', { name: 'Apply credit' }));
      expect(screen.getByText('The action could not be completed.')).toBeTruthy();
    }
    expect(mocked.applyCreditNote).not.toHaveBeenCalled();

    await user.clear(amount);
    await user.type(amount, '4000');
    await user.click(within(apply).getByRole('button', { name: 'Apply credit' }));
    const sentence = await within(apply).findByText('Choose an open invoice for the same customer and currency.');
    expect(within(apply).getByLabelText('Invoice').getAttribute('aria-describedby')).toBe(sentence.id);
    expect((amount as HTMLInputElement).value).toBe('4000');
    expect(mocked.applyCreditNote).toHaveBeenCalledWith(expect.objectContaining({ amountMinor: 4000 }));
  });

  it('records a refund without notes or blank reference, then reverses it with the refund revision after confirming', async () => {
    const refunded = stored({
      status: 'partially_applied',
      refundedMinor: 1200,
      availableMinor: 3800,
      revision: 3,
      refunds: [{ id: 'r1', refundDate: '2026-03-02', amountMinor: 1200, method: 'cash', status: 'posted', revision: 1 }],
    });
    mocked.refundCreditNote.mockResolvedValue(refunded);
    mocked.reverseCreditRefund.mockResolvedValue(stored({ revision: 4, refunds: [{ id: 'r1', refundDate: '2026-03-02', amountMinor: 1200, method: 'cash', status: 'reversed', revision: 2 }] }));
    const { user } = show();
    const refund = await screen.findByRole('form', { name: 'Record refund' });
    expect((within(refund).getByLabelText('Method') as HTMLSelectElement).value).toBe('cash');
    await user.clear(within(refund).getByLabelText('Refund date'));
    await user.type(within(refund).getByLabelText('Refund date'), '2026-03-02');
    await user.type(within(refund).getByLabelText('Amount'), '1200');
    await user.click(within(refund).getByRole('button', { name: 'Record refund' }));
    await waitFor(() => expect(mocked.refundCreditNote).toHaveBeenCalled());
    expect(mocked.refundCreditNote).toHaveBeenCalledWith({ companyId: 'c1', creditNoteId: 'cn1', refundDate: '2026-03-02', amountMinor: 1200, method: 'cash', revision: 2 });

    await user.click(await screen.findByRole('button', { name: /^Reverse:/ }));
    const confirm = screen.getByRole('dialog', { name: 'Reverse' });
    expect(within(confirm).getByText('Reverse this refund record? Its audit history will be retained.')).toBeTruthy();
    await user.click(within(confirm).getByRole('button', { name: 'Reverse' }));
    await waitFor(() => expect(mocked.reverseCreditRefund).toHaveBeenCalledWith('c1', 'r1', 1));
    expect(await screen.findByText('Reversed')).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Void credit note' })).toBeTruthy();
  });

  it('refuses a refund date of another era beside the field and sends nothing', async () => {
    const { user } = show();
    const refund = await screen.findByRole('form', { name: 'Record refund' });
    const date = within(refund).getByLabelText('Refund date');
    await user.clear(date);
    await user.type(date, '1899-03-02');
    await user.type(within(refund).getByLabelText('Amount'), '1200');
    await user.click(within(refund).getByRole('button', { name: 'Record refund' }));
    expect(date).toHaveAccessibleDescription('Use a date between 1900 and 2999.');
    expect(mocked.refundCreditNote).not.toHaveBeenCalled();
    await user.clear(date);
    await user.type(date, '2026-03-02');
    expect(date).not.toHaveAccessibleDescription();
  });

  it.each([
    ['issued with nothing used', {}, true, true],
    ['partially applied', { status: 'partially_applied' as const, appliedMinor: 1000, availableMinor: 4000 }, false, true],
    ['applied', { status: 'applied' as const, appliedMinor: 5000, availableMinor: 0 }, false, false],
    ['void', { status: 'void' as const, availableMinor: 0 }, false, false],
  ])('for a credit note %s shows the void button: %s, the refund form: %s', async (_name, changes, voidShown, formsShown) => {
    show(changes);
    expect(await screen.findByText('Applications and refunds')).toBeTruthy();
    expect(screen.queryByRole('button', { name: 'Void credit note' }) !== null).toBe(voidShown);
    expect(screen.queryByRole('form', { name: 'Record refund' }) !== null).toBe(formsShown);
  });

  it('voids an unused credit note after a confirmation, in Chinese', async () => {
    mocked.voidCreditNote.mockResolvedValue(stored({ status: 'void', availableMinor: 0, revision: 3 }));
    const { user } = show({}, 'zh-CN');
    await user.click(await screen.findByRole('button', { name: '作废贷项通知单' }));
    await user.click(within(screen.getByRole('dialog', { name: '作废贷项通知单' })).getByRole('button', { name: '作废贷项通知单' }));
    await waitFor(() => expect(mocked.voidCreditNote).toHaveBeenCalledWith('c1', 'cn1', 2));
  });
});

describe('CreditNoteDialog draft editor', () => {
  const draft = { status: 'draft' as const, creditNoteNumber: null, currencyCode: 'KWD', unitPriceMinor: 2500, reason: 'Damaged' };

  it('refuses a quantity of 0 and keeps what was typed', async () => {
    const { user } = show(draft);
    const quantity = screen.getByLabelText('Qty, line 1');
    await user.clear(quantity);
    await user.type(quantity, '0');
    await user.click(screen.getByRole('button', { name: 'Save' }));
    expect(await screen.findByText('The action could not be completed.')).toBeTruthy();
    expect(screen.getByText('Enter a quantity above 0.')).toBeTruthy();
    expect(mocked.saveCreditNoteDraft).not.toHaveBeenCalled();
    expect((quantity as HTMLInputElement).value).toBe('0');
  });

  it('issues by saving first and issuing with the revision the save answered', async () => {
    const saved = stored({ ...draft, revision: 5, totalMinor: 3750, lines: [{ id: 'l9', invoiceItemId: 'ii1', description: 'Tea set', quantityScaled: 1500, quantityScale: 1000, unitPriceMinor: 2500, totalMinor: 3750 }] });
    mocked.saveCreditNoteDraft.mockResolvedValue(saved);
    mocked.issueCreditNote.mockResolvedValue(stored({ revision: 6, totalMinor: 3750, availableMinor: 3750 }));
    const { onChanged, user } = show(draft);
    expect((screen.getByLabelText('Unit price, line 1') as HTMLInputElement).value).toBe('2.500');
    const quantity = screen.getByLabelText('Qty, line 1');
    await user.clear(quantity);
    await user.type(quantity, '1.5');
    await user.click(screen.getByRole('button', { name: 'Issue credit note' }));

    await waitFor(() => expect(mocked.issueCreditNote).toHaveBeenCalledWith('c1', 'cn1', 5));
    expect(mocked.saveCreditNoteDraft).toHaveBeenCalledWith(
      expect.objectContaining({ id: 'cn1', revision: 2, reason: 'Damaged', lines: [expect.objectContaining({ id: 'l1', quantityScaled: 1500, unitPriceMinor: 2500 })] }),
    );
    expect(onChanged).toHaveBeenCalledTimes(2);
    expect(await screen.findByText('Total credit')).toBeTruthy();
  });

  it('refuses a credit date of another era beside the field and saves nothing until it is fixed', async () => {
    mocked.saveCreditNoteDraft.mockImplementation(async (input) => stored({ ...draft, revision: 3, issueDate: input.issueDate }));
    const { user } = show(draft);
    const date = screen.getByLabelText('Credit date');
    await user.clear(date);
    await user.type(date, '0055-03-01');
    expect(date).toHaveAccessibleDescription('Use a date between 1900 and 2999.');
    await user.click(screen.getByRole('button', { name: 'Save' }));
    expect(mocked.saveCreditNoteDraft).not.toHaveBeenCalled();

    await user.clear(date);
    await user.type(date, '2026-03-01');
    expect(date).not.toHaveAccessibleDescription();
    await user.click(screen.getByRole('button', { name: 'Save' }));
    await waitFor(() => expect(mocked.saveCreditNoteDraft).toHaveBeenCalledWith(expect.objectContaining({ issueDate: '2026-03-01' })));
  });

  it('shows the date sentence of a refused save beside the date', async () => {
    mocked.saveCreditNoteDraft.mockRejectedValue({ code: 'validation', field: 'total', message: 'The credit may not exceed the invoice total.' });
    const { user } = show(draft);
    await user.click(screen.getByRole('button', { name: 'Save' }));
    expect(await screen.findByText('The credit may not exceed the invoice total.')).toBeTruthy();
    expect(screen.queryByText('The action could not be completed.')).toBeNull();
  });

  it.each([
    [
      'a line carrying its share of the invoice discount, with tax added',
      { subtotalMinor: 4500, discountMinor: 145, taxableMinor: 4355, taxMinor: 261, totalMinor: 4616, taxName: 'SST', taxRateBasisPoints: 600 },
      ['− MYR 1.45', 'MYR 43.55'],
      [['Subtotal', 'MYR 43.55'], ['Tax', 'MYR 2.61'], ['Total', 'MYR 46.16']],
    ],
    [
      'a line whose price includes its tax',
      { subtotalMinor: 10800, taxableMinor: 10000, taxMinor: 800, totalMinor: 10800, taxName: 'Service Tax', taxRateBasisPoints: 800, taxCalculationType: 'inclusive' as const },
      [null, 'MYR 108.00'],
      [['Subtotal', 'MYR 108.00'], ['Tax', 'MYR 0.00'], ['Total', 'MYR 108.00'], ['Service Tax 8% included', 'MYR 8.00']],
    ],
  ])('reads down to its total for %s, as the printed credit note does', (_name, amounts, [discount, amount], rows) => {
    const line = { id: 'l1', invoiceItemId: 'ii1', description: 'Consulting', quantityScaled: 1000, quantityScale: 1000, unitPriceMinor: amounts.subtotalMinor, discountBasisPoints: 0, taxId: 't1', ...amounts };
    show({ ...draft, currencyCode: 'MYR', subtotalMinor: amounts.subtotalMinor, taxMinor: amounts.taxMinor, totalMinor: amounts.totalMinor, lines: [line] });
    const table = screen.getByRole('table', { name: 'Credit-note lines' });
    expect(within(table).getAllByRole('columnheader')[0]).toHaveTextContent('Description');
    expect(screen.getByLabelText('Description, line 1')).toHaveValue('Consulting');
    expect(screen.queryByLabelText(/Catalog item/)).toBeNull();
    expect(within(table).queryByRole('columnheader', { name: 'Disc.' }) !== null).toBe(discount !== null);
    expect(table.querySelector('[data-line-discount="0"]')?.textContent ?? null).toBe(discount);
    expect(table.querySelector('[data-line-amount="0"]')).toHaveTextContent(amount!);
    const figures = document.querySelector('.credit-note-editor .credit-note-figures')!;
    const terms = Array.from(figures.querySelectorAll('dt'), (term) => [term.textContent, term.nextElementSibling?.textContent]);
    expect(terms).toEqual(rows);
  });

  describe('as the user types', () => {
    const kwdLine = (id: string, quantityScaled: number, totalMinor: number) => ({
      id,
      invoiceItemId: `i-${id}`,
      description: `Part ${id}`,
      quantityScaled,
      quantityScale: 1000,
      unitPriceMinor: 12536,
      discountBasisPoints: 0,
      totalMinor,
    });
    const twoLines = { ...draft, subtotalMinor: 37609, totalMinor: 37609, lines: [kwdLine('l1', 1000, 12536), kwdLine('l2', 2000, 25073)] };
    /** The draft as the program saves it: the typed lines at 12.536 each, with their ids. */
    const answer = (input: unknown, revision: number) => {
      const sent = input as { lines: { id: string; quantityScaled: number }[] };
      const lines = sent.lines.map((line) => kwdLine(line.id, line.quantityScaled, Math.round((line.quantityScaled * 12536) / 1000)));
      const totalMinor = lines.reduce((sum, line) => sum + line.totalMinor, 0);
      return stored({ ...draft, revision, subtotalMinor: totalMinor, totalMinor, lines });
    };

    it('shows the totals of what is typed, and issues the record those totals belong to', async () => {
      let revision = 2;
      mocked.saveCreditNoteDraft.mockImplementation(async (input) => answer(input, (revision += 1)));
      mocked.issueCreditNote.mockImplementation(async (_company, _id, issuedRevision) => stored({ revision: issuedRevision + 1, totalMinor: 12536, availableMinor: 12536 }));
      const { user } = show(twoLines);
      const total = () => document.querySelector('[data-total="total"]');
      expect(total()).toHaveTextContent('KWD 37.609');

      const quantity = screen.getByLabelText('Qty, line 2');
      await user.clear(quantity);
      // A refused quantity says why, and the totals wait for it.
      expect(screen.getByText('Enter a quantity above 0.')).toBeTruthy();
      expect(total()).toHaveTextContent('—');
      expect(screen.getByText('The totals follow once the marked fields are complete.')).toBeTruthy();
      await user.type(quantity, '0.5');
      await waitFor(() => expect(total()).toHaveTextContent('KWD 18.804'));
      expect(mocked.saveCreditNoteDraft).toHaveBeenCalledTimes(1);
      expect(screen.getByText('KWD 6.268', { selector: '[data-line-amount="1"]' })).toBeTruthy();

      // Removing a line leaves it out of the draft; the last line cannot be removed.
      await user.click(screen.getByRole('button', { name: 'Remove line 2' }));
      await waitFor(() => expect(total()).toHaveTextContent('KWD 12.536'));
      expect(mocked.saveCreditNoteDraft).toHaveBeenLastCalledWith(expect.objectContaining({ revision: 3, lines: [expect.objectContaining({ id: 'l1' })] }));
      expect(screen.getByRole('button', { name: 'Remove line 1' })).toBeDisabled();

      await user.click(screen.getByRole('button', { name: 'Issue credit note' }));
      await waitFor(() => expect(mocked.issueCreditNote).toHaveBeenCalled());
      const issuedRevision = mocked.issueCreditNote.mock.lastCall?.[2];
      expect(mocked.saveCreditNoteDraft.mock.results.at(-1)?.type).toBe('return');
      expect(issuedRevision).toBe(revision);
      expect(await screen.findByText('Total credit')).toBeTruthy();
    });

    it('saves pending edits before issuing them', async () => {
      mocked.saveCreditNoteDraft.mockImplementation(async (input) => answer(input, 3));
      mocked.issueCreditNote.mockResolvedValue(stored({ revision: 4, totalMinor: 12536, availableMinor: 12536 }));
      const { user } = show(twoLines);
      await user.clear(screen.getByLabelText('Qty, line 2'));
      await user.type(screen.getByLabelText('Qty, line 2'), '0.5');
      await user.click(screen.getByRole('button', { name: 'Issue credit note' }));
      await waitFor(() => expect(mocked.issueCreditNote).toHaveBeenCalledWith('c1', 'cn1', 3));
      expect(mocked.saveCreditNoteDraft).toHaveBeenCalledWith(expect.objectContaining({ revision: 2, lines: [expect.objectContaining({ quantityScaled: 1000 }), expect.objectContaining({ quantityScaled: 500 })] }));
    });

    it('asks before closing on edits that cannot be saved, and closes at once otherwise', async () => {
      const { onClose, user } = show(twoLines);
      await user.clear(screen.getByLabelText('Qty, line 1'));
      await user.click(screen.getByRole('button', { name: 'Cancel' }));
      const question = await screen.findByRole('dialog', { name: 'Leave this credit note?' });
      expect(within(question).getByRole('button', { name: 'Leave' })).toHaveFocus();
      await user.click(within(question).getByRole('button', { name: 'Stay' }));
      expect(onClose).not.toHaveBeenCalled();
      await user.click(screen.getByRole('button', { name: 'Cancel' }));
      await user.keyboard('{Enter}');
      expect(onClose).toHaveBeenCalledTimes(1);
      expect(mocked.saveCreditNoteDraft).not.toHaveBeenCalled();
    });
  });
});

describe('CreditNoteDialog export', () => {
  it.each([
    ['records the export of a saved file', true, 1],
    ['records nothing when the save dialog is cancelled', false, 0],
  ])('%s', async (_name, saved, recorded) => {
    setDesktopRuntime(true);
    const artifact = pdfArtifact({ fileName: 'CN-0001.pdf', dataBase64: btoa('%PDF-1.7') });
    mocked.generateDocumentPdf.mockResolvedValue(artifact);
    mocked.recordDocumentDelivery.mockResolvedValue(null);
    vi.mocked(delivery.exportPdf).mockResolvedValue(saved);
    try {
      const { user } = show();
      await user.click(screen.getByRole('button', { name: 'Export PDF' }));
      await waitFor(() => expect(delivery.exportPdf).toHaveBeenCalledWith(artifact));
      await waitFor(() => expect(mocked.recordDocumentDelivery).toHaveBeenCalledTimes(recorded));
      if (recorded > 0) {
        expect(mocked.recordDocumentDelivery).toHaveBeenCalledWith({ companyId: 'c1', sourceKind: 'credit_note', sourceId: 'cn1', action: 'export' });
      }
    } finally {
      setDesktopRuntime(false);
    }
  });
});
