// Sharing a reminder: through the system share facility when the window has
// one, else by copying its text to the clipboard.
import type { ReminderHistoryEntry } from './recurringRecords';

export type ShareOutcome = 'shared' | 'copied' | 'aborted';

/** The text shared for a reminder: its message, else the invoice number and the customer. */
export function reminderShareText(entry: ReminderHistoryEntry): string {
  const message = entry.messageSnapshot?.trim() ?? '';
  return message !== '' ? message : `${entry.invoiceNumber} · ${entry.customerName}`;
}

interface ShareHost {
  share?: (data: { title: string; text: string }) => Promise<void>;
  clipboard?: { writeText: (text: string) => Promise<void> };
}

/**
 * Offers the reminder to the share facility, or copies it. A share the user
 * cancels answers "aborted"; any other failure is passed on.
 */
export async function shareReminder(entry: ReminderHistoryEntry, host: ShareHost = navigator as ShareHost): Promise<ShareOutcome> {
  const text = reminderShareText(entry);
  if (typeof host.share === 'function') {
    try {
      await host.share({ title: entry.invoiceNumber, text });
      return 'shared';
    } catch (error) {
      if (error instanceof Error && error.name === 'AbortError') return 'aborted';
      throw error;
    }
  }
  if (host.clipboard === undefined) throw new Error('The clipboard is not available.');
  await host.clipboard.writeText(text);
  return 'copied';
}
