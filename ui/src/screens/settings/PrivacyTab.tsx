// The Data & privacy tab of the settings screen: where the company's data
// lives, with the way to the backup screen and to the template library.
import { DatabaseBackup, FileCode2, ShieldCheck } from 'lucide-react';
import { useId } from 'react';
import type { Navigate } from '../../shell/routes';
import type { SettingsTranslate } from './settingsTexts';

export interface PrivacyTabProps {
  t: SettingsTranslate;
  onNavigate?: Navigate;
}

export function PrivacyTab({ t, onNavigate }: PrivacyTabProps) {
  const ids = useId();
  return (
    <section className="settings-card privacy-settings" aria-labelledby={`${ids}-title`}>
      <h2 id={`${ids}-title`}>
        <ShieldCheck size={18} aria-hidden="true" />
        {t('tabPrivacy')}
      </h2>
      <p className="privacy-note">{t('privacyNote')}</p>
      <div className="privacy-actions">
        <button type="button" className="button button--primary" onClick={() => onNavigate?.('backup')}>
          <DatabaseBackup size={16} aria-hidden="true" />
          {t('privacyBackup')}
        </button>
        <button type="button" className="button button--secondary" onClick={() => onNavigate?.('templates')}>
          <FileCode2 size={16} aria-hidden="true" />
          {t('privacyTemplates')}
        </button>
      </div>
    </section>
  );
}
