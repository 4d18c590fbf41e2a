import { CircleAlert, CircleCheck, X } from 'lucide-react';
import { useCallback, useEffect, useState } from 'react';
import { useTexts } from '../i18n/texts';
import { TOAST_EVENT } from './events';
import { DEFAULT_ERROR_TITLE, DEFAULT_SUCCESS_TITLE, TOAST_DURATION_MS, type ToastDetail } from './toast';
import { TOAST_TEXTS } from './toastTexts';

interface ShownToast extends ToastDetail {
  id: string;
}

const MAX_TOASTS = 4;

function newId(): string {
  if (typeof crypto !== 'undefined' && typeof crypto.randomUUID === 'function') return crypto.randomUUID();
  return `${Date.now()}-${Math.random().toString(16).slice(2)}`;
}

/** The one region that shows toasts, in the window's top right corner, in the user's language. */
export function ToastRegion() {
  const own = useTexts(TOAST_TEXTS);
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
    <section className="app-toast-region" aria-label={own('region')}>
      {toasts.map((item) => (
        <ToastItem key={item.id} toast={item} onDismiss={dismiss} />
      ))}
    </section>
  );
}

function ToastItem({ toast, onDismiss }: { toast: ShownToast; onDismiss: (id: string) => void }) {
  const own = useTexts(TOAST_TEXTS);
  const { id, kind } = toast;
  useEffect(() => {
    const timer = window.setTimeout(() => onDismiss(id), TOAST_DURATION_MS[kind]);
    return () => window.clearTimeout(timer);
  }, [id, kind, onDismiss]);

  const isError = kind === 'error';
  const Icon = isError ? CircleAlert : CircleCheck;
  // A toast sent without a title of its own carries the default one, which is shown in the user's language.
  const defaultTitle = toast.title === '' || toast.title === (isError ? DEFAULT_ERROR_TITLE : DEFAULT_SUCCESS_TITLE);
  const title = defaultTitle ? own(isError ? 'error' : 'success') : toast.title;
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
      <button type="button" aria-label={own('dismiss')} onClick={() => onDismiss(id)}>
        <X aria-hidden="true" />
      </button>
    </article>
  );
}
