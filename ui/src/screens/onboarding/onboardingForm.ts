// The first-time setup form: its values, and the company it creates.
import type { TaxCalculationType } from '../../api/generated/contract';
import type { CreateCompanyInput } from '../../api/types';
import { parsePercentBasisPoints, parseStrictAmount } from '../common/amounts';
import { DEFAULT_TEMPLATE_SELECTIONS, type TemplateSelections } from '../common/templateChoices';

/** The currencies offered for a first company. */
export const ONBOARDING_CURRENCIES = ['MYR', 'USD', 'SGD', 'EUR', 'GBP'] as const;

export interface OnboardingValues {
  name: string;
  registrationNumber: string;
  email: string;
  currencyCode: string;
  logoDataUrl: string;
  logoFileName: string;
  templates: TemplateSelections;
  showLineDiscount: boolean;
  showDocumentDiscount: boolean;
  showShipping: boolean;
  showTax: boolean;
  rounding: string;
  taxMode: 'none' | 'custom';
  taxName: string;
  taxRate: string;
  taxCalculation: TaxCalculationType;
}

export const INITIAL_ONBOARDING_VALUES: OnboardingValues = {
  name: '',
  registrationNumber: '',
  email: '',
  currencyCode: 'MYR',
  logoDataUrl: '',
  logoFileName: '',
  templates: { ...DEFAULT_TEMPLATE_SELECTIONS },
  showLineDiscount: true,
  showDocumentDiscount: true,
  showShipping: true,
  showTax: true,
  rounding: '0.00',
  taxMode: 'none',
  taxName: 'SST',
  taxRate: '',
  taxCalculation: 'exclusive',
};

export type OnboardingProblem = 'invalidRounding' | 'invalidTax';

export type OnboardingResult = { ok: true; input: CreateCompanyInput } | { ok: false; problem: OnboardingProblem };

const optionalText = (value: string): string | undefined => {
  const trimmed = value.trim();
  return trimmed === '' ? undefined : trimmed;
};

/**
 * The company to create from the form, or the first problem found. `locale`
 * is the number-and-date locale of the interface ("en-MY", "zh-CN", "ms-MY").
 * The rounding reads with the currency's own digits.
 */
export function buildCreateCompanyInput(values: OnboardingValues, locale: string): OnboardingResult {
  const rounding = parseStrictAmount(values.rounding, values.currencyCode);
  if (rounding === null) return { ok: false, problem: 'invalidRounding' };

  let defaultTax: CreateCompanyInput['defaultTax'];
  if (values.showTax && values.taxMode === 'custom') {
    const rateBasisPoints = parsePercentBasisPoints(values.taxRate);
    const name = values.taxName.trim();
    if (name === '' || rateBasisPoints === null) return { ok: false, problem: 'invalidTax' };
    defaultTax = { name, rateBasisPoints, calculationType: values.taxCalculation };
  }

  const input: CreateCompanyInput = {
    name: values.name.trim(),
    currencyCode: values.currencyCode,
    locale,
    defaultInvoiceTemplateId: values.templates.invoice,
    defaultQuoteTemplateId: values.templates.quote,
    defaultReceiptTemplateId: values.templates.receipt,
    defaultCreditNoteTemplateId: values.templates.credit_note,
    defaultShowLineDiscount: values.showLineDiscount,
    defaultShowDocumentDiscount: values.showDocumentDiscount,
    defaultShowShipping: values.showShipping,
    defaultShowTax: values.showTax,
    defaultRoundingMinor: rounding,
  };
  if (values.logoDataUrl !== '') input.logoDataUrl = values.logoDataUrl;
  const registrationNumber = optionalText(values.registrationNumber);
  if (registrationNumber !== undefined) input.registrationNumber = registrationNumber;
  const email = optionalText(values.email);
  if (email !== undefined) input.email = email;
  if (defaultTax !== undefined) input.defaultTax = defaultTax;
  return { ok: true, input };
}
