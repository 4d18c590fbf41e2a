import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { UnreadableAnswer } from '../../api/answers';
import * as api from '../../api/client';
import { pdfArtifact, without } from '../../test/records';
import { programAnswers, setDesktopRuntime } from '../../test/runtime';
import { generateReceipt } from './receiptFile';

vi.mock('../../api/client', () => ({ generateDocumentPdf: vi.fn() }));

const mocked = vi.mocked(api);
const actual = await vi.importActual<typeof import('../../api/client')>('../../api/client');

beforeEach(() => vi.clearAllMocks());
afterEach(() => {
  setDesktopRuntime(false);
  vi.unstubAllGlobals();
});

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

  it('refuses an answer without its page count instead of counting one page', async () => {
    // The receipt's read goes through the real client, which gets the program's answer.
    mocked.generateDocumentPdf.mockImplementation(actual.generateDocumentPdf);
    programAnswers({ document_pdf_generate: without(pdfArtifact({ fileName: 'R.pdf', dataBase64: 'JVBERi0=' }), 'pageCount') });
    const read = generateReceipt('co', { id: 'p1', paymentNumber: 'R' }, 'en');
    await expect(read).rejects.toBeInstanceOf(UnreadableAnswer);
    await expect(read).rejects.toMatchObject({ command: 'document_pdf_generate', path: '$.pageCount' });
  });
});
