import type { ReactNode } from 'react';
import { useTexts } from '../../i18n/texts';
import { ModalDialog } from './ModalDialog';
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
