import type { ChangeEvent } from 'react';
import { DATE_PICKER_SHORTCUT, onDateFieldKeyDown } from '../../../lib/dateField';
import type { TaxRecord } from '../../settings/taxRates';
import type { DocumentKind } from '../documentCommands';
import type { FormEdit, FormText } from '../documentEditorReducer';
import type { EditorForm, FieldProblem, FormProblemField, FormProblems } from '../editorForm';

/** What every part of the document editor reads of the form and how it edits it. */
export interface EditorView {
  kind: DocumentKind;
  companyId: string;
  form: EditorForm;
  /** A draft (or a new document) once its company data is loaded. */
  editable: boolean;
  taxes: readonly TaxRecord[];
  /** The document's currency (the company's while the typed one is not a code). */
  currency: string;
  money: (minorUnits: number) => string;
  problems: FormProblems;
  /** Why a field cannot be taken as typed, in the user's language. */
  problemText: (problem: FieldProblem | undefined, text: string, floorAtZero?: boolean) => string | null;
  /** A failed save that named a field of the form, said beside that field until the next edit. */
  failedField: { message: string; field: string | null } | null;
  /** The element id of a named part of this editor. */
  fieldId: (name: string) => string;
  edit: (edit: FormEdit) => void;
}

export interface FieldOptions {
  type?: 'text' | 'date';
  /** A text area of this many rows. */
  rows?: number;
  decimal?: boolean;
  required?: boolean;
  min?: string;
  max?: string;
  maxLength?: number;
}

/** The reason beside a field, tied to it by id. */
export function ProblemNote({ problem }: { problem: { id: string; text: string } | null }) {
  return problem === null ? null : (
    <small className="field-problem" id={problem.id}>
      {problem.text}
    </small>
  );
}

/** A labelled input (or, with rows, a text area) of one text of the form. */
export function FormTextField({ view, label, name, options = {} }: { view: EditorView; label: string; name: FormText; options?: FieldOptions }) {
  const { form, fieldId, failedField } = view;
  const problem = view.problemText(view.problems.fields[name as FormProblemField], form[name], name !== 'rounding') ?? (failedField?.field === name ? failedField.message : null);
  const problemId = fieldId(`${name}-problem`);
  // Named by its label's own text: the reason beside it is its description, not part of its name.
  const labelId = fieldId(`${name}-label`);
  const shared = {
    name,
    value: form[name],
    disabled: !view.editable,
    'aria-labelledby': labelId,
    'aria-invalid': problem !== null || undefined,
    'aria-describedby': problem === null ? undefined : problemId,
    onChange: (event: ChangeEvent<HTMLInputElement | HTMLTextAreaElement>) => view.edit({ type: 'text', name, value: event.target.value }),
  };
  return (
    <label className="field">
      <span id={labelId}>{label}</span>
      {options.rows === undefined ? (
        <input
          {...shared}
          type={options.type ?? 'text'}
          inputMode={options.decimal === true ? 'decimal' : undefined}
          required={options.required}
          min={options.min}
          max={options.max}
          maxLength={options.maxLength}
          {...(options.type === 'date' ? { onKeyDown: onDateFieldKeyDown, 'aria-keyshortcuts': DATE_PICKER_SHORTCUT } : {})}
        />
      ) : (
        <textarea {...shared} rows={options.rows} />
      )}
      {problem !== null && (
        <small className="field-problem" id={problemId}>
          {problem}
        </small>
      )}
    </label>
  );
}
