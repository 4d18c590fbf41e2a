// The contact records the customers screens hold are the program's answers as
// the contract gives them, read strictly by the command client: a contact's
// type and consent and a variable's type are the contract's closed lists, and
// any other text fails the read loudly.
import { enumTexts, type ContactGroupRecord, type ContactVariableRecord, type VariableType } from '../../api/generated/contract';

export type { ConsentStatus, CustomerPage, CustomerRecord, CustomerType, VariableType } from '../../api/generated/contract';
export type ContactVariable = ContactVariableRecord;
export type ContactGroup = ContactGroupRecord;

/** The variable types the manager offers, in its order. */
export const VARIABLE_TYPES: readonly VariableType[] = enumTexts.VariableType;
