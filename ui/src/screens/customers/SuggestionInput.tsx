import { Check } from 'lucide-react';
import { useEffect, useMemo, useRef, useState } from 'react';
import { rankSuggestions, type CodeOption } from './regions';

/** How long the menu stays after focus leaves the field, so a click on an option still lands. */
export const MENU_CLOSE_DELAY_MS = 120;

export interface SuggestionInputProps {
  id: string;
  name: string;
  label: string;
  placeholder: string;
  /** Shown under the field while no code is chosen. */
  help: string;
  noSuggestions: string;
  options: readonly CodeOption[];
  value: string;
  code: string;
  /** A typed text (code cleared) or a taken option (name and code). */
  onChange: (name: string, code: string) => void;
  /** A refusal of the field, shown under it. */
  problem?: string | null;
}

/**
 * A text field with a list of suggestions (a combobox): typing filters the
 * list and clears the chosen code; Down and Up move the highlight, Enter or
 * a click takes an option, Escape closes the list without leaving the
 * dialog.
 */
export function SuggestionInput({
  id,
  name,
  label,
  placeholder,
  help,
  noSuggestions,
  options,
  value,
  code,
  onChange,
  problem = null,
}: SuggestionInputProps) {
  const [open, setOpen] = useState(false);
  const [highlight, setHighlight] = useState(-1);
  const inputRef = useRef<HTMLInputElement>(null);
  const closeTimer = useRef<number | undefined>(undefined);
  const suggestions = useMemo(() => rankSuggestions(options, value), [options, value]);
  const listId = `${id}-suggestions`;
  const helpId = `${id}-help`;
  const errorId = `${id}-error`;

  useEffect(() => () => window.clearTimeout(closeTimer.current), []);

  // Escape closes the open list before the dialog's own Escape handling sees
  // the key (that one listens while capturing on the document; the window
  // comes first).
  useEffect(() => {
    if (!open) return undefined;
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key !== 'Escape' || event.target !== inputRef.current) return;
      event.preventDefault();
      event.stopPropagation();
      setOpen(false);
      setHighlight(-1);
    };
    window.addEventListener('keydown', onKeyDown, true);
    return () => window.removeEventListener('keydown', onKeyDown, true);
  }, [open]);

  const take = (option: CodeOption) => {
    onChange(option.name, option.code);
    setOpen(false);
    setHighlight(-1);
  };

  const onKeyDown = (event: React.KeyboardEvent<HTMLInputElement>) => {
    if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
      event.preventDefault();
      if (!open) {
        setOpen(true);
        return;
      }
      if (suggestions.length === 0) return;
      const step = event.key === 'ArrowDown' ? 1 : -1;
      setHighlight((current) => (current + step + suggestions.length) % suggestions.length);
      return;
    }
    if (event.key === 'Enter' && open) {
      const option = suggestions[highlight];
      if (option !== undefined) {
        event.preventDefault();
        take(option);
      }
    }
  };

  const described = [problem === null ? null : errorId, helpId].filter(Boolean).join(' ');
  const activeId = open && highlight >= 0 && highlight < suggestions.length ? `${id}-option-${highlight}` : undefined;

  return (
    <div className="suggestion-field">
      <label htmlFor={id}>
        <span>{label}</span>
      </label>
      <div className="suggestion-box">
        <input
          ref={inputRef}
          id={id}
          name={name}
          type="text"
          role="combobox"
          autoComplete="off"
          aria-autocomplete="list"
          aria-expanded={open}
          aria-controls={listId}
          aria-activedescendant={activeId}
          aria-describedby={described}
          aria-invalid={problem === null ? undefined : true}
          placeholder={placeholder}
          value={value}
          onFocus={() => {
            window.clearTimeout(closeTimer.current);
            setOpen(true);
          }}
          onBlur={() => {
            window.clearTimeout(closeTimer.current);
            closeTimer.current = window.setTimeout(() => {
              setOpen(false);
              setHighlight(-1);
            }, MENU_CLOSE_DELAY_MS);
          }}
          onChange={(event) => {
            onChange(event.target.value, '');
            setOpen(true);
            setHighlight(-1);
          }}
          onKeyDown={onKeyDown}
        />
        <ul id={listId} role="listbox" aria-label={label} className="suggestion-menu" hidden={!open}>
          {open && suggestions.length === 0 && (
            <li className="suggestion-empty" role="presentation">
              {noSuggestions}
            </li>
          )}
          {open &&
            suggestions.map((option, index) => {
              const current = option.code === code && code !== '';
              return (
                <li
                  key={option.code}
                  id={`${id}-option-${index}`}
                  role="option"
                  aria-selected={index === highlight}
                  className={index === highlight ? 'is-active' : undefined}
                  onMouseDown={(event) => event.preventDefault()}
                  onClick={() => take(option)}
                >
                  <span>{option.name}</span>
                  <small>{option.code.toUpperCase()}</small>
                  {current && <Check aria-hidden="true" />}
                </li>
              );
            })}
        </ul>
      </div>
      {problem !== null && (
        <small id={errorId} className="field-error">
          {problem}
        </small>
      )}
      <small id={helpId} className="field-hint">
        {code !== '' ? `${value} (${code})` : help}
      </small>
    </div>
  );
}
