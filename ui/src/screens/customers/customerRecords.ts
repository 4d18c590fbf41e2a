// The contact records the customers screens hold are the program's answers as
// the contract gives them, read strictly by the command client: a contact's
// type and consent and a variable's type are the contract's closed lists, and
// any other text fails the read loudly.
import {
  enumTexts,
  type ConsentStatus,
  type ContactGroupRecord,
  type ContactVariableRecord,
  type CustomerType,
  type VariableType,
} from '../../api/generated/contract';
import type { MessageKey } from '../../i18n/catalog';

export type { ConsentStatus, CustomerPage, CustomerRecord, CustomerType, VariableType } from '../../api/generated/contract';
export type ContactVariable = ContactVariableRecord;
export type ContactGroup = ContactGroupRecord;

/** The label of a contact type in the editor and the bulk edit, and in the list's type filter. */
export const CUSTOMER_TYPE_LABELS: Readonly<Record<CustomerType, MessageKey>> = { company: 'customers.company', individual: 'customers.individual' };
export const CUSTOMER_TYPE_FILTER_LABELS: Readonly<Record<CustomerType, MessageKey>> = {
  company: 'customers.companies',
  individual: 'customers.individuals',
};

/** The label of each consent status. */
export const CONSENT_LABELS: Readonly<Record<ConsentStatus, MessageKey>> = {
  unknown: 'customers.consentUnknown',
  opt_in: 'customers.consentOptIn',
  opt_out: 'customers.consentOptOut',
};

/** The variable types the manager offers, in its order. */
export const VARIABLE_TYPES: readonly VariableType[] = enumTexts.VariableType;
