import { useId, useState, type FormEvent } from 'react';
import type { NumberSequenceRecord } from '../../api/client';
import { toast, toastMessageFrom } from '../../lib/toast';
import { describedBy } from './fieldIds';
import { FieldFrame } from './fields';
import { saveNumberSequence } from './settingsCommands';
import type { SettingsTextKey, SettingsTranslate } from './settingsTexts';

/** The title of each document type's sequence; another type shows its name with spaces. */
const SEQUENCE_TITLES: Readonly<Partial<Record<string, SettingsTextKey>>> = {
  invoice: 'seq_invoice',
  quote: 'seq_quote',
  credit_note: 'seq_credit_note',
  receipt: 'seq_receipt',
};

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
  const set = <Key extends keyof SequenceDraft>(key: Key, value: SequenceDraft[Key]) =>
    setDraft((current) => ({ ...current, [key]: value }));

  const typeKey = SEQUENCE_TITLES[sequence.documentType];
  const title = typeKey === undefined ? sequence.documentType.replace(/_/g, ' ') : t(typeKey);

  const save = async (event: FormEvent) => {
    event.preventDefault();
    const padding = Number(draft.padding.trim());
    const nextValue = Number(draft.nextValue.trim());
    if (draft.padding.trim() === '' || draft.nextValue.trim() === '' || !Number.isSafeInteger(padding) || !Number.isSafeInteger(nextValue)) {
      setError({ field: 'numberSequence', message: t('sequenceNumbersInvalid') });
      onError(t('sequenceNumbersInvalid'));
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

  const errorOn = (...fields: string[]) => (error !== null && error.field !== null && fields.includes(error.field) ? error.message : null);
  const prefixError = errorOn('prefix');
  const blockError = error !== null && (error.field === null || !['prefix'].includes(error.field)) ? error.message : null;

  return (
    <form className="settings-card sequence-block" aria-labelledby={id('title')} onSubmit={(event) => void save(event)} aria-busy={busy}>
      <h3 id={id('title')}>{title}</h3>
      <div className="settings-grid settings-grid--two">
        <FieldFrame id={id('prefix')} label={t('prefix')} error={prefixError}>
          <input
            id={id('prefix')}
            name="prefix"
            required
            maxLength={40}
            aria-invalid={prefixError ? true : undefined}
            aria-describedby={describedBy(id('prefix'), false, prefixError)}
            value={draft.prefix}
            onChange={(event) => set('prefix', event.target.value)}
          />
        </FieldFrame>
        <FieldFrame id={id('suffix')} label={t('suffix')}>
          <input id={id('suffix')} name="suffix" maxLength={40} value={draft.suffix} onChange={(event) => set('suffix', event.target.value)} />
        </FieldFrame>
        <FieldFrame id={id('padding')} label={t('padding')}>
          <input
            id={id('padding')}
            name="padding"
            type="number"
            inputMode="numeric"
            min={1}
            max={12}
            step={1}
            value={draft.padding}
            onChange={(event) => set('padding', event.target.value)}
          />
        </FieldFrame>
        <FieldFrame id={id('next')} label={t('nextValue')}>
          <input
            id={id('next')}
            name="nextValue"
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
