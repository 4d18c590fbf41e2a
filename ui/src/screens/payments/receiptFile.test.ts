import { beforeEach, describe, expect, it, vi } from 'vitest';
import * as api from '../../api/client';
import { pdfArtifact } from '../../test/records';
import { generateReceipt } from './receiptFile';

vi.mock('../../api/client', () => ({ generateDocumentPdf: vi.fn() }));

const mocked = vi.mocked(api);

beforeEach(() => vi.clearAllMocks());

describe('the receipt file', () => {
  it.each([
    ['REC-2026-00001.pdf', 'REC-2026-00001.pdf'],
    ['', 'RCPT 7.pdf'],
    ['收据 7/8', '收据 7-8.pdf'],
  ])('the answered name %j is saved as %j', async (fileName, expected) => {
    mocked.generateDocumentPdf.mockResolvedValue(pdfArtifact({ fileName, dataBase64: 'JVBERi0=' }));
    const artifact = await generateReceipt('co', { id: 'p1', paymentNumber: 'RCPT 7' }, 'zh-CN');
    expect(artifact).toEqual({ fileName: expected, mediaType: 'application/pdf', dataBase64: 'JVBERi0=', pageCount: 1 });
    expect(mocked.generateDocumentPdf).toHaveBeenCalledWith({ companyId: 'co', sourceKind: 'payment_receipt', sourceId: 'p1', template: 'modern', pageSize: 'a4', locale: 'zh-CN' });
  });

  it('refuses an answer without a PDF', async () => {
    mocked.generateDocumentPdf.mockResolvedValue(pdfArtifact({ fileName: 'x.pdf', dataBase64: '' }));
    await expect(generateReceipt('co', { id: 'p1', paymentNumber: 'R' }, 'en')).rejects.toEqual({ code: 'internal', message: '' });
  });
});
