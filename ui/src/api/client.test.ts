import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { answer, setDesktopRuntime } from '../test/runtime';
import { UnreadableAnswer } from './answers';
import * as api from './client';
import type { SaveDocumentDraftInput } from './generated/contract';
import { UPLOAD_REQUEST } from './invoke';
import { operationsApi } from './operations';
import { PREVIEW_PREFERENCES_KEY, hasPreviewAnswer, resetPreviewStore } from './preview/store';

type Sent = { command: string; args: Record<string, unknown> };

/** Stubs the bridge; every call answers `null` and is recorded (an upload, which is no command, answers its id). */
function recordBridge(): Sent[] {
  const sent: Sent[] = [];
  vi.stubGlobal(
    'fetch',
    vi.fn((url: string, init: RequestInit) => {
      const command = decodeURIComponent(url.replace('/ipc/', ''));
      if (command === UPLOAD_REQUEST) return Promise.resolve(answer(200, '{"uploadId":"u1"}', 'application/json'));
      sent.push({ command, args: JSON.parse(String(init.body)) });
      return Promise.resolve(answer(200, 'null', 'application/json'));
    }),
  );
  return sent;
}

/** Runs a call whose `null` answer the strict reader may refuse: only what was sent is looked at. */
async function sending(call: () => Promise<unknown>): Promise<void> {
  await call().catch((failure: unknown) => {
    if (!(failure instanceof UnreadableAnswer)) throw failure;
  });
}

// Arguments for the functions whose parameters must have a shape; the others
// take a company id, a record id, a revision and a date, as many as they declare.
const CALL_ARGUMENTS: Record<string, unknown[]> = {
  setCreditNotesArchived: ['preview-company', [{ id: 'c1', revision: 1 }], true],
  setPaymentsArchived: ['preview-company', [{ id: 'p1', revision: 1 }], false],
  updateNumberSequence: ['preview-company', { id: 'preview-sequence-1', prefix: 'INV', suffix: '', padding: 5, nextValue: 3, randomizeValue: false, resetYearly: true, revision: 1 }],
  updateCompanyProfile: [{ id: 'preview-company', name: 'Demo' }],
};
const EXPENSE = {
  companyId: 'c1',
  expenseDate: '2026-03-01',
  description: 'Paper',
  amountMinor: 100,
  taxMinor: 0,
  currencyCode: 'MYR',
  isBillable: false,
};
const GENERIC_ARGUMENTS = ['preview-company', 'preview-invoice-1', 1, '2026-01-31'];

function argumentsFor(name: string, fn: (...args: unknown[]) => unknown): unknown[] {
  return CALL_ARGUMENTS[name] ?? GENERIC_ARGUMENTS.slice(0, fn.length);
}

const apiFunctions = Object.entries(api as Record<string, unknown>).filter(
  (entry): entry is [string, (...args: unknown[]) => Promise<unknown>] => typeof entry[1] === 'function',
);
const ALWAYS_INVOKE = new Set(['addAttachment', 'exportAttachment', 'notifyReminder', 'authenticateBiometric']);
const operationFunctions = Object.entries(operationsApi).filter(([name]) => !ALWAYS_INVOKE.has(name)) as [
  string,
  (...args: unknown[]) => Promise<unknown>,
][];

beforeEach(() => {
  localStorage.clear();
  resetPreviewStore();
});

afterEach(() => {
  vi.unstubAllGlobals();
  setDesktopRuntime(false);
});

describe('inside the program', () => {
  beforeEach(() => setDesktopRuntime(true));

  it('sends the list defaults for every filter left out', async () => {
    const sent = recordBridge();
    await sending(() => api.listPayments('c1'));
    await sending(() => api.listCustomers('c1', { search: 'ana', limit: undefined }));
    await sending(() => api.listDocuments('c1', 'quote', { offset: 10 }));
    await sending(() => api.listItems('c1'));
    await sending(() => api.listCreditNotes('c1', { archived: true }));
    expect(sent.map((entry) => entry.args.input)).toEqual([
      { companyId: 'c1', search: '', status: null, method: '', sortBy: 'payment_date', sortDirection: 'desc', archived: false, limit: 20, offset: 0 },
      { companyId: 'c1', search: 'ana', customerType: null, currencyCode: null, includeArchived: false, archivedOnly: false, limit: 25, offset: 0, fieldFilters: {} },
      { companyId: 'c1', kind: 'quote', search: '', status: null, archived: false, sortBy: null, sortDirection: 'asc', limit: 10, offset: 10 },
      { companyId: 'c1', search: '', itemType: null, status: 'active', categoryId: '', sort: 'newest', limit: 25, offset: 0 },
      { companyId: 'c1', search: '', status: null, archived: true, sortBy: 'credit_date', sortDirection: 'desc', limit: 20, offset: 0 },
    ]);
  });

  it.each<[string, () => Promise<unknown>, Sent]>([
    [
      'a number sequence by its id, without its type or year',
      () =>
        api.updateNumberSequence('c1', {
          id: 's1', documentType: 'invoice', currentYear: 2026, prefix: 'INV', suffix: '', padding: 5,
          nextValue: 7, randomizeValue: false, resetYearly: true, revision: 3,
        }),
      {
        command: 'company_number_sequence_update',
        args: { input: { companyId: 'c1', sequenceId: 's1', prefix: 'INV', suffix: '', padding: 5, nextValue: 7, randomizeValue: false, resetYearly: true, revision: 3 } },
      },
    ],
    [
      'a new contact group with a null id and revision',
      () => api.saveContactGroup({ companyId: 'c1', name: 'VIP', customerIds: ['a'] }),
      { command: 'contact_group_save', args: { input: { companyId: 'c1', name: 'VIP', customerIds: ['a'], id: null, revision: null } } },
    ],
    [
      'a restore of one credit note',
      () => api.setCreditNoteArchived('c1', { id: 'cn1', revision: 4 }, false),
      { command: 'credit_note_restore', args: { input: { companyId: 'c1', creditNoteId: 'cn1', revision: 4 } } },
    ],
    [
      'payments to archive as id and revision pairs',
      () => api.setPaymentsArchived('c1', [{ id: 'p1', revision: 2 }], true),
      { command: 'payment_archive', args: { input: { companyId: 'c1', payments: [{ paymentId: 'p1', revision: 2 }] } } },
    ],
    [
      'the company profile with companyId set to its id',
      () => api.updateCompanyProfile({ id: 'c1', name: 'Acme' } as Parameters<typeof api.updateCompanyProfile>[0]),
      { command: 'company_profile_update', args: { input: { id: 'c1', name: 'Acme', companyId: 'c1' } } },
    ],
    [
      'the CSV import defaults',
      () => api.importCsv('c1', 'customers', 'a,b'),
      { command: 'csv_import', args: { input: { companyId: 'c1', entity: 'customers', csvText: 'a,b', skipInvalid: false, duplicateStrategy: 'skip' } } },
    ],
    [
      'a record id as a plain argument',
      () => api.archiveCustomer('c1', 'cu1'),
      { command: 'customer_archive', args: { companyId: 'c1', customerId: 'cu1' } },
    ],
    [
      'the backup settings with the frequency as chosen',
      () => operationsApi.updateBackupSettings({ companyId: 'c1', frequency: 'weekly', retentionCount: 3 }),
      { command: 'backup_settings_update', args: { input: { companyId: 'c1', frequency: 'weekly', retentionCount: 3 } } },
    ],
    [
      'a new expense with null id and revision',
      () => operationsApi.saveExpense({ ...EXPENSE, id: '', revision: 5 }),
      { command: 'expense_save', args: { input: { ...EXPENSE, id: null, revision: null } } },
    ],
    [
      'a task with its status as chosen',
      () => operationsApi.saveProjectTask({ companyId: 'c1', projectId: 'p1', name: 'Plan', status: 'completed' }),
      { command: 'project_task_save', args: { input: { companyId: 'c1', projectId: 'p1', name: 'Plan', status: 'completed' } } },
    ],
    [
      'every time entry',
      () => operationsApi.listTimeEntries('c1'),
      { command: 'time_entry_list', args: { companyId: 'c1', projectId: null } },
    ],
  ])('sends %s', async (_name, call, expected) => {
    const sent = recordBridge();
    await sending(call);
    expect(sent).toEqual([expected]);
  });

  it('refuses a report whose start is after its end without asking the program', async () => {
    const sent = recordBridge();
    await expect(operationsApi.runReport({ companyId: 'c1', kind: 'sales', startDate: '2026-02-01', endDate: '2026-01-31' })).rejects.toEqual({
      code: 'validation',
      message: 'The start date must not be after the end date.',
    });
    expect(sent).toEqual([]);
  });

  it('sends only commands that the browser preview can answer as well', async () => {
    const sent = recordBridge();
    for (const [name, fn] of [...apiFunctions, ...operationFunctions]) await sending(() => fn(...argumentsFor(name, fn)));
    const unanswered = sent.map((entry) => entry.command).filter((command) => !hasPreviewAnswer(command));
    expect(unanswered).toEqual([]);
  });
});

describe('in a plain browser', () => {
  it('answers every client function from the preview store, in the contract’s shapes', async () => {
    const unreadable: string[] = [];
    for (const [name, fn] of [...apiFunctions, ...operationFunctions]) {
      const outcome = await fn(...argumentsFor(name, fn)).then(
        () => 'answered',
        (failure: unknown) => failure,
      );
      if (outcome instanceof UnreadableAnswer) unreadable.push(outcome.message);
      else if (outcome !== 'answered' && typeof outcome !== 'string') {
        // Refusals are allowed (a missing record, a desktop-only feature) but keep the program's error shape.
        expect(outcome, name).toMatchObject({ code: expect.any(String), message: expect.any(String) });
        expect((outcome as { message: string }).message, name).not.toMatch(/no answer in the browser preview/);
      }
    }
    expect(unreadable).toEqual([]);
  });

  it('answers a start-up payload with the demo company active', async () => {
    const payload = await api.getBootstrap();
    expect(payload).toMatchObject({ platform: 'browser-preview', locale: 'en', theme: 'light', appTheme: 'office' });
    expect(payload.activeCompanyId).toBe(payload.companies[0]?.id);
    expect(payload.dashboard?.metrics.map((metric) => metric.key)).toEqual(['invoiced', 'outstanding', 'collected', 'expenses']);
    expect(payload.dashboard?.monthlyRevenue).toHaveLength(12);
  });

  it('keeps the preferences across a reload', async () => {
    await api.updatePreferences({ theme: 'dark', locale: 'ms-MY' });
    resetPreviewStore();
    await expect(api.getBootstrap()).resolves.toMatchObject({ theme: 'dark', locale: 'ms-MY', appTheme: 'office' });
    expect(JSON.parse(localStorage.getItem(PREVIEW_PREFERENCES_KEY) ?? '')).toEqual({ locale: 'ms-MY', theme: 'dark', appTheme: 'office' });
  });

  it.each([
    ['unreadable JSON', '{theme:', null],
    ['values that are not allowed', '{"locale":"fr","theme":"pink","appTheme":"classic"}', '{"locale":"fr","theme":"pink","appTheme":"classic"}'],
  ])('ignores stored %s', async (_name, stored, remaining) => {
    localStorage.setItem(PREVIEW_PREFERENCES_KEY, stored);
    const payload = await api.getBootstrap();
    expect(payload.locale).toBe('en');
    expect(payload.theme).toBe('light');
    expect(localStorage.getItem(PREVIEW_PREFERENCES_KEY)).toBe(remaining);
  });

  it('refuses preferences the way the program does', async () => {
    await expect(api.updatePreferences({})).rejects.toEqual({
      code: 'validation',
      message: 'Choose at least one preference to update.',
      field: 'preferences',
    });
    await expect(api.setActiveCompany('missing')).rejects.toEqual({
      code: 'not_found',
      message: 'The requested record was not found.',
    });
  });

  it('answers a placeholder PDF for a document', async () => {
    const artifact = (await api.generateDocumentPdf({
      companyId: 'preview-company',
      sourceKind: 'invoice',
      sourceId: 'preview-invoice-1',
      template: 'modern',
      pageSize: 'letter',
      locale: 'en',
    }));
    expect(artifact).toMatchObject({
      fileName: 'invoice-preview-invo.pdf',
      mediaType: 'application/pdf',
      pageCount: 1,
      template: 'modern',
      pageSize: 'letter',
    });
    expect(atob(String(artifact.dataBase64))).toContain('/MediaBox [0 0 612 792]');
  });

  it('issues a saved draft with the next number and raises its revision', async () => {
    const draft = await api.saveDocumentDraft({ companyId: 'preview-company', kind: 'invoice', customerName: 'Walk-in', lines: [] } as unknown as SaveDocumentDraftInput);
    const issued = await api.issueDocument({ companyId: 'preview-company', kind: 'invoice', documentId: draft.id, revision: draft.revision });
    expect(issued).toMatchObject({ status: 'issued', number: 'INV-00002', revision: draft.revision + 1 });
  });
});
