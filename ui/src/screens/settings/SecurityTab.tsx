// The Security tab of the settings screen: the application lock's state, a
// form that sets the lock or replaces its secret (without asking for the
// current one), and, while a lock is set, a form that removes it. A change
// made here reaches the lock screen and its idle timer at once, through the
// lock's commands: setting or replacing the lock locks the page.
import { Lock } from 'lucide-react';
import { useId, useState, type FormEvent } from 'react';
import { useTexts } from '../../i18n/texts';
import { toast } from '../../lib/toast';
import { configureLock, disableLock, LOCK_TEXTS, SECURITY_TEXTS, useLockFailureText, type SecurityStatus } from '../security';
import type { SettingsTranslate } from './settingsTexts';

export interface SecurityTabProps {
  status: SecurityStatus;
  t: SettingsTranslate;
  /** The status answered by a change. */
  onSaved: (status: SecurityStatus) => void;
  /** The page error to show (null clears it). */
  onError: (message: string | null) => void;
}

export function SecurityTab({ status, t, onSaved, onError }: SecurityTabProps) {
  const ids = useId();
  const own = useTexts(SECURITY_TEXTS);
  const lockTexts = useTexts(LOCK_TEXTS);
  const failureText = useLockFailureText();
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
      const message = failureText(failure, fallback);
      onError(message);
      toast.error({ message }, fallback);
    } finally {
      setBusy(false);
    }
  };

  const configure = (event: FormEvent) => {
    event.preventDefault();
    void run(() => configureLock(secret, Number(minutes), false), own('saveFailed'));
  };
  const disable = (event: FormEvent) => {
    event.preventDefault();
    void run(() => disableLock(currentSecret), own('disableFailed'));
  };

  return (
    <section className="settings-card security-card" aria-labelledby={`${ids}-title`} aria-busy={busy}>
      <h2 id={`${ids}-title`}>{t('security')}</h2>
      <p className="security-state" role="status">
        {status.enabled ? own('enabled', { minutes: status.autoLockMinutes }) : own('disabled')}
      </p>
      <form className="security-form" aria-label={own('configure')} onSubmit={configure}>
        <div className="settings-grid settings-grid--two">
          <div className="settings-field">
            <label htmlFor={`${ids}-secret`}>{lockTexts('secret')}</label>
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
            <label htmlFor={`${ids}-minutes`}>{own('autoLockMinutes')}</label>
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
          {own('configure')}
        </button>
      </form>
      {status.enabled && (
        <form className="security-form" aria-label={own('disable')} onSubmit={disable}>
          <div className="settings-field">
            <label htmlFor={`${ids}-current`}>{lockTexts('secret')}</label>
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
            {own('disable')}
          </button>
        </form>
      )}
    </section>
  );
}
