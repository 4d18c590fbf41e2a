// The settings screen's commands, answering the records the screen holds.
// Argument objects are built by the API module; answers are read strictly by
// the command client.
import * as api from '../../api/client';
import type { NumberSequenceRecord } from '../../api/client';
import type { CompanyProfile } from './profile';
import { taxesOf, type TaxRecord, type TaxSaveInput } from './taxRates';

export async function loadCompanyProfile(companyId: string): Promise<CompanyProfile> {
  return api.getCompanyProfile(companyId);
}

/** Saves the whole profile (its `id` names the company) and answers the stored record. */
export async function saveCompanyProfile(profile: CompanyProfile): Promise<CompanyProfile> {
  return api.updateCompanyProfile({ ...profile });
}

export async function loadNumberSequences(companyId: string): Promise<NumberSequenceRecord[]> {
  return api.listNumberSequences(companyId);
}

/** Saves one sequence's settings and answers the stored record with its new revision. */
export async function saveNumberSequence(companyId: string, sequence: NumberSequenceRecord): Promise<NumberSequenceRecord> {
  return api.updateNumberSequence(companyId, sequence);
}

// The tax commands each answer the company's whole catalogue lookups; the
// screen keeps their taxes.

export async function loadTaxes(companyId: string): Promise<TaxRecord[]> {
  return taxesOf(await api.getCatalog(companyId));
}

/** Creates or updates a tax (with `isDefault`, taking the default from the others). */
export async function saveTaxRate(input: TaxSaveInput): Promise<TaxRecord[]> {
  return taxesOf(await api.saveTax({ ...input }));
}

/** Leaves the company without a default tax. */
export async function clearDefaultTax(companyId: string): Promise<TaxRecord[]> {
  return taxesOf(await api.clearDefaultTax(companyId));
}

export async function deleteTax(companyId: string, taxId: string): Promise<TaxRecord[]> {
  return taxesOf(await api.deleteCatalogEntry(companyId, 'tax', taxId));
}
