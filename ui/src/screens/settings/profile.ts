// The company profile and number sequences as the settings screen holds them.

import { enumTexts, type ChopStyle, type CompanyProfile, type DiscountType, type TemplateContentScope } from '../../api/generated/contract';

export type { ChopStyle, CompanyCustomField, CompanyProfile, TemplateContentScope } from '../../api/generated/contract';

export const TEMPLATE_CONTENT_SCOPES: readonly TemplateContentScope[] = enumTexts.TemplateContentScope;
export const DOCUMENT_DISCOUNT_TYPES: readonly DiscountType[] = enumTexts.DiscountType;
export const CHOP_STYLES: readonly ChopStyle[] = enumTexts.ChopStyle;
export type DocumentDiscountType = DiscountType;

/** The four formatted texts, each stored as HTML with a plain-text twin. */
export const RICH_TEXT_FIELDS = [
  { html: 'businessAddressHtml', text: 'businessAddress' },
  { html: 'invoiceFooterHtml', text: 'invoiceFooter' },
  { html: 'termsAndConditionsHtml', text: 'termsAndConditions' },
  { html: 'bankDetailsHtml', text: 'bankDetails' },
] as const;

export type RichTextHtmlKey = (typeof RICH_TEXT_FIELDS)[number]['html'];
export type RichTextPlainKey = (typeof RICH_TEXT_FIELDS)[number]['text'];

/** Edits made while a save ran keep their content and take the saved record's identity and revision. */
export function mergeSavedProfile(saved: CompanyProfile, pending: CompanyProfile): CompanyProfile {
  return { ...pending, id: saved.id, revision: saved.revision };
}
