// The contact editor's state transitions, apart from the dialog: how each
// edit changes the contact form (over contactForm's rules), and how the
// dialog's own state (the "More fields" section, saving, refusals beside
// their fields) moves on each event. Pure; the dialog only dispatches.
import { enumChoice } from '../../api/enumChoice';
import { withDisplayName, withNamePart, type CheckedContactField, type ContactFormState } from './contactForm';

/** One edit of the contact form. */
export type ContactEdit =
  | { type: 'text'; field: CheckedContactField | 'birthday' | 'currencyCode'; value: string }
  | { type: 'namePart'; field: 'firstName' | 'lastName'; value: string }
  | { type: 'displayName'; value: string }
  | { type: 'customerType'; value: string }
  | { type: 'consent'; value: string }
  | { type: 'paymentTerms'; days: number }
  | { type: 'suggestion'; field: 'countryName' | 'preferredLanguage'; codeField: 'countryCode' | 'languageCode'; name: string; code: string }
  | { type: 'custom'; key: string; value: string };

/** The form after one edit. */
export function editContact(form: ContactFormState, edit: ContactEdit): ContactFormState {
  switch (edit.type) {
    case 'text':
      return { ...form, [edit.field]: edit.value };
    case 'namePart':
      return withNamePart(form, edit.field, edit.value);
    case 'displayName':
      return withDisplayName(form, edit.value);
    case 'customerType':
      return { ...form, customerType: enumChoice('CustomerType', edit.value) ?? 'company' };
    case 'consent':
      return { ...form, consentStatus: enumChoice('ConsentStatus', edit.value) ?? 'unknown' };
    case 'paymentTerms':
      return { ...form, paymentTermsDays: edit.days };
    case 'suggestion':
      return { ...form, [edit.field]: edit.name, [edit.codeField]: edit.code };
    case 'custom':
      return { ...form, customFields: { ...form.customFields, [edit.key]: edit.value } };
  }
}

/** The field (form field name or custom key) whose refusal an edit answers. */
export function editedField(edit: ContactEdit): string {
  switch (edit.type) {
    case 'displayName':
      return 'displayName';
    case 'customerType':
      return 'customerType';
    case 'consent':
      return 'consentStatus';
    case 'paymentTerms':
      return 'paymentTermsDays';
    case 'custom':
      return edit.key;
    default:
      return edit.field;
  }
}

/** The typed text of an edit whose length is checked again as it is corrected; null for a choice. */
export function typedText(edit: ContactEdit): string | null {
  return edit.type === 'text' || edit.type === 'namePart' || edit.type === 'displayName' ? edit.value : null;
}

export interface ContactEditorState {
  form: ContactFormState;
  moreOpen: boolean;
  saving: boolean;
  formError: string | null;
  /** Refusals of the last save beside their fields (form field name or custom key). */
  fieldProblems: Record<string, string>;
}

export type ContactEditorEvent =
  | { type: 'edit'; edit: ContactEdit }
  | { type: 'more'; open: boolean }
  | { type: 'toggleMore' }
  /** The form was refused before sending: said in the banner and beside the field. */
  | { type: 'refused'; message: string; field: string }
  /** A text is too long: said beside it alone. */
  | { type: 'lengthRefused' }
  | { type: 'saving' }
  /** The program refused the save; beside the field it named, if any. */
  | { type: 'saveFailed'; message: string; field: string | null }
  | { type: 'finished' };

export function contactEditorReducer(state: ContactEditorState, event: ContactEditorEvent): ContactEditorState {
  switch (event.type) {
    case 'edit': {
      const field = editedField(event.edit);
      const form = editContact(state.form, event.edit);
      if (state.fieldProblems[field] === undefined) return { ...state, form };
      const fieldProblems = { ...state.fieldProblems };
      delete fieldProblems[field];
      return { ...state, form, fieldProblems };
    }
    case 'more':
      return { ...state, moreOpen: event.open };
    case 'toggleMore':
      return { ...state, moreOpen: !state.moreOpen };
    case 'refused':
      return { ...state, formError: event.message, fieldProblems: { [event.field]: event.message } };
    case 'lengthRefused':
      return { ...state, formError: null };
    case 'saving':
      return { ...state, saving: true, formError: null, fieldProblems: {} };
    case 'saveFailed':
      return { ...state, formError: event.message, ...(event.field === null ? {} : { fieldProblems: { [event.field]: event.message } }) };
    case 'finished':
      return { ...state, saving: false };
  }
}

/** The attributes that tie a field to its refusal (and to its help, when it has one). */
export function describedBy(problem: string | null, fieldId: string, extra?: string) {
  const describedBy = [problem === null ? null : `${fieldId}-error`, extra ?? null].filter(Boolean).join(' ');
  return {
    'aria-invalid': problem === null ? undefined : (true as const),
    'aria-describedby': describedBy === '' ? undefined : describedBy,
  };
}

/** What every field of the contact editor reads of the form, and how it edits it. */
export interface ContactFieldKit {
  form: ContactFormState;
  /** The element id of a field of this editor. */
  id: (field: string) => string;
  /** Why the field was refused, if it was. */
  problemOf: (field: string) => string | null;
  edit: (edit: ContactEdit) => void;
}

/** The attributes that tie a field of the editor to its refusal. */
export const describeField = (kit: ContactFieldKit, field: string, extra?: string) => describedBy(kit.problemOf(field), kit.id(field), extra);
