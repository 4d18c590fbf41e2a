import { describe, expect, it } from 'vitest';
import {
  CHECKED_CONTACT_FIELDS,
  CONTACT_TEXT_LIMITS,
  contactFormProblem,
  contactPayload,
  contactStateFrom,
  keptCustomValues,
  moreFieldsStartOpen,
  multiSelectText,
  multiSelectValues,
  newContactState,
  withDisplayName,
  withNamePart,
  type ContactFormState,
} from './contactForm';
import { contactVariable, customerRecord } from '../../test/records';
import { fieldRules } from '../../api/generated/contract';

const blank = () => newContactState('MYR');

function typed(changes: Partial<ContactFormState>): ContactFormState {
  return { ...blank(), ...changes };
}

describe('the display name', () => {
  it('follows the names until a different one is typed, and again once cleared or set to the joined name', () => {
    let state = withNamePart(blank(), 'firstName', ' Aina ');
    state = withNamePart(state, 'lastName', 'Rahman');
    expect(state.displayName).toBe('Aina Rahman');
    expect(state.displayNameCustom).toBe(false);

    state = withDisplayName(state, 'Harbour Lane');
    expect(state.displayNameCustom).toBe(true);
    state = withNamePart(state, 'lastName', 'Tan');
    expect(state.displayName).toBe('Harbour Lane');

    state = withDisplayName(state, '');
    expect(state.displayNameCustom).toBe(false);
    state = withNamePart(state, 'firstName', 'Siti');
    expect(state.displayName).toBe('Siti Tan');

    state = withDisplayName(state, ' Siti Tan ');
    expect(state.displayNameCustom).toBe(false);
  });

  it('leaves out an empty part', () => {
    expect(withNamePart(blank(), 'lastName', 'Tan').displayName).toBe('Tan');
  });
});

describe('contactFormProblem', () => {
  it.each([
    ['no names', typed({}), 'customers.validationName'],
    ['blank names', typed({ firstName: '  ', lastName: ' ' }), 'customers.validationName'],
    ['an unknown country', typed({ lastName: 'Tan', countryName: 'Malays' }), 'customers.validationCountry'],
    ['an unknown language', typed({ lastName: 'Tan', preferredLanguage: 'Klingon' }), 'customers.validationLanguage'],
    ['a country in any case', typed({ lastName: 'Tan', countryName: ' malaysia ', preferredLanguage: 'MALAY' }), null],
    ['a last name alone', typed({ lastName: 'Tan' }), null],
  ])('%s', (_, state, key) => {
    expect(contactFormProblem(state)?.key ?? null).toBe(key);
  });
});

describe('contactPayload', () => {
  it('trims, leaves out empty texts, takes the list’s country and language, and upper-cases the currency', () => {
    const state = typed({
      customerType: 'individual',
      firstName: ' Aina ',
      lastName: '',
      displayName: ' Aina ',
      email: ' aina@example.com ',
      phone: '   ',
      countryName: 'malaysia',
      countryCode: '',
      preferredLanguage: 'malay',
      currencyCode: 'sgd ',
      paymentTermsDays: 14,
      customFields: { tier: 'Gold', cleared: '' },
    });
    expect(contactPayload(state, 'c1')).toEqual({
      companyId: 'c1',
      customerType: 'individual',
      firstName: 'Aina',
      lastName: '',
      displayName: 'Aina',
      displayNameCustom: false,
      email: 'aina@example.com',
      countryName: 'Malaysia',
      countryCode: 'MY',
      preferredLanguage: 'Malay',
      languageCode: 'ms',
      consentStatus: 'unknown',
      currencyCode: 'SGD',
      paymentTermsDays: 14,
      customFields: { tier: 'Gold', cleared: '' },
    });
  });
});

describe('an existing contact in the editor', () => {
  const record = customerRecord({ id: 'k1', firstName: 'Aina', lastName: 'Rahman', displayName: 'Aina Rahman' });

  it('opens "More fields" only when one of them is set', () => {
    const state = contactStateFrom(record);
    expect(state.email).toBe('');
    expect(moreFieldsStartOpen(state, false)).toBe(false);
    expect(moreFieldsStartOpen(state, true)).toBe(false);
    expect(moreFieldsStartOpen({ ...state, paymentTermsDays: 45 }, false)).toBe(true);
    expect(moreFieldsStartOpen({ ...state, consentStatus: 'opt_in' }, false)).toBe(true);
    expect(moreFieldsStartOpen({ ...state, customFields: { tier: '' } }, false)).toBe(true);
    expect(moreFieldsStartOpen({ ...state, notes: 'Call first' }, false)).toBe(true);
  });
});

describe('custom values', () => {
  it.each([
    ['["A","B"]', ['A', 'B']],
    ['', []],
    ['not json', []],
    ['{"a":1}', []],
    ['[1,2]', []],
  ])('a multiple select of %j holds %j', (value, chosen) => {
    expect(multiSelectValues(value)).toEqual(chosen);
  });

  it('holds no value when nothing is chosen', () => {
    expect(multiSelectText([])).toBe('');
    expect(multiSelectText(['A'])).toBe('["A"]');
  });

  it('keeps values of fields without an input, labelled from the whole list or by their key', () => {
    const active = [contactVariable({ id: 'v1', label: 'Tier', variableKey: 'tier' })];
    const all = [...active, contactVariable({ id: 'v2', label: 'Old code', variableKey: 'old_code', isArchived: true })];
    expect(keptCustomValues({ tier: 'Gold', old_code: 'X1', gone: 'Y' }, active, all).map(({ key, label, value }) => ({ key, label, value }))).toEqual([
      { key: 'old_code', label: 'Old code', value: 'X1' },
      { key: 'gone', label: 'gone', value: 'Y' },
    ]);
  });
});

describe('the limits of the contact texts', () => {
  it('takes every checked text’s limit, the names’ too, from the rule the program declares for it', () => {
    for (const field of CHECKED_CONTACT_FIELDS) {
      expect({ field, max: CONTACT_TEXT_LIMITS[field].max }).toEqual({ field, max: fieldRules.CreateCustomerInput[field].max });
    }
  });
});
