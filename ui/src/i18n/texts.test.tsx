import { act, render, screen } from '@testing-library/react';
import { useEffect } from 'react';
import { describe, expect, it, vi } from 'vitest';
import type { BootstrapPayload } from '../api/types';
import { AppProvider } from '../app/AppProvider';
import { useApp } from '../app/appContext';
import { AppContextHarness, bootstrapPayload, harnessActions } from '../test/appContextHarness';
import { defineTexts, fillPlaceholders, incompleteTexts, useTexts } from './texts';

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
