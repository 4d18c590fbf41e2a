import { X } from 'lucide-react';
import { useId, type ReactNode } from 'react';
import { useTexts } from '../../i18n/texts';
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
  const ids = useId();
  return (
    <div className="dialog-backdrop" role="presentation">
      <section
        className={`dialog ${className}`}
        role="dialog"
        aria-modal="true"
        aria-labelledby={`${ids}-title`}
        aria-describedby={hint === undefined ? undefined : `${ids}-hint`}
      >
        <div className="dialog-heading">
          <div>
            <h2 id={`${ids}-title`}>{title}</h2>
            {hint !== undefined && <p id={`${ids}-hint`}>{hint}</p>}
          </div>
          <button type="button" className="icon-button" aria-label={shared('cancel')} data-dialog-close onClick={onClose}>
            <X aria-hidden="true" />
          </button>
        </div>
        {children}
      </section>
    </div>
  );
}
