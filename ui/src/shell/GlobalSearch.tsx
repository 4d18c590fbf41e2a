import { ContactRound, FileText, LoaderCircle, PackageOpen, Receipt, Search, type LucideIcon } from 'lucide-react';
import { useEffect, useRef, useState, type KeyboardEvent } from 'react';
import { useTexts } from '../i18n/texts';
import { useLanguage } from '../i18n/useLanguage';
import { GLOBAL_SEARCH_TEXT } from './globalSearchText';
import type { Navigate } from './routes';
import { isSearchable, openDetailFor, SEARCH_DELAY_MS, searchRecords, type SearchResult } from './searchResults';
import { openRecordOn } from './searchOpenInbox';

export const GLOBAL_SEARCH_INPUT_ID = 'global-search-input';
const LIST_ID = 'global-search-results';
const optionId = (index: number) => `global-search-result-${index}`;

export interface GlobalSearchProps {
  /** The active company's id; empty when none. */
  companyId: string;
  onNavigate: Navigate;
}

interface Answer {
  /** The search (company, language, text) that this answer belongs to; null for "nothing searched". */
  key: string | null;
  results: SearchResult[];
  failed: boolean;
}

const NO_ANSWER: Answer = { key: null, results: [], failed: false };

function resultIcon(result: SearchResult): LucideIcon {
  if (result.entity === 'customer') return ContactRound;
  if (result.entity === 'item') return PackageOpen;
  return result.route === 'quotes' ? FileText : Receipt;
}

/**
 * The header's search field: finds the active company's invoices, quotes,
 * contacts and items while the user types and opens the chosen record on its
 * own screen.
 */
export function GlobalSearch({ companyId, onNavigate }: GlobalSearchProps) {
  const { locale, t } = useLanguage();
  const text = useTexts(GLOBAL_SEARCH_TEXT);
  const draftLabel = t('status.draft');
  const [query, setQuery] = useState('');
  const [open, setOpen] = useState(false);
  const [activeIndex, setActiveIndex] = useState(0);
  const [answer, setAnswer] = useState<Answer>(NO_ANSWER);
  const containerRef = useRef<HTMLDivElement>(null);

  const trimmed = query.trim();
  const searchKey = isSearchable(trimmed) ? JSON.stringify([companyId, locale, trimmed]) : null;

  // Every change of the text, company or language abandons the pending search:
  // its timer is cancelled and an answer still under way is dropped.
  useEffect(() => {
    if (searchKey === null) return undefined;
    let abandoned = false;
    const timer = setTimeout(() => {
      searchRecords(companyId, trimmed, text, draftLabel).then(
        (results) => {
          if (abandoned) return;
          setAnswer({ key: searchKey, results, failed: false });
          setActiveIndex(0);
        },
        () => {
          if (!abandoned) setAnswer({ key: searchKey, results: [], failed: true });
        },
      );
    }, SEARCH_DELAY_MS);
    return () => {
      abandoned = true;
      clearTimeout(timer);
    };
  }, [searchKey, companyId, trimmed, text, draftLabel]);

  // A pointer press outside the field and its drop-down closes the drop-down.
  useEffect(() => {
    if (!open) return undefined;
    const onPointerDown = (event: PointerEvent) => {
      if (event.target instanceof Node && containerRef.current?.contains(event.target)) return;
      setOpen(false);
    };
    document.addEventListener('pointerdown', onPointerDown);
    return () => document.removeEventListener('pointerdown', onPointerDown);
  }, [open]);

  const loading = searchKey !== null && answer.key !== searchKey;
  const failed = searchKey !== null && !loading && answer.failed;
  const results = searchKey === null ? [] : answer.results;
  const activeResult = open ? results[activeIndex] : undefined;

  let statusText: string;
  if (loading) statusText = text('loading');
  else if (failed) statusText = text('failed');
  else if (searchKey === null) statusText = text('hint');
  else if (results.length > 0) statusText = text('resultCount', { count: results.length });
  else statusText = text('empty');

  const changeQuery = (next: string) => {
    setQuery(next);
    setOpen(true);
    if (!isSearchable(next.trim())) {
      setAnswer(NO_ANSWER);
      setActiveIndex(0);
    }
  };

  const openResult = (result: SearchResult) => {
    openRecordOn(onNavigate, openDetailFor(result, trimmed));
    setQuery('');
    setAnswer(NO_ANSWER);
    setActiveIndex(0);
    setOpen(false);
  };

  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === 'Escape') {
      // The text stays (a search field would otherwise clear itself).
      event.preventDefault();
      setOpen(false);
      event.currentTarget.blur();
      return;
    }
    if (results.length === 0) return;
    if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
      event.preventDefault();
      const step = event.key === 'ArrowDown' ? 1 : -1;
      setOpen(true);
      setActiveIndex((index) => (index + step + results.length) % results.length);
    } else if (event.key === 'Enter') {
      event.preventDefault();
      const chosen = results[activeIndex] ?? results[0];
      if (chosen !== undefined) openResult(chosen);
    }
  };

  return (
    <div
      className="global-search"
      ref={containerRef}
      // Focus leaving the field and its drop-down (Tab, or a click elsewhere) closes the drop-down and its hint.
      onBlur={(event) => {
        if (event.relatedTarget instanceof Node && event.currentTarget.contains(event.relatedTarget)) return;
        setOpen(false);
      }}
    >
      <Search aria-hidden="true" />
      <label className="sr-only" htmlFor={GLOBAL_SEARCH_INPUT_ID}>
        {t('shell.searchLabel')}
      </label>
      <input
        id={GLOBAL_SEARCH_INPUT_ID}
        type="search"
        role="combobox"
        autoComplete="off"
        spellCheck={false}
        aria-autocomplete="list"
        aria-expanded={open}
        aria-controls={LIST_ID}
        aria-activedescendant={activeResult !== undefined ? optionId(activeIndex) : undefined}
        aria-keyshortcuts="Control+K Meta+K"
        placeholder={t('shell.search')}
        value={query}
        onChange={(event) => changeQuery(event.target.value)}
        onFocus={() => setOpen(true)}
        onKeyDown={onKeyDown}
      />
      {loading ? <LoaderCircle className="global-search-spinner" aria-hidden="true" /> : <kbd aria-hidden="true">Ctrl K</kbd>}
      {/* The drop-down and its list stay in the document, hidden while they
          have nothing to show, so the field's aria-controls always names an
          element that exists. */}
      <div className="global-search-popover" role="group" aria-label={text('results')} hidden={!open}>
        <p className="global-search-status" role="status">
          {open ? statusText : ''}
        </p>
        <div id={LIST_ID} role="listbox" aria-label={text('results')} hidden={!open || results.length === 0}>
          {results.map((result, index) => {
            const Icon = resultIcon(result);
            const active = index === activeIndex;
            return (
              <button
                key={result.key}
                id={optionId(index)}
                type="button"
                role="option"
                tabIndex={-1}
                aria-selected={active}
                className={active ? 'is-active' : undefined}
                // Keep focus in the field: the list is driven from it.
                onMouseDown={(event) => event.preventDefault()}
                onMouseEnter={() => setActiveIndex(index)}
                onClick={() => openResult(result)}
              >
                <span className="global-search-result-icon" aria-hidden="true">
                  <Icon />
                </span>
                <span>
                  <strong>{result.title}</strong>
                  <small>{result.meta}</small>
                  <span className="sr-only">{text('open')}</span>
                </span>
              </button>
            );
          })}
        </div>
      </div>
    </div>
  );
}
