// What the page benchmarks seed: a company with one customer, and invoice
// drafts for that customer.
import { command, saveDraft } from '../e2e/documents.mjs';

export const CUSTOMER_NAME = 'Harbour Lane Studio';

/** Creates the company and its customer; answers their ids. */
export async function seedCompany(page, name) {
  await command(page, 'company_create', { input: { name, currencyCode: 'MYR', locale: 'en-MY' } });
  const companyId = (await command(page, 'bootstrap_get')).activeCompanyId;
  const customer = await command(page, 'customer_create', {
    input: {
      companyId,
      customerType: 'company',
      firstName: 'Harbour',
      lastName: '',
      displayName: CUSTOMER_NAME,
      displayNameCustom: true,
      consentStatus: 'unknown',
      currencyCode: 'MYR',
      paymentTermsDays: 30,
      customFields: {},
    },
  });
  return { companyId, customerId: customer.id };
}

/** Saves an invoice draft of these lines for the company's customer; answers the draft. */
export function saveInvoiceDraft(page, { companyId, customerId }, lines) {
  return saveDraft(page, companyId, 'invoice', { customerId, customerName: CUSTOMER_NAME, issueDate: '2026-12-01', dueDate: '2026-12-31', lines });
}
