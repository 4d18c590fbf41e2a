import { CircleAlert, CircleCheck, X } from 'lucide-react';
import { useCallback, useEffect, useState } from 'react';
import { TOAST_EVENT } from './events';
import { DEFAULT_ERROR_TITLE, DEFAULT_SUCCESS_TITLE, TOAST_DURATION_MS, type ToastDetail } from './toast';

interface ShownToast extends ToastDetail {
  id: string;
}

const MAX_TOASTS = 4;

function newId(): string {
  if (typeof crypto !== 'undefined' && typeof crypto.randomUUID === 'function') return crypto.randomUUID();
  return `${Date.now()}-${Math.random().toString(16).slice(2)}`;
}

/** The one region that shows toasts, in the window's top right corner. */
export function ToastRegion() {
  const [toasts, setToasts] = useState<ShownToast[]>([]);

  useEffect(() => {
    const onToast = (event: Event) => {
      const detail = (event as CustomEvent<Partial<ToastDetail> | null>).detail;
      if (!detail || typeof detail.message !== 'string' || detail.message === '') return;
      const shown: ShownToast = {
        id: newId(),
        kind: detail.kind === 'error' ? 'error' : 'success',
        message: detail.message,
        title: typeof detail.title === 'string' ? detail.title : '',
      };
      setToasts((current) => [...current.slice(-(MAX_TOASTS - 1)), shown]);
    };
    window.addEventListener(TOAST_EVENT, onToast);
    return () => window.removeEventListener(TOAST_EVENT, onToast);
  }, []);

  // Stable, so that removing one toast does not restart the others' timers.
  const dismiss = useCallback((id: string) => setToasts((current) => current.filter((item) => item.id !== id)), []);

  return (
    <section className="app-toast-region" aria-label="Notifications">
      {toasts.map((item) => (
        <ToastItem key={item.id} toast={item} onDismiss={dismiss} />
      ))}
    </section>
  );
}

function ToastItem({ toast, onDismiss }: { toast: ShownToast; onDismiss: (id: string) => void }) {
  const { id, kind } = toast;
  useEffect(() => {
    const timer = window.setTimeout(() => onDismiss(id), TOAST_DURATION_MS[kind]);
    return () => window.clearTimeout(timer);
  }, [id, kind, onDismiss]);

  const isError = kind === 'error';
  const Icon = isError ? CircleAlert : CircleCheck;
  const title = toast.title !== '' ? toast.title : isError ? DEFAULT_ERROR_TITLE : DEFAULT_SUCCESS_TITLE;
  return (
    <article
      className={`app-toast app-toast--${kind}`}
      role={isError ? 'alert' : 'status'}
      aria-live={isError ? 'assertive' : 'polite'}
    >
      <Icon aria-hidden="true" />
      <div>
        <strong>{title}</strong>
        <p>{toast.message}</p>
      </div>
      <button type="button" aria-label="Dismiss notification" onClick={() => onDismiss(id)}>
        <X aria-hidden="true" />
      </button>
    </article>
  );
}
