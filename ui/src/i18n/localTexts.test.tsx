import { act, render, screen } from '@testing-library/react';
import { useEffect } from 'react';
import { describe, expect, it, vi } from 'vitest';
import type { BootstrapPayload } from '../api/types';
import { AppProvider } from '../app/AppProvider';
import { useApp } from '../app/appContext';
import { defineLocalTexts, incompleteLocalTexts, useLocalTexts } from './localTexts';

const client = vi.hoisted(() => ({
  getBootstrap: vi.fn(),
  createCompany: vi.fn(),
  setActiveCompany: vi.fn(),
  updatePreferences: vi.fn(),
}));
vi.mock('../api/client', () => client);

const SAMPLE = defineLocalTexts({
  en: { home: 'Home', view: 'View' },
  'zh-CN': { home: '开始', view: '视图' },
  'ms-MY': { home: 'Utama', view: 'Paparan' },
});

describe('local three-language tables', () => {
  it('report keys that a language lacks or leaves blank', () => {
    expect(incompleteLocalTexts(SAMPLE)).toEqual([]);
    expect(incompleteLocalTexts({ en: { a: 'A', b: 'B' }, 'zh-CN': { a: ' ' }, 'ms-MY': { a: 'A', b: 'B', c: 'C' } })).toEqual([
      'en: c',
      'zh-CN: a',
      'zh-CN: b',
      'zh-CN: c',
    ]);
  });

  it('follow the user’s language, English before the payload arrives', async () => {
    let resolveLoad!: (payload: BootstrapPayload) => void;
    client.getBootstrap.mockReturnValueOnce(new Promise((resolve) => (resolveLoad = resolve)));
    let app!: ReturnType<typeof useApp>;
    function Ribbon() {
      const texts = useLocalTexts(SAMPLE);
      const current = useApp();
      useEffect(() => {
        app = current;
      });
      return <p>{texts.home}</p>;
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
