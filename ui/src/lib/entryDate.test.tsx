import { renderHook } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { AppContextHarness, bootstrapPayload, harnessActions } from '../test/appContextHarness';
import { entryDateProblem, useEntryDateRefusal } from './entryDate';

describe('entered dates', () => {
  it.each([
    ['2000-01-01', null],
    ['2999-12-31', null],
    ['2024-02-29', null],
    ['1899-12-31', 'year'],
    ['1900-01-01', null],
    ['3000-01-01', 'year'],
    ['1899-03-14', 'year'],
    ['0055-03-14', 'year'],
    ['0002-03-14', 'year'],
    ['0000-02-29', 'year'],
    ['20255-03-14', 'year'],
    ['2023-02-29', 'invalid'],
    ['1925-02-30', 'invalid'],
    ['20255-13-01', 'invalid'],
    ['202-03-14', 'invalid'],
    ['2025-3-14', 'invalid'],
    ['14/03/2025', 'invalid'],
    ['', 'missing'],
    ['  ', 'missing'],
  ] as const)('%j is %s', (text, problem) => {
    expect(entryDateProblem(text)).toBe(problem);
  });

  it.each([
    ['en', 'Use a date between 1900 and 2999.'],
    ['zh-CN', '请使用 1900 年至 2999 年之间的日期。'],
    ['ms-MY', 'Gunakan tarikh antara 1900 dan 2999.'],
  ] as const)('refuses a year typed wrong in %s, and a blank date only when it is required', (locale, sentence) => {
    const { result } = renderHook(() => useEntryDateRefusal(), {
      wrapper: ({ children }) => (
        <AppContextHarness initial={bootstrapPayload({ locale })} actions={harnessActions()}>
          {children}
        </AppContextHarness>
      ),
    });
    expect(result.current('1899-03-14')).toBe(sentence);
    expect(result.current('2025-03-14')).toBeNull();
    expect(result.current('', { optional: true })).toBeNull();
    expect(result.current('')).not.toBeNull();
  });
});
