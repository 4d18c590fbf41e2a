import { useEffect, useRef, useState, type KeyboardEvent } from 'react';

/** How long typing pauses before the field searches. */
export const COMBOBOX_SEARCH_DELAY_MS = 180;
/** How long the list stays after focus leaves the field, so a click on an option still lands. */
const CLOSE_DELAY_MS = 150;

export interface ComboboxOption {
  key: string;
  label: string;
  detail?: string;
}

export interface SearchComboboxProps {
  id: string;
  /** The accessible name of the field. */
  label: string;
  value: string;
  disabled?: boolean;
  placeholder?: string;
  className?: string;
  /** Looks options up for a typed text (called after a pause in typing; the latest answer wins). */
  search: (text: string) => Promise<ComboboxOption[]>;
  /** Options added after the found ones (such as "Create …"), given the found ones. */
  extraOptions?: (found: readonly ComboboxOption[], text: string) => ComboboxOption[];
  onType: (text: string) => void;
  onPick: (option: ComboboxOption) => void;
  /** Enter without a highlighted option, or focus leaving the field after typing. */
  onCommit?: (text: string, found: readonly ComboboxOption[]) => void;
  /** Shown as the list's only line while the search finds nothing. */
  emptyText?: string;
  /** The table cell the field is (data-line and data-column, for moving between cells). */
  cell?: { line: number; column: string };
  /** The most characters the field takes. */
  maxLength?: number;
}

/**
 * A text field that searches while the user types and offers what it finds
 * (a combobox): Down and Up move the highlight, Enter takes the highlighted
 * option (or commits the typed text), Escape closes the list, a click takes
 * an option. Leaving the field after typing commits the text.
 */
export function SearchCombobox({
  id,
  label,
  value,
  disabled = false,
  placeholder,
  className,
  search,
  extraOptions,
  onType,
  onPick,
  onCommit,
  emptyText,
  cell,
  maxLength,
}: SearchComboboxProps) {
  const [open, setOpen] = useState(false);
  const [typed, setTyped] = useState(false);
  const [highlight, setHighlight] = useState(-1);
  const [found, setFound] = useState<{ text: string; options: ComboboxOption[] }>({ text: '', options: [] });
  const closeTimer = useRef<number | undefined>(undefined);
  const latestSearch = useRef(search);
  useEffect(() => {
    latestSearch.current = search;
  });
  const listId = `${id}-options`;
  const text = value.trim();

  useEffect(() => () => window.clearTimeout(closeTimer.current), []);

  // Searches after a pause in typing; an answer for an older text is dropped.
  useEffect(() => {
    if (!open || text === '') return undefined;
    let abandoned = false;
    const timer = window.setTimeout(() => {
      latestSearch.current(text).then(
        (options) => {
          if (!abandoned) setFound({ text, options });
        },
        () => {
          if (!abandoned) setFound({ text, options: [] });
        },
      );
    }, COMBOBOX_SEARCH_DELAY_MS);
    return () => {
      abandoned = true;
      window.clearTimeout(timer);
    };
  }, [open, text]);

  const current = found.text === text ? found.options : [];
  const options = text === '' ? [] : [...current, ...(extraOptions?.(current, text) ?? [])];
  const shown = open && text !== '' && (options.length > 0 || emptyText !== undefined);
  const active = highlight >= 0 && highlight < options.length ? highlight : -1;

  const pick = (option: ComboboxOption) => {
    setOpen(false);
    setTyped(false);
    setHighlight(-1);
    onPick(option);
  };

  const commit = () => {
    setOpen(false);
    setHighlight(-1);
    if (!typed) return;
    setTyped(false);
    onCommit?.(value, current);
  };

  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
      if (options.length === 0) return;
      event.preventDefault();
      setOpen(true);
      const step = event.key === 'ArrowDown' ? 1 : -1;
      setHighlight((index) => (index < 0 ? (step > 0 ? 0 : options.length - 1) : (index + step + options.length) % options.length));
    } else if (event.key === 'Enter') {
      const chosen = shown && active >= 0 ? options[active] : undefined;
      if (chosen !== undefined) {
        event.preventDefault();
        event.stopPropagation();
        pick(chosen);
      } else if (typed) {
        event.preventDefault();
        event.stopPropagation();
        commit();
      }
    } else if (event.key === 'Escape' && shown) {
      event.preventDefault();
      event.stopPropagation();
      setOpen(false);
    }
  };

  return (
    <div className={`search-combobox${className === undefined ? '' : ` ${className}`}`}>
      <input
        id={id}
        type="text"
        role="combobox"
        autoComplete="off"
        aria-label={label}
        data-line={cell?.line}
        data-column={cell?.column}
        aria-autocomplete="list"
        aria-expanded={shown}
        aria-controls={listId}
        aria-activedescendant={shown && active >= 0 ? `${id}-option-${active}` : undefined}
        placeholder={placeholder}
        maxLength={maxLength}
        value={value}
        disabled={disabled}
        onChange={(event) => {
          setTyped(true);
          setOpen(true);
          setHighlight(-1);
          onType(event.target.value);
        }}
        onKeyDown={onKeyDown}
        onFocus={() => window.clearTimeout(closeTimer.current)}
        onBlur={() => {
          closeTimer.current = window.setTimeout(commit, CLOSE_DELAY_MS);
        }}
      />
      <ul id={listId} role="listbox" aria-label={label} className="search-combobox-list" hidden={!shown}>
        {shown && options.length === 0 && emptyText !== undefined && <li className="search-combobox-empty">{emptyText}</li>}
        {shown &&
          options.map((option, index) => (
            <li
              key={option.key}
              id={`${id}-option-${index}`}
              role="option"
              aria-selected={index === active}
              className={index === active ? 'is-active' : undefined}
              onMouseDown={(event) => event.preventDefault()}
              onMouseEnter={() => setHighlight(index)}
              onClick={() => pick(option)}
            >
              <strong>{option.label}</strong>
              {option.detail !== undefined && option.detail !== '' && <small>{option.detail}</small>}
            </li>
          ))}
      </ul>
    </div>
  );
}
