import { Download, FileWarning, RefreshCw, Trash2 } from 'lucide-react';
import { useEffect, useRef, useState, type ChangeEvent } from 'react';
import type { AttachmentRecord } from '../../api/generated/contract';
import { useTexts } from '../../i18n/texts';
import { toast } from '../../lib/toast';
import { ConfirmDialog } from '../../shell/ConfirmDialog';
import { listMissingReceipts, removeReceipt, replaceReceipt } from './receiptCommands';
import { EXPENSES_TEXTS } from './expensesTexts';
import { RECEIPT_TEXTS } from './receiptTexts';

const ACCEPTED_RECEIPTS = 'image/*,application/pdf,text/plain';

interface ExpenseReceiptsProps {
  companyId: string;
  expenseId: string;
  attachments: readonly AttachmentRecord[];
  /** The picked file's bytes as Base64. */
  encode: (file: Blob) => Promise<string>;
  onExport: (attachmentId: string) => void;
  /** A receipt was removed or replaced: the list's figures change. */
  onChanged: () => void;
  onFailure: (error: unknown) => void;
}

/**
 * The saved receipts of an expense. Each is exported by its button; one whose
 * file is missing from the data folder (which stops every backup) says so and
 * offers to remove the receipt or replace its file.
 */
export function ExpenseReceipts({ companyId, expenseId, attachments, encode, onExport, onChanged, onFailure }: ExpenseReceiptsProps) {
  const own = useTexts(RECEIPT_TEXTS);
  const page = useTexts(EXPENSES_TEXTS);
  const [receipts, setReceipts] = useState<readonly AttachmentRecord[]>(attachments);
  const [missing, setMissing] = useState<ReadonlySet<string>>(new Set());
  const [removing, setRemoving] = useState<AttachmentRecord | null>(null);
  const [busy, setBusy] = useState(false);

  const count = attachments.length;
  useEffect(() => {
    if (expenseId === '' || count === 0) return;
    let current = true;
    // Which files are missing only adds a warning: without the answer the receipts show as usual.
    listMissingReceipts(companyId, expenseId).then(
      (ids) => {
        if (current) setMissing(new Set(ids));
      },
      () => undefined,
    );
    return () => {
      current = false;
    };
  }, [companyId, expenseId, count]);

  if (receipts.length === 0) return null;

  const run = async (action: () => Promise<void>) => {
    setBusy(true);
    try {
      await action();
      onChanged();
    } catch (error) {
      onFailure(error);
    } finally {
      setBusy(false);
    }
  };

  const remove = (receipt: AttachmentRecord) =>
    run(async () => {
      await removeReceipt(companyId, receipt.id);
      setReceipts((list) => list.filter((item) => item.id !== receipt.id));
      setRemoving(null);
      toast.success(own('removed'));
    });

  const replace = (receipt: AttachmentRecord, event: ChangeEvent<HTMLInputElement>) => {
    const file = event.target.files?.[0];
    event.target.value = '';
    if (file === undefined || busy) return;
    void run(async () => {
      const stored = await replaceReceipt(companyId, receipt.id, { fileName: file.name, contentType: file.type, bytesBase64: await encode(file) });
      setReceipts((list) => list.map((item) => (item.id === receipt.id ? stored : item)));
      toast.success(own('replaced'));
    });
  };

  return (
    <div className="expense-receipts" aria-busy={busy}>
      <strong>{page('existingReceipts')}</strong>
      {receipts.map((receipt) =>
        missing.has(receipt.id) ? (
          <MissingReceipt key={receipt.id} receipt={receipt} busy={busy} onRemove={() => setRemoving(receipt)} onReplace={(event) => replace(receipt, event)} />
        ) : (
          <button key={receipt.id} type="button" className="button button--secondary" onClick={() => onExport(receipt.id)}>
            <Download aria-hidden="true" />
            {receipt.fileName}
          </button>
        ),
      )}
      {removing !== null && (
        <ConfirmDialog
          title={own('removeTitle')}
          message={own('removeMessage', { name: removing.fileName })}
          confirmLabel={own('remove')}
          cancelLabel={own('cancel')}
          busy={busy}
          onCancel={() => setRemoving(null)}
          onConfirm={() => void remove(removing)}
        />
      )}
    </div>
  );
}

function MissingReceipt({
  receipt,
  busy,
  onRemove,
  onReplace,
}: {
  receipt: AttachmentRecord;
  busy: boolean;
  onRemove: () => void;
  onReplace: (event: ChangeEvent<HTMLInputElement>) => void;
}) {
  const own = useTexts(RECEIPT_TEXTS);
  const picker = useRef<HTMLInputElement>(null);
  return (
    <div className="expense-receipt expense-receipt--missing" role="group" aria-label={receipt.fileName}>
      <FileWarning aria-hidden="true" />
      <span className="expense-receipt-name">{receipt.fileName}</span>
      <span className="status status--overdue">{own('missing')}</span>
      <span className="expense-receipt-hint">{own('missingHint')}</span>
      <button type="button" className="button button--secondary" disabled={busy} onClick={onRemove}>
        <Trash2 aria-hidden="true" />
        {own('remove')}
      </button>
      <button type="button" className="button button--secondary" disabled={busy} onClick={() => picker.current?.click()}>
        <RefreshCw aria-hidden="true" />
        {own('replace')}
      </button>
      <input
        ref={picker}
        type="file"
        hidden
        accept={ACCEPTED_RECEIPTS}
        aria-label={own('replaceFile', { name: receipt.fileName })}
        onChange={onReplace}
      />
    </div>
  );
}
