// The customers screens' commands, answering the records the screens hold.
// Argument objects are built by the API module, which reads the answers strictly.
import * as api from '../../api/client';
import type { CreateCustomerInput, ListCustomersInput, SaveContactGroupInput, SaveContactVariableInput } from '../../api/generated/contract';
import type { ContactGroup, ContactVariable, CustomerPage, CustomerRecord, CustomerType } from './customerRecords';

/** What the contacts page asks the list for. */
export type CustomerListQuery = Omit<ListCustomersInput, 'companyId' | 'includeArchived'>;

/** The editable fields of a contact as the editor sends them. */
export type CustomerPayload = CreateCustomerInput;

export type ContactVariableInput = SaveContactVariableInput;

export async function loadCustomers(companyId: string, query: CustomerListQuery): Promise<CustomerPage> {
  return api.listCustomers(companyId, { ...query });
}

export async function createCustomer(payload: CustomerPayload): Promise<CustomerRecord> {
  return api.createCustomer({ ...payload });
}

export async function updateCustomer(customerId: string, payload: CustomerPayload): Promise<CustomerRecord> {
  return api.updateCustomer({ ...payload, customerId });
}

export async function archiveCustomer(companyId: string, customerId: string): Promise<void> {
  await api.archiveCustomer(companyId, customerId);
}

export async function restoreCustomer(companyId: string, customerId: string): Promise<void> {
  await api.restoreCustomer(companyId, customerId);
}

export async function deleteCustomer(companyId: string, customerId: string): Promise<void> {
  await api.deleteCustomer(companyId, customerId);
}

/** Deletes all or none of the contacts; answers how many were deleted. */
export async function deleteCustomers(companyId: string, customerIds: string[]): Promise<number> {
  return api.deleteCustomers(companyId, customerIds);
}

/** Changes the type, the currency or both of every contact named, all or none; answers how many changed. */
export async function bulkUpdateCustomers(
  companyId: string,
  customerIds: string[],
  customerType: CustomerType | null,
  currencyCode: string | null,
): Promise<number> {
  return api.bulkUpdateCustomers({ companyId, customerIds, customerType, currencyCode });
}

export async function loadContactVariables(companyId: string, includeArchived: boolean): Promise<ContactVariable[]> {
  return api.listContactVariables(companyId, includeArchived);
}

export async function saveContactVariable(input: ContactVariableInput): Promise<ContactVariable> {
  return api.saveContactVariable({ ...input });
}

export async function setContactVariableArchived(companyId: string, variableId: string, archived: boolean): Promise<void> {
  await api.setContactVariableArchived(companyId, variableId, archived);
}

export async function deleteContactVariable(companyId: string, variableId: string): Promise<void> {
  await api.deleteContactVariable(companyId, variableId);
}

export async function loadContactGroups(companyId: string): Promise<ContactGroup[]> {
  return api.listContactGroups(companyId);
}

/** The group edited, with the revision it was read at; no id and revision for a new group. */
export type ContactGroupInput = SaveContactGroupInput;

export async function saveContactGroup(input: ContactGroupInput): Promise<ContactGroup> {
  return api.saveContactGroup({ ...input });
}

export async function deleteContactGroup(companyId: string, group: ContactGroup): Promise<void> {
  await api.deleteContactGroup(companyId, group.id, group.revision);
}
