// The customer choice of the operations and recurring screens' forms: the
// first hundred live customers of the company, in the list's order, by the
// name they show.
import { listCustomers } from '../../api/client';
import type { CustomerPage } from '../../api/generated/contract';
import { contactDisplayName } from '../../lib/format';

export interface CustomerChoice {
  id: string;
  name: string;
}

/** The contacts of a contact-list page as choices, by the name a contact is shown with. */
export function customerChoices(page: CustomerPage): CustomerChoice[] {
  return page.items.map((customer) => ({ id: customer.id, name: contactDisplayName(customer) }));
}

export async function listCustomerChoices(companyId: string): Promise<CustomerChoice[]> {
  return customerChoices(await listCustomers(companyId, { search: '', limit: 100, offset: 0 }));
}
