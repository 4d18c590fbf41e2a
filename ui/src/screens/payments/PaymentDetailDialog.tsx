import { X } from 'lucide-react';
import { useId, useState } from 'react';
import { useTexts } from '../../i18n/texts';
import { formatCurrency } from '../../lib/format';
import { toast, toastMessageFrom } from '../../lib/toast';
import { ConfirmDialog } from '../../shell/ConfirmDialog';
import { reversePayment } from './paymentCommands';
import { PAYMENT_METHODS, type PaymentDetail } from './paymentRecords';
import { PAYMENTS_TEXTS } from './paymentsTexts';
import './payments.css';

export interface PaymentDetailDialogProps {
  companyId: string;
  payment: PaymentDetail;
  onClose: () => void;
  /** After the payment was reversed, with the stored record. */
  onChanged: (payment: PaymentDetail) => void;
}

/** One payment with its allocations; a posted payment can be reversed after a confirmation. */
export function PaymentDetailDialog({ companyId, payment, onClose, onChanged }: PaymentDetailDialogProps) {
  const own = useTexts(PAYMENTS_TEXTS);
  const ids = useId();
  const [confirming, setConfirming] = useState(false);
  const [busy, setBusy] = useState(false);
  const money = (minorUnits: number) => formatCurrency({ minorUnits, currencyCode: payment.currencyCode });
  const method = PAYMENT_METHODS.find((entry) => entry === payment.method);

  const reverse = async () => {
    setBusy(true);
    try {
      const stored = await reversePayment(companyId, payment.id, payment.revision);
      toast.success(own('reversed', { number: stored.paymentNumber }));
      setConfirming(false);
      onChanged(stored);
    } catch (failure) {
      toast.error(toastMessageFrom(failure, own('reverseFailed')));
      setConfirming(false);
    } finally {
      setBusy(false);
    }
  };

  return (
    <div className="dialog-backdrop" role="presentation">
      <section className="dialog payment-dialog" role="dialog" aria-modal="true" aria-labelledby={`${ids}-title`}>
        <div className="dialog-heading">
          <h2 id={`${ids}-title`}>{own('detailTitle', { number: payment.paymentNumber })}</h2>
          <button type="button" className="icon-button" aria-label={own('close')} data-dialog-close onClick={onClose}>
            <X aria-hidden="true" />
          </button>
        </div>
        <dl className="payment-facts">
          <dt>{own('customer')}</dt>
          <dd>{payment.customerName}</dd>
          <dt>{own('paymentDate')}</dt>
          <dd>{payment.paymentDate}</dd>
          <dt>{own('method')}</dt>
          <dd>{method === undefined ? payment.method : own(`method_${method}`)}</dd>
          <dt>{own('amount', { currency: payment.currencyCode })}</dt>
          <dd>{money(payment.amountMinor)}</dd>
          {payment.reference !== null ? (
            <>
              <dt>{own('reference')}</dt>
              <dd>{payment.reference}</dd>
            </>
          ) : null}
          <dt>{own('status')}</dt>
          <dd data-status={payment.status}>{own(payment.status === 'reversed' ? 'status_reversed' : 'status_posted')}</dd>
        </dl>
        <h3>{own('allocationsHeading')}</h3>
        <ul className="payment-allocation-list">
          {payment.allocations.map((allocation) => (
            <li key={allocation.id}>
              {allocation.invoiceNumber}: {money(allocation.amountMinor)}
            </li>
          ))}
        </ul>
        <p>
          {own('allocated', { amount: money(payment.allocatedMinor) })} · {own('keptAsCredit', { amount: money(payment.unallocatedMinor) })}
        </p>
        <div className="dialog-actions">
          {payment.status === 'posted' ? (
            <button type="button" className="button button--danger" onClick={() => setConfirming(true)}>
              {own('reverse')}
            </button>
          ) : null}
          <button type="button" className="button button--secondary" onClick={onClose}>
            {own('close')}
          </button>
        </div>
      </section>
      {confirming ? (
        <ConfirmDialog
          title={own('reverseTitle')}
          message={own('reverseMessage')}
          confirmLabel={own('reverse')}
          cancelLabel={own('cancel')}
          busy={busy}
          onCancel={() => setConfirming(false)}
          onConfirm={() => void reverse()}
        />
      ) : null}
    </div>
  );
}
