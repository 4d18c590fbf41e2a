import { useId, useState } from 'react';
import { useLanguage } from '../../i18n/useLanguage';
import { ENTRY_DATE_MAX, ENTRY_DATE_MIN, useEntryDateRefusal } from '../../lib/entryDate';
import { toast, toastMessageFrom } from '../../lib/toast';
import { bulkUpdatePayments, updatePayment, type PaymentRef } from './paymentCommands';
import { PAYMENT_METHODS, isPaymentMethod, methodLabelKey, type PaymentDetail } from './paymentRecords';
import './payments.css';
import { FormDialog, type FormDialogProps } from '../common/ModalDialog';
import { fieldRules } from '../../api/generated/contract';
import { DateInput } from '../../components/DateInput';

/** The frame both edit dialogs share: title and hint, the fields, the form error, cancel and submit. */
function EditDialogFrame(form: Omit<FormDialogProps, 'className' | 'cancelLabel'>) {
  const { t } = useLanguage();
  return <FormDialog className="payment-edit-dialog" cancelLabel={t('common.cancel')} {...form} />;
}

/** The payment date field, with the reason beside it when the date cannot be taken. */
function PaymentDateField({ value, refusal, required, onChange }: { value: string; refusal: string | null; required: boolean; onChange: (value: string) => void }) {
  const { t } = useLanguage();
  const id = useId();
  return (
    <div className="payment-field">
      <label>
        <span>{t('payments.date')}</span>
        <DateInput
          name="paymentDate"
          required={required}
          min={ENTRY_DATE_MIN}
          max={ENTRY_DATE_MAX}
          value={value}
          aria-invalid={refusal !== null || undefined}
          aria-describedby={refusal === null ? undefined : id}
          onChange={(event) => onChange(event.target.value)}
        />
      </label>
      {refusal !== null && (
        <small id={id} className="field-error">
          {refusal}
        </small>
      )}
    </div>
  );
}

/** Runs a save: busy meanwhile; a failure shows in the form and as a toast and keeps what was typed. */
function useSave(fallback: string) {
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const save = async (work: () => Promise<void>) => {
    setBusy(true);
    setError(null);
    try {
      await work();
    } catch (failure) {
      setError(toastMessageFrom(failure, fallback));
      toast.error(failure, fallback);
    } finally {
      setBusy(false);
    }
  };
  return { busy, error, setError, save };
}

export interface PaymentEditDialogProps {
  companyId: string;
  payment: PaymentDetail;
  onClose: () => void;
  /** After saving, with the stored payment. */
  onSaved: (payment: PaymentDetail) => void;
}

/** The descriptive details of one posted payment: date, method, reference and notes. */
export function PaymentEditDialog({ companyId, payment, onClose, onSaved }: PaymentEditDialogProps) {
  const { t } = useLanguage();
  const [paymentDate, setPaymentDate] = useState(payment.paymentDate);
  const [method, setMethod] = useState(payment.method);
  const [reference, setReference] = useState(payment.reference ?? '');
  const [notes, setNotes] = useState(payment.notes ?? '');
  const { busy, error, save } = useSave(t('payments.editFailed'));
  const methods: readonly string[] = isPaymentMethod(method) ? PAYMENT_METHODS : [method, ...PAYMENT_METHODS];
  const dateRefusal = useEntryDateRefusal()(paymentDate);

  const submit = () => {
    if (dateRefusal !== null) return;
    void save(async () => {
      const stored = await updatePayment(companyId, payment, { paymentDate, method, reference, notes });
      toast.success(t('feedback.saved'));
      onSaved(stored);
    });
  };

  return (
    <EditDialogFrame
      title={`${t('payments.edit')} ${payment.paymentNumber}`}
      hint={t('payments.editHint')}
      busy={busy}
      error={error}
      submitLabel={busy ? t('payments.recording') : t('common.save')}
      onClose={onClose}
      onSubmit={submit}
    >
      <div className="payment-terms">
        <PaymentDateField value={paymentDate} refusal={dateRefusal} required onChange={setPaymentDate} />
        <label>
          <span>{t('payments.method')}</span>
          <select name="method" value={method} onChange={(event) => setMethod(event.target.value)}>
            {methods.map((entry) => (
              <option key={entry} value={entry}>
                {t(methodLabelKey(entry))}
              </option>
            ))}
          </select>
        </label>
        <label>
          <span>{t('payments.reference')}</span>
          <input name="reference" maxLength={fieldRules.UpdatePaymentInput.reference.max} autoComplete="off" value={reference} onChange={(event) => setReference(event.target.value)} />
        </label>
      </div>
      <label>
        <span>{t('payments.notes')}</span>
        <textarea name="notes" maxLength={fieldRules.UpdatePaymentInput.notes.max} value={notes} onChange={(event) => setNotes(event.target.value)} />
      </label>
    </EditDialogFrame>
  );
}

export interface PaymentBulkEditDialogProps {
  companyId: string;
  payments: readonly PaymentRef[];
  onClose: () => void;
  onApplied: () => void;
}

/** A common date, method or both for the selected payments. */
export function PaymentBulkEditDialog({ companyId, payments, onClose, onApplied }: PaymentBulkEditDialogProps) {
  const { t } = useLanguage();
  const [paymentDate, setPaymentDate] = useState('');
  const [method, setMethod] = useState('');
  const { busy, error, setError, save } = useSave(t('payments.bulkEditFailed'));
  const hint = t('payments.editSelectedHint');
  const dateRefusal = useEntryDateRefusal()(paymentDate, { optional: true });

  const submit = () => {
    if (paymentDate.trim() === '' && method === '') {
      setError(hint);
      return;
    }
    if (dateRefusal !== null) return;
    void save(async () => {
      await bulkUpdatePayments(companyId, payments, paymentDate, method);
      toast.success(t('feedback.updated', { item: t('module.payments.title') }));
      onApplied();
    });
  };

  return (
    <EditDialogFrame
      title={t('payments.editSelectedTitle', { count: payments.length })}
      hint={hint}
      busy={busy}
      error={error}
      submitLabel={t('payments.applySelected')}
      onClose={onClose}
      onSubmit={submit}
    >
      <div className="payment-terms">
        <PaymentDateField value={paymentDate} refusal={dateRefusal} required={false} onChange={setPaymentDate} />
        <label>
          <span>{t('payments.method')}</span>
          <select name="method" value={method} onChange={(event) => setMethod(event.target.value)}>
            <option value="">{t('payments.keepCurrent')}</option>
            {PAYMENT_METHODS.map((entry) => (
              <option key={entry} value={entry}>
                {t(methodLabelKey(entry))}
              </option>
            ))}
          </select>
        </label>
      </div>
    </EditDialogFrame>
  );
}
