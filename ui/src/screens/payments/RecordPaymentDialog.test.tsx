import { render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { ReactElement } from 'react';
import * as api from '../../api/client';
import { AppContextHarness, bootstrapPayload, harnessActions } from '../../test/appContextHarness';
import { PaymentDetailDialog } from './PaymentDetailDialog';
import { RecordPaymentDialog } from './RecordPaymentDialog';
import { readPaymentDetail } from './paymentRecords';

vi.mock('../../api/client', () => ({
  listCustomers: vi.fn(),
  listOpenInvoices: vi.fn(),
  getCustomerCredit: vi.fn(),
  recordPayment: vi.fn(),
  reversePayment: vi.fn(),
}));

const mocked = vi.mocked(api);

const show = (element: ReactElement) =>
  render(
    <AppContextHarness initial={bootstrapPayload()} actions={harnessActions()}>
      {element}
    </AppContextHarness>,
  );

const openInvoice = (id: string, number: string, balanceMinor: number, currencyCode: string) => ({
  id,
  invoiceNumber: number,
  customerId: 'c1',
  customerName: 'Sakura KK',
  issueDate: '2026-01-01',
  dueDate: '2026-01-31',
  currencyCode,
  totalMinor: balanceMinor,
  balanceMinor,
});

const stored = (changes: Record<string, unknown> = {}) => ({
  id: 'p1',
  customerId: 'c1',
  paymentNumber: 'PAY-0001',
  paymentDate: '2026-02-01',
  method: 'bank_transfer',
  amountMinor: 5000,
  allocatedMinor: 3000,
  unallocatedMinor: 2000,
  currencyCode: 'JPY',
  status: 'posted',
  customerName: 'Sakura KK',
  revision: 1,
  allocations: [{ id: 'a1', invoiceId: 'i1', invoiceNumber: 'INV-1', amountMinor: 3000 }],
  ...changes,
});

beforeEach(() => {
  vi.clearAllMocks();
  mocked.getCustomerCredit.mockResolvedValue({ unallocatedPaymentMinor: 700, availableCreditNoteMinor: 0, totalCreditMinor: 700, currencyCode: 'JPY' });
});

describe('RecordPaymentDialog', () => {
  it('records a JPY payment in whole yen, allocated oldest first, the rest kept as credit', async () => {
    mocked.listOpenInvoices.mockResolvedValue([openInvoice('i1', 'INV-1', 3000, 'JPY'), openInvoice('i2', 'INV-2', 9000, 'USD')]);
    mocked.recordPayment.mockResolvedValue(stored());
    const onRecorded = vi.fn();
    const user = userEvent.setup();
    show(<RecordPaymentDialog companyId="co" customer={{ id: 'c1', displayName: 'Sakura KK', currencyCode: 'JPY' }} onClose={vi.fn()} onRecorded={onRecorded} />);

    expect(await screen.findByText(/Customer credit on account/)).toBeTruthy();
    await user.type(screen.getByLabelText('Amount (JPY)'), '5000');
    await user.click(screen.getByRole('button', { name: 'Allocate oldest first' }));
    expect((screen.getByLabelText('Allocate to INV-1') as HTMLInputElement).value).toBe('3000');
    expect(screen.queryByLabelText('Allocate to INV-2')).toBeNull();
    await user.type(screen.getByLabelText('Reference'), 'TT-9');
    await user.click(screen.getByRole('button', { name: 'Record payment' }));

    await waitFor(() => expect(onRecorded).toHaveBeenCalled());
    expect(mocked.recordPayment).toHaveBeenCalledWith(
      expect.objectContaining({ customerId: 'c1', amountMinor: 5000, currencyCode: 'JPY', reference: 'TT-9', allocations: [{ invoiceId: 'i1', amountMinor: 3000 }] }),
    );
  });

  it('shows the problems beside the fields and sends nothing', async () => {
    mocked.listOpenInvoices.mockResolvedValue([openInvoice('i1', 'INV-1', 12500, 'KWD')]);
    const user = userEvent.setup();
    show(<RecordPaymentDialog companyId="co" customer={{ id: 'c1', displayName: 'Gulf Co', currencyCode: 'KWD' }} onClose={vi.fn()} onRecorded={vi.fn()} />);

    const amount = screen.getByLabelText<HTMLInputElement>('Amount (KWD)');
    await user.type(amount, '12.5005');
    await user.type(await screen.findByLabelText('Allocate to INV-1'), '13');
    await user.click(screen.getByRole('button', { name: 'Record payment' }));

    expect(amount.getAttribute('aria-invalid')).toBe('true');
    expect(amount.getAttribute('aria-describedby')).toBeTruthy();
    expect(screen.getByText('Enter an amount with at most 3 decimals.')).toBeTruthy();
    expect(screen.getByText('More than the invoice balance.')).toBeTruthy();
    expect(mocked.recordPayment).not.toHaveBeenCalled();
    expect(amount.value).toBe('12.5005');
  });
});

describe('PaymentDetailDialog', () => {
  it('reverses a posted payment after the confirmation', async () => {
    mocked.reversePayment.mockResolvedValue(stored({ status: 'reversed', revision: 2 }));
    const onChanged = vi.fn();
    const user = userEvent.setup();
    show(<PaymentDetailDialog companyId="co" payment={readPaymentDetail(stored())} onClose={vi.fn()} onChanged={onChanged} />);

    await user.click(screen.getByRole('button', { name: 'Reverse payment' }));
    expect(screen.getByRole('dialog', { name: 'Reverse this payment?' })).toBeTruthy();
    const buttons = screen.getAllByRole('button', { name: 'Reverse payment' });
    await user.click(buttons[buttons.length - 1] as HTMLElement);

    await waitFor(() => expect(onChanged).toHaveBeenCalledWith(expect.objectContaining({ status: 'reversed' })));
    expect(mocked.reversePayment).toHaveBeenCalledWith('co', 'p1', 1);
  });
});
