import { describe, expect, it } from 'vitest';
import { newContactState, type ContactFormState } from './contactForm';
import { contactEditorReducer, describedBy, editContact, editedField, typedText, type ContactEdit, type ContactEditorEvent, type ContactEditorState } from './contactEditorState';

const start = (): ContactEditorState => ({ form: newContactState('MYR'), moreOpen: false, saving: false, formError: null, fieldProblems: {} });
const run = (state: ContactEditorState, ...events: ContactEditorEvent[]) => events.reduce(contactEditorReducer, state);

describe('editing the contact form', () => {
  it.each<[string, ContactEdit, Partial<ContactFormState>, string, string | null]>([
    ['a name part makes the display name', { type: 'namePart', field: 'firstName', value: 'Aina' }, { firstName: 'Aina', displayName: 'Aina' }, 'firstName', 'Aina'],
    ['a display name of its own is kept', { type: 'displayName', value: 'Aina & Co' }, { displayName: 'Aina & Co', displayNameCustom: true }, 'displayName', 'Aina & Co'],
    ['an unknown type is a company', { type: 'customerType', value: 'robot' }, { customerType: 'company' }, 'customerType', null],
    ['an unknown consent is unknown', { type: 'consent', value: 'maybe' }, { consentStatus: 'unknown' }, 'consentStatus', null],
    ['a consent given', { type: 'consent', value: 'opt_in' }, { consentStatus: 'opt_in' }, 'consentStatus', null],
    ['payment terms', { type: 'paymentTerms', days: 45 }, { paymentTermsDays: 45 }, 'paymentTermsDays', null],
    ['a country picked sets its code', { type: 'suggestion', field: 'countryName', codeField: 'countryCode', name: 'Malaysia', code: 'MY' }, { countryName: 'Malaysia', countryCode: 'MY' }, 'countryName', null],
    ['a custom field', { type: 'custom', key: 'tier', value: 'Gold' }, { customFields: { tier: 'Gold' } }, 'tier', null],
    ['a text', { type: 'text', field: 'email', value: 'a@b.c' }, { email: 'a@b.c' }, 'email', 'a@b.c'],
  ])('%s', (_case, edit, expected, field, text) => {
    expect(editContact(newContactState('MYR'), edit)).toMatchObject(expected);
    expect(editedField(edit)).toBe(field);
    expect(typedText(edit)).toBe(text);
  });
});

describe('the contact editor’s state', () => {
  it('forgets a refusal once its own field is edited, and only then', () => {
    const refused = run(start(), { type: 'refused', message: 'Enter a name.', field: 'firstName' });
    expect(refused).toMatchObject({ formError: 'Enter a name.', fieldProblems: { firstName: 'Enter a name.' } });
    const other = run(refused, { type: 'edit', edit: { type: 'text', field: 'email', value: 'x' } });
    expect(other.fieldProblems).toEqual({ firstName: 'Enter a name.' });
    expect(run(other, { type: 'edit', edit: { type: 'namePart', field: 'firstName', value: 'A' } }).fieldProblems).toEqual({});
  });

  it('clears the refusals when a save starts and puts the program’s beside the field it named', () => {
    const refused = run(start(), { type: 'refused', message: 'Enter a name.', field: 'firstName' }, { type: 'saving' });
    expect(refused).toMatchObject({ saving: true, formError: null, fieldProblems: {} });
    const named = run(refused, { type: 'saveFailed', message: 'Bad e-mail', field: 'email' }, { type: 'finished' });
    expect(named).toMatchObject({ saving: false, formError: 'Bad e-mail', fieldProblems: { email: 'Bad e-mail' } });
    expect(run(refused, { type: 'saveFailed', message: 'Offline', field: null }).fieldProblems).toEqual({});
  });

  it('keeps the refusals beside fields when only a length is refused', () => {
    const state = run(start(), { type: 'refused', message: 'Enter a name.', field: 'firstName' }, { type: 'lengthRefused' });
    expect(state).toMatchObject({ formError: null, fieldProblems: { firstName: 'Enter a name.' } });
  });

  it('opens and toggles the more fields', () => {
    expect(run(start(), { type: 'toggleMore' }).moreOpen).toBe(true);
    expect(run(start(), { type: 'more', open: true }, { type: 'toggleMore' }).moreOpen).toBe(false);
  });

  it('ties a field to its refusal and its help', () => {
    expect(describedBy(null, 'f', 'f-help')).toEqual({ 'aria-invalid': undefined, 'aria-describedby': 'f-help' });
    expect(describedBy('Too long', 'f', 'f-help')).toEqual({ 'aria-invalid': true, 'aria-describedby': 'f-error f-help' });
    expect(describedBy(null, 'f')).toEqual({ 'aria-invalid': undefined, 'aria-describedby': undefined });
  });
});
