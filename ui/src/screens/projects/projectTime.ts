// Times of the projects screen: stored start and end texts read as instants,
// live elapsed seconds, the clock and short duration forms, the dates an
// invoice draft is made with, and the start of a manual entry.
import { entryDateProblem } from '../../lib/entryDate';

const OFFSET = /(?:z|[+-]\d{2}:?\d{2})$/i;

/**
 * Milliseconds of a stored time text, or NaN: the database form
 * "YYYY-MM-DD HH:MM:SS" (UTC) and offset date-times alike.
 */
export function parseStoredTime(text: string): number {
  let value = text.includes('T') ? text : text.replace(' ', 'T');
  if (!OFFSET.test(value)) value = `${value}Z`;
  return Date.parse(value);
}

/** Whole seconds from the start text to `nowMs`, never below 0; 0 when the start does not parse. */
export function elapsedSeconds(startText: string, nowMs: number): number {
  const start = parseStoredTime(startText);
  if (Number.isNaN(start)) return 0;
  return Math.max(0, Math.floor((nowMs - start) / 1000));
}

const two = (value: number) => String(value).padStart(2, '0');

/** "HH:MM:SS", hours with as many digits as they need. */
export function clockFormat(totalSeconds: number): string {
  const seconds = Math.max(0, Math.floor(totalSeconds));
  return `${two(Math.floor(seconds / 3600))}:${two(Math.floor((seconds % 3600) / 60))}:${two(seconds % 60)}`;
}

/** "2h 5m". */
export function shortDuration(totalSeconds: number): string {
  const seconds = Math.max(0, Math.floor(totalSeconds));
  return `${Math.floor(seconds / 3600)}h ${Math.floor((seconds % 3600) / 60)}m`;
}

/** The UTC calendar date of an instant, "YYYY-MM-DD". */
export function utcDate(date: Date): string {
  return date.toISOString().slice(0, 10);
}

/** Issue date (today in UTC) and due date (the UTC date of now plus 30 local calendar days) of a project's invoice draft. */
export function invoiceDates(now: Date): { issueDate: string; dueDate: string } {
  const due = new Date(now.getTime());
  due.setDate(due.getDate() + 30);
  return { issueDate: utcDate(now), dueDate: utcDate(due) };
}

/** A local date and time as a datetime-local input holds it, to the minute. */
export function localInputTime(date: Date): string {
  return `${date.getFullYear()}-${two(date.getMonth() + 1)}-${two(date.getDate())}T${two(date.getHours())}:${two(date.getMinutes())}`;
}

/**
 * The start of a manual entry typed in a datetime-local input, as the ISO
 * UTC text sent to the program, or why it cannot be sent: it is not a time,
 * its day (as sent) is not one a person may enter (lib/entryDate), or the
 * entry would end after `now`.
 */
export function manualStart(inputText: string, durationSeconds: number, now: Date): { startedAt: string } | { problem: 'time' | 'year' | 'future' } {
  if (!/^\d{4,}-\d{2}-\d{2}T\d{2}:\d{2}(:\d{2})?$/.test(inputText)) return { problem: 'time' };
  if (entryDateProblem(inputText.slice(0, inputText.indexOf('T'))) === 'year') return { problem: 'year' };
  const start = new Date(inputText);
  if (Number.isNaN(start.getTime())) return { problem: 'time' };
  // The day as sent, in UTC, is held to the same years (just after midnight
  // on 1 January 1900 east of Greenwich is still 1899 there).
  if (entryDateProblem(start.toISOString().slice(0, 10)) !== null) return { problem: 'year' };
  if (start.getTime() + durationSeconds * 1000 > now.getTime()) return { problem: 'future' };
  return { startedAt: start.toISOString() };
}
