import { Eye, FileDown, Mail } from 'lucide-react';
import { useEffect, useId, useState, type FormEvent } from 'react';
import { useApp } from '../../app/appContext';
import { StatusBadge } from '../../components/StatusBadge';
import { useTexts } from '../../i18n/texts';
import { useLanguage } from '../../i18n/useLanguage';
import { currencyExponent } from '../../lib/currency';
import { formatCurrency, formatDate } from '../../lib/format';
import { formatMinorUnits } from '../../lib/money';
import { toast, toastMessageFrom } from '../../lib/toast';
import { ConfirmDialog } from '../../shell/ConfirmDialog';
import { useEmailReadiness } from '../integrations/useEmailReadiness';
import { DocumentPreviewDialog } from '../preview/DocumentPreviewDialog';
import { EmailDialog } from '../preview/EmailDialog';
import { deliverPdf, pageDeliveryServices } from '../preview/previewActions';
import { allocatePayment, listOpenInvoices, reversePayment } from './paymentCommands';
import { matchingInvoices, paymentAmountMinor } from './paymentForm';
import { methodLabelKey, type OpenInvoice, type PaymentDetail } from './paymentRecords';
import { PAYMENTS_TEXTS } from './paymentsTexts';
import { generateReceipt } from './receiptFile';
import './payments.css';
import { ModalDialog } from '../common/ModalDialog';
import { FormError } from '../common/Alerts';

export interface PaymentDetailDialogProps {
  companyId: string;
  payment: PaymentDetail;
  onClose: () => void;
  /** After a command changed the payment (allocated, reversed), with the stored record. */
  onChanged: (payment: PaymentDetail) => void;
}

/** Lists with more invoices than this offer a box that narrows them by number. */
const INVOICE_FILTER_FROM = 6;

/**
 * One payment as its receipt: company, amount and status, customer, date,
 * method and reference, the invoice allocations and the unallocated credit.
 * A posted, active payment's remainder can be allocated to one of the
 * customer's open invoices, and the payment reversed after a confirmation;
 * every payment opens in the document preview with the receipt designs, and
 * can be exported at once in the standard layout; each delivery is recorded.
 */
export function PaymentDetailDialog({ companyId, payment, onClose, onChanged }: PaymentDetailDialogProps) {
  const { t, intlLocale, locale } = useLanguage();
  const { bootstrap } = useApp();
  const platform = bootstrap?.platform ?? 'unknown';
  const own = useTexts(PAYMENTS_TEXTS);
  const [previewing, setPreviewing] = useState(false);
  const [confirming, setConfirming] = useState(false);
  const [reversing, setReversing] = useState(false);
  const [exporting, setExporting] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const money = (minorUnits: number) => formatCurrency({ minorUnits, currencyCode: payment.currencyCode }, intlLocale);
  const active = payment.status === 'posted' && !payment.isArchived;
  const email = useEmailReadiness(companyId);
  const [emailing, setEmailing] = useState(false);

  const reverse = async () => {
    setReversing(true);
    try {
      const stored = await reversePayment(companyId, payment.id, payment.revision);
      toast.success(t('feedback.completed', { action: t('payments.reverse') }));
      setConfirming(false);
      setError(null);
      onChanged(stored);
    } catch (failure) {
      setError(toastMessageFrom(failure, t('payments.reverseFailed')));
      toast.error(failure, t('payments.reverseFailed'));
      setConfirming(false);
    } finally {
      setReversing(false);
    }
  };

  const exportFile = async () => {
    setExporting(true);
    try {
      const artifact = await generateReceipt(companyId, payment, locale);
      const done = await deliverPdf(pageDeliveryServices(companyId), 'export', artifact, { kind: 'payment_receipt', id: payment.id, platform });
      if (done !== null) toast.success(t(done.message));
    } catch (failure) {
      setError(toastMessageFrom(failure, t('pdf.generateFailed')));
      toast.error(failure, t('pdf.generateFailed'));
    } finally {
      setExporting(false);
    }
  };

  return (
    <ModalDialog
      className="receipt-dialog payment-dialog"
      title={t('payments.receipt')}
      hint={payment.paymentNumber}
      closeLabel={t('common.cancel')}
      onClose={onClose}
      over={
        <>
            {previewing && (
              <DocumentPreviewDialog
                companyId={companyId}
                sourceKind="payment_receipt"
                sourceId={payment.id}
                displayNumber={payment.paymentNumber}
                payment={payment}
                platform={platform}
                onClose={() => setPreviewing(false)}
              />
            )}
            {emailing && <EmailDialog companyId={companyId} payment={payment} onClose={() => setEmailing(false)} />}
            {confirming && (
              <ConfirmDialog
                title={t('payments.reverse')}
                message={t('payments.reverseConfirm')}
                confirmLabel={t('payments.reverse')}
                cancelLabel={t('common.cancel')}
                busy={reversing}
                onCancel={() => setConfirming(false)}
                onConfirm={() => void reverse()}
              />
            )}
        </>
      }
    >
      <div className="payment-receipt-body">
        <div className="receipt-paper payment-receipt">
          <div className="payment-receipt-company">
            <strong>{payment.companyName}</strong>
            {payment.companyAddress !== null && <p>{payment.companyAddress}</p>}
          </div>
          <div className="payment-receipt-amount">
            <span>{t('payments.amountReceived')}</span>
            <strong>{money(payment.amountMinor)}</strong>
            <StatusBadge status={payment.status} />
          </div>
          <dl className="payment-facts">
            <dt>{t('table.customer')}</dt>
            <dd>{payment.customerName}</dd>
            <dt>{t('payments.date')}</dt>
            <dd>{formatDate(payment.paymentDate, intlLocale)}</dd>
            <dt>{t('payments.method')}</dt>
            <dd>{t(methodLabelKey(payment.method))}</dd>
            <dt>{t('payments.reference')}</dt>
            <dd>{payment.reference ?? '—'}</dd>
          </dl>
          <h3>{t('payments.allocations')}</h3>
          {payment.allocations.length === 0 ? (
            <p>{t('payments.noAllocations')}</p>
          ) : (
            <ul className="payment-allocation-list">
              {payment.allocations.map((allocation) => (
                <li key={allocation.id}>
                  <span>{allocation.invoiceNumber}</span>
                  <span>{money(allocation.amountMinor)}</span>
                </li>
              ))}
            </ul>
          )}
          <p className="payment-receipt-total">
            <span>{t('payments.unallocatedCredit')}</span>
            <strong>{money(payment.unallocatedMinor)}</strong>
          </p>
        </div>
        {active && payment.unallocatedMinor > 0 && (
          <AllocateRemainingForm
            companyId={companyId}
            payment={payment}
            onAllocated={(stored) => {
              setError(null);
              onChanged(stored);
            }}
            onFailed={setError}
          />
        )}
        <FormError message={error} />
        <div className="dialog-actions">
          <button type="button" className="button button--secondary" onClick={() => setPreviewing(true)}>
            <Eye aria-hidden="true" />
            {t('pdf.title')}
          </button>
          <button type="button" className="button button--secondary" aria-busy={exporting} disabled={exporting} onClick={() => void exportFile()}>
            <FileDown aria-hidden="true" />
            {exporting ? t('pdf.exporting') : own('exportReceipt')}
          </button>
          {active && email.ready && (payment.customerEmail ?? '').trim() !== '' && (
            <button type="button" className="button button--secondary" onClick={() => setEmailing(true)}>
              <Mail aria-hidden="true" />
              {t('email.send')}
            </button>
          )}
          {active && (
            <button type="button" className="button button--danger" onClick={() => setConfirming(true)}>
              {t('payments.reverse')}
            </button>
          )}
          <button type="button" className="button button--secondary" onClick={onClose}>
            {t('payments.closeReceipt')}
          </button>
        </div>
      </div>
    </ModalDialog>
  );
}

interface AllocateRemainingFormProps {
  companyId: string;
  payment: PaymentDetail;
  onAllocated: (payment: PaymentDetail) => void;
  onFailed: (message: string) => void;
}

/**
 * The customer's open invoices in the payment's currency, loaded again
 * whenever the remainder changes, and one allocation of part of the
 * remainder to one of them; shown only when there is an invoice to choose.
 */
function AllocateRemainingForm({ companyId, payment, onAllocated, onFailed }: AllocateRemainingFormProps) {
  const { t, intlLocale } = useLanguage();
  const own = useTexts(PAYMENTS_TEXTS);
  const ids = useId();
  const [invoices, setInvoices] = useState<OpenInvoice[]>([]);
  const [filter, setFilter] = useState('');
  const [invoiceId, setInvoiceId] = useState('');
  const [amountText, setAmountText] = useState('');
  const [problem, setProblem] = useState<string | null>(null);
  const [loadProblem, setLoadProblem] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const { customerId, currencyCode, unallocatedMinor } = payment;

  useEffect(() => {
    let current = true;
    listOpenInvoices(companyId, customerId)
      .then((open) => {
        if (current) setInvoices(open.filter((invoice) => invoice.currencyCode === currencyCode));
      })
      .catch((failure: unknown) => {
        if (current) setLoadProblem(toastMessageFrom(failure, t('payments.loadFailed')));
      });
    return () => {
      current = false;
    };
  }, [companyId, customerId, currencyCode, unallocatedMinor, t]);

  if (loadProblem !== null) {
    return (
      <p className="form-error" role="alert">
        {loadProblem}
      </p>
    );
  }
  if (invoices.length === 0) return null;
  const shown = matchingInvoices(invoices, filter);
  const chosen = invoices.find((invoice) => invoice.id === invoiceId);
  if (chosen !== undefined && !shown.includes(chosen)) shown.unshift(chosen);

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (busy) return;
    const amountMinor = paymentAmountMinor(amountText, currencyCode);
    if (invoiceId === '' || amountMinor === null || amountMinor <= 0) {
      setProblem(invoiceId === '' ? own('requiredInvoice') : own('notAmount', { digits: currencyExponent(currencyCode) }));
      return;
    }
    setProblem(null);
    setBusy(true);
    try {
      const stored = await allocatePayment(companyId, payment, invoiceId, amountMinor);
      toast.success(t('feedback.completed', { action: t('payments.allocate') }));
      setInvoiceId('');
      setAmountText('');
      onAllocated(stored);
    } catch (failure) {
      onFailed(toastMessageFrom(failure, t('payments.allocateFailed')));
      toast.error(failure, t('payments.allocateFailed'));
    } finally {
      setBusy(false);
    }
  };

  return (
    <form className="entity-form payment-allocate-form" noValidate aria-labelledby={`${ids}-legend`} aria-busy={busy} onSubmit={(event) => void submit(event)}>
      <h3 id={`${ids}-legend`}>{t('payments.allocateRemaining')}</h3>
      <div className="payment-terms">
        {invoices.length > INVOICE_FILTER_FROM && (
          <label>
            <span>{own('findInvoice')}</span>
            <input type="search" name="invoiceSearch" autoComplete="off" value={filter} onChange={(event) => setFilter(event.target.value)} />
          </label>
        )}
        <label>
          <span>{t('table.invoice')}</span>
          <select name="invoiceId" required value={invoiceId} onChange={(event) => setInvoiceId(event.target.value)}>
            <option value="">{own('chooseInvoice')}</option>
            {shown.map((invoice) => (
              <option key={invoice.id} value={invoice.id}>
                {invoice.invoiceNumber} · {formatCurrency({ minorUnits: invoice.balanceMinor, currencyCode }, intlLocale)}
              </option>
            ))}
          </select>
        </label>
        <label>
          <span>{t('payments.allocateAmount')}</span>
          <input
            name="allocationAmount"
            inputMode="decimal"
            autoComplete="off"
            required
            placeholder={formatMinorUnits(unallocatedMinor, currencyCode)}
            value={amountText}
            aria-invalid={problem !== null}
            aria-describedby={problem !== null ? `${ids}-problem` : undefined}
            onChange={(event) => setAmountText(event.target.value)}
          />
        </label>
      </div>
      {problem !== null && (
        <p id={`${ids}-problem`} className="field-error" role="alert">
          {problem}
        </p>
      )}
      <button type="submit" className="button button--primary" disabled={busy}>
        {t('payments.allocate')}
      </button>
    </form>
  );
}
