// The customer choice of the operations screens' forms: the first hundred
// live customers of the company, in the list's order, by the name they show.
import { listCustomers } from '../../api/client';
import { contactDisplayName } from '../../lib/format';

export interface CustomerChoice {
  id: string;
  name: string;
}

const text = (value: unknown): string => (typeof value === 'string' ? value : '');

export async function listCustomerChoices(companyId: string): Promise<CustomerChoice[]> {
  const answer = (await listCustomers(companyId, { search: '', limit: 100, offset: 0 })) as { items?: unknown } | null;
  const items = Array.isArray(answer?.items) ? (answer.items as unknown[]) : [];
  return items
    .filter((row): row is Record<string, unknown> => row !== null && typeof row === 'object')
    .map((row) => ({
      id: text(row.id),
      name: contactDisplayName({ displayName: text(row.displayName), firstName: text(row.firstName), lastName: text(row.lastName) }),
    }));
}
