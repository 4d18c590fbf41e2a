import { useId, useState, type FormEvent } from 'react';
import type { NumberSequenceRecord } from '../../api/client';
import type { NumberedDocument } from '../../api/generated/contract';
import { toast, toastMessageFrom } from '../../lib/toast';
import { describedBy } from './fieldIds';
import { useTexts } from '../../i18n/texts';
import { FIELD_TEXTS, fieldRules, lengthProblem, wholeNumberIn } from '../common/fieldRules';
import { FieldFrame } from './fields';
import { saveNumberSequence } from './settingsCommands';
import type { SettingsTextKey, SettingsTranslate } from './settingsTexts';

/** The title of each document type's sequence. */
const SEQUENCE_TITLES: Readonly<Record<NumberedDocument, SettingsTextKey>> = {
  invoice: 'seq_invoice',
  quote: 'seq_quote',
  credit_note: 'seq_credit_note',
  receipt: 'seq_receipt',
};

/** The fields of a sequence block, in the order they are shown. */
const SEQUENCE_FIELDS = ['prefix', 'suffix', 'padding', 'nextValue'] as const;
/** A number's suffix, which may be blank, is checked with the padding and next value in one sentence of the program's. */
type Problems = Partial<Record<(typeof SEQUENCE_FIELDS)[number], string>>;

interface SequenceDraft {
  prefix: string;
  suffix: string;
  padding: string;
  nextValue: string;
  randomizeValue: boolean;
  resetYearly: boolean;
}

const draftOf = (sequence: NumberSequenceRecord): SequenceDraft => ({
  prefix: sequence.prefix,
  suffix: sequence.suffix,
  padding: String(sequence.padding),
  nextValue: String(sequence.nextValue),
  randomizeValue: sequence.randomizeValue,
  resetYearly: sequence.resetYearly,
});

export interface NumbersTabProps {
  companyId: string;
  sequences: NumberSequenceRecord[];
  t: SettingsTranslate;
  /** A saved sequence's answer, which replaces the held record (and its revision). */
  onSaved: (sequence: NumberSequenceRecord) => void;
  /** The page error: a message, or null to clear it. */
  onError: (message: string | null) => void;
  /** The held records are stale (a number was issued meanwhile): read them again. */
  onStale: () => void;
}

/** The four number sequences, each edited locally and saved with its own button. */
export function NumbersTab({ companyId, sequences, t, onSaved, onError, onStale }: NumbersTabProps) {
  return (
    <div className="settings-form">
      <section className="settings-card settings-card--plain">
        <div className="settings-card-heading">
          <div>
            <h2>{t('numbersHeading')}</h2>
            <p>{t('numbersHint')}</p>
          </div>
        </div>
      </section>
      <div className="sequence-grid">
        {sequences.map((sequence) => (
          <SequenceBlock
            key={sequence.id}
            companyId={companyId}
            sequence={sequence}
            t={t}
            onSaved={onSaved}
            onError={onError}
            onStale={onStale}
          />
        ))}
      </div>
    </div>
  );
}

interface SequenceBlockProps extends Omit<NumbersTabProps, 'sequences'> {
  sequence: NumberSequenceRecord;
}

function SequenceBlock({ companyId, sequence, t, onSaved, onError, onStale }: SequenceBlockProps) {
  const ids = useId();
  const id = (name: string) => `${ids}-${name}`;
  const [draft, setDraft] = useState<SequenceDraft>(() => draftOf(sequence));
  // A new record replaces the edits, except when it was read again after a
  // conflict: the user's edits then stay, to be saved on the fresh revision.
  const [base, setBase] = useState(sequence);
  const [keepEdits, setKeepEdits] = useState(false);
  if (base !== sequence) {
    setBase(sequence);
    if (keepEdits) setKeepEdits(false);
    else setDraft(draftOf(sequence));
  }
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<{ field: string | null; message: string } | null>(null);
  const [problems, setProblems] = useState<Problems>({});
  const fieldText = useTexts(FIELD_TEXTS);
  const set = <Key extends keyof SequenceDraft>(key: Key, value: SequenceDraft[Key]) =>
    setDraft((current) => ({ ...current, [key]: value }));

  const title = t(SEQUENCE_TITLES[sequence.documentType]);

  const save = async (event: FormEvent) => {
    event.preventDefault();
    // What the fields cannot take is refused here, beside each field, and nothing is sent.
    const padding = wholeNumberIn(draft.padding, 1, 12);
    const nextValue = wholeNumberIn(draft.nextValue, 1, 999_999_999);
    const refused: Problems = {};
    const prefixProblem = lengthProblem(fieldText, draft.prefix, { max: fieldRules.UpdateNumberSequenceInput.prefix.max });
    const suffixProblem = lengthProblem(fieldText, draft.suffix, { max: fieldRules.UpdateNumberSequenceInput.suffix.max });
    if (prefixProblem !== null) refused.prefix = prefixProblem;
    if (suffixProblem !== null) refused.suffix = suffixProblem;
    if (padding === null) refused.padding = fieldText('wholeNumber', { min: 1, max: 12 });
    if (nextValue === null) refused.nextValue = fieldText('wholeNumber', { min: 1, max: 999_999_999 });
    setProblems(refused);
    const first = SEQUENCE_FIELDS.find((field) => refused[field] !== undefined);
    if (first !== undefined || padding === null || nextValue === null) {
      setError(null);
      onError(first === undefined ? null : (refused[first] ?? null));
      if (first !== undefined) document.getElementById(id(first))?.focus();
      return;
    }
    setBusy(true);
    try {
      const saved = await saveNumberSequence(companyId, {
        ...sequence,
        prefix: draft.prefix,
        suffix: draft.suffix,
        padding,
        nextValue,
        randomizeValue: draft.randomizeValue,
        resetYearly: draft.resetYearly,
      });
      setError(null);
      onError(null);
      toast.success(t('sequenceSaved'), t('numbersHeading'));
      onSaved(saved);
    } catch (failure) {
      const message = toastMessageFrom(failure, t('sequenceFailed'));
      const field =
        typeof failure === 'object' && failure !== null && typeof (failure as { field?: unknown }).field === 'string'
          ? (failure as { field: string }).field
          : null;
      setError({ field, message });
      onError(message);
      toast.error(failure, t('sequenceFailed'));
      if (typeof failure === 'object' && failure !== null && (failure as { code?: unknown }).code === 'conflict') {
        setKeepEdits(true);
        onStale();
      }
    } finally {
      setBusy(false);
    }
  };

  const errorOn = (field: (typeof SEQUENCE_FIELDS)[number]) =>
    problems[field] ?? (error !== null && error.field === field ? error.message : null);
  const prefixError = errorOn('prefix');
  const suffixError = errorOn('suffix');
  const paddingError = errorOn('padding');
  const nextError = errorOn('nextValue');
  const blockError = error !== null && (error.field === null || error.field !== 'prefix') ? error.message : null;

  return (
    <form className="settings-card sequence-block" noValidate aria-labelledby={id('title')} onSubmit={(event) => void save(event)} aria-busy={busy}>
      <h3 id={id('title')}>{title}</h3>
      <div className="settings-grid settings-grid--two">
        <FieldFrame id={id('prefix')} label={t('prefix')} error={prefixError}>
          <input
            id={id('prefix')}
            name="prefix"
            required
            aria-invalid={prefixError ? true : undefined}
            aria-describedby={describedBy(id('prefix'), false, prefixError)}
            value={draft.prefix}
            onChange={(event) => set('prefix', event.target.value)}
          />
        </FieldFrame>
        <FieldFrame id={id('suffix')} label={t('suffix')} error={suffixError}>
          <input
            id={id('suffix')}
            name="suffix"
            aria-invalid={suffixError ? true : undefined}
            aria-describedby={describedBy(id('suffix'), false, suffixError)}
            value={draft.suffix}
            onChange={(event) => set('suffix', event.target.value)}
          />
        </FieldFrame>
        <FieldFrame id={id('padding')} label={t('padding')} error={paddingError}>
          <input
            id={id('padding')}
            name="padding"
            aria-invalid={paddingError ? true : undefined}
            aria-describedby={describedBy(id('padding'), false, paddingError)}
            type="number"
            inputMode="numeric"
            min={1}
            max={12}
            step={1}
            value={draft.padding}
            onChange={(event) => set('padding', event.target.value)}
          />
        </FieldFrame>
        <FieldFrame id={id('nextValue')} label={t('nextValue')} error={nextError}>
          <input
            id={id('nextValue')}
            name="nextValue"
            aria-invalid={nextError ? true : undefined}
            aria-describedby={describedBy(id('nextValue'), false, nextError)}
            type="number"
            inputMode="numeric"
            min={1}
            max={999999999}
            step={1}
            disabled={draft.randomizeValue}
            value={draft.nextValue}
            onChange={(event) => set('nextValue', event.target.value)}
          />
        </FieldFrame>
      </div>
      <label className="settings-check">
        <input
          type="checkbox"
          checked={draft.randomizeValue}
          onChange={(event) => set('randomizeValue', event.target.checked)}
          aria-describedby={draft.randomizeValue ? id('random-hint') : undefined}
        />
        <span>
          <strong>{t('randomize')}</strong>
          {draft.randomizeValue && <small id={id('random-hint')}>{t('randomizeHint')}</small>}
        </span>
      </label>
      <label className="settings-check">
        <input type="checkbox" checked={draft.resetYearly} onChange={(event) => set('resetYearly', event.target.checked)} />
        <span>
          <strong>{t('resetYearly')}</strong>
        </span>
      </label>
      {blockError ? (
        <p className="form-error" role="alert">
          {blockError}
        </p>
      ) : null}
      <footer>
        <button type="submit" className="button button--primary" disabled={busy}>
          {busy ? t('savingChanges') : t('saveChanges')}
        </button>
      </footer>
    </form>
  );
}
