import { Check, LayoutPanelLeft, Moon, PanelTop, Sun } from 'lucide-react';
import { useId, type ReactNode } from 'react';
import type { AppTheme, ColorTheme } from '../../api/types';
import { useApp } from '../../app/appContext';
import type { SettingsTranslate } from './settingsTexts';

interface ChoiceProps {
  selected: boolean;
  icon: ReactNode;
  title: string;
  hint?: string;
  onSelect: () => void;
}

function Choice({ selected, icon, title, hint, onSelect }: ChoiceProps) {
  return (
    <button type="button" className="appearance-choice" aria-pressed={selected} onClick={onSelect}>
      {icon}
      <span>
        <strong>{title}</strong>
        {hint !== undefined && <small>{hint}</small>}
      </span>
      {selected && <Check className="appearance-choice__check" aria-hidden="true" />}
    </button>
  );
}

/** Application theme and colour mode; both apply at once. */
export function AppearanceTab({ t }: { t: SettingsTranslate }) {
  const { bootstrap, setPreferences } = useApp();
  const ids = useId();
  const appTheme: AppTheme = bootstrap?.appTheme === 'classic' ? 'classic' : 'office';
  const theme: ColorTheme = bootstrap?.theme === 'dark' ? 'dark' : 'light';
  const choose = (input: { appTheme?: AppTheme; theme?: ColorTheme }) => {
    setPreferences(input).catch(() => undefined);
  };

  return (
    <div className="settings-form">
      <section className="settings-card" aria-labelledby={`${ids}-theme`}>
        <h2 id={`${ids}-theme`}>{t('appTheme')}</h2>
        <div className="appearance-choices" role="group" aria-labelledby={`${ids}-theme`}>
          <Choice
            selected={appTheme === 'classic'}
            icon={<LayoutPanelLeft aria-hidden="true" />}
            title={t('themeClassic')}
            hint={t('themeClassicHint')}
            onSelect={() => choose({ appTheme: 'classic' })}
          />
          <Choice
            selected={appTheme === 'office'}
            icon={<PanelTop aria-hidden="true" />}
            title={t('themeOffice')}
            hint={t('themeOfficeHint')}
            onSelect={() => choose({ appTheme: 'office' })}
          />
        </div>
      </section>
      <section className="settings-card" aria-labelledby={`${ids}-mode`}>
        <h2 id={`${ids}-mode`}>{t('colorMode')}</h2>
        <div className="appearance-choices" role="group" aria-labelledby={`${ids}-mode`}>
          <Choice
            selected={theme === 'light'}
            icon={<Sun aria-hidden="true" />}
            title={t('light')}
            onSelect={() => choose({ theme: 'light' })}
          />
          <Choice
            selected={theme === 'dark'}
            icon={<Moon aria-hidden="true" />}
            title={t('dark')}
            onSelect={() => choose({ theme: 'dark' })}
          />
        </div>
        <p className="appearance-platforms">{t('platforms')}</p>
      </section>
    </div>
  );
}
