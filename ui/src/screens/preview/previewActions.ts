// What the preview dialog's three buttons do with a finished PDF, apart from
// the screen: the delivery through the file operations, the delivery record
// it leaves, and the message it shows. A cancelled dialog answers null and
// records nothing.
import { isDesktopRuntime } from '../../api/invoke';
import type { DeliveryAction, DeliverySourceKind } from '../../api/types';
import type { MessageKey } from '../../i18n/catalog';
import { toastMessageFrom } from '../../lib/toast';
import { recordDelivery } from '../templates/templateCommands';
import type { PdfFile } from './pdfPaging';
import { exportPdf, printPdf, sharePdf, type PrintOutcome, type ShareOutcome } from './pdfDelivery';

export type PreviewAction = Exclude<DeliveryAction, 'email'>;

export interface DeliveryServices {
  exportPdf(artifact: PdfFile): Promise<boolean>;
  sharePdf(artifact: PdfFile): Promise<ShareOutcome>;
  printPdf(artifact: PdfFile, platform: string): Promise<PrintOutcome>;
  /** Records the delivery; absent where nothing is recorded (the page outside the program). */
  record?: (sourceKind: DeliverySourceKind, sourceId: string, action: DeliveryAction) => Promise<void>;
}

export interface DeliveryDone {
  recorded: DeliveryAction;
  message: MessageKey;
}

/**
 * The file operations of the page, recording each delivery of a company's
 * document in the program's window (the page outside it has nowhere to record).
 */
export function pageDeliveryServices(companyId: string): DeliveryServices {
  return {
    exportPdf,
    sharePdf,
    printPdf,
    ...(isDesktopRuntime() ? { record: (kind: DeliverySourceKind, id: string, action: DeliveryAction) => recordDelivery(companyId, kind, id, action) } : {}),
  };
}

/** Runs one action; answers what was done, or null when the user cancelled. Failures pass up. */
export async function deliverPdf(
  services: DeliveryServices,
  action: PreviewAction,
  artifact: PdfFile,
  source: { kind: DeliverySourceKind; id: string; platform: string },
): Promise<DeliveryDone | null> {
  let done: DeliveryDone | null = null;
  if (action === 'export') {
    if (await services.exportPdf(artifact)) done = { recorded: 'export', message: 'pdf.exported' };
  } else if (action === 'share') {
    const outcome = await services.sharePdf(artifact);
    if (outcome === 'shared') done = { recorded: 'share', message: 'pdf.shared' };
    else if (outcome === 'exported') done = { recorded: 'export', message: 'pdf.shareFallback' };
  } else {
    const outcome = await services.printPdf(artifact, source.platform);
    if (outcome !== 'cancelled') done = { recorded: 'print', message: 'pdf.printOpened' };
  }
  if (done !== null && source.id !== '') await services.record?.(source.kind, source.id, done.recorded);
  return done;
}

/** A failure's text: an error's message, a plain-text refusal, else the fallback. */
export function failureText(error: unknown, fallback: string): string {
  if (typeof error === 'string' && error.trim() !== '' && error !== 'aborted') return error;
  return toastMessageFrom(error, fallback);
}
