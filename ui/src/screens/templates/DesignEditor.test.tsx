import { render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it, vi } from 'vitest';
import { useTexts } from '../../i18n/texts';
import type { LanguageCode } from '../../i18n/types';
import { AppContextHarness, bootstrapPayload, harnessActions } from '../../test/appContextHarness';
import { DesignEditor } from './DesignEditor';
import { EDITOR_TEXTS } from './templateTexts';

function Editor({ onHtmlChange }: { onHtmlChange: (html: string) => void }) {
  const t = useTexts(EDITOR_TEXTS);
  return <DesignEditor html="<h1>Invoice</h1>" css="" onHtmlChange={onHtmlChange} t={t} />;
}

function show(locale: LanguageCode = 'en') {
  const onHtmlChange = vi.fn();
  render(
    <AppContextHarness initial={bootstrapPayload({ locale })} actions={harnessActions()}>
      <Editor onHtmlChange={onHtmlChange} />
    </AppContextHarness>,
  );
  const page = document.querySelector<HTMLIFrameElement>('iframe.design-editor__frame')!.contentDocument!.body;
  return { onHtmlChange, page, user: userEvent.setup() };
}

describe('the design tools', () => {
  it.each([
    ['Layout', 'Flex', 'display', 'flex'],
    ['Layout', 'Inline', 'display', 'inline-block'],
    ['Border style', 'Dashed', 'border-style', 'dashed'],
    ['Border style', 'None', 'border-style', 'none'],
  ])('%s %s sets %s on the page when nothing is selected', async (tool, option, property, value) => {
    const { onHtmlChange, page, user } = show();
    const select = screen.getByRole('combobox', { name: tool });
    expect(select).toHaveValue(tool === 'Layout' ? 'block' : 'solid');
    await user.selectOptions(select, option);
    expect(page.style.getPropertyValue(property)).toBe(value);
    expect(onHtmlChange).toHaveBeenCalled();
  });

  it.each([
    ['zh-CN', '布局', ['块', '弹性', '网格', '行内'], '边框样式', ['实线', '虚线', '点线', '双线', '无']],
    ['ms-MY', 'Susun atur', ['Blok', 'Fleksibel', 'Grid', 'Sebaris'], 'Gaya sempadan', ['Padu', 'Sengkang', 'Titik', 'Berganda', 'Tiada']],
  ] as const)('in %s names the layouts and border styles in the language', (locale, layout, layouts, border, borders) => {
    show(locale);
    const options = (name: string) => Array.from(screen.getByRole('combobox', { name }).querySelectorAll('option'), (option) => option.textContent);
    expect(options(layout)).toEqual(layouts);
    expect(options(border)).toEqual(borders);
  });

  it('sets the border width and colour in their ranges', async () => {
    const { page, user } = show();
    const width = screen.getByRole('spinbutton', { name: 'Border width' });
    expect(width).toHaveAttribute('max', '20');
    await user.type(width, '3');
    expect(page.style.borderWidth).toBe('3px');
    expect(screen.getByLabelText('Border colour')).toHaveValue('#d6d9df');
  });

  it('offers the bulleted list beside the text tools', () => {
    show();
    expect(screen.getByRole('toolbar', { name: 'Template design tools' })).toContainElement(screen.getByRole('button', { name: 'Bulleted list' }));
  });
});
