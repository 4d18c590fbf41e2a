import { beforeEach, describe, expect, it, vi } from 'vitest';
import * as api from '../../api/client';
import { invoiceTemplate } from '../../test/records';
import { archiveTemplate, loadTemplates, recordDelivery, saveTemplate } from './templateCommands';

vi.mock('../../api/client', () => ({
  listInvoiceTemplates: vi.fn(),
  saveInvoiceTemplate: vi.fn(),
  archiveInvoiceTemplate: vi.fn(),
  recordDocumentDelivery: vi.fn(),
}));

const record = invoiceTemplate({ documentType: 'receipt', name: 'Mine', htmlContent: '<p>x</p>', revision: 2 });

describe('the template commands', () => {
  beforeEach(() => vi.clearAllMocks());

  it('lists one type of the company’s templates as the program answers them', async () => {
    const second = invoiceTemplate({ id: 't2', documentType: 'receipt', revision: 5 });
    vi.mocked(api.listInvoiceTemplates).mockResolvedValue([record, second]);
    expect(await loadTemplates('c1', 'receipt')).toEqual([record, second]);
    expect(api.listInvoiceTemplates).toHaveBeenCalledWith('c1', 'receipt');
  });

  it('sends a new template with null id and revision, and an update with them', async () => {
    vi.mocked(api.saveInvoiceTemplate).mockResolvedValue(record);
    const draft = { companyId: 'c1', documentType: 'receipt' as const, name: 'Mine', description: null, htmlContent: '<p>x</p>', cssContent: '' };
    expect(await saveTemplate(draft)).toEqual(record);
    expect(api.saveInvoiceTemplate).toHaveBeenCalledWith(draft);
    await saveTemplate({ ...draft, id: 't1', revision: 2 });
    expect(api.saveInvoiceTemplate).toHaveBeenLastCalledWith({ ...draft, id: 't1', revision: 2 });
  });

  it('archives at the revision read and records deliveries', async () => {
    await archiveTemplate('c1', { id: 't1', revision: 2 });
    expect(api.archiveInvoiceTemplate).toHaveBeenCalledWith('c1', 't1', 2);
    await recordDelivery('c1', 'payment_receipt', 'p1', 'print');
    expect(api.recordDocumentDelivery).toHaveBeenCalledWith({ companyId: 'c1', sourceKind: 'payment_receipt', sourceId: 'p1', action: 'print' });
  });
});
