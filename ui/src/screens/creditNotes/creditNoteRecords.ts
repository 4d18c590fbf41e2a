// The credit-note statuses, refund methods and records of the credit-note screens.
import { enumTexts, type CreditNoteStatus } from '../../api/generated/contract';
import type { CreditNoteDetail, CreditNoteLineRecord, RefundRecord } from '../../api/types';

export type { CreditNoteDetail, CreditNoteLineRecord, RefundRecord };

/** The statuses a credit note may have, in the program's order. */
export const creditNoteStatuses: readonly CreditNoteStatus[] = enumTexts.CreditNoteStatus;

/** Refund methods in the order the refund form offers them; the first is preselected. */
export const REFUND_METHODS = ['cash', 'bank_transfer', 'card', 'cheque', 'e_wallet', 'paypal', 'other'] as const;
export type RefundMethod = (typeof REFUND_METHODS)[number];

// The records the credit-note screens hold are the program's answers as the
// contract gives them, read strictly by the command client.
export type { CreditNoteListRecord as CreditNoteRow, PageCreditNoteListRecord as CreditNotePage } from '../../api/generated/contract';
