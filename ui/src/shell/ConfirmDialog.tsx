import { TriangleAlert } from 'lucide-react';
import type { ReactNode } from 'react';

export interface ConfirmDialogProps {
  title: string;
  message: string;
  confirmLabel: string;
  cancelLabel: string;
  /** Both buttons are disabled while the confirmed action runs. */
  busy?: boolean;
  /** What the action needs besides the confirmation (a field), below the message; it takes the first focus. */
  children?: ReactNode;
  onCancel: () => void;
  onConfirm: () => void;
}

/**
 * Confirmation of a destructive or bulk action. The caller keeps the pending
 * action and renders the dialog while one is pending; the dialog never closes
 * itself, and a click on the backdrop does nothing. Escape reaches the cancel
 * button through the focus trap.
 */
export function ConfirmDialog({
  title,
  message,
  confirmLabel,
  cancelLabel,
  busy = false,
  children,
  onCancel,
  onConfirm,
}: ConfirmDialogProps) {
  return (
    <div className="dialog-backdrop confirmation-backdrop" role="presentation">
      <section
        className="dialog confirmation-dialog"
        role="dialog"
        aria-modal="true"
        aria-labelledby="confirmation-title"
        aria-describedby="confirmation-message"
        aria-busy={busy || undefined}
      >
        <div className="confirmation-icon" aria-hidden="true">
          <TriangleAlert />
        </div>
        <div className="confirmation-copy">
          <h2 id="confirmation-title">{title}</h2>
          <p id="confirmation-message">{message}</p>
          {children}
        </div>
        <div className="dialog-actions">
          <button type="button" className="button button--secondary" disabled={busy} onClick={onCancel}>
            {cancelLabel}
          </button>
          <button type="button" className="button button--danger" disabled={busy} onClick={onConfirm} autoFocus={children === undefined}>
            {confirmLabel}
          </button>
        </div>
      </section>
    </div>
  );
}
