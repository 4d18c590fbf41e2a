// Inputs of the autosaved forms. While a field has focus it shows what the
// user typed, so an answer that trims or upper-cases the saved value never
// moves the text under the cursor; once focus leaves, it shows the value held.
import { useState, type InputHTMLAttributes, type ReactNode } from 'react';
import { minorUnitStep } from '../../lib/currency';
import { amountFromInput, amountInputText } from '../common/amounts';

type NativeInputProps = Omit<InputHTMLAttributes<HTMLInputElement>, 'value' | 'onChange' | 'onFocus' | 'onBlur'>;

export interface FieldFrameProps {
  id: string;
  label: ReactNode;
  error?: string | null;
  hint?: ReactNode;
  children: ReactNode;
  className?: string;
}

/** A label above its control, with an optional hint and an error line below. */
export function FieldFrame({ id, label, error, hint, children, className }: FieldFrameProps) {
  return (
    <div className={['settings-field', className ?? ''].join(' ').trim()}>
      <label htmlFor={id}>{label}</label>
      {children}
      {hint !== undefined && hint !== null && (
        <small id={`${id}-hint`} className="field-hint">
          {hint}
        </small>
      )}
      {error ? (
        <small id={`${id}-error`} className="field-error">
          {error}
        </small>
      ) : null}
    </div>
  );
}

export interface DraftInputProps extends NativeInputProps {
  value: string;
  /** Each keystroke's text, after `transform`. */
  onValueChange: (text: string) => void;
  /** Leaving the field. */
  onCommit?: () => void;
  transform?: (text: string) => string;
}

/** A text input that keeps the typed text while focused. */
export function DraftInput({ value, onValueChange, onCommit, transform, ...rest }: DraftInputProps) {
  const [draft, setDraft] = useState<string | null>(null);
  return (
    <input
      {...rest}
      value={draft ?? value}
      onFocus={() => setDraft(value)}
      onChange={(event) => {
        const text = transform ? transform(event.target.value) : event.target.value;
        setDraft(text);
        onValueChange(text);
      }}
      onBlur={() => {
        setDraft(null);
        onCommit?.();
      }}
    />
  );
}

export interface IntegerInputProps extends NativeInputProps {
  value: number;
  onValueChange: (value: number) => void;
  onCommit?: () => void;
}

/** A whole-number input; texts that are no whole number are kept on screen but not applied. */
export function IntegerInput({ value, onValueChange, onCommit, ...rest }: IntegerInputProps) {
  return (
    <DraftInput
      {...rest}
      type="number"
      step={1}
      inputMode="numeric"
      value={String(value)}
      onValueChange={(text) => {
        const parsed = Number(text.trim());
        if (text.trim() !== '' && Number.isSafeInteger(parsed)) onValueChange(parsed);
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
  return (
    <DraftInput
      {...rest}
      type="number"
      inputMode="decimal"
      step={minorUnitStep(currencyCode)}
      min={floorAtZero ? 0 : undefined}
      value={amountInputText(value, currencyCode)}
      onValueChange={(text) => {
        const minor = amountFromInput(text, currencyCode, floorAtZero);
        if (minor !== null) onValueChange(minor);
      }}
      onCommit={onCommit}
    />
  );
}
