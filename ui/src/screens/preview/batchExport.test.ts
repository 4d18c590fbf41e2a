import { describe, expect, it, vi } from 'vitest';
import { runBatchPdfExport, type BatchDocument, type BatchServices } from './batchExport';
import type { RenderRequest } from './documentRenderer';
import type { FolderChoice } from './pdfDelivery';
import { safePdfFileName, type PdfFile } from './pdfPaging';

interface Options {
  folder?: FolderChoice;
  renderFails?: Record<string, unknown>;
  writeFails?: Record<string, unknown>;
  recordFails?: boolean;
}

/** Services that render every document as a small PDF named after its display number. */
function services({ folder = { kind: 'folder', path: '/out' }, renderFails = {}, writeFails = {}, recordFails = false }: Options = {}) {
  const written: { target: FolderChoice; fileName: string }[] = [];
  const recorded: string[] = [];
  const rendered: RenderRequest[] = [];
  const set: BatchServices = {
    chooseFolder: vi.fn(async () => folder),
    makeFolder: vi.fn(async (path: string, kind) => `${path}/Tallowen-${kind}`),
    makeRenderer: () => async (request) => {
      rendered.push(request);
      if (request.documentId in renderFails) throw renderFails[request.documentId];
      return { fileName: safePdfFileName(request.displayNumber), mediaType: 'application/pdf', dataBase64: 'JVBERi0=', pageCount: 1 } satisfies PdfFile;
    },
    write: async (target, artifact) => {
      const id = rendered.at(-1)?.documentId ?? '';
      if (id in writeFails) throw writeFails[id];
      written.push({ target, fileName: artifact.fileName });
    },
    record: async (_company, _kind, id) => {
      if (recordFails) throw new Error('audit down');
      recorded.push(id);
    },
  };
  return { set, written, recorded, rendered };
}

const docs = (...pairs: [string, string][]): BatchDocument[] => pairs.map(([id, displayNumber]) => ({ id, displayNumber }));
const request = (documents: BatchDocument[], onProgress?: (progress: unknown) => void) => ({
  companyId: 'c1',
  kind: 'invoice' as const,
  language: 'en' as const,
  templateId: 'builtin:default',
  pageSize: 'a4' as const,
  documents,
  onProgress,
});

describe('runBatchPdfExport', () => {
  it('writes drafts of one name under distinct names into a new folder and records each export', async () => {
    const { set, written, recorded, rendered } = services();
    const progress: unknown[] = [];
    const result = await runBatchPdfExport(set, request(docs(['a', 'Draft'], ['b', 'Draft'], ['c', 'INV-1'], ['d', 'Draft']), (p) => progress.push(p)));
    expect(result).toEqual({ cancelled: false, exportedCount: 4, auditWarningCount: 0, failures: [] });
    expect(written.map((file) => file.fileName)).toEqual(['Draft.pdf', 'Draft (2).pdf', 'INV-1.pdf', 'Draft (3).pdf']);
    expect(written.every((file) => file.target.kind === 'folder' && file.target.path === '/out/Tallowen-invoice')).toBe(true);
    expect(recorded).toEqual(['a', 'b', 'c', 'd']);
    expect(rendered[0]).toEqual({ documentId: 'a', displayNumber: 'Draft', kind: 'invoice', language: 'en', pageSize: 'a4', templateId: 'builtin:default' });
    expect(progress.at(-1)).toEqual({ completed: 4, total: 4, displayNumber: 'Draft' });
  });

  it('goes on past failures, counts only written files and keeps each failure message', async () => {
    const { set, written, recorded } = services({ renderFails: { b: new Error('The selected template took too long to render.') }, writeFails: { c: {} } });
    const result = await runBatchPdfExport(set, request(docs(['a', 'INV-1'], ['b', 'INV-2'], ['c', 'INV-3'])));
    expect(result.exportedCount).toBe(1);
    expect(result.failures).toEqual([
      { document: { id: 'b', displayNumber: 'INV-2' }, message: 'The selected template took too long to render.' },
      { document: { id: 'c', displayNumber: 'INV-3' }, message: 'PDF export failed' },
    ]);
    expect(written.map((file) => file.fileName)).toEqual(['INV-1.pdf']);
    expect(recorded).toEqual(['a']);
  });

  it('counts failed delivery records as warnings, not failures', async () => {
    const { set } = services({ recordFails: true });
    const result = await runBatchPdfExport(set, request(docs(['a', 'INV-1'], ['b', 'INV-2'])));
    expect(result).toEqual({ cancelled: false, exportedCount: 2, auditWarningCount: 2, failures: [] });
  });

  it('stops before anything when the folder choice is abandoned, and does nothing without documents', async () => {
    const cancelled = services({ folder: { kind: 'cancelled' } });
    expect(await runBatchPdfExport(cancelled.set, request(docs(['a', 'INV-1'])))).toEqual({
      cancelled: true,
      exportedCount: 0,
      auditWarningCount: 0,
      failures: [],
    });
    expect(cancelled.rendered).toEqual([]);
    const empty = services();
    expect((await runBatchPdfExport(empty.set, request([]))).cancelled).toBe(false);
    expect(empty.set.chooseFolder).not.toHaveBeenCalled();
  });

  it('downloads without making a folder where there are no file dialogs', async () => {
    const { set, written } = services({ folder: { kind: 'downloads' } });
    await runBatchPdfExport(set, request(docs(['a', 'Draft'], ['b', 'Draft'])));
    expect(set.makeFolder).not.toHaveBeenCalled();
    expect(written).toEqual([
      { target: { kind: 'downloads' }, fileName: 'Draft.pdf' },
      { target: { kind: 'downloads' }, fileName: 'Draft (2).pdf' },
    ]);
  });
});
