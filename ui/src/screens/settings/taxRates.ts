// The company's taxes as the settings screen holds and edits them.
import { parsePercentBasisPoints, percentInputText } from '../common/amounts';

export const CALCULATION_TYPES = ['exclusive', 'inclusive'] as const;
export type CalculationType = (typeof CALCULATION_TYPES)[number];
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

type Raw = Record<string, unknown>;
const oneOf = <T extends string>(value: unknown, allowed: readonly T[], fallback: T): T =>
  allowed.includes(value as T) ? (value as T) : fallback;

/** The `taxes` list of a catalogue answer, every record complete. */
export function taxesOf(lookups: unknown): TaxRecord[] {
  const taxes = typeof lookups === 'object' && lookups !== null ? (lookups as Raw).taxes : undefined;
  if (!Array.isArray(taxes)) return [];
  return taxes
    .filter((entry): entry is Raw => typeof entry === 'object' && entry !== null && typeof entry.id === 'string')
    .map((entry) => ({
      id: entry.id as string,
      name: typeof entry.name === 'string' ? entry.name : '',
      rateBasisPoints: typeof entry.rateBasisPoints === 'number' ? entry.rateBasisPoints : 0,
      calculationType: oneOf(entry.calculationType, CALCULATION_TYPES, 'exclusive'),
      taxCategory: oneOf(entry.taxCategory, TAX_CATEGORIES, 'standard'),
      isDefault: entry.isDefault === true,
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
