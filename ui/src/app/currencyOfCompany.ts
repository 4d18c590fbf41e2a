import type { BootstrapPayload } from '../api/types';

/** The company's currency code from the start-up payload; "MYR" when the company or its code is missing. */
export function currencyOfCompany(bootstrap: BootstrapPayload | null | undefined, companyId: string): string {
  return bootstrap?.companies.find((company) => company.id === companyId)?.currencyCode || 'MYR';
}
