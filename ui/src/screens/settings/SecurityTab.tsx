// The Security tab of the settings screen: the application lock's state, a
// form that sets the lock or replaces its secret (without asking for the
// current one), and, while a lock is set, a form that removes it. A lock set
// or removed here reaches the lock screen when the page next starts.
import { Lock } from 'lucide-react';
import { useId, useState, type FormEvent } from 'react';
import { toast, toastMessageFrom } from '../../lib/toast';
import { configureLock, disableLock, type SecurityStatus } from '../security/securityCommands';
import type { SettingsTranslate } from './settingsTexts';

export interface SecurityTabProps {
  status: SecurityStatus;
  t: SettingsTranslate;
  /** The status answered by a change. */
  onSaved: (status: SecurityStatus) => void;
  /** The page error to show (null clears it). */
  onError: (message: string | null) => void;
}

const SAVE_FAILED = 'Security settings could not be saved.';
const DISABLE_FAILED = 'Security could not be disabled.';

export function SecurityTab({ status, t, onSaved, onError }: SecurityTabProps) {
  const ids = useId();
  const [secret, setSecret] = useState('');
  const [minutes, setMinutes] = useState(String(status.autoLockMinutes));
  const [currentSecret, setCurrentSecret] = useState('');
  const [busy, setBusy] = useState(false);

  const run = async (change: () => Promise<SecurityStatus>, fallback: string) => {
    setBusy(true);
    try {
      const saved = await change();
      onSaved(saved);
      toast.success(t('saved'), t('security'));
      onError(null);
      setSecret('');
      setCurrentSecret('');
      setMinutes(String(saved.autoLockMinutes));
    } catch (failure) {
      onError(toastMessageFrom(failure, fallback));
      toast.error(failure, fallback);
    } finally {
      setBusy(false);
    }
  };

  const configure = (event: FormEvent) => {
    event.preventDefault();
    void run(() => configureLock(secret, Number(minutes), false), SAVE_FAILED);
  };
  const disable = (event: FormEvent) => {
    event.preventDefault();
    void run(() => disableLock(currentSecret), DISABLE_FAILED);
  };

  return (
    <section className="settings-card security-card" aria-labelledby={`${ids}-title`} aria-busy={busy}>
      <h2 id={`${ids}-title`}>{t('security')}</h2>
      <p className="security-state" role="status">
        {status.enabled ? `Enabled · ${status.autoLockMinutes} min` : 'Disabled'}
      </p>
      <form className="security-form" aria-label="Enable / update app lock" onSubmit={configure}>
        <div className="settings-grid settings-grid--two">
          <div className="settings-field">
            <label htmlFor={`${ids}-secret`}>PIN or password</label>
            <input
              id={`${ids}-secret`}
              name="secret"
              type="password"
              autoComplete="new-password"
              required
              minLength={4}
              value={secret}
              onChange={(event) => setSecret(event.target.value)}
            />
          </div>
          <div className="settings-field">
            <label htmlFor={`${ids}-minutes`}>Auto-lock minutes</label>
            <input
              id={`${ids}-minutes`}
              name="autoLockMinutes"
              type="number"
              min={1}
              required
              value={minutes}
              onChange={(event) => setMinutes(event.target.value)}
            />
          </div>
        </div>
        <button type="submit" className="button button--primary" disabled={busy}>
          <Lock size={16} aria-hidden="true" />
          Enable / update app lock
        </button>
      </form>
      {status.enabled && (
        <form className="security-form" aria-label="Disable app lock" onSubmit={disable}>
          <div className="settings-field">
            <label htmlFor={`${ids}-current`}>PIN or password</label>
            <input
              id={`${ids}-current`}
              name="currentSecret"
              type="password"
              autoComplete="current-password"
              required
              value={currentSecret}
              onChange={(event) => setCurrentSecret(event.target.value)}
            />
          </div>
          <button type="submit" className="button button--danger" disabled={busy}>
            Disable app lock
          </button>
        </form>
      )}
    </section>
  );
}
