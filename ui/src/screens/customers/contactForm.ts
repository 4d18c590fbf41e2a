// The contact editor's form state and the rules that turn it into what the
// create and update commands take. Pure: the editor component holds one
// state object and changes it only through these functions.
import type { MessageKey } from '../../i18n/catalog';
import { fieldRules, ruleLimits } from '../common/fieldRules';
import type { CustomerPayload } from './customerCommands';
import type { ContactVariable, CustomerRecord } from './customerRecords';
import { COUNTRY_OPTIONS, LANGUAGE_CHOICES, optionNamed } from './regions';

/** The editor's fields: every one the save commands take but the company, each held as typed ("" for none). */
export type ContactFormState = { [K in Exclude<keyof CustomerPayload, 'companyId'>]-?: NonNullable<CustomerPayload[K]> };

const CUSTOMER_RULES = fieldRules.CreateCustomerInput;

/**
 * The text fields whose length the form checks, with the most characters each takes, as the program declares
 * them (the names too, which it checks together).
 */
export const CONTACT_TEXT_LIMITS = {
  firstName: ruleLimits(CUSTOMER_RULES.firstName),
  lastName: ruleLimits(CUSTOMER_RULES.lastName),
  displayName: ruleLimits(CUSTOMER_RULES.displayName),
  email: ruleLimits(CUSTOMER_RULES.email),
  phone: ruleLimits(CUSTOMER_RULES.phone),
  address: ruleLimits(CUSTOMER_RULES.address),
  postalCode: ruleLimits(CUSTOMER_RULES.postalCode),
  company: ruleLimits(CUSTOMER_RULES.company),
  jobTitle: ruleLimits(CUSTOMER_RULES.jobTitle),
  taxNumber: ruleLimits(CUSTOMER_RULES.taxNumber),
  leadSource: ruleLimits(CUSTOMER_RULES.leadSource),
  notes: ruleLimits(CUSTOMER_RULES.notes),
} as const;
export type CheckedContactField = keyof typeof CONTACT_TEXT_LIMITS;
export const CHECKED_CONTACT_FIELDS = Object.keys(CONTACT_TEXT_LIMITS) as CheckedContactField[];

/** The payment terms the editor offers, in days. */
export const PAYMENT_TERM_CHOICES = [0, 7, 14, 30, 60] as const;

export function newContactState(currencyCode: string): ContactFormState {
  return {
    customerType: 'company',
    firstName: '',
    lastName: '',
    displayName: '',
    displayNameCustom: false,
    email: '',
    phone: '',
    address: '',
    postalCode: '',
    countryName: '',
    countryCode: '',
    company: '',
    jobTitle: '',
    birthday: '',
    preferredLanguage: '',
    languageCode: '',
    taxNumber: '',
    leadSource: '',
    consentStatus: 'unknown',
    currencyCode,
    paymentTermsDays: 30,
    notes: '',
    customFields: {},
  };
}

export function contactStateFrom(record: CustomerRecord): ContactFormState {
  return {
    customerType: record.customerType,
    firstName: record.firstName,
    lastName: record.lastName,
    displayName: record.displayName,
    displayNameCustom: record.displayNameCustom,
    email: record.email ?? '',
    phone: record.phone ?? '',
    address: record.address ?? '',
    postalCode: record.postalCode ?? '',
    countryName: record.countryName ?? '',
    countryCode: record.countryCode ?? '',
    company: record.company ?? '',
    jobTitle: record.jobTitle ?? '',
    birthday: record.birthday ?? '',
    preferredLanguage: record.preferredLanguage ?? '',
    languageCode: record.languageCode ?? '',
    taxNumber: record.taxNumber ?? '',
    leadSource: record.leadSource ?? '',
    consentStatus: record.consentStatus,
    currencyCode: record.currencyCode,
    paymentTermsDays: record.paymentTermsDays,
    notes: record.notes ?? '',
    customFields: { ...record.customFields },
  };
}

/** Whether "More fields" starts open: a new contact never; an existing one when any of them is set. */
export function moreFieldsStartOpen(state: ContactFormState, isNew: boolean): boolean {
  if (isNew) return false;
  const texts = [
    state.postalCode,
    state.countryName,
    state.company,
    state.jobTitle,
    state.birthday,
    state.preferredLanguage,
    state.taxNumber,
    state.leadSource,
    state.notes,
  ];
  return (
    texts.some((value) => value.trim() !== '') ||
    state.consentStatus !== 'unknown' ||
    state.paymentTermsDays !== 30 ||
    Object.keys(state.customFields).length > 0
  );
}

/** The name parts trimmed and joined by one space, an empty part left out. */
export function joinedName(firstName: string, lastName: string): string {
  return [firstName, lastName]
    .map((part) => part.trim())
    .filter((part) => part !== '')
    .join(' ');
}

/** A new first or last name; the automatic display name follows it. */
export function withNamePart(state: ContactFormState, part: 'firstName' | 'lastName', value: string): ContactFormState {
  const next = { ...state, [part]: value };
  if (!next.displayNameCustom) next.displayName = joinedName(next.firstName, next.lastName);
  return next;
}

/**
 * A typed display name: it becomes the contact's own name when it is not
 * blank and differs from the joined name; otherwise the name is automatic
 * again and follows the name fields.
 */
export function withDisplayName(state: ContactFormState, value: string): ContactFormState {
  const typed = value.trim();
  return {
    ...state,
    displayName: value,
    displayNameCustom: typed !== '' && typed !== joinedName(state.firstName, state.lastName),
  };
}

/** A refusal of the form before anything is sent: the catalogue text and the field it belongs to. */
export interface ContactFormProblem {
  key: MessageKey;
  field: 'firstName' | 'countryName' | 'preferredLanguage';
}

/** The first rule the form breaks, in order (names, country, language), or null. */
export function contactFormProblem(state: ContactFormState): ContactFormProblem | null {
  if (state.firstName.trim() === '' && state.lastName.trim() === '') {
    return { key: 'customers.validationName', field: 'firstName' };
  }
  if (state.countryName.trim() !== '' && optionNamed(COUNTRY_OPTIONS, state.countryName) === null) {
    return { key: 'customers.validationCountry', field: 'countryName' };
  }
  if (state.preferredLanguage.trim() !== '' && optionNamed(LANGUAGE_CHOICES, state.preferredLanguage) === null) {
    return { key: 'customers.validationLanguage', field: 'preferredLanguage' };
  }
  return null;
}

const OPTIONAL_TEXTS = [
  'email',
  'phone',
  'address',
  'postalCode',
  'company',
  'jobTitle',
  'taxNumber',
  'leadSource',
  'notes',
] as const;

/**
 * What the create or update command takes: names trimmed, optional texts
 * trimmed and left out when empty, the country and language as the matched
 * list entry's name and code, the currency upper-cased. Custom values go as
 * they are; a cleared one goes as an empty text, which removes it.
 */
export function contactPayload(state: ContactFormState, companyId: string): CustomerPayload {
  const payload: CustomerPayload = {
    companyId,
    customerType: state.customerType,
    firstName: state.firstName.trim(),
    lastName: state.lastName.trim(),
    displayName: state.displayName.trim(),
    displayNameCustom: state.displayNameCustom,
    consentStatus: state.consentStatus,
    currencyCode: state.currencyCode.trim().toUpperCase(),
    paymentTermsDays: state.paymentTermsDays,
    customFields: { ...state.customFields },
  };
  for (const key of OPTIONAL_TEXTS) {
    const value = state[key].trim();
    if (value !== '') payload[key] = value;
  }
  const country = optionNamed(COUNTRY_OPTIONS, state.countryName);
  if (country !== null) {
    payload.countryName = country.name;
    payload.countryCode = country.code;
  }
  const language = optionNamed(LANGUAGE_CHOICES, state.preferredLanguage);
  if (language !== null) {
    payload.preferredLanguage = language.name;
    payload.languageCode = language.code;
  }
  if (state.birthday !== '') payload.birthday = state.birthday;
  return payload;
}

/** The options chosen in a multiple-select value (a JSON array text); nothing when it does not read as one. */
export function multiSelectValues(value: string | undefined): string[] {
  if (value === undefined || value.trim() === '') return [];
  try {
    const parsed: unknown = JSON.parse(value);
    return Array.isArray(parsed) && parsed.every((entry) => typeof entry === 'string') ? parsed : [];
  } catch {
    return [];
  }
}

/** A multiple-select value of the chosen options; none chosen holds no value. */
export function multiSelectText(chosen: readonly string[]): string {
  return chosen.length === 0 ? '' : JSON.stringify(chosen);
}

/**
 * Values the contact holds for fields that the editor offers no input for:
 * a Variable archived since the value was stored (labelled from the whole
 * Variable list when it is there, by its key otherwise). They stay as stored
 * unless the user clears them; a cleared one holds an empty text.
 */
export function keptCustomValues(
  customFields: Readonly<Record<string, string>>,
  activeVariables: readonly ContactVariable[],
  allVariables: readonly ContactVariable[],
): { key: string; label: string; value: string; variable: ContactVariable | undefined }[] {
  const active = new Set(activeVariables.map((variable) => variable.variableKey));
  return Object.entries(customFields)
    .filter(([key]) => !active.has(key))
    .map(([key, value]) => {
      const variable = allVariables.find((entry) => entry.variableKey === key);
      return { key, label: variable?.label || key, value, variable };
    });
}
