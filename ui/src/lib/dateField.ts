// A date field is one stop of the keyboard order. The web view's date input
// takes a Tab for each of its parts (day, month, year) and one for its
// calendar button: here Tab and Shift+Tab leave the field at once, the arrow
// keys move between its parts and change them, and Alt+Down opens its
// calendar (the stylesheet rings the calendar button while the field has the
// keyboard's focus).
import type { KeyboardEvent } from 'react';
import { tabStopBeside } from './focus';

/** The keyboard shortcut that opens a date field's calendar, as aria-keyshortcuts names it. */
export const DATE_PICKER_SHORTCUT = 'Alt+ArrowDown';

/** The key handler of a date input (see above). */
export function onDateFieldKeyDown(event: KeyboardEvent<HTMLInputElement>): void {
  const input = event.currentTarget;
  if (event.key === 'Tab' && !event.altKey && !event.ctrlKey && !event.metaKey) {
    const next = tabStopBeside(input, event.shiftKey);
    if (next === null) return;
    event.preventDefault();
    next.focus();
    return;
  }
  if (event.key === 'ArrowDown' && event.altKey && typeof input.showPicker === 'function') {
    event.preventDefault();
    try {
      input.showPicker();
    } catch {
      // A disabled or read-only field has no calendar to show.
    }
  }
}
