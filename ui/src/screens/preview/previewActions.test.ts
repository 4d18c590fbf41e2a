import { describe, expect, it, vi } from 'vitest';
import type { PdfFile } from './pdfPaging';
import { deliverPdf, failureText, type DeliveryServices } from './previewActions';

const ARTIFACT: PdfFile = { fileName: 'INV-1.pdf', mediaType: 'application/pdf', dataBase64: '', pageCount: 1 };
const SOURCE = { kind: 'invoice' as const, id: 'doc-1', platform: 'linux' };

function services(answers: { saved?: boolean; share?: 'shared' | 'exported' | 'cancelled'; print?: 'opened' | 'cancelled' }): DeliveryServices {
  return {
    exportPdf: vi.fn(async () => answers.saved ?? true),
    sharePdf: vi.fn(async () => answers.share ?? 'shared'),
    printPdf: vi.fn(async () => answers.print ?? 'opened'),
    record: vi.fn(async () => undefined),
  };
}

describe('deliverPdf', () => {
  it.each([
    ['export', { saved: true }, { recorded: 'export', message: 'pdf.exported' }],
    ['export', { saved: false }, null],
    ['share', { share: 'shared' }, { recorded: 'share', message: 'pdf.shared' }],
    ['share', { share: 'exported' }, { recorded: 'export', message: 'pdf.shareFallback' }],
    ['share', { share: 'cancelled' }, null],
    ['print', { print: 'opened' }, { recorded: 'print', message: 'pdf.printOpened' }],
  ] as const)('%s with %j', async (action, answers, expected) => {
    const set = services(answers);
    expect(await deliverPdf(set, action, ARTIFACT, SOURCE)).toEqual(expected);
    if (expected === null) expect(set.record).not.toHaveBeenCalled();
    else expect(set.record).toHaveBeenCalledWith('invoice', 'doc-1', expected.recorded);
  });

  it('records nothing where no recorder is given, and passes a failed record up', async () => {
    const unrecorded: DeliveryServices = { ...services({}), record: undefined };
    expect(await deliverPdf(unrecorded, 'print', ARTIFACT, SOURCE)).toEqual({ recorded: 'print', message: 'pdf.printOpened' });
    const failing = { ...services({}), record: vi.fn(async () => Promise.reject({ code: 'database', message: 'locked' })) };
    await expect(deliverPdf(failing, 'export', ARTIFACT, SOURCE)).rejects.toEqual({ code: 'database', message: 'locked' });
  });

  it.each([
    ['plain text', 'forbidden path: /x', 'forbidden path: /x'],
    ['an error object', { message: 'locked' }, 'locked'],
    ['nothing useful', {}, 'fallback'],
    ['an abort', 'aborted', 'fallback'],
  ])('failureText of %s', (_name, error, expected) => {
    expect(failureText(error, 'fallback')).toBe(expected);
  });
});
