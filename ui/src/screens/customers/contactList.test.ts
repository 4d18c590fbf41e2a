import { describe, expect, it } from 'vitest';
import { translate, type MessageKey } from '../../i18n/catalog';
import type { MessageParams } from '../../i18n/types';
import {
  appliedFieldFilters,
  canApplyBulkEdit,
  listQuery,
  NO_FILTERS,
  paymentTermsText,
  rowDetails,
  rowName,
  rowSubtitle,
} from './contactList';
import { readAnswer, UnreadableAnswer } from '../../api/answers';
import { contactVariable, customerRecord } from '../../test/records';

const t = (key: MessageKey, params?: MessageParams) => translate('en', key, params);

describe('the list query', () => {
  it('asks for ten rows at the offset, with no type or currency when none is chosen', () => {
    expect(listQuery({ ...NO_FILTERS, search: 'ai', offset: 20, fieldFilters: { 'custom.tier': 'Gold' } }, true)).toEqual({
      search: 'ai',
      customerType: null,
      currencyCode: null,
      fieldFilters: { 'custom.tier': 'Gold' },
      archivedOnly: true,
      limit: 10,
      offset: 20,
    });
  });

  it('applies the filter texts that are not blank, as typed', () => {
    expect(appliedFieldFilters({ email: ' @acme ', phone: '  ', 'custom.tier': 'Gold' })).toEqual({ email: ' @acme ', 'custom.tier': 'Gold' });
  });
});

describe('the bulk edit', () => {
  it.each([
    ['', '', false],
    ['', 'SG', false],
    ['', ' sgd ', true],
    ['', 'S1D', false],
    ['company', '', true],
  ])('type %j and currency %j can apply: %s', (type, currency, can) => {
    expect(canApplyBulkEdit(type, currency)).toBe(can);
  });
});

describe('a row', () => {
  const customer = customerRecord({
    id: 'k1',
    customerType: 'individual',
    firstName: 'Daniel',
    lastName: 'Tan',
    displayName: '',
    email: null,
    phone: '+60123456789',
    countryName: 'Malaysia',
    countryCode: 'MY',
    taxNumber: 'T-1',
    currencyCode: 'MYR',
    paymentTermsDays: 45,
    consentStatus: 'opt_in',
    customFields: { channels: '["Email","Post"]', gone: 'x' },
  });
  const variables = [contactVariable({ id: 'v1', label: 'Channels', variableKey: 'channels', variableType: 'multi_select' })];

  it('shows the name, the type and currency, and terms outside the offered ones', () => {
    expect(rowName(t, customer)).toBe('Daniel Tan');
    expect(rowName(t, { ...customer, isIncomplete: true })).toBe('Incomplete contact');
    expect(rowSubtitle(t, customer, new Set(['customer_type', 'currency_code']))).toBe('Individual · MYR');
    expect(rowSubtitle(t, { ...customer, isIncomplete: true }, new Set(['currency_code']))).toBe('MYR · Incomplete contact');
    expect(paymentTermsText(t, 45)).toBe('Net 45');
    expect(paymentTermsText(t, 0)).toBe('Due on receipt');
  });

  it('shows the details of the visible fields', () => {
    const visible = new Set(['email', 'phone', 'country_name', 'consent_status', 'tax_number', 'custom.channels', 'custom.gone', 'custom.none']);
    expect(rowDetails(t, customer, visible, variables)).toEqual([
      'No email',
      '+60123456789',
      'Malaysia (MY)',
      'Opt-in',
      'Tax number: T-1',
      'Channels: Email, Post',
      'gone: x',
    ]);
  });

  it('leaves out the empty address line of a billing address given only by its postal code', () => {
    const postal = customerRecord({ address: '', postalCode: '50450' });
    expect(rowDetails(t, postal, new Set(['address', 'postal_code']), [])).toEqual(['Postal code: 50450']);
  });

});

describe('the closed lists of a contact and a variable', () => {
  const lists = [
    ['customer_update', 'customerType', ['company', 'individual']],
    ['customer_update', 'consentStatus', ['unknown', 'opt_in', 'opt_out']],
    ['contact_variable_save', 'variableType', ['text', 'number', 'boolean', 'date', 'single_select', 'multi_select']],
  ] as const;
  const read = (command: (typeof lists)[number][0], field: string, value: string) =>
    command === 'customer_update'
      ? readAnswer(command, { ...customerRecord(), [field]: value })
      : readAnswer(command, { ...contactVariable(), [field]: value });

  it.each(lists)('%s accepts each text the contract lists for %s', (command, field, texts) => {
    for (const text of texts) expect(read(command, field, text)).toMatchObject({ [field]: text });
  });

  it.each(
    lists.flatMap(([command, field, texts]) =>
      ['partner', '', texts[0].toUpperCase()].map((value) => [command, field, value, texts] as const),
    ),
  )('%s refuses a %s of %j, naming the field', (command, field, value, texts) => {
    const reading = () => read(command, field, value);
    expect(reading).toThrow(UnreadableAnswer);
    expect(reading).toThrow(
      `The answer of ${command} is unreadable at $.${field}: expected one of ${texts.map((text) => `'${text}'`).join(', ')}, found text`,
    );
  });
});
