// The e-mail dialog: one message per document (or the receipt of one
// payment), each with its PDF made here, handed to Postlark through the
// program. Postlark sends with the account chosen in Settings; the program
// records each delivery itself.
import { Send } from 'lucide-react';
import { useId, useMemo, useState } from 'react';
import type { DocumentKind } from '../../api/generated/contract';
import { useLanguage } from '../../i18n/useLanguage';
import { toast, toastMessageFrom } from '../../lib/toast';
import { sendWithPostlark } from '../integrations/postlarkCommands';
import { generateReceipt } from '../payments/receiptFile';
import { DEFAULT_TEMPLATE_ID, createDocumentRenderer } from './documentRenderer';
import { SUBJECT_TOKENS, buildMessage, hasAddress, startingMessage, startingSubject, type EmailCandidate } from './emailMessages';
import type { PdfFile } from './pdfPaging';
import './preview.css';
import { PageError } from '../common/Alerts';
import { ModalDialog } from '../common/ModalDialog';

/** A quote or invoice as the dialog needs it. */
export interface EmailDocument {
  id: string;
  kind: DocumentKind;
  number: string | null;
  customerName: string;
  customerEmail: string | null;
  companyName: string;
  invoiceTemplateId: string | null;
}

/** A payment as the dialog needs it for its receipt. */
export interface EmailPayment {
  id: string;
  paymentNumber: string;
  customerName: string;
  customerEmail: string | null;
  companyName: string;
}

export interface EmailDialogProps {
  companyId: string;
  documents?: readonly EmailDocument[];
  payment?: EmailPayment;
  selectedTemplateId?: string | null;
  onClose: () => void;
  /** After every message was sent. */
  onSent?: () => void;
}

const SUBJECT_MAX = 200;
const MESSAGE_MAX = 20000;

function candidatesOf(documents: readonly EmailDocument[] | undefined, payment: EmailPayment | undefined): EmailCandidate[] {
  if (payment !== undefined) {
    return [
      {
        sourceKind: 'payment_receipt',
        sourceId: payment.id,
        number: payment.paymentNumber,
        kindText: 'payment receipt',
        customerName: payment.customerName,
        customerEmail: payment.customerEmail ?? '',
        companyName: payment.companyName,
        templateId: null,
      },
    ];
  }
  return (documents ?? []).map((document) => ({
    sourceKind: document.kind,
    sourceId: document.id,
    number: document.number ?? 'Draft',
    kindText: document.kind,
    customerName: document.customerName,
    customerEmail: document.customerEmail ?? '',
    companyName: document.companyName,
    templateId: document.invoiceTemplateId,
  }));
}

export function EmailDialog({ companyId, documents, payment, selectedTemplateId, onClose, onSent }: EmailDialogProps) {
  const { t, locale } = useLanguage();
  const ids = useId();
  const candidates = useMemo(() => candidatesOf(documents, payment), [documents, payment]);
  const recipients = candidates.filter(hasAddress);
  const missing = candidates.length - recipients.length;
  const [subject, setSubject] = useState(() => startingSubject(candidates));
  const [message, setMessage] = useState(() => startingMessage(candidates));
  const [sending, setSending] = useState(false);
  const [error, setError] = useState<string | null>(null);

  const pdfOf = (candidate: EmailCandidate): Promise<PdfFile> => {
    if (payment !== undefined) return generateReceipt(companyId, payment, locale);
    const render = createDocumentRenderer(companyId);
    return render({
      documentId: candidate.sourceId,
      displayNumber: candidate.number,
      kind: candidate.sourceKind === 'quote' ? 'quote' : 'invoice',
      language: locale,
      pageSize: 'a4',
      templateId: selectedTemplateId ?? candidate.templateId ?? DEFAULT_TEMPLATE_ID,
    });
  };

  const send = async () => {
    if (recipients.length === 0) {
      setError(t('email.noEmail'));
      return;
    }
    setSending(true);
    setError(null);
    try {
      const pdfs = await Promise.all(recipients.map(pdfOf));
      const messages = recipients.map((candidate, index) => buildMessage(candidate, subject, message, pdfs[index]!));
      const answer = await sendWithPostlark(companyId, messages);
      if (answer.failures.length > 0) {
        const partial = t('email.partial', { sent: answer.sentCount, failed: answer.failedCount });
        const details = answer.failures.map((failure) => `${failure.displayNumber}: ${failure.message}`).join(' · ');
        setError(`${partial} ${details}`);
        toast.error({ message: partial }, partial);
        return;
      }
      toast.success(t('email.sent', { count: answer.sentCount }), answer.smtpAccountName ?? 'Postlark');
      onSent?.();
      onClose();
    } catch (failure) {
      const text = toastMessageFrom(failure, t('email.failed'));
      setError(text);
      toast.error(failure, t('email.failed'));
    } finally {
      setSending(false);
    }
  };

  const to =
    recipients.length === 0 ? t('email.noEmail') : recipients.map((r) => `${r.customerName} <${r.customerEmail.trim()}>`).join(', ');
  const blank = subject.trim() === '' || message.trim() === '';

  return (
    <ModalDialog
      className="email-dialog"
      backdropClassName="pdf-dialog-backdrop"
      title={candidates.length > 1 ? t('email.groupTitle', { count: candidates.length }) : t('email.title')}
      hint={t('email.hint')}
      busy={sending || undefined}
      closeLabel={t('common.cancel')}
      closeDisabled={sending}
      onClose={onClose}
    >
      <div className="email-body">
        <p className="email-to">
          <strong>{t('email.to')}</strong> <span>{to}</span>
        </p>
        {missing > 0 && recipients.length > 0 && (
          <p className="page-error" role="alert">
            {missing} · {t('email.noEmail')}
          </p>
        )}
        <label className="field">
          <span>{t('email.subject')}</span>
          <input
            type="text"
            value={subject}
            maxLength={SUBJECT_MAX}
            disabled={sending}
            aria-describedby={`${ids}-tokens`}
            onChange={(event) => setSubject(event.target.value)}
          />
        </label>
        <small id={`${ids}-tokens`} className="field-hint">
          {SUBJECT_TOKENS}
        </small>
        <label className="field">
          <span>{t('email.message')}</span>
          <textarea value={message} rows={8} maxLength={MESSAGE_MAX} disabled={sending} onChange={(event) => setMessage(event.target.value)} />
        </label>
        <PageError message={error} />
      </div>
      <div className="dialog-actions">
        <button type="button" className="button button--secondary" disabled={sending} onClick={onClose}>
          {t('common.cancel')}
        </button>
        <button type="button" className="button button--primary" disabled={sending || recipients.length === 0 || blank} onClick={() => void send()}>
          <Send aria-hidden="true" />
          {sending ? t('email.sending') : t('email.send')}
        </button>
      </div>
    </ModalDialog>
  );
}
