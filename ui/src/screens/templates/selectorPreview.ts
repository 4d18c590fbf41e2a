// The preview data of the default-template selector of first-time setup and
// the settings screen: the shared samples carrying the typed company name,
// logo and currency (or, in the settings screen, the saved company profile)
// and the display choices, with amounts written as the currency code and
// fixed sample figures.
import type { DocumentKind } from '../../api/generated/contract';
import type { CompanyProfile } from '../settings/profile';
import { applyCompanyProfileToTemplateData, NO_LOGO, type TemplateData } from './salesTemplateData';
import type { CatalogEntry, PreviewSamples } from './templateCatalog';
import { SAMPLE_QUOTE_NUMBER, sampleCreditNote, sampleReceipt, sampleSalesDocument } from './templateSamples';

/** The display choices of new invoices and quotes that the previews follow. */
export interface SelectorPresentation {
  showLineDiscount: boolean;
  showDocumentDiscount: boolean;
  showShipping: boolean;
  showTax: boolean;
}

export interface SelectorPreviewInput {
  companyName: string;
  currencyCode: string;
  /** A data URL, or empty for the program's logo. */
  logoDataUrl: string;
  presentation: SelectorPresentation;
  /** The saved profile (settings screen only), applied to the previews. */
  companyProfile?: CompanyProfile | null | undefined;
}

export const SELECTOR_FALLBACK_COMPANY = 'Your Company';

export function selectorSamples(input: SelectorPreviewInput): PreviewSamples {
  const amount = (figure: string) => `${input.currencyCode} ${figure}`;
  const companyName = input.companyName.trim() === '' ? SELECTOR_FALLBACK_COMPANY : input.companyName.trim();
  const companyLogo = input.logoDataUrl.trim() === '' ? NO_LOGO : input.logoDataUrl;
  const profile = input.companyProfile ?? null;
  const profileParties =
    profile === null ? {} : { companyAddress: profile.businessAddress ?? '', companyTaxNumber: profile.taxNumber ?? '' };

  const sales = (type: DocumentKind): TemplateData => {
    const sample = sampleSalesDocument();
    const data: TemplateData = {
      ...sample,
      documentType: type,
      number: type === 'quote' ? SAMPLE_QUOTE_NUMBER : sample.number,
      currencyCode: input.currencyCode,
      companyName,
      companyLogo,
      lines: sample.lines.map((line) => ({ ...line, unitPrice: amount('250.00'), total: amount('500.00') })),
      subtotal: amount('500.00'),
      lineDiscount: amount('0.00'),
      documentDiscount: amount('0.00'),
      tax: amount('30.00'),
      addedTaxes: [{ label: 'Tax', value: amount('30.00') }],
      shipping: amount('0.00'),
      rounding: amount('0.00'),
      total: amount('530.00'),
      balance: amount('530.00'),
      presentation: { ...sample.presentation, ...input.presentation },
    };
    return profile === null ? data : applyCompanyProfileToTemplateData(data, profile);
  };

  return {
    sales,
    receipt: () => {
      const sample = sampleReceipt();
      return {
        ...sample,
        companyName,
        companyLogo,
        ...profileParties,
        amount: amount('530.00'),
        unallocated: amount('0.00'),
        allocations: sample.allocations.map((allocation) => ({ ...allocation, amount: amount('530.00') })),
      };
    },
    creditNote: () => {
      const sample = sampleCreditNote();
      return {
        ...sample,
        companyName,
        companyLogo,
        ...profileParties,
        currency: input.currencyCode,
        subtotal: amount('100.00'),
        tax: amount('6.00'),
        total: amount('106.00'),
        applied: amount('0.00'),
        refunded: amount('0.00'),
        available: amount('106.00'),
        lines: sample.lines.map((line) => ({
          ...line,
          unitPrice: amount('100.00'),
          discount: amount('0.00'),
          tax: `SST 6% · ${amount('6.00')}`,
          total: amount('100.00'),
        })),
      };
    },
  };
}

/** The templates of a kind whose name and description contain the query, sorted by name. */
export function searchTemplates(entries: readonly CatalogEntry[], query: string, locale: string): CatalogEntry[] {
  const needle = query.trim().toLocaleLowerCase(locale);
  return entries
    .filter((entry) => needle === '' || `${entry.name} ${entry.description ?? ''}`.toLocaleLowerCase(locale).includes(needle))
    .sort((first, second) => first.name.localeCompare(second.name, locale));
}
