// The frame the screens' dialogs share: the backdrop, the modal section named
// by its title (and described by its hint), the heading with its close
// button, and the row of actions that closes a form with cancel and submit.
// The modal layer's focus trap finds the close button by data-dialog-close.
import { X } from 'lucide-react';
import { useId, type FormEvent, type ReactNode } from 'react';
import { FormError } from './Alerts';

export interface ModalDialogProps {
  /** The dialog's own classes beside "dialog". */
  className: string;
  /** Classes beside "dialog-backdrop" (a nested dialog's, a preview's). */
  backdropClassName?: string;
  title: ReactNode;
  /** The line under the title, which describes the dialog. */
  hint?: ReactNode;
  /** The hint is a subtitle only and does not describe the dialog. */
  hintDescribes?: boolean;
  /** The dialog's aria-busy, as the screen states it. */
  busy?: boolean;
  closeLabel: string;
  /** The close button is off, as while a save runs. */
  closeDisabled?: boolean;
  onClose: () => void;
  /** What follows the heading. */
  children: ReactNode;
  /** The dialogs this one opens over itself, on its backdrop after it. */
  over?: ReactNode;
}

/** A titled modal dialog with its close button; the content follows the heading. */
export function ModalDialog(props: ModalDialogProps) {
  const { className, backdropClassName, title, hint, hintDescribes = true, busy, closeLabel, closeDisabled, onClose, children, over } = props;
  const ids = useId();
  const described = hint !== undefined && hintDescribes;
  return (
    <div className={backdropClassName === undefined ? 'dialog-backdrop' : `dialog-backdrop ${backdropClassName}`} role="presentation">
      <section
        className={`dialog ${className}`}
        role="dialog"
        aria-modal="true"
        aria-labelledby={`${ids}-title`}
        aria-describedby={described ? `${ids}-hint` : undefined}
        aria-busy={busy}
      >
        <div className="dialog-heading">
          <div>
            <h2 id={`${ids}-title`}>{title}</h2>
            {hint !== undefined && <p id={described ? `${ids}-hint` : undefined}>{hint}</p>}
          </div>
          <button type="button" className="icon-button" aria-label={closeLabel} data-dialog-close disabled={closeDisabled} onClick={onClose}>
            <X aria-hidden="true" />
          </button>
        </div>
        {children}
      </section>
      {over}
    </div>
  );
}

export interface DialogActionsProps {
  cancelLabel: string;
  /** Off while the dialog works. */
  cancelDisabled?: boolean;
  onCancel: () => void;
  submitLabel: ReactNode;
  submitDisabled?: boolean;
  /** A button that acts by itself; without it the button submits the dialog's form. */
  onSubmit?: () => void;
  /** What the submit button is described by. */
  submitDescribedBy?: string;
}

/** The dialog's closing row: cancel, then the primary action. */
export function DialogActions({ cancelLabel, cancelDisabled, onCancel, submitLabel, submitDisabled, onSubmit, submitDescribedBy }: DialogActionsProps) {
  return (
    <div className="dialog-actions">
      <button type="button" className="button button--secondary" disabled={cancelDisabled} onClick={onCancel}>
        {cancelLabel}
      </button>
      <button
        type={onSubmit === undefined ? 'submit' : 'button'}
        className="button button--primary"
        disabled={submitDisabled}
        aria-describedby={submitDescribedBy}
        onClick={onSubmit}
      >
        {submitLabel}
      </button>
    </div>
  );
}

export interface FormDialogProps extends Omit<ModalDialogProps, 'busy' | 'closeDisabled' | 'closeLabel'> {
  /** A save runs: the form is busy and its buttons are off. */
  busy: boolean;
  /** The form's failure, shown above the actions. */
  error: string | null;
  cancelLabel: string;
  submitLabel: string;
  /** Called on submit unless a save already runs. */
  onSubmit: () => void;
}

/** A modal dialog around one form: its fields, its error line, cancel and submit. */
export function FormDialog({ busy, error, cancelLabel, submitLabel, onSubmit, onClose, children, ...frame }: FormDialogProps) {
  const submit = (event: FormEvent) => {
    event.preventDefault();
    if (!busy) onSubmit();
  };
  return (
    <ModalDialog {...frame} closeLabel={cancelLabel} closeDisabled={busy} onClose={onClose}>
      <form className="entity-form" noValidate aria-busy={busy} onSubmit={submit}>
        {children}
        <FormError message={error} />
        <DialogActions cancelLabel={cancelLabel} cancelDisabled={busy} onCancel={onClose} submitLabel={submitLabel} submitDisabled={busy} />
      </form>
    </ModalDialog>
  );
}
