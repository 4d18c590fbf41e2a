// The company's taxes as the settings screen holds and edits them.
import { oneOf } from '../../api/answers';
import type { CatalogLookups, TaxCalculationType } from '../../api/generated/contract';
import { parsePercentBasisPoints, percentInputText } from '../common/amounts';

export const CALCULATION_TYPES: readonly TaxCalculationType[] = ['exclusive', 'inclusive'];
export type CalculationType = TaxCalculationType;
export const TAX_CATEGORIES = ['standard', 'zero_rated', 'exempt'] as const;
export type TaxCategory = (typeof TAX_CATEGORIES)[number];

/** One live, active tax of the company, as the catalogue lists it. */
export interface TaxRecord {
  id: string;
  name: string;
  rateBasisPoints: number;
  calculationType: CalculationType;
  taxCategory: TaxCategory;
  isDefault: boolean;
}

/**
 * The `taxes` list of a catalogue answer, read strictly by the command client;
 * a calculation type or category the screen does not offer fails loudly.
 */
export function taxesOf(lookups: CatalogLookups): TaxRecord[] {
  return lookups.taxes.map((tax) => ({
    id: tax.id,
    name: tax.name,
    rateBasisPoints: tax.rateBasisPoints,
    calculationType: oneOf(CALCULATION_TYPES, tax.calculationType, 'TaxRecord', 'calculationType'),
    taxCategory: oneOf(TAX_CATEGORIES, tax.taxCategory, 'TaxRecord', 'taxCategory'),
    isDefault: tax.isDefault,
  }));
}

/** The tax form: a new tax (`id` null) or an existing one, with the rate as typed in percent. */
export interface TaxDraft {
  id: string | null;
  name: string;
  rate: string;
  calculationType: CalculationType;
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
export interface TaxSaveInput {
  id?: string;
  companyId: string;
  name: string;
  rateBasisPoints: number;
  calculationType: CalculationType;
  taxCategory: TaxCategory;
  isDefault: boolean;
}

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
