// The lock screen over the whole application. It reads the lock's state when
// the page starts (a page that starts, or reloads, with a lock set starts
// locked), follows the "tallowen:security-changed" event, locks after the idle
// minutes, and locks when the program answers that it is locked. While locked,
// nothing of the application is rendered, and the program is told, so that it
// holds back every command but the lock screen's own.
import { Fingerprint, Lock } from 'lucide-react';
import { useCallback, useEffect, useId, useRef, useState, type FormEvent, type ReactNode } from 'react';
import { readAnswer } from '../../api/answers';
import { useApp } from '../../app/appContext';
import { markReplacedScreen } from '../../app/screenHandover';
import { arrivedStartupRead, takeStartupRead } from '../../app/startupReads';
import { StartupScreen } from '../../app/AppRouter';
import { useTexts } from '../../i18n/texts';
import { PROGRAM_LOCKED_EVENT } from '../../lib/events';
import { toastMessageFrom } from '../../lib/toast';
import { LOCK_TEXTS } from './lockTexts';
import { useLockFailureText } from './securityTexts';
import {
  SECURITY_CHANGED_EVENT,
  loadBiometricStatus,
  loadSecurityStatus,
  lockProgram,
  unlockWithBiometrics,
  unlockWithSecret,
  type BiometricStatus,
  type SecurityStatus,
} from './securityCommands';
import { useIdleLock } from './useIdleLock';
import './lock.css';

type LockState = 'reading' | 'locked' | 'open';

/**
 * The lock's state when it arrived before the first render and no lock is
 * set: the page opens at once. A set lock is read through the effect below,
 * which also tells the program.
 */
function arrivedOpenStatus(): SecurityStatus | null {
  const status = arrivedStartupRead('security_status');
  return status === undefined || status.enabled ? null : status;
}

export function AppLock({ children }: { children: ReactNode }) {
  const { bootstrap, retry, refresh } = useApp();
  const t = useTexts(LOCK_TEXTS);
  const failureText = useLockFailureText();
  const [status, setStatus] = useState<SecurityStatus | null>(arrivedOpenStatus);
  const [biometric, setBiometric] = useState<BiometricStatus | null>(null);
  const [state, setState] = useState<LockState>(status === null ? 'reading' : 'open');
  const [secret, setSecret] = useState('');
  const [error, setError] = useState('');
  const [busy, setBusy] = useState(false);
  const told = useRef(false);
  const ids = useId();

  const lock = useCallback(() => {
    markReplacedScreen();
    setState('locked');
    if (told.current) return;
    told.current = true;
    // The program also locks itself at start; a failed call changes nothing here.
    lockProgram().catch(() => undefined);
  }, []);
  const touch = useIdleLock(status, lock);

  const open = useCallback(() => {
    told.current = false;
    setState('open');
  }, []);

  // The first reading: locked exactly when a lock is set. When the state
  // cannot be read, the screen stays locked and shows why.
  useEffect(() => {
    let live = true;
    // The page's first script may have sent both reads already.
    (takeStartupRead('biometric_status') ?? loadBiometricStatus()).then(
      (answer) => live && setBiometric(answer),
      () => undefined,
    );
    (takeStartupRead('security_status') ?? loadSecurityStatus()).then(
      (answer) => {
        if (!live) return;
        setStatus(answer);
        if (answer.enabled) lock();
        else open();
      },
      (failure: unknown) => {
        if (!live) return;
        setError(toastMessageFrom(failure, t('error')));
        lock();
      },
    );
    return () => {
      live = false;
    };
    // Read once, when the page starts.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  useEffect(() => {
    const onChanged = (event: Event) => {
      // The detail is read as the status the program answers; any other shape throws.
      const changed = readAnswer('security_status', (event as CustomEvent<unknown>).detail);
      setStatus(changed);
      if (changed.enabled) lock();
      else open();
    };
    const onProgramLocked = () => lock();
    window.addEventListener(SECURITY_CHANGED_EVENT, onChanged);
    window.addEventListener(PROGRAM_LOCKED_EVENT, onProgramLocked);
    return () => {
      window.removeEventListener(SECURITY_CHANGED_EVENT, onChanged);
      window.removeEventListener(PROGRAM_LOCKED_EVENT, onProgramLocked);
    };
  }, [lock, open]);

  // Browser tests and tools see whether the page is locked.
  useEffect(() => {
    document.documentElement.setAttribute('data-app-lock', state);
    return () => document.documentElement.removeAttribute('data-app-lock');
  }, [state]);

  const unlocked = () => {
    touch();
    setSecret('');
    setError('');
    open();
    // What was refused while locked is read again.
    if (bootstrap === null) void retry();
    else void refresh();
  };

  const attempt = async (run: () => Promise<void>) => {
    setBusy(true);
    try {
      await run();
      unlocked();
    } catch (failure) {
      setError(failureText(failure, t('error')));
    } finally {
      setBusy(false);
    }
  };

  const submit = (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    void attempt(() => unlockWithSecret(secret));
  };

  if (state === 'reading') return <StartupScreen />;
  if (state === 'open') return <>{children}</>;

  const showBiometric = status?.biometricEnabled === true && biometric?.isAvailable === true;
  const errorId = `${ids}-error`;
  return (
    <main className="lock-screen">
      <section className="lock-card" aria-labelledby={`${ids}-title`}>
        <img src="/logo.png" alt="Tallowen" className="lock-logo" />
        <span className="lock-icon" aria-hidden="true">
          <Lock size={22} />
        </span>
        <h1 id={`${ids}-title`}>{t('title')}</h1>
        <p className="lock-subtitle">{t('subtitle')}</p>
        <form className="lock-form" onSubmit={submit} aria-labelledby={`${ids}-title`}>
          <label htmlFor={`${ids}-secret`}>{t('secret')}</label>
          <input
            id={`${ids}-secret`}
            name="secret"
            type="password"
            autoComplete="current-password"
            required
            autoFocus
            value={secret}
            aria-invalid={error !== ''}
            aria-describedby={error !== '' ? errorId : undefined}
            onChange={(event) => setSecret(event.target.value)}
          />
          <p className="lock-error" id={errorId} role="alert">
            {error}
          </p>
          <button type="submit" className="button button--primary" disabled={busy}>
            {t('unlock')}
          </button>
          {showBiometric && (
            <button type="button" className="button button--secondary" disabled={busy} onClick={() => void attempt(unlockWithBiometrics)}>
              <Fingerprint size={18} aria-hidden="true" />
              {t('biometric')}
            </button>
          )}
        </form>
        <p className="lock-note">{t('local')}</p>
      </section>
    </main>
  );
}
