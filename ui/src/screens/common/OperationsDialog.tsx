import type { ReactNode } from 'react';
import { useTexts } from '../../i18n/texts';
import { DialogActions, ModalDialog } from './ModalDialog';
import { OPERATIONS_TEXTS } from './operationsTexts';

export interface OperationsDialogProps {
  title: string;
  hint?: string;
  /** The dialog's own class beside `dialog`. */
  className: string;
  onClose: () => void;
  children: ReactNode;
}

/** The frame of the operations screens' dialogs: a titled modal section with an optional hint and a close button. */
export function OperationsDialog({ title, hint, className, onClose, children }: OperationsDialogProps) {
  const shared = useTexts(OPERATIONS_TEXTS);
  return (
    <ModalDialog className={className} title={title} hint={hint} closeLabel={shared('cancel')} onClose={onClose}>
      {children}
    </ModalDialog>
  );
}

/** The closing row of an operations dialog's form: cancel, and save while no save runs. */
export function OperationsFormActions({ busy, onClose }: { busy: boolean; onClose: () => void }) {
  const shared = useTexts(OPERATIONS_TEXTS);
  return <DialogActions cancelLabel={shared('cancel')} cancelDisabled={busy} onCancel={onClose} submitLabel={shared('save')} submitDisabled={busy} />;
}

/** The reason beside a refused field, tied to it by aria-describedby. */
export function FieldProblem({ id, problem }: { id: string; problem: string | null }) {
  if (problem === null) return null;
  return (
    <small className="field-error" id={id}>
      {problem}
    </small>
  );
}
