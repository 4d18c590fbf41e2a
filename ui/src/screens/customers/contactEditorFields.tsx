import type { ReactNode } from 'react';
import type { CheckedContactField } from './contactForm';
import { describeField, type ContactFieldKit } from './contactEditorState';

/** A field's refusal, below it. */
export function ProblemLine({ kit, field }: { kit: ContactFieldKit; field: string }) {
  const problem = kit.problemOf(field);
  return problem === null ? null : (
    <small id={`${kit.id(field)}-error`} className="field-error">
      {problem}
    </small>
  );
}

/** A field in its box: the label tied to the control, the control, its refusal and what follows. */
export function FieldBox({ kit, field, label, children, after }: { kit: ContactFieldKit; field: string; label: ReactNode; children: ReactNode; after?: ReactNode }) {
  return (
    <div className="contact-field">
      <label htmlFor={kit.id(field)}>
        <span>{label}</span>
      </label>
      {children}
      <ProblemLine kit={kit} field={field} />
      {after}
    </div>
  );
}

export interface TextFieldOptions {
  type?: string;
  autoComplete?: string;
  placeholder?: string;
  help?: string;
  rows?: number;
}

/** A text of the contact in its box (a text area with rows), with its help below when it has one. */
export function ContactTextField({ kit, field, label, options = {} }: { kit: ContactFieldKit; field: CheckedContactField; label: ReactNode; options?: TextFieldOptions }) {
  const helpId = options.help === undefined ? undefined : `${kit.id(field)}-help`;
  const common = {
    id: kit.id(field),
    name: field,
    value: kit.form[field],
    placeholder: options.placeholder,
    ...describeField(kit, field, helpId),
  };
  const change = (value: string) => kit.edit({ type: 'text', field, value });
  return (
    <FieldBox
      kit={kit}
      field={field}
      label={label}
      after={
        options.help !== undefined && (
          <small id={helpId} className="field-hint">
            {options.help}
          </small>
        )
      }
    >
      {options.rows === undefined ? (
        <input {...common} type={options.type ?? 'text'} autoComplete={options.autoComplete ?? 'off'} onChange={(event) => change(event.target.value)} />
      ) : (
        <textarea {...common} rows={options.rows} onChange={(event) => change(event.target.value)} />
      )}
    </FieldBox>
  );
}
