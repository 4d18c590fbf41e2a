// The contact records as the customers screens hold them, read from the
// commands' answers into complete records (absent texts as null, absent
// flags false), so the screens never meet a half-filled answer.

export type CustomerType = 'company' | 'individual';
export type ConsentStatus = 'unknown' | 'opt_in' | 'opt_out';

export const VARIABLE_TYPES = ['text', 'number', 'boolean', 'date', 'single_select', 'multi_select'] as const;
export type VariableType = (typeof VARIABLE_TYPES)[number];

/** One contact as every customer command answers it. */
export interface CustomerRecord {
  id: string;
  customerType: CustomerType;
  firstName: string;
  lastName: string;
  displayName: string;
  displayNameCustom: boolean;
  email: string | null;
  phone: string | null;
  address: string | null;
  postalCode: string | null;
  countryName: string | null;
  countryCode: string | null;
  company: string | null;
  jobTitle: string | null;
  birthday: string | null;
  preferredLanguage: string | null;
  languageCode: string | null;
  taxNumber: string | null;
  leadSource: string | null;
  consentStatus: ConsentStatus;
  notes: string | null;
  currencyCode: string;
  paymentTermsDays: number;
  isIncomplete: boolean;
  customFields: Record<string, string>;
  isArchived: boolean;
  updatedAt: string;
}

/** One page of the contact list with the currencies the company's contacts use. */
export interface CustomerPage {
  items: CustomerRecord[];
  currencies: string[];
  total: number;
  limit: number;
  offset: number;
}

/** A company's definition of a contact field of its own. */
export interface ContactVariable {
  id: string;
  label: string;
  variableKey: string;
  variableType: VariableType;
  options: string[];
  isArchived: boolean;
  revision: number;
}

type Raw = Record<string, unknown>;

const asRecord = (value: unknown): Raw => (typeof value === 'object' && value !== null ? (value as Raw) : {});
const text = (value: unknown): string => (typeof value === 'string' ? value : '');
const textOrNull = (value: unknown): string | null => (typeof value === 'string' && value !== '' ? value : null);
const count = (value: unknown): number => (typeof value === 'number' && Number.isFinite(value) ? value : 0);

function stringMap(value: unknown): Record<string, string> {
  const map: Record<string, string> = {};
  for (const [key, entry] of Object.entries(asRecord(value))) {
    if (typeof entry === 'string') map[key] = entry;
  }
  return map;
}

export function readCustomer(value: unknown): CustomerRecord {
  const raw = asRecord(value);
  const consent = text(raw.consentStatus);
  return {
    id: text(raw.id),
    customerType: raw.customerType === 'individual' ? 'individual' : 'company',
    firstName: text(raw.firstName),
    lastName: text(raw.lastName),
    displayName: text(raw.displayName),
    displayNameCustom: raw.displayNameCustom === true,
    email: textOrNull(raw.email),
    phone: textOrNull(raw.phone),
    address: textOrNull(raw.address),
    postalCode: textOrNull(raw.postalCode),
    countryName: textOrNull(raw.countryName),
    countryCode: textOrNull(raw.countryCode),
    company: textOrNull(raw.company),
    jobTitle: textOrNull(raw.jobTitle),
    birthday: textOrNull(raw.birthday),
    preferredLanguage: textOrNull(raw.preferredLanguage),
    languageCode: textOrNull(raw.languageCode),
    taxNumber: textOrNull(raw.taxNumber),
    leadSource: textOrNull(raw.leadSource),
    consentStatus: consent === 'opt_in' || consent === 'opt_out' ? consent : 'unknown',
    notes: textOrNull(raw.notes),
    currencyCode: text(raw.currencyCode),
    paymentTermsDays: count(raw.paymentTermsDays),
    isIncomplete: raw.isIncomplete === true,
    customFields: stringMap(raw.customFields),
    isArchived: raw.isArchived === true,
    updatedAt: text(raw.updatedAt),
  };
}

export function readCustomerPage(value: unknown): CustomerPage {
  const raw = asRecord(value);
  return {
    items: Array.isArray(raw.items) ? raw.items.map(readCustomer) : [],
    currencies: Array.isArray(raw.currencies) ? raw.currencies.filter((code): code is string => typeof code === 'string') : [],
    total: count(raw.total),
    limit: count(raw.limit),
    offset: count(raw.offset),
  };
}

export function readContactVariable(value: unknown): ContactVariable {
  const raw = asRecord(value);
  const type = VARIABLE_TYPES.find((entry) => entry === raw.variableType) ?? 'text';
  return {
    id: text(raw.id),
    label: text(raw.label),
    variableKey: text(raw.variableKey),
    variableType: type,
    options: Array.isArray(raw.options) ? raw.options.filter((option): option is string => typeof option === 'string') : [],
    isArchived: raw.isArchived === true,
    revision: count(raw.revision),
  };
}

export function readContactVariables(value: unknown): ContactVariable[] {
  return Array.isArray(value) ? value.map(readContactVariable) : [];
}

/** A named list of contacts that the user acts on at once. */
export interface ContactGroup {
  id: string;
  name: string;
  description: string | null;
  memberCount: number;
  revision: number;
  customerIds: string[];
}

export function readContactGroup(value: unknown): ContactGroup {
  const raw = asRecord(value);
  return {
    id: text(raw.id),
    name: text(raw.name),
    description: textOrNull(raw.description),
    memberCount: count(raw.memberCount),
    revision: count(raw.revision),
    customerIds: Array.isArray(raw.customerIds) ? raw.customerIds.filter((id): id is string => typeof id === 'string') : [],
  };
}

export function readContactGroups(value: unknown): ContactGroup[] {
  return Array.isArray(value) ? value.map(readContactGroup) : [];
}
