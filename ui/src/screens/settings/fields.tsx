// Inputs of the autosaved forms. While a field has focus it shows what the
// user typed, so an answer that trims or upper-cases the saved value never
// moves the text under the cursor; once focus leaves, it shows the value held.
// A text the field cannot take is not applied: it stays on screen, the field
// says why beside itself, and the screen's status says that not everything is
// saved until the text is corrected.
import { useContext, type AriaAttributes, useEffect, useState, type InputHTMLAttributes, type ReactNode, type TextareaHTMLAttributes } from 'react';
import { useTexts } from '../../i18n/texts';
import { minorUnitStep } from '../../lib/currency';
import { amountFromInput, amountInputText } from '../common/amounts';
import { amountProblem, FIELD_TEXTS, lengthProblem, wholeNumberIn, wholeNumberProblem } from '../common/fieldRules';
import { FieldProblemsContext, useFieldProblem } from './fieldProblems';

type NativeInputProps = Omit<InputHTMLAttributes<HTMLInputElement>, 'value' | 'onChange' | 'onFocus' | 'onBlur' | 'maxLength'>;

export interface FieldFrameProps {
  id: string;
  label: ReactNode;
  /** The back end's refusal of the saved value. */
  error?: string | null;
  hint?: ReactNode;
  children: ReactNode;
  className?: string;
}

/** A label above its control, with an optional hint and an error line below. */
export function FieldFrame({ id, label, error, hint, children, className }: FieldFrameProps) {
  const shown = useFieldProblem(id) ?? error;
  return (
    <div className={['settings-field', className ?? ''].join(' ').trim()}>
      <label htmlFor={id}>{label}</label>
      {children}
      {hint !== undefined && hint !== null && (
        <small id={`${id}-hint`} className="field-hint">
          {hint}
        </small>
      )}
      {shown ? (
        <small id={`${id}-error`} className="field-error">
          {shown}
        </small>
      ) : null}
    </div>
  );
}

export interface DraftInputProps extends NativeInputProps {
  value: string;
  /** Each keystroke's text, after `transform`, when the field can take it. */
  onValueChange: (text: string) => void;
  /** Leaving the field. */
  onCommit?: () => void;
  transform?: (text: string) => string;
  /** The longest text the field takes, in characters after trimming. */
  maxLength?: number;
  /** Why a text cannot be taken, or null when it can. */
  check?: (text: string) => string | null;
}

type DraftOptions = Pick<DraftInputProps, 'id' | 'value' | 'onValueChange' | 'onCommit' | 'transform' | 'maxLength' | 'check'>;

/** What a draft field shows and does: the typed text while focused, a refused text until it is corrected. */
function useDraft({ id, value, onValueChange, onCommit, transform, maxLength, check }: DraftOptions) {
  const t = useTexts(FIELD_TEXTS);
  const context = useContext(FieldProblemsContext);
  const [draft, setDraft] = useState<string | null>(null);
  const problem = useFieldProblem(id);
  const report = context?.report;
  // A field that leaves the screen takes its refusal with it.
  useEffect(() => () => (id === undefined ? undefined : report?.(id, null)), [id, report]);

  const problemOf = (text: string, badInput: boolean): string | null => {
    // A number field holding what is no number reports an empty value; the
    // check is given a text that no rule takes.
    if (badInput) return check?.('?') ?? null;
    return (maxLength === undefined ? null : lengthProblem(t, text, { max: maxLength })) ?? check?.(text) ?? null;
  };

  return {
    problem,
    value: draft ?? value,
    onFocus: () => setDraft(draft ?? value),
    change: (typed: string, badInput: boolean) => {
      const text = transform ? transform(typed) : typed;
      const refused = problemOf(text, badInput);
      setDraft(text);
      if (id !== undefined) report?.(id, refused);
      if (refused === null) onValueChange(text);
    },
    onBlur: () => {
      if (problem === null) setDraft(null);
      onCommit?.();
    },
  };
}

/** A draft field's own attributes: its value and focus handlers, and its refusal over the caller's aria state. */
function draftAttributes(id: string | undefined, field: ReturnType<typeof useDraft>, own: AriaAttributes) {
  return {
    id,
    'aria-invalid': field.problem !== null ? true : own['aria-invalid'],
    'aria-describedby': field.problem !== null ? `${id}-error` : own['aria-describedby'],
    value: field.value,
    onFocus: field.onFocus,
    onBlur: field.onBlur,
  };
}

/** A text input that keeps the typed text while focused, and a refused text until it is corrected. */
export function DraftInput({ id, value, onValueChange, onCommit, transform, maxLength, check, ...rest }: DraftInputProps) {
  const field = useDraft({ id, value, onValueChange, onCommit, transform, maxLength, check });
  return (
    <input
      {...rest}
      {...draftAttributes(id, field, rest)}
      onChange={(event) => field.change(event.target.value, event.target.validity?.badInput === true)}
    />
  );
}

type NativeTextAreaProps = Omit<TextareaHTMLAttributes<HTMLTextAreaElement>, 'value' | 'onChange' | 'onFocus' | 'onBlur' | 'maxLength'>;

export type DraftTextAreaProps = NativeTextAreaProps & DraftOptions;

/** DraftInput for a text written on several lines: its line breaks are kept and shown. */
export function DraftTextArea({ id, value, onValueChange, onCommit, transform, maxLength, check, ...rest }: DraftTextAreaProps) {
  const field = useDraft({ id, value, onValueChange, onCommit, transform, maxLength, check });
  return (
    <textarea
      {...rest}
      {...draftAttributes(id, field, rest)}
      onChange={(event) => field.change(event.target.value, false)}
    />
  );
}

export interface IntegerInputProps extends NativeInputProps {
  value: number;
  min: number;
  max: number;
  onValueChange: (value: number) => void;
  onCommit?: () => void;
}

/** A whole-number input from `min` to `max`. */
export function IntegerInput({ value, min, max, onValueChange, onCommit, ...rest }: IntegerInputProps) {
  const t = useTexts(FIELD_TEXTS);
  return (
    <DraftInput
      {...rest}
      type="number"
      step={1}
      min={min}
      max={max}
      inputMode="numeric"
      value={String(value)}
      check={(text) => wholeNumberProblem(t, text, min, max)}
      onValueChange={(text) => {
        const parsed = wholeNumberIn(text, min, max);
        if (parsed !== null) onValueChange(parsed);
      }}
      onCommit={onCommit}
    />
  );
}

export interface AmountInputProps extends NativeInputProps {
  /** Minor units. */
  value: number;
  currencyCode: string;
  /** Keeps the amount at zero or above. */
  floorAtZero?: boolean;
  onValueChange: (minorUnits: number) => void;
  onCommit?: () => void;
}

/** An amount typed in major units and held in minor units, with the currency's own digits. */
export function AmountInput({ value, currencyCode, floorAtZero = false, onValueChange, onCommit, ...rest }: AmountInputProps) {
  const t = useTexts(FIELD_TEXTS);
  return (
    <DraftInput
      {...rest}
      type="number"
      inputMode="decimal"
      step={minorUnitStep(currencyCode)}
      min={floorAtZero ? 0 : undefined}
      value={amountInputText(value, currencyCode)}
      check={(text) => amountProblem(t, text, currencyCode, floorAtZero)}
      onValueChange={(text) => {
        const minor = amountFromInput(text, currencyCode, floorAtZero);
        if (minor !== null) onValueChange(minor);
      }}
      onCommit={onCommit}
    />
  );
}
