import { useEffect, useId, useReducer, useRef, type FormEvent } from 'react';
import { flushSync } from 'react-dom';
import { normalizeAppError } from '../../app/normalizeAppError';
import { useLanguage } from '../../i18n/useLanguage';
import { toast, toastMessageFrom } from '../../lib/toast';
import { characterCount } from '../common/fieldRules';
import { useLengthChecks } from '../common/useLengthChecks';
import {
  CHECKED_CONTACT_FIELDS,
  CONTACT_TEXT_LIMITS,
  contactFormProblem,
  contactPayload,
  contactStateFrom,
  keptCustomValues,
  moreFieldsStartOpen,
  newContactState,
} from './contactForm';
import { ContactMainFields, ContactMoreFields } from './ContactEditorSections';
import { contactEditorReducer, editedField, typedText, type ContactEdit, type ContactEditorState, type ContactFieldKit } from './contactEditorState';
import { createCustomer, updateCustomer } from './customerCommands';
import type { ContactVariable, CustomerRecord } from './customerRecords';
import { ModalDialog } from '../common/ModalDialog';
import { FormError } from '../common/Alerts';

export interface ContactEditorProps {
  companyId: string;
  /** The currency a new contact starts with. */
  companyCurrency: string;
  /** The contact to edit, or null for a new one. */
  customer: CustomerRecord | null;
  /** The company's active Variables: one input each. */
  activeVariables: readonly ContactVariable[];
  /** Every Variable, archived ones included: labels of values kept from archived ones. */
  allVariables: readonly ContactVariable[];
  onClose: () => void;
  onSaved: (customer: CustomerRecord) => void;
}

/** Fields shown before "More fields"; a refusal of any other opens that section. */
const FRONT_FIELDS = new Set(['customerType', 'firstName', 'lastName', 'displayName', 'email', 'phone', 'address']);

/** The form field that shows a refusal the back end names by its input key. */
function formFieldOf(field: string): string {
  if (field === 'countryCode') return 'countryName';
  if (field === 'languageCode') return 'preferredLanguage';
  return field;
}

function initialState({ customer, companyCurrency }: Pick<ContactEditorProps, 'customer' | 'companyCurrency'>): ContactEditorState {
  const form = customer === null ? newContactState(companyCurrency) : contactStateFrom(customer);
  return { form, moreOpen: moreFieldsStartOpen(form, customer === null), saving: false, formError: null, fieldProblems: {} };
}

/**
 * The contact editor: a new contact or an existing one, saved as a whole.
 * The form changes only through contactEditorReducer.
 */
export function ContactEditor({ companyId, companyCurrency, customer, activeVariables, allVariables, onClose, onSaved }: ContactEditorProps) {
  const { t } = useLanguage();
  const ids = useId();
  const id = (name: string) => `${ids}-${name}`;
  const isNew = customer === null;
  const [state, dispatch] = useReducer(contactEditorReducer, { customer, companyCurrency }, initialState);
  const { form, saving } = state;
  const { problems, accept, recheck } = useLengthChecks(CONTACT_TEXT_LIMITS, (field) => id(field));
  const kept = keptCustomValues(customer?.customFields ?? {}, activeVariables, allVariables);

  const edit = (change: ContactEdit) => {
    dispatch({ type: 'edit', edit: change });
    const text = typedText(change);
    if (text !== null) recheck(editedField(change), text);
  };
  const kit: ContactFieldKit = {
    form,
    id,
    problemOf: (field) => (problems as Record<string, string | undefined>)[field] ?? state.fieldProblems[field] ?? null,
    edit,
  };

  const focusField = (field: string) => {
    if (!FRONT_FIELDS.has(field)) flushSync(() => dispatch({ type: 'more', open: true }));
    document.getElementById(id(field))?.focus();
  };

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (companyId === '' || saving) return;
    const problem = contactFormProblem(form);
    if (problem !== null) {
      dispatch({ type: 'refused', message: t(problem.key), field: problem.field });
      focusField(problem.field);
      return;
    }
    // A refused field behind "More fields" is shown before it takes focus.
    const tooLong = CHECKED_CONTACT_FIELDS.some((field) => !FRONT_FIELDS.has(field) && characterCount(form[field]) > CONTACT_TEXT_LIMITS[field].max);
    if (tooLong) flushSync(() => dispatch({ type: 'more', open: true }));
    if (!accept(form, CHECKED_CONTACT_FIELDS)) {
      dispatch({ type: 'lengthRefused' });
      return;
    }
    dispatch({ type: 'saving' });
    try {
      const payload = contactPayload(form, companyId);
      const saved = customer === null ? await createCustomer(payload) : await updateCustomer(customer.id, payload);
      toast.success(t(isNew ? 'feedback.created' : 'feedback.updated', { item: t('customers.contact') }));
      onSaved(saved);
    } catch (error) {
      const message = toastMessageFrom(error, t('customers.createFailed'));
      toast.error(error, t('customers.createFailed'));
      const { field } = normalizeAppError(error);
      const target = field !== undefined && field !== '' ? formFieldOf(field) : null;
      dispatch({ type: 'saveFailed', message, field: target });
      if (target !== null) focusField(target);
    } finally {
      dispatch({ type: 'finished' });
    }
  };

  // The editor opens on its first field, not on its close button.
  const firstField = useRef<HTMLSelectElement>(null);
  useEffect(() => firstField.current?.focus({ preventScroll: true }), []);

  return (
    <ModalDialog
      className="contact-editor-dialog"
      title={isNew ? t('customers.new') : t('customers.edit')}
      hint={t('customers.dialogHint')}
      closeLabel={t('customers.closeForm')}
      closeDisabled={saving}
      onClose={onClose}
    >
      <form className="entity-form contact-form" noValidate aria-busy={saving} onSubmit={(event) => void submit(event)}>
        <ContactMainFields kit={kit} firstField={firstField} />
        <ContactMoreFields kit={kit} open={state.moreOpen} onToggle={() => dispatch({ type: 'toggleMore' })} activeVariables={activeVariables} kept={kept} />
        <FormError message={state.formError} />
        <div className="dialog-actions">
          <button type="button" className="button button--secondary" disabled={saving} onClick={onClose}>
            {t('common.cancel')}
          </button>
          <button type="submit" className="button button--primary" disabled={saving}>
            {saving ? t('customers.saving') : t('common.save')}
          </button>
        </div>
      </form>
    </ModalDialog>
  );
}
