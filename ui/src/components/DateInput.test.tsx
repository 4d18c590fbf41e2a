import { act, render, screen } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { DateInput } from './DateInput';

function tab(element: HTMLElement, shiftKey = false): KeyboardEvent {
  const event = new KeyboardEvent('keydown', { key: 'Tab', shiftKey, bubbles: true, cancelable: true });
  act(() => void element.dispatchEvent(event));
  return event;
}

describe('DateInput', () => {
  it('is one stop of the keyboard order, forwards and back', () => {
    render(
      <form>
        <input aria-label="Before" />
        <DateInput aria-label="Start" defaultValue="2026-12-19" />
        <DateInput aria-label="End" />
        <button type="submit">Run</button>
      </form>,
    );
    const start = screen.getByLabelText('Start');
    start.focus();
    expect(tab(start).defaultPrevented).toBe(true);
    expect(screen.getByLabelText('End')).toHaveFocus();
    tab(screen.getByLabelText('End'));
    expect(screen.getByRole('button', { name: 'Run' })).toHaveFocus();
    start.focus();
    tab(start, true);
    expect(screen.getByLabelText('Before')).toHaveFocus();
    expect(start).toHaveAttribute('type', 'date');
    expect(start).toHaveAttribute('aria-keyshortcuts', 'Alt+ArrowDown');
  });

  it('opens its calendar on Alt+Down, and lets its own key handler go first', () => {
    const own = vi.fn((event: { key: string; preventDefault: () => void }) => {
      if (event.key === 'Tab') event.preventDefault();
    });
    render(
      <>
        <DateInput aria-label="Date" onKeyDown={own} />
        <button type="button">Next</button>
      </>,
    );
    const field = screen.getByLabelText<HTMLInputElement>('Date');
    const showPicker = vi.fn();
    field.showPicker = showPicker;
    field.focus();
    act(() => void field.dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowDown', altKey: true, bubbles: true, cancelable: true })));
    expect(showPicker).toHaveBeenCalledTimes(1);
    tab(field);
    expect(own).toHaveBeenCalledTimes(2);
    expect(field).toHaveFocus();
  });
});

const sources = import.meta.glob(['../**/*.tsx', '!../**/*.test.tsx'], { query: '?raw', import: 'default', eager: true }) as Record<string, string>;

describe('the page’s date fields', () => {
  it('are all DateInput, or the document editor’s field that handles its keys the same way', () => {
    const raw = Object.entries(sources)
      .filter(([, text]) => /type=["']date["']|type:\s*'date'/.test(text))
      .map(([path]) => path);
    expect(Object.keys(sources).length).toBeGreaterThan(100);
    expect(raw.sort()).toEqual(['../screens/documents/DocumentEditorScreen.tsx', './DateInput.tsx']);
    // The editor's field gives its date inputs the same key handler.
    expect(sources['../screens/documents/editor/EditorFields.tsx']).toMatch(/options\.type === 'date' \? \{ onKeyDown: onDateFieldKeyDown/);
  });
});
