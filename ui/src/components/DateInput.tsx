// The page's date field: one stop of the keyboard order, its calendar opened
// with Alt+Down and ringed while the field has the keyboard's focus (see
// lib/dateField.ts). Every other attribute is the input's own.
import type { InputHTMLAttributes, KeyboardEvent, Ref } from 'react';
import { DATE_PICKER_SHORTCUT, onDateFieldKeyDown } from '../lib/dateField';

export type DateInputProps = Omit<InputHTMLAttributes<HTMLInputElement>, 'type'> & { ref?: Ref<HTMLInputElement> };

export function DateInput({ onKeyDown, ...props }: DateInputProps) {
  const keyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    onKeyDown?.(event);
    if (!event.defaultPrevented) onDateFieldKeyDown(event);
  };
  return <input aria-keyshortcuts={DATE_PICKER_SHORTCUT} {...props} type="date" onKeyDown={keyDown} />;
}
