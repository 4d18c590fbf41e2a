import { Plus, Trash2 } from 'lucide-react';
import { useDeferredValue, useId, useState } from 'react';
import type { SaveRecurringProfileInput, SaveReminderRuleInput } from '../../api/generated/contract';
import { useCommandQuery } from '../../api/useCommandQuery';
import { useTexts } from '../../i18n/texts';
import { useLanguage } from '../../i18n/useLanguage';
import { minorUnitStep } from '../../lib/currency';
import { ENTRY_DATE_MAX, ENTRY_DATE_MIN, useEntryDateRefusal } from '../../lib/entryDate';
import { toast, toastMessageFrom } from '../../lib/toast';
import { findCustomers, listItemChoices } from './recurringCommands';
import {
  INTERVAL_MAX,
  INTERVAL_MIN,
  OFFSET_LIMIT,
  blankLine,
  lineField,
  lineWithItem,
  problemOfRefusal,
  profileCurrency,
  profileDraft,
  profileInput,
  ruleDraft,
  ruleInput,
  unfilledPlaceholders,
  type FieldProblem,
  type Checked,
  type FieldProblems,
  type ProfileContext,
  type ProfileDraft,
  type RuleDraft,
} from './recurringForms';
import { frequencies, parseTemplate, type RecurringFrequency, type CustomerChoice, type ItemChoice, type RecurringProfile, type ReminderRule, type TaxChoice } from './recurringRecords';
import { RECURRING_TEXTS } from './recurringTexts';
import { FormDialog, type FormDialogProps } from '../common/ModalDialog';
import { DateInput } from '../../components/DateInput';


function useProblemText() {
  const own = useTexts(RECURRING_TEXTS);
  const entryDateRefusal = useEntryDateRefusal();
  return (problem: FieldProblem | undefined): string | null => {
    if (problem === undefined) return null;
    if ('date' in problem) return entryDateRefusal(problem.date);
    return 'message' in problem ? problem.message : own(problem.key, problem.params);
  };
}

/** The frame both dialogs share: the heading, the form, its error line, cancel and save. */
function DialogFrame({ className, ...form }: Omit<FormDialogProps, 'cancelLabel' | 'submitLabel'>) {
  const { t } = useLanguage();
  return <FormDialog className={`recurring-dialog ${className}`} cancelLabel={t('common.cancel')} submitLabel={t('common.save')} {...form} />;
}

/** A field's reason, tied to its control by id. */
function Problem({ id, text }: { id: string; text: string | null }) {
  if (text === null) return null;
  return (
    <span className="field-error" id={id}>
      {text}
    </span>
  );
}

/**
 * The state both dialogs keep: the draft, the problems of its shown fields,
 * the error line and the save. A save checks the draft first; a refusal
 * naming a shown field goes beside it, any other into the error line, and a
 * stored answer closes the dialog.
 */
function useDialogForm<Draft>(initial: () => Draft, fieldsShown: readonly string[], onClose: () => void) {
  const own = useTexts(RECURRING_TEXTS);
  const problemText = useProblemText();
  const ids = useId();
  const [draft, setDraft] = useState<Draft>(initial);
  const [problems, setProblems] = useState<FieldProblems>({});
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);

  const change = (patch: Partial<Draft>, ...fields: string[]) => {
    setDraft((current) => ({ ...current, ...patch }));
    if (fields.length > 0)
      setProblems((current) => {
        const next = { ...current };
        for (const field of fields) delete next[field];
        return next;
      });
  };
  const save = async <Input,>(checked: Checked<Input>, send: (input: Input) => Promise<unknown>) => {
    setError(null);
    if (!checked.ok) {
      setProblems(checked.problems);
      return;
    }
    setBusy(true);
    let saved = false;
    try {
      await send(checked.input);
      saved = true;
    } catch (failure) {
      const placed = problemOfRefusal(failure, fieldsShown);
      if (placed !== null) setProblems((current) => ({ ...current, [placed.field]: placed.problem }));
      setError(toastMessageFrom(failure, own('failed')));
      toast.error(failure, own('failed'));
    }
    setBusy(false);
    if (saved) onClose();
  };
  /** A field's control: its name, its validity and the reason it is tied to. */
  const bound = (field: string) => ({
    name: field,
    'aria-invalid': problems[field] !== undefined || undefined,
    'aria-describedby': problems[field] === undefined ? undefined : `${ids}-${field}-problem`,
  });
  const problemOf = (field: string) => <Problem id={`${ids}-${field}-problem`} text={problemText(problems[field])} />;
  return { draft, setDraft, setProblems, error, busy, change, save, bound, problemOf };
}

export interface ProfileDialogProps {
  profile: RecurringProfile | null;
  context: ProfileContext;
  taxes: readonly TaxChoice[];
  onClose: () => void;
  /** Sends the input; resolves once it is stored. */
  onSave: (input: SaveRecurringProfileInput) => Promise<unknown>;
}

/** A recurring profile's schedule and the whole invoice it generates. */
export function ProfileDialog({ profile, context, taxes, onClose, onSave }: ProfileDialogProps) {
  const own = useTexts(RECURRING_TEXTS);
  const fieldsShown = ['name', 'customerId', 'intervalValue', 'startDate', 'endDate', 'frequency'];
  const form = useDialogForm<ProfileDraft>(() => profileDraft(profile, context), fieldsShown, onClose);
  const { draft, setDraft, setProblems, error, busy, change, bound, problemOf } = form;
  const [search, setSearch] = useState('');
  const deferredSearch = useDeferredValue(search.trim());

  const found = useCommandQuery<CustomerChoice[]>(
    deferredSearch === '' ? null : JSON.stringify([context.companyId, deferredSearch]),
    () => findCustomers(context.companyId, deferredSearch),
  );
  const offered = deferredSearch === '' ? context.customers : (found.data ?? context.customers);
  const chosen: CustomerChoice | undefined =
    context.customers.find((customer) => customer.id === draft.customerId) ??
    found.data?.find((customer) => customer.id === draft.customerId) ??
    (profile !== null && profile.customerId === draft.customerId ? { id: profile.customerId, name: profile.customerName } : undefined);
  const choices = chosen === undefined || offered.some((customer) => customer.id === chosen.id) ? offered : [chosen, ...offered];

  const stored = profile === null ? null : parseTemplate(profile.templateJson);
  const currency = profileCurrency(stored, context.companyCurrency);
  const items = useCommandQuery<ItemChoice[]>(`items:${context.companyId}`, () => listItemChoices(context.companyId)).data ?? [];

  const changeLine = (index: number, patch: Partial<ProfileDraft['lines'][number]>, field?: 'description' | 'quantity' | 'price') =>
    change({ lines: draft.lines.map((line, at) => (at === index ? { ...line, ...patch } : line)) }, ...(field === undefined ? [] : [lineField(index, field)]));
  const removeLine = (index: number) => {
    setDraft((current) => ({ ...current, lines: current.lines.filter((_line, at) => at !== index) }));
    setProblems({});
  };

  const save = () => form.save(profileInput(draft, profile, context), onSave);

  return (
    <DialogFrame title={profile === null ? own('newProfile') : own('edit')} busy={busy} error={error} className="recurring-profile-dialog" onClose={onClose} onSubmit={() => void save()}>
      <div className="form-grid">
        <label>
          <span>{own('name')}</span>
          <input {...bound('name')} required value={draft.name} onChange={(event) => change({ name: event.target.value }, 'name')} />
          {problemOf('name')}
        </label>
        <label>
          <span>{own('findCustomer')}</span>
          <input type="search" name="customerSearch" value={search} onChange={(event) => setSearch(event.target.value)} />
        </label>
        <label>
          <span>{own('customer')}</span>
          <select
            {...bound('customerId')}
            required
            value={draft.customerId}
            onChange={(event) => change({ customerId: event.target.value }, 'customerId')}
          >
            {draft.customerId === '' && <option value="">—</option>}
            {choices.map((customer) => (
              <option key={customer.id} value={customer.id}>
                {customer.name}
              </option>
            ))}
          </select>
          {problemOf('customerId')}
        </label>
        <label>
          <span>{own('frequency')}</span>
          <select {...bound('frequency')} value={draft.frequency} onChange={(event) => change({ frequency: event.target.value as RecurringFrequency }, 'frequency')}>
            {frequencies.map((frequency) => (
              <option key={frequency} value={frequency}>
                {own(frequency)}
              </option>
            ))}
          </select>
          {problemOf('frequency')}
        </label>
        <label>
          <span>{own('interval')}</span>
          <input
            type="number"
            {...bound('intervalValue')}
            min={INTERVAL_MIN}
            max={INTERVAL_MAX}
            step={1}
            value={draft.interval}
            onChange={(event) => change({ interval: event.target.value }, 'intervalValue')}
          />
          {problemOf('intervalValue')}
        </label>
        <label>
          <span>{own('start')}</span>
          <DateInput
            {...bound('startDate')}
            required
            min={ENTRY_DATE_MIN}
            max={ENTRY_DATE_MAX}
            value={draft.startDate}
            onChange={(event) => change({ startDate: event.target.value }, 'startDate', 'endDate')}
          />
          {problemOf('startDate')}
        </label>
        <label>
          <span>{own('end')}</span>
          <DateInput
            {...bound('endDate')}
            min={ENTRY_DATE_MIN}
            max={ENTRY_DATE_MAX}
            value={draft.endDate}
            onChange={(event) => change({ endDate: event.target.value }, 'endDate')}
          />
          {problemOf('endDate')}
        </label>
      </div>

      <fieldset className="recurring-lines">
        <legend>{own('lines')}</legend>
        {draft.lines.map((line, index) => {
          const number = index + 1;
          const label = (field: string) => own('lineLabel', { number, field });
          return (
            <div className="recurring-line" key={index}>
              <label className="recurring-line__item">
                <span>{own('item')}</span>
                <select
                  name={`lines.${index}.itemId`}
                  aria-label={label(own('item'))}
                  value={line.itemId}
                  onChange={(event) =>
                    change(
                      { lines: draft.lines.map((entry, at) => (at === index ? lineWithItem(entry, items.find((item) => item.id === event.target.value) ?? null, currency) : entry)) },
                      lineField(index, 'description'),
                      lineField(index, 'price'),
                    )
                  }
                >
                  <option value="">{own('noItem')}</option>
                  {line.itemId !== '' && !items.some((item) => item.id === line.itemId) && <option value={line.itemId}>{line.description}</option>}
                  {items.map((item) => (
                    <option key={item.id} value={item.id}>
                      {item.name}
                    </option>
                  ))}
                </select>
              </label>
              <label className="recurring-line__description">
                <span>{own('description')}</span>
                <input
                  {...bound(lineField(index, 'description'))}
                  aria-label={label(own('description'))}
                  required
                  value={line.description}
                  onChange={(event) => changeLine(index, { description: event.target.value }, 'description')}
                />
                {problemOf(lineField(index, 'description'))}
              </label>
              <label>
                <span>{own('quantity')}</span>
                <input
                  type="number"
                  {...bound(lineField(index, 'quantity'))}
                  aria-label={label(own('quantity'))}
                  min="0.001"
                  step="0.001"
                  value={line.quantity}
                  onChange={(event) => changeLine(index, { quantity: event.target.value }, 'quantity')}
                />
                {problemOf(lineField(index, 'quantity'))}
              </label>
              <label>
                <span>
                  {own('price')} ({currency})
                </span>
                <input
                  type="number"
                  {...bound(lineField(index, 'price'))}
                  aria-label={`${label(own('price'))} (${currency})`}
                  min="0"
                  step={minorUnitStep(currency)}
                  required
                  value={line.price}
                  onChange={(event) => changeLine(index, { price: event.target.value }, 'price')}
                />
                {problemOf(lineField(index, 'price'))}
              </label>
              <label>
                <span>{own('tax')}</span>
                <select name={`lines.${index}.taxId`} aria-label={label(own('tax'))} value={line.taxId} onChange={(event) => changeLine(index, { taxId: event.target.value })}>
                  <option value="">{own('noTax')}</option>
                  {line.taxId !== '' && !taxes.some((tax) => tax.id === line.taxId) && <option value={line.taxId}>{line.taxId}</option>}
                  {taxes.map((tax) => (
                    <option key={tax.id} value={tax.id}>
                      {tax.name}
                    </option>
                  ))}
                </select>
              </label>
              <button
                type="button"
                className="icon-button"
                aria-label={own('removeLine', { number })}
                disabled={draft.lines.length === 1 || busy}
                onClick={() => removeLine(index)}
              >
                <Trash2 aria-hidden="true" />
              </button>
            </div>
          );
        })}
        <button type="button" className="button button--secondary" disabled={busy} onClick={() => change({ lines: [...draft.lines, blankLine(context.defaultTaxId)] })}>
          <Plus aria-hidden="true" />
          {own('addLine')}
        </button>
        {stored !== null && <p className="field-hint">{own('templateKept')}</p>}
      </fieldset>

      <label className="checkbox-row">
        <input type="checkbox" name="autoIssue" checked={draft.autoIssue} onChange={(event) => change({ autoIssue: event.target.checked })} />
        <span>{own('autoIssue')}</span>
      </label>
    </DialogFrame>
  );
}

export interface RuleDialogProps {
  rule: ReminderRule | null;
  companyId: string;
  onClose: () => void;
  onSave: (input: SaveReminderRuleInput) => Promise<unknown>;
}

/** A reminder rule's name, offset from the due date and message. */
export function RuleDialog({ rule, companyId, onClose, onSave }: RuleDialogProps) {
  const own = useTexts(RECURRING_TEXTS);
  const form = useDialogForm<RuleDraft>(() => ruleDraft(rule), ['name', 'offsetDays', 'messageTemplate'], onClose);
  const { draft, error, busy, change, bound, problemOf } = form;
  const save = () => form.save(ruleInput(draft, rule, companyId), onSave);
  const ids = useId();
  const hintId = `${ids}-placeholders`;
  const unfilledId = `${ids}-unfilled`;
  const unfilled = unfilledPlaceholders(draft.message);

  return (
    <DialogFrame title={rule === null ? own('newRule') : own('edit')} busy={busy} error={error} className="recurring-rule-dialog" onClose={onClose} onSubmit={() => void save()}>
      <label>
        <span>{own('name')}</span>
        <input {...bound('name')} required value={draft.name} onChange={(event) => change({ name: event.target.value }, 'name')} />
        {problemOf('name')}
      </label>
      <label>
        <span>{own('offset')}</span>
        <input
          type="number"
          {...bound('offsetDays')}
          min={-OFFSET_LIMIT}
          max={OFFSET_LIMIT}
          step={1}
          value={draft.offset}
          onChange={(event) => change({ offset: event.target.value }, 'offsetDays')}
        />
        {problemOf('offsetDays')}
      </label>
      <div className="recurring-message-field">
        <label>
          <span>{own('message')}</span>
          <textarea
            {...bound('messageTemplate')}
            aria-describedby={[bound('messageTemplate')['aria-describedby'], hintId, unfilled.length > 0 ? unfilledId : undefined].filter(Boolean).join(' ')}
            required
            rows={3}
            value={draft.message}
            onChange={(event) => change({ message: event.target.value }, 'messageTemplate')}
          />
        </label>
        {problemOf('messageTemplate')}
        <small className="field-hint" id={hintId}>
          {own('placeholders')}
        </small>
        {unfilled.length > 0 && (
          <small className="field-hint recurring-unfilled" id={unfilledId}>
            {own('unfilled', { list: unfilled.join(own('listSeparator')) })}
          </small>
        )}
      </div>
    </DialogFrame>
  );
}
