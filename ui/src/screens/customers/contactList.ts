// The contact list's view: the fields the table-and-filters chooser offers,
// which of them a row shows, the filters sent to the list command, paging and
// the texts a row is made of.
import type { MessageKey } from '../../i18n/catalog';
import type { Translate } from '../../i18n/texts';
import { contactDisplayName } from '../../lib/format';
import type { CustomerListQuery } from './customerCommands';
import type { ConsentStatus, ContactVariable, CustomerRecord, CustomerType } from './customerRecords';

export const PAGE_SIZE = 10;

/** The chooser's record fields, in order, with their labels. */
export const RECORD_FIELD_KEYS: readonly { key: string; labelKey: MessageKey }[] = [
  { key: 'display_name', labelKey: 'customers.displayName' },
  { key: 'email', labelKey: 'customers.email' },
  { key: 'phone', labelKey: 'customers.phone' },
  { key: 'address', labelKey: 'customers.address' },
  { key: 'postal_code', labelKey: 'customers.postalCode' },
  { key: 'country_name', labelKey: 'customers.country' },
  { key: 'company', labelKey: 'customers.companyField' },
  { key: 'job_title', labelKey: 'customers.jobTitle' },
  { key: 'birthday', labelKey: 'customers.birthday' },
  { key: 'preferred_language', labelKey: 'customers.language' },
  { key: 'currency_code', labelKey: 'customers.currency' },
  { key: 'tax_number', labelKey: 'customers.taxNumber' },
  { key: 'lead_source', labelKey: 'customers.leadSource' },
  { key: 'consent_status', labelKey: 'customers.consent' },
  { key: 'customer_type', labelKey: 'customers.type' },
  { key: 'payment_terms_days', labelKey: 'customers.paymentTerms' },
];

export const DEFAULT_VISIBLE_FIELDS: readonly string[] = [
  'customer_type',
  'currency_code',
  'email',
  'phone',
  'address',
  'payment_terms_days',
];

export const CUSTOM_FIELD_PREFIX = 'custom.';

export interface ChooserField {
  key: string;
  label: string;
}

/** Every field of the chooser: the record fields, then one per active Variable. */
export function chooserFields(t: Translate<MessageKey>, variables: readonly ContactVariable[]): ChooserField[] {
  return [
    ...RECORD_FIELD_KEYS.map(({ key, labelKey }) => ({ key, label: t(labelKey) })),
    ...variables.map((variable) => ({ key: CUSTOM_FIELD_PREFIX + variable.variableKey, label: variable.label })),
  ];
}

/** The page's filters. */
export interface ContactFilters {
  search: string;
  customerType: '' | CustomerType;
  currencyCode: string;
  fieldFilters: Readonly<Record<string, string>>;
  offset: number;
}

export const NO_FILTERS: ContactFilters = { search: '', customerType: '', currencyCode: '', fieldFilters: {}, offset: 0 };

/** What the list command is asked for. */
export function listQuery(filters: ContactFilters, archivedOnly: boolean): CustomerListQuery {
  return {
    search: filters.search,
    customerType: filters.customerType === '' ? null : filters.customerType,
    currencyCode: filters.currencyCode === '' ? null : filters.currencyCode,
    fieldFilters: { ...filters.fieldFilters },
    archivedOnly,
    limit: PAGE_SIZE,
    offset: filters.offset,
  };
}

/** The filter texts that are not blank, as typed. */
export function appliedFieldFilters(texts: Readonly<Record<string, string>>): Record<string, string> {
  const applied: Record<string, string> = {};
  for (const [key, value] of Object.entries(texts)) {
    if (value.trim() !== '') applied[key] = value;
  }
  return applied;
}

/** "Due on receipt" for 0 days, else "Net {days}". */
export function paymentTermsText(t: Translate<MessageKey>, days: number): string {
  return days === 0 ? t('customers.dueReceipt') : t('customers.netDays', { days });
}

export function consentText(t: Translate<MessageKey>, status: ConsentStatus): string {
  if (status === 'opt_in') return t('customers.consentOptIn');
  if (status === 'opt_out') return t('customers.consentOptOut');
  return t('customers.consentUnknown');
}

export function typeText(t: Translate<MessageKey>, type: CustomerType): string {
  return type === 'individual' ? t('customers.individual') : t('customers.company');
}

/** The name a row and the messages use for a contact. */
export function rowName(t: Translate<MessageKey>, customer: CustomerRecord): string {
  return customer.isIncomplete ? t('customers.incomplete') : contactDisplayName(customer);
}

/** The line under the name: type and currency when shown, and the incomplete mark. */
export function rowSubtitle(t: Translate<MessageKey>, customer: CustomerRecord, visible: ReadonlySet<string>): string {
  const parts: string[] = [];
  if (visible.has('customer_type')) parts.push(typeText(t, customer.customerType));
  if (visible.has('currency_code')) parts.push(customer.currencyCode);
  if (customer.isIncomplete) parts.push(t('customers.incomplete'));
  return parts.join(' · ');
}

/** The shown text of a custom value: the options of a multiple select joined, else the value. */
export function customValueText(value: string, variable: ContactVariable | undefined): string {
  if (variable?.variableType === 'multi_select') {
    try {
      const parsed: unknown = JSON.parse(value);
      if (Array.isArray(parsed)) return parsed.map(String).join(', ');
    } catch {
      return value;
    }
  }
  return value;
}

/** The contact-detail lines of a row for the visible fields. */
export function rowDetails(
  t: Translate<MessageKey>,
  customer: CustomerRecord,
  visible: ReadonlySet<string>,
  variables: readonly ContactVariable[],
): string[] {
  const lines: string[] = [];
  if (visible.has('email')) lines.push(customer.email ?? t('common.noEmail'));
  if (visible.has('phone')) lines.push(customer.phone ?? t('common.noPhone'));
  // A billing address given only by its postal code or country is answered with an empty line.
  const optional: [string, string | null][] = [
    ['address', customer.address],
    ['country_name', customer.countryName === null ? null : `${customer.countryName}${customer.countryCode ? ` (${customer.countryCode})` : ''}`],
    ['company', customer.company],
    ['job_title', customer.jobTitle],
    ['preferred_language', customer.preferredLanguage],
  ];
  for (const [key, value] of optional) {
    if (visible.has(key) && value !== null && value !== '') lines.push(value);
  }
  if (visible.has('consent_status')) lines.push(consentText(t, customer.consentStatus));
  // Fields a row would otherwise leave out show with their label.
  const labelled: [string, MessageKey, string | null][] = [
    ['postal_code', 'customers.postalCode', customer.postalCode],
    ['birthday', 'customers.birthday', customer.birthday],
    ['tax_number', 'customers.taxNumber', customer.taxNumber],
    ['lead_source', 'customers.leadSource', customer.leadSource],
  ];
  for (const [key, labelKey, value] of labelled) {
    if (visible.has(key) && value !== null) lines.push(`${t(labelKey)}: ${value}`);
  }
  for (const key of visible) {
    if (!key.startsWith(CUSTOM_FIELD_PREFIX)) continue;
    const variableKey = key.slice(CUSTOM_FIELD_PREFIX.length);
    const value = customer.customFields[variableKey];
    if (value === undefined || value === '') continue;
    const variable = variables.find((entry) => entry.variableKey === variableKey);
    lines.push(`${variable?.label ?? variableKey}: ${customValueText(value, variable)}`);
  }
  return lines;
}

/** Whether the bulk edit can be applied: a type chosen or a three-letter currency typed. */
export function canApplyBulkEdit(customerType: string, currency: string): boolean {
  return customerType !== '' || /^[A-Za-z]{3}$/.test(currency.trim());
}
