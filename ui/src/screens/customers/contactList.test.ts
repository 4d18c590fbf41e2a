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
import { UnreadableAnswer } from '../../api/answers';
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

  it.each([
    ['customerType', { customerType: 'partner' }, ['customer_type']],
    ['consentStatus', { consentStatus: 'maybe' }, ['consent_status']],
  ])('fails loudly on a %s outside the page\'s list', (field, change, visible) => {
    const odd = customerRecord(change);
    const show = () => [rowSubtitle(t, odd, new Set(visible)), rowDetails(t, odd, new Set(visible), [])];
    expect(show).toThrow(UnreadableAnswer);
    expect(show).toThrow(`$.${field}`);
  });
});
