import { act, render, screen } from '@testing-library/react';
import { useEffect } from 'react';
import { describe, expect, it, vi } from 'vitest';
import type { BootstrapPayload } from '../api/types';
import { AppProvider } from '../app/AppProvider';
import { useApp } from '../app/appContext';
import { AppContextHarness, bootstrapPayload, harnessActions } from '../test/appContextHarness';
import { translate, type MessageKey } from './catalog';
import type { LanguageCode } from './types';
import { defineTexts, fillPlaceholders, incompleteTexts, lookupText, useTexts } from './texts';
import { GLOBAL_SEARCH_TEXT } from '../shell/globalSearchText';

const client = vi.hoisted(() => ({
  getBootstrap: vi.fn(),
  createCompany: vi.fn(),
  setActiveCompany: vi.fn(),
  updatePreferences: vi.fn(),
}));
vi.mock('../api/client', () => client);

const SAMPLE = defineTexts({
  en: { home: 'Home', view: 'View' },
  'zh-CN': { home: '开始', view: '视图' },
  'ms-MY': { home: 'Utama', view: 'Paparan' },
});

describe('text tables', () => {
  it('report keys that a language lacks or leaves blank', () => {
    expect(incompleteTexts(SAMPLE)).toEqual([]);
    expect(incompleteTexts({ en: { a: 'A', b: 'B' }, 'zh-CN': { a: ' ' }, 'ms-MY': { a: 'A', b: 'B', c: 'C' } })).toEqual([
      'en: c',
      'zh-CN: a',
      'zh-CN: b',
      'zh-CN: c',
    ]);
  });

  it('fill placeholders in the order given and leave the unknown ones', () => {
    expect(fillPlaceholders('{count} of {total} in {name}', { count: 3, name: 'Acme' })).toBe('3 of {total} in Acme');
    expect(fillPlaceholders('{a}{a}', { a: 'x' })).toBe('xx');
  });

  it('count in the singular and plural forms of each language', () => {
    const cases: [LanguageCode, MessageKey, number, string][] = [
      ['en', 'contactGroups.groupCount', 1, '1 group'],
      ['en', 'contactGroups.groupCount', 2, '2 groups'],
      ['en', 'contactGroups.groupCount', 0, '0 groups'],
      ['en', 'onboarding.templateCount', 1, '1 template'],
      ['en', 'credits.templateCount', 1, '1 template'],
      ['en', 'credits.templateCount', 12, '12 templates'],
      ['en', 'contactGroups.memberCount', 1, '1 contact'],
      ['en', 'contactGroups.selectedCount', 1, '1 contact selected'],
      ['zh-CN', 'contactGroups.groupCount', 1, '1 个群组'],
      ['zh-CN', 'onboarding.templateCount', 3, '3 个模板'],
      ['ms-MY', 'contactGroups.groupCount', 1, '1 kumpulan'],
      ['ms-MY', 'credits.templateCount', 1, '1 templat'],
    ];
    for (const [language, key, count, expected] of cases) expect(translate(language, key, { count }), `${language} ${key} ${count}`).toBe(expected);
    const results: [LanguageCode, number, string][] = [
      ['en', 1, '1 search result'],
      ['en', 4, '4 search results'],
      ['zh-CN', 1, '1 个搜索结果'],
      ['ms-MY', 1, '1 hasil carian'],
    ];
    for (const [language, count, expected] of results) expect(lookupText(GLOBAL_SEARCH_TEXT, language, 'resultCount', { count })).toBe(expected);
  });

  it('demand every key in every language and refuse unknown keys at compile time', () => {
    // @ts-expect-error the Malay table lacks "view".
    defineTexts({ en: { home: 'Home', view: 'View' }, 'zh-CN': { home: '开始', view: '视图' }, 'ms-MY': { home: 'Utama' } });
    function Probe() {
      const t = useTexts(SAMPLE);
      // @ts-expect-error "edit" is not a key of the table; should a cast let it through, the key shows.
      return <p>{t('edit')}</p>;
    }
    render(
      <AppContextHarness initial={bootstrapPayload({ locale: 'ms-MY' })} actions={harnessActions()}>
        <Probe />
      </AppContextHarness>,
    );
    expect(screen.getByText('edit')).toBeInTheDocument();
  });

  it('follow the user’s language, English before the payload arrives', async () => {
    let resolveLoad!: (payload: BootstrapPayload) => void;
    client.getBootstrap.mockReturnValueOnce(new Promise((resolve) => (resolveLoad = resolve)));
    let app!: ReturnType<typeof useApp>;
    function Ribbon() {
      const t = useTexts(SAMPLE);
      const current = useApp();
      useEffect(() => {
        app = current;
      });
      return <p>{t('home')}</p>;
    }
    render(
      <AppProvider>
        <Ribbon />
      </AppProvider>,
    );
    expect(screen.getByText('Home')).toBeInTheDocument();
    await act(async () =>
      resolveLoad({
        activeCompanyId: 'c1', companies: [], dashboard: null, platform: 'linux', appVersion: '0.1.0',
        locale: 'zh-CN', theme: 'light', appTheme: 'office',
      }),
    );
    expect(screen.getByText('开始')).toBeInTheDocument();
    expect(app.bootstrap?.locale).toBe('zh-CN');
  });
});
