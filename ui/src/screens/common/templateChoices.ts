// The four default document templates of a company and the built-in designs
// every company starts with. The design catalogues with their previews live
// with the template screens, loaded on demand.

import { enumTexts, type TemplateDocumentType } from '../../api/generated/contract';
import type { MessageKey } from '../../i18n/catalog';
import type { CompanyProfile } from '../settings/profile';

export type TemplateKind = TemplateDocumentType;

/** The kinds in the order the screens show them (the back end's order). */
export const TEMPLATE_KINDS: readonly TemplateKind[] = enumTexts.TemplateDocumentType;

export type TemplateSelections = Record<TemplateKind, string>;

/** The designs a new company starts with, the same as the back end's defaults. */
export const DEFAULT_TEMPLATE_SELECTIONS: Readonly<TemplateSelections> = Object.freeze({
  invoice: 'builtin:default',
  quote: 'builtin:default',
  credit_note: 'credit:classic',
  receipt: 'receipt:classic',
});

/** Message key of the document name of each kind ("invoice", "credit note" ...). */
export const TEMPLATE_KIND_MESSAGE_KEYS: Readonly<Record<TemplateKind, MessageKey>> = {
  invoice: 'onboarding.invoice',
  quote: 'onboarding.quote',
  credit_note: 'onboarding.creditNote',
  receipt: 'onboarding.receipt',
};

/** The profile field that holds the company's default template of each kind. */
export const DEFAULT_TEMPLATE_FIELDS = {
  invoice: 'defaultInvoiceTemplateId',
  quote: 'defaultQuoteTemplateId',
  credit_note: 'defaultCreditNoteTemplateId',
  receipt: 'defaultReceiptTemplateId',
} as const satisfies Record<TemplateKind, keyof CompanyProfile>;
