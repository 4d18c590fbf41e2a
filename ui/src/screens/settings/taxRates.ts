// The company's taxes as the settings screen holds and edits them: the
// catalogue's tax records as the command client reads them, whose
// calculation type and category are the contract's closed lists.
import type { CatalogLookups, SaveTaxInput, TaxCalculationType, TaxCategory, TaxRecord } from '../../api/generated/contract';
import { enumTexts } from '../../api/generated/contract';
import { parsePercentBasisPoints, percentInputText } from '../common/amounts';

export type { TaxCalculationType, TaxCategory, TaxRecord };

/** The calculation types and categories a tax may take, in the program's order. */
export const calculationTypes: readonly TaxCalculationType[] = enumTexts.TaxCalculationType;
export const taxCategories: readonly TaxCategory[] = enumTexts.TaxCategory;

/** The `taxes` list of a catalogue answer. */
export const taxesOf = (lookups: CatalogLookups): TaxRecord[] => lookups.taxes;

/** The tax form: a new tax (`id` null) or an existing one, with the rate as typed in percent. */
export interface TaxDraft {
  id: string | null;
  name: string;
  rate: string;
  calculationType: TaxCalculationType;
  taxCategory: TaxCategory;
  isDefault: boolean;
}

export const NEW_TAX: TaxDraft = {
  id: null,
  name: '',
  rate: '',
  calculationType: 'exclusive',
  taxCategory: 'standard',
  isDefault: false,
};

export const draftOfTax = (tax: TaxRecord): TaxDraft => ({
  id: tax.id,
  name: tax.name,
  rate: percentInputText(tax.rateBasisPoints),
  calculationType: tax.calculationType,
  taxCategory: tax.taxCategory,
  isDefault: tax.isDefault,
});

/** What tax_save is sent for a tax; the back end checks the rest. */
export type TaxSaveInput = SaveTaxInput;

/**
 * The save input of a form, or null when the typed rate is no percent from 0
 * to 1000 with at most two decimals. The name is sent trimmed.
 */
export function taxSaveInput(companyId: string, draft: TaxDraft): TaxSaveInput | null {
  const rateBasisPoints = parsePercentBasisPoints(draft.rate);
  if (rateBasisPoints === null) return null;
  return {
    ...(draft.id === null ? {} : { id: draft.id }),
    companyId,
    name: draft.name.trim(),
    rateBasisPoints,
    calculationType: draft.calculationType,
    taxCategory: draft.taxCategory,
    isDefault: draft.isDefault,
  };
}

/** The same tax made the default, as tax_save takes it. */
export const asDefault = (companyId: string, tax: TaxRecord): TaxSaveInput => ({
  id: tax.id,
  companyId,
  name: tax.name,
  rateBasisPoints: tax.rateBasisPoints,
  calculationType: tax.calculationType,
  taxCategory: tax.taxCategory,
  isDefault: true,
});
