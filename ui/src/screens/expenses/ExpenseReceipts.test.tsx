import { render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { AttachmentRecord } from '../../api/generated/contract';
import { AppContextHarness, bootstrapPayload, harnessActions } from '../../test/appContextHarness';
import { ExpenseReceipts } from './ExpenseReceipts';
import * as commands from './receiptCommands';

vi.mock('./receiptCommands', () => ({
  listMissingReceipts: vi.fn(),
  removeReceipt: vi.fn(),
  replaceReceipt: vi.fn(),
}));

const mocked = vi.mocked(commands);

function receipt(id: string, fileName: string): AttachmentRecord {
  return { id, fileName, contentType: 'application/pdf', sizeBytes: 4, sha256: 'ab', createdAt: '2026-03-01 09:00:00' };
}

const saved = [receipt('a1', 'taxi.pdf'), receipt('a2', 'hotel.pdf')];

function renderReceipts(attachments: AttachmentRecord[] = saved) {
  const props = {
    onExport: vi.fn(),
    onChanged: vi.fn(),
    onFailure: vi.fn(),
    encode: vi.fn(async () => 'bmV3'),
  };
  render(
    <AppContextHarness initial={bootstrapPayload()} actions={harnessActions()}>
      <ExpenseReceipts companyId="c1" expenseId="e1" attachments={attachments} {...props} />
    </AppContextHarness>,
  );
  return { user: userEvent.setup(), ...props };
}

describe('ExpenseReceipts', () => {
  beforeEach(() => {
    vi.resetAllMocks();
  });

  it('shows a receipt whose file is missing as such, and the others as files to export', async () => {
    mocked.listMissingReceipts.mockResolvedValue(['a2']);
    const { user, onExport } = renderReceipts();
    const missing = await screen.findByRole('group', { name: 'hotel.pdf' });
    expect(within(missing).getByText('File missing')).toBeInTheDocument();
    expect(within(missing).getByRole('button', { name: 'Remove' })).toBeEnabled();
    expect(within(missing).getByRole('button', { name: 'Replace file' })).toBeEnabled();
    expect(screen.queryByRole('button', { name: 'hotel.pdf' })).toBeNull();
    expect(mocked.listMissingReceipts).toHaveBeenCalledWith('c1', 'e1');

    await user.click(screen.getByRole('button', { name: 'taxi.pdf' }));
    expect(onExport).toHaveBeenCalledWith('a1');
  });

  it('removes a missing receipt once confirmed', async () => {
    mocked.listMissingReceipts.mockResolvedValue(['a2']);
    mocked.removeReceipt.mockResolvedValue(undefined);
    const { user, onChanged } = renderReceipts();
    const missing = await screen.findByRole('group', { name: 'hotel.pdf' });

    await user.click(within(missing).getByRole('button', { name: 'Remove' }));
    const dialog = screen.getByRole('dialog', { name: 'Remove receipt' });
    await user.click(within(dialog).getByRole('button', { name: 'Cancel' }));
    expect(mocked.removeReceipt).not.toHaveBeenCalled();

    await user.click(within(missing).getByRole('button', { name: 'Remove' }));
    await user.click(within(screen.getByRole('dialog', { name: 'Remove receipt' })).getByRole('button', { name: 'Remove' }));
    await waitFor(() => expect(screen.queryByRole('group', { name: 'hotel.pdf' })).toBeNull());
    expect(mocked.removeReceipt).toHaveBeenCalledWith('c1', 'a2');
    expect(onChanged).toHaveBeenCalledTimes(1);
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(screen.getByRole('button', { name: 'taxi.pdf' })).toBeInTheDocument();
  });

  it('replaces a missing receipt by the file chosen, which then exports as any other', async () => {
    mocked.listMissingReceipts.mockResolvedValue(['a2']);
    mocked.replaceReceipt.mockResolvedValue(receipt('a3', 'hotel-scan.png'));
    const { user, onChanged, onExport, encode } = renderReceipts();
    await screen.findByRole('group', { name: 'hotel.pdf' });

    const file = new File(['new'], 'hotel-scan.png', { type: 'image/png' });
    await user.upload(screen.getByLabelText('New file for hotel.pdf'), file);
    const replaced = await screen.findByRole('button', { name: 'hotel-scan.png' });
    expect(encode).toHaveBeenCalledWith(file);
    expect(mocked.replaceReceipt).toHaveBeenCalledWith('c1', 'a2', { fileName: 'hotel-scan.png', contentType: 'image/png', bytesBase64: 'bmV3' });
    expect(onChanged).toHaveBeenCalledTimes(1);
    expect(screen.queryByText('File missing')).toBeNull();
    await user.click(replaced);
    expect(onExport).toHaveBeenCalledWith('a3');
  });

  it('keeps a missing receipt and reports the failure when the program refuses the change', async () => {
    mocked.listMissingReceipts.mockResolvedValue(['a2']);
    const refusal = { code: 'validation', field: 'file', message: 'Attachments must be between 1 byte and 10 MB.' };
    mocked.replaceReceipt.mockRejectedValue(refusal);
    const { user, onFailure, onChanged } = renderReceipts();
    await screen.findByRole('group', { name: 'hotel.pdf' });
    await user.upload(screen.getByLabelText('New file for hotel.pdf'), new File(['x'], 'big.pdf', { type: 'application/pdf' }));
    await waitFor(() => expect(onFailure).toHaveBeenCalledWith(refusal));
    expect(onChanged).not.toHaveBeenCalled();
    expect(screen.getByRole('group', { name: 'hotel.pdf' })).toBeInTheDocument();
  });

  it('shows every receipt as a file to export when the check cannot be made', async () => {
    mocked.listMissingReceipts.mockRejectedValue(new Error('outside the program'));
    renderReceipts();
    await waitFor(() => expect(mocked.listMissingReceipts).toHaveBeenCalled());
    expect(screen.getByRole('button', { name: 'taxi.pdf' })).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'hotel.pdf' })).toBeInTheDocument();
    expect(screen.queryByText('File missing')).toBeNull();
  });

  it('shows nothing, and asks nothing, for an expense without receipts', () => {
    renderReceipts([]);
    expect(screen.queryByText('Saved receipts')).toBeNull();
    expect(mocked.listMissingReceipts).not.toHaveBeenCalled();
  });
});
