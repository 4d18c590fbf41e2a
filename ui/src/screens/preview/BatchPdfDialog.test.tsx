import { render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { TOAST_EVENT } from '../../lib/events';
import type { ToastDetail } from '../../lib/toast';
import { AppContextHarness, bootstrapPayload, harnessActions } from '../../test/appContextHarness';
import type { BatchServices } from './batchExport';
import { BatchPdfDialog } from './BatchPdfDialog';
import type { FolderChoice } from './pdfDelivery';

vi.mock('../templates/templateCommands', () => ({ loadTemplates: vi.fn(async () => []), recordDelivery: vi.fn() }));
vi.mock('../settings/settingsCommands', () => ({ loadCompanyProfile: vi.fn(async () => ({ defaultInvoiceTemplateId: 'builtin:gone' })) }));

const toasts: ToastDetail[] = [];
const onToast = (event: Event) => toasts.push((event as CustomEvent<ToastDetail>).detail);
window.addEventListener(TOAST_EVENT, onToast);
afterEach(() => {
  toasts.length = 0;
});

function services(failing: Set<string>, folders: FolderChoice[]) {
  const written: string[] = [];
  const set: BatchServices = {
    chooseFolder: vi.fn(async (): Promise<FolderChoice> => folders.shift() ?? { kind: 'cancelled' }),
    makeFolder: vi.fn(async (path: string) => `${path}/batch`),
    makeRenderer: () => async (request) => {
      if (failing.has(request.documentId)) throw new Error('The selected template could not be rendered.');
      return { fileName: `${request.displayNumber}.pdf`, mediaType: 'application/pdf', dataBase64: '', pageCount: 1 };
    },
    write: async (_target, artifact) => {
      written.push(artifact.fileName);
    },
    record: vi.fn(async () => undefined),
  };
  return { set, written };
}

const DOCUMENTS = [
  { id: 'a', displayNumber: 'INV-1' },
  { id: 'b', displayNumber: 'INV-2' },
  { id: 'c', displayNumber: 'INV-3' },
];

function show(set: BatchServices) {
  const onComplete = vi.fn();
  render(
    <AppContextHarness initial={bootstrapPayload()} actions={harnessActions()}>
      <BatchPdfDialog companyId="c1" kind="invoice" documents={DOCUMENTS} onClose={vi.fn()} onComplete={onComplete} services={set} />
    </AppContextHarness>,
  );
  return onComplete;
}

describe('BatchPdfDialog', () => {
  it('starts on the default design when the company default is gone, retries only the failed document and counts all files', async () => {
    const failing = new Set(['b']);
    const { set, written } = services(failing, [
      { kind: 'folder', path: '/out' },
      { kind: 'folder', path: '/out' },
    ]);
    const onComplete = show(set);
    await waitFor(() => expect(screen.getByRole('button', { name: 'Invoice template Default' })).toBeEnabled());

    await userEvent.click(screen.getByRole('button', { name: 'Create 3 PDFs' }));
    const alert = await screen.findByRole('alert');
    expect(alert).toHaveTextContent('Created 2 PDF file(s); 1 could not be created. The selected template could not be rendered.');
    expect(alert).toHaveTextContent('Only the failed documents will be retried.');
    expect(screen.getByRole('heading', { name: 'Create 1 PDF file' })).toBeInTheDocument();
    expect(toasts.at(-1)?.kind).toBe('error');

    failing.clear();
    await userEvent.click(screen.getByRole('button', { name: 'Retry failed PDFs' }));
    await waitFor(() => expect(onComplete).toHaveBeenCalled());
    expect(written).toEqual(['INV-1.pdf', 'INV-3.pdf', 'INV-2.pdf']);
    expect(toasts.at(-1)).toMatchObject({ kind: 'success', message: 'Created 3 PDF files successfully.' });
    expect(set.makeFolder).toHaveBeenCalledTimes(2);
  });

  it('leaves everything as it was when the folder choice is abandoned', async () => {
    const { set, written } = services(new Set(), [{ kind: 'cancelled' }]);
    const onComplete = show(set);
    await waitFor(() => expect(screen.getByRole('button', { name: 'Invoice template Default' })).toBeEnabled());
    await userEvent.click(screen.getByRole('button', { name: 'Create 3 PDFs' }));
    await waitFor(() => expect(screen.getByRole('button', { name: 'Create 3 PDFs' })).toBeEnabled());
    expect(written).toEqual([]);
    expect(toasts).toEqual([]);
    expect(onComplete).not.toHaveBeenCalled();
    expect(screen.queryByRole('alert')).toBeNull();
  });
});
