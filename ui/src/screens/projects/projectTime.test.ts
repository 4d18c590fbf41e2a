import { describe, expect, it } from 'vitest';
import { clockFormat, elapsedSeconds, invoiceDates, localInputTime, manualStart, parseStoredTime, shortDuration } from './projectTime';

describe('stored times', () => {
  it.each([
    ['2026-03-01 09:00:00', Date.UTC(2026, 2, 1, 9)],
    ['2026-03-01T09:00:00', Date.UTC(2026, 2, 1, 9)],
    ['2026-03-01T09:00:00Z', Date.UTC(2026, 2, 1, 9)],
    ['2026-03-01T17:00:00+08:00', Date.UTC(2026, 2, 1, 9)],
    ['2026-03-01T04:00:00-0500', Date.UTC(2026, 2, 1, 9)],
    ['2026-03-01T09:00:00.500z', Date.UTC(2026, 2, 1, 9) + 500],
  ])('reads %s as the instant it names', (text, expected) => {
    expect(parseStoredTime(text)).toBe(expected);
  });

  it('counts whole elapsed seconds, never below zero, and zero for a start it cannot read', () => {
    const start = '2026-03-01 09:00:00';
    expect(elapsedSeconds(start, Date.UTC(2026, 2, 1, 9, 1, 5, 900))).toBe(65);
    expect(elapsedSeconds(start, Date.UTC(2026, 2, 1, 8))).toBe(0);
    expect(elapsedSeconds('yesterday', Date.UTC(2026, 2, 1, 8))).toBe(0);
  });

  it.each([
    [0, '00:00:00', '0h 0m'],
    [65, '00:01:05', '0h 1m'],
    [7500, '02:05:00', '2h 5m'],
    [360_000, '100:00:00', '100h 0m'],
  ])('writes %i seconds as %s and %s', (seconds, clock, short) => {
    expect(clockFormat(seconds)).toBe(clock);
    expect(shortDuration(seconds)).toBe(short);
  });
});

describe('invoice dates', () => {
  it('issues on the UTC date and is due thirty days later', () => {
    expect(invoiceDates(new Date(Date.UTC(2026, 0, 15, 12)))).toEqual({ issueDate: '2026-01-15', dueDate: '2026-02-14' });
  });
});

describe('the start of a manual entry', () => {
  const now = new Date(2026, 2, 10, 12, 0);

  it('sends the typed local start as a UTC instant', () => {
    const outcome = manualStart('2026-03-10T09:30', 3600, now);
    expect(outcome).toEqual({ startedAt: new Date(2026, 2, 10, 9, 30).toISOString() });
    expect('startedAt' in outcome && outcome.startedAt.endsWith('Z')).toBe(true);
  });

  it('refuses an entry that would end after now, and a start that is no time', () => {
    expect(manualStart('2026-03-10T11:30', 3600, now)).toEqual({ problem: 'future' });
    expect(manualStart('2026-03-10T11:00', 3600, now)).toEqual({ startedAt: new Date(2026, 2, 10, 11, 0).toISOString() });
    expect(manualStart('', 60, now)).toEqual({ problem: 'time' });
    expect(manualStart('10 March', 60, now)).toEqual({ problem: 'time' });
  });

  it.each(['1899-03-10T09:30', '0055-03-10T09:30', '20255-03-10T09:30', '3000-01-01T09:30'])('refuses a start on %s, a day of another era', (typed) => {
    expect(manualStart(typed, 60, new Date(3001, 0, 1))).toEqual({ problem: 'year' });
  });

  it('proposes a start the input can hold', () => {
    expect(localInputTime(new Date(2026, 2, 10, 9, 5, 59))).toBe('2026-03-10T09:05');
  });
});
