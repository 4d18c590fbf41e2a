// The contact records the customers screens hold are the program's answers as
// the contract gives them, read strictly by the command client. The contract
// answers a contact's type, consent and a variable's type as plain text; the
// page takes each as one of its own list, and any other text fails loudly.
import { oneOf } from '../../api/answers';
import type { ContactGroupRecord, ContactVariableRecord, CustomerRecord } from '../../api/generated/contract';

export type { CustomerPage, CustomerRecord } from '../../api/generated/contract';
export type ContactVariable = ContactVariableRecord;
export type ContactGroup = ContactGroupRecord;

export const CUSTOMER_TYPES = ['company', 'individual'] as const;
export type CustomerType = (typeof CUSTOMER_TYPES)[number];

export const CONSENT_STATUSES = ['unknown', 'opt_in', 'opt_out'] as const;
export type ConsentStatus = (typeof CONSENT_STATUSES)[number];

export const VARIABLE_TYPES = ['text', 'number', 'boolean', 'date', 'single_select', 'multi_select'] as const;
export type VariableType = (typeof VARIABLE_TYPES)[number];

/** A contact's type. */
export const customerTypeOf = (customer: Pick<CustomerRecord, 'customerType'>): CustomerType =>
  oneOf(CUSTOMER_TYPES, customer.customerType, 'CustomerRecord', 'customerType');

/** A contact's marketing consent. */
export const consentStatusOf = (customer: Pick<CustomerRecord, 'consentStatus'>): ConsentStatus =>
  oneOf(CONSENT_STATUSES, customer.consentStatus, 'CustomerRecord', 'consentStatus');

/** The type of a contact variable's values. */
export const variableTypeOf = (variable: Pick<ContactVariable, 'variableType'>): VariableType =>
  oneOf(VARIABLE_TYPES, variable.variableType, 'ContactVariableRecord', 'variableType');
