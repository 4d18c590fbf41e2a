// The app-lock card of the backup screen: the lock's state, and one form that
// sets the lock (secret, idle minutes, biometrics) while none is set, or
// removes it with the secret while one is. Its changes reach the lock screen
// at once through the lock's commands: setting the lock here locks the page.
import { Lock } from 'lucide-react';
import { useId, useState, type FormEvent } from 'react';
import type { Translate } from '../../i18n/texts';
import { toast, toastMessageFrom } from '../../lib/toast';
import { IconHeading } from '../common/PageHeading';
import { configureLock, disableLock, type BiometricStatus, type SecurityStatus } from './securityCommands';
import './lock.css';

/** The texts the card shows, looked up in the dictionary of the screen holding it. */
export type AppLockCardTextKey =
  | 'appLock'
  | 'pin'
  | 'autoLock'
  | 'minutes'
  | 'biometric'
  | 'enable'
  | 'disable'
  | 'protected'
  | 'unavailable'
  | 'securitySaved'
  | 'local'
  | 'error';

/** The idle minutes offered when a lock is set; the middle one is chosen first. */
const AUTO_LOCK_CHOICES = [1, 5, 15, 60] as const;
const DEFAULT_AUTO_LOCK = 15;

export interface AppLockCardProps {
  /** The lock's state, or null while it has not been read. */
  status: SecurityStatus | null;
  biometric: BiometricStatus | null;
  t: Translate<AppLockCardTextKey>;
  /** The class of the holding screen's cards, beside the card's own. */
  className?: string;
  /** The status answered by a change. */
  onSaved: (status: SecurityStatus) => void;
  /** The screen's error to show (null clears it). */
  onError: (message: string | null) => void;
}

export function AppLockCard({ status, biometric, t, className, onSaved, onError }: AppLockCardProps) {
  const ids = useId();
  const [secret, setSecret] = useState('');
  const [minutes, setMinutes] = useState(DEFAULT_AUTO_LOCK);
  const [useBiometrics, setUseBiometrics] = useState(false);
  const [busy, setBusy] = useState(false);

  const enabled = status?.enabled === true;
  const biometricsAvailable = biometric?.isAvailable === true;

  const submit = async (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    if (busy || status === null) return;
    setBusy(true);
    try {
      const saved = enabled ? await disableLock(secret) : await configureLock(secret, minutes, biometricsAvailable && useBiometrics);
      onSaved(saved);
      setSecret('');
      onError(null);
      toast.success(t('securitySaved'));
    } catch (failure) {
      onError(toastMessageFrom(failure, t('error')));
      toast.error(failure, t('error'));
    } finally {
      setBusy(false);
    }
  };

  const noteId = `${ids}-unavailable`;
  return (
    <section className={className === undefined ? 'app-lock-card' : `${className} app-lock-card`} aria-labelledby={`${ids}-title`} aria-busy={busy}>
      <IconHeading icon={Lock} titleId={`${ids}-title`} title={t('appLock')} hint={enabled ? t('protected') : t('local')} />
      {status !== null && (
        <form className="app-lock-form" aria-labelledby={`${ids}-title`} onSubmit={(event) => void submit(event)}>
          <div className="app-lock-field">
            <label htmlFor={`${ids}-pin`}>{t('pin')}</label>
            <input
              id={`${ids}-pin`}
              name="secret"
              type="password"
              autoComplete={enabled ? 'current-password' : 'new-password'}
              required
              minLength={4}
              value={secret}
              onChange={(event) => setSecret(event.target.value)}
            />
          </div>
          {!enabled && (
            <>
              <div className="app-lock-field">
                <label htmlFor={`${ids}-minutes`}>{t('autoLock')}</label>
                <select id={`${ids}-minutes`} name="autoLockMinutes" value={minutes} onChange={(event) => setMinutes(Number(event.target.value))}>
                  {AUTO_LOCK_CHOICES.map((choice) => (
                    <option key={choice} value={choice}>
                      {t('minutes', { count: choice })}
                    </option>
                  ))}
                </select>
              </div>
              <div className="app-lock-biometric">
                <label className="checkbox-row">
                  <input
                    type="checkbox"
                    name="biometricEnabled"
                    checked={biometricsAvailable && useBiometrics}
                    disabled={!biometricsAvailable}
                    aria-describedby={biometricsAvailable ? undefined : noteId}
                    onChange={(event) => setUseBiometrics(event.target.checked)}
                  />
                  {t('biometric')}
                </label>
                {!biometricsAvailable && (
                  <p className="app-lock-note" id={noteId}>
                    {t('unavailable')}
                  </p>
                )}
              </div>
            </>
          )}
          <button type="submit" className={enabled ? 'button button--danger' : 'button button--primary'} disabled={busy}>
            {enabled ? t('disable') : t('enable')}
          </button>
        </form>
      )}
    </section>
  );
}
