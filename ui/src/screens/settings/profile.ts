// The company profile and number sequences as the settings screen holds them.

import { oneOf } from '../../api/answers';
import { enumTexts, type DiscountType, type CompanyProfile as StoredProfile } from '../../api/generated/contract';

export type { CompanyCustomField } from '../../api/generated/contract';

export const TEMPLATE_CONTENT_SCOPES = ['new_only', 'all_templates'] as const;
export const DOCUMENT_DISCOUNT_TYPES: readonly DiscountType[] = enumTexts.DiscountType;
export const CHOP_STYLES = ['none', 'classic', 'round', 'minimal', 'bold', 'company'] as const;
export type TemplateContentScope = (typeof TEMPLATE_CONTENT_SCOPES)[number];
export type DocumentDiscountType = DiscountType;
export type ChopStyle = (typeof CHOP_STYLES)[number];

/** The stored profile, its three closed lists narrowed to the texts the screen offers. */
export interface CompanyProfile
  extends Omit<StoredProfile, 'templateContentScope' | 'defaultDocumentDiscountType' | 'defaultChopStyle'> {
  templateContentScope: TemplateContentScope;
  defaultDocumentDiscountType: DocumentDiscountType;
  defaultChopStyle: ChopStyle;
}

/** The four formatted texts, each stored as HTML with a plain-text twin. */
export const RICH_TEXT_FIELDS = [
  { html: 'businessAddressHtml', text: 'businessAddress' },
  { html: 'invoiceFooterHtml', text: 'invoiceFooter' },
  { html: 'termsAndConditionsHtml', text: 'termsAndConditions' },
  { html: 'bankDetailsHtml', text: 'bankDetails' },
] as const;

export type RichTextHtmlKey = (typeof RICH_TEXT_FIELDS)[number]['html'];
export type RichTextPlainKey = (typeof RICH_TEXT_FIELDS)[number]['text'];

/**
 * A profile answer, read strictly by the command client, as the screen holds
 * it: a closed list holding a text the screen does not offer fails loudly.
 */
export function profileOf(stored: StoredProfile): CompanyProfile {
  return {
    ...stored,
    templateContentScope: oneOf(TEMPLATE_CONTENT_SCOPES, stored.templateContentScope, 'CompanyProfile', 'templateContentScope'),
    defaultDocumentDiscountType: oneOf(
      DOCUMENT_DISCOUNT_TYPES,
      stored.defaultDocumentDiscountType,
      'CompanyProfile',
      'defaultDocumentDiscountType',
    ),
    defaultChopStyle: oneOf(CHOP_STYLES, stored.defaultChopStyle, 'CompanyProfile', 'defaultChopStyle'),
  };
}

/** Edits made while a save ran keep their content and take the saved record's identity and revision. */
export function mergeSavedProfile(saved: CompanyProfile, pending: CompanyProfile): CompanyProfile {
  return { ...pending, id: saved.id, revision: saved.revision };
}
