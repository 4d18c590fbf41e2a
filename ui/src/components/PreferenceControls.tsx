import { Languages, Moon, Sun } from 'lucide-react';
import { useApp } from '../app/appContext';
import { isLanguageCode, LANGUAGE_OPTIONS } from '../i18n/catalog';
import { useLanguage } from '../i18n/useLanguage';

export interface PreferenceControlsProps {
  /** The class of the label around the language select. */
  languageClassName: string;
  /** Show the languages icon before the select. */
  languageIcon?: boolean;
  /** Give the theme button a tooltip repeating its label. */
  themeTitle?: boolean;
}

const ignoreFailure = () => undefined;

/** The language select and the light/dark toggle; both apply at once as preferences. */
export function PreferenceControls({ languageClassName, languageIcon = false, themeTitle = false }: PreferenceControlsProps) {
  const { bootstrap, setPreferences } = useApp();
  const { locale, t } = useLanguage();
  const dark = bootstrap?.theme === 'dark';
  const themeLabel = t(dark ? 'shell.switchLight' : 'shell.switchDark');

  return (
    <>
      <label className={languageClassName}>
        {languageIcon && <Languages aria-hidden="true" />}
        <span className="sr-only">{t('settings.language')}</span>
        <select
          value={locale}
          onChange={(event) => {
            const next = event.target.value;
            if (isLanguageCode(next)) setPreferences({ locale: next }).catch(ignoreFailure);
          }}
        >
          {LANGUAGE_OPTIONS.map((option) => (
            <option key={option.value} value={option.value}>
              {t(option.labelKey)}
            </option>
          ))}
        </select>
      </label>
      <button
        type="button"
        className="icon-button theme-toggle"
        onClick={() => setPreferences({ theme: dark ? 'light' : 'dark' }).catch(ignoreFailure)}
        aria-label={themeLabel}
        title={themeTitle ? themeLabel : undefined}
      >
        {dark ? <Sun aria-hidden="true" /> : <Moon aria-hidden="true" />}
      </button>
    </>
  );
}
