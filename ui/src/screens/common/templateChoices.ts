// The four default document templates of a company and the built-in designs
// every company starts with. The design catalogues with their previews live
// with the document output screens; these screens only name the choices.

import type { MessageKey } from '../../i18n/catalog';

export type TemplateKind = 'invoice' | 'quote' | 'credit_note' | 'receipt';

/** The kinds in the order the screens show them. */
export const TEMPLATE_KINDS: readonly TemplateKind[] = ['invoice', 'quote', 'credit_note', 'receipt'];

export type TemplateSelections = Record<TemplateKind, string>;

/** The designs a new company starts with, the same as the back end's defaults. */
export const DEFAULT_TEMPLATE_SELECTIONS: Readonly<TemplateSelections> = Object.freeze({
  invoice: 'builtin:default',
  quote: 'builtin:default',
  credit_note: 'credit:classic',
  receipt: 'receipt:classic',
});

/** Names of the starting designs, by kind and id. */
const STARTING_DESIGN_NAMES: Readonly<Record<TemplateKind, Readonly<Record<string, string>>>> = {
  invoice: { 'builtin:default': 'Default' },
  quote: { 'builtin:default': 'Classic Quote' },
  credit_note: { 'credit:classic': 'Classic Credit' },
  receipt: { 'receipt:classic': 'Classic Receipt' },
};

/** The name of a starting design, or null for any other template. */
export function startingDesignName(kind: TemplateKind, id: string | null | undefined): string | null {
  return STARTING_DESIGN_NAMES[kind][id ?? DEFAULT_TEMPLATE_SELECTIONS[kind]] ?? null;
}

/** Message key of the document name of each kind ("invoice", "credit note" ...). */
export const TEMPLATE_KIND_MESSAGE_KEYS: Readonly<Record<TemplateKind, MessageKey>> = {
  invoice: 'onboarding.invoice',
  quote: 'onboarding.quote',
  credit_note: 'onboarding.creditNote',
  receipt: 'onboarding.receipt',
};
