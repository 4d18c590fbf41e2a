// The card of the Settings page's Notifications tab: desktop notifications on
// or off, the categories and their windows, saved as the user changes them
// (one save at a time), and a test notification.
import { Bell, BellRing } from 'lucide-react';
import { useEffect, useId, useRef, useState } from 'react';
import { useCommandQuery } from '../../api/useCommandQuery';
import { useTexts } from '../../i18n/texts';
import type { AutosaveStatus } from '../../lib/autosave';
import { toast, toastMessageFrom } from '../../lib/toast';
import { useAutosave } from '../../lib/useAutosave';
import {
  OPTION_ROWS,
  loadNotificationSettings,
  mergeSavedSettings,
  PermissionRefusal,
  permissionLabel,
  saveNotificationSettings,
  testNotification,
  type NotificationSettings,
  type WindowField,
} from './notificationSettings';
import { NOTIFICATION_TEXTS } from './notificationTexts';
import './notifications.css';

const STATUS_TEXT = {
  idle: 'autoSave',
  waiting: 'waiting',
  saving: 'saving',
  saved: 'saved',
  error: 'saveError',
} as const satisfies Record<AutosaveStatus, string>;

interface WindowInputProps {
  id: string;
  label: string;
  value: number;
  min: number;
  max: number;
  onValue: (value: number) => void;
}

/** A window field: the text as typed stays; each whole number typed is handed on. */
function WindowInput({ id, label, value, min, max, onValue }: WindowInputProps) {
  const [text, setText] = useState(String(value));
  const [shown, setShown] = useState(value);
  if (shown !== value) {
    setShown(value);
    if (Number(text) !== value || text.trim() === '') setText(String(value));
  }
  return (
    <input
      id={id}
      type="number"
      aria-label={label}
      min={min}
      max={max}
      step={1}
      value={text}
      onChange={(event) => {
        const typed = event.target.value;
        setText(typed);
        const number = Number(typed);
        if (typed.trim() !== '' && Number.isSafeInteger(number)) onValue(number);
      }}
    />
  );
}

export function NotificationSettingsCard({ companyId }: { companyId: string }) {
  const t = useTexts(NOTIFICATION_TEXTS);
  const ids = useId();
  const [error, setError] = useState<string | null>(null);
  const [testing, setTesting] = useState(false);
  /** The switch was turned back off after a refused permission: that save keeps the reason shown. */
  const switchedOff = useRef(false);

  const autosave = useAutosave<NotificationSettings>({
    save: (settings) => saveNotificationSettings(settings, t('permissionFailed')),
    merge: mergeSavedSettings,
    onSaved: () => {
      if (switchedOff.current) switchedOff.current = false;
      else setError(null);
    },
    onError: (failure) => {
      setError(toastMessageFrom(failure, t('failed')));
      toast.error(failure, t('failed'));
      // Notifications the system does not allow are not left switched on:
      // the switch goes back off (the rest of the change is saved) and the
      // badge shows the permission answered.
      if (failure instanceof PermissionRefusal) {
        switchedOff.current = true;
        autosave.update((current) => ({ ...current, enabled: false, permissionState: failure.permissionState }));
      }
    },
  });
  const { reset } = autosave;

  const query = useCommandQuery(companyId, () => loadNotificationSettings(companyId));
  const loaded = query.data ?? null;
  useEffect(() => reset(loaded), [loaded, reset]);
  const loadError = query.error === null ? null : toastMessageFrom(query.error, t('failed'));

  const settings = autosave.value;
  const shownError = error ?? loadError;

  const change = (patch: Partial<NotificationSettings>) => {
    setError(null);
    autosave.update((current) => ({ ...current, ...patch }));
  };
  const setWindow = (field: WindowField, value: number) => change({ [field]: value });

  const runTest = async () => {
    if (settings === null) return;
    setError(null);
    setTesting(true);
    try {
      const fresh = await testNotification(settings, t('permissionFailed'));
      reset(fresh);
      toast.success(t('tested'), t('title'));
    } catch (failure) {
      setError(toastMessageFrom(failure, t('permissionFailed')));
      toast.error(failure, t('permissionFailed'));
    } finally {
      setTesting(false);
    }
  };

  const errorArea = shownError !== null && (
    <p className="form-error notification-error" role="alert">
      {shownError}
    </p>
  );

  // The card is a region named by its title and introduction: its title alone
  // is the name of the page's toast region too, and two regions of one name
  // cannot be told apart. Until the settings come it is no region at all.
  if (settings === null) {
    return (
      <div className="settings-card notification-card" aria-busy="true">
        <div className="notification-heading">
          <Bell aria-hidden="true" />
          <h2 id={`${ids}-title`}>{t('title')}</h2>
        </div>
        {errorArea}
      </div>
    );
  }

  const testDisabled = testing || (autosave.status !== 'idle' && autosave.status !== 'saved');
  return (
    <section
      className="settings-card notification-card"
      aria-labelledby={`${ids}-title ${ids}-intro`}
      onBlur={() => autosave.flush()}
    >
      <div className="notification-heading">
        <Bell aria-hidden="true" />
        <div>
          <h2 id={`${ids}-title`}>{t('title')}</h2>
          <p id={`${ids}-intro`}>{t('intro')}</p>
        </div>
        <span className={`notification-permission notification-permission--${settings.permissionState}`}>
          {t('permission')}: {t(permissionLabel(settings.permissionState))}
        </span>
      </div>

      <label className="notification-master">
        <input type="checkbox" name="enabled" checked={settings.enabled} onChange={(event) => change({ enabled: event.target.checked })} />
        <span>
          <strong>{t('master')}</strong>
          <small>{t('activation')}</small>
        </span>
      </label>

      <ul className="notification-options">
        {OPTION_ROWS.map((row) => (
          <li key={row.key} className="notification-option">
            <label>
              <input type="checkbox" name={row.key} checked={settings[row.key]} onChange={(event) => change({ [row.key]: event.target.checked })} />
              <span>
                <strong>{t(row.label)}</strong>
                <small>{t(row.hint)}</small>
              </span>
            </label>
            {row.window !== undefined && (
              <span className="notification-window">
                <WindowInput
                  id={`${ids}-${row.window.field}`}
                  label={t(row.label)}
                  value={settings[row.window.field]}
                  min={row.window.min}
                  max={row.window.max}
                  onValue={(value) => row.window !== undefined && setWindow(row.window.field, value)}
                />
                <span>{t(row.window.unit)}</span>
              </span>
            )}
          </li>
        ))}
      </ul>

      <p className="notification-audit">
        <BellRing aria-hidden="true" />
        <span>
          <strong>{t('audit')}</strong> {t('auditHint')}
        </span>
      </p>
      {errorArea}
      <footer className="autosave-footer notification-footer">
        <span className={`autosave-status autosave-status--${autosave.status}`} role="status">
          {t(STATUS_TEXT[autosave.status])}
        </span>
        <button type="button" className="button button--secondary" disabled={testDisabled} onClick={() => void runTest()}>
          {t('test')}
        </button>
      </footer>
    </section>
  );
}
