import { Bold, Italic, List, Underline } from 'lucide-react';
import { useEffect, useRef, type DragEvent, type ReactNode } from 'react';
import { editorValue, initialEditorHtml, insertedHtml, type RichTextValue } from './richText';
import type { SettingsTranslate } from './settingsTexts';

export interface RichTextEditorProps {
  id: string;
  label: string;
  /** The stored HTML; when absent, the plain text starts the editor as one paragraph. */
  html: string | null;
  plainText: string | null;
  t: SettingsTranslate;
  error?: string | null;
  onChange: (value: RichTextValue) => void;
  onBlur: () => void;
}

const BLOCK_FORMATS = [
  { value: 'p', key: 'paragraph' },
  { value: 'h2', key: 'heading2' },
  { value: 'h3', key: 'heading3' },
  { value: 'blockquote', key: 'quote' },
] as const;

const FONT_FAMILIES = ['Arial', 'Georgia', 'Verdana', 'Tahoma', 'Courier New'] as const;

/** Font sizes of the editing command (1 to 7). */
const FONT_SIZES = [
  { value: '2', key: 'sizeSmall' },
  { value: '3', key: 'sizeNormal' },
  { value: '5', key: 'sizeLarge' },
  { value: '6', key: 'sizeExtraLarge' },
] as const;

/**
 * A formatted-text field: an editable area with a toolbar. It reports the
 * HTML and its plain text after every input and toolbar action; a value that
 * arrives from outside replaces the content only while the area is not
 * focused, so a save never moves the caret.
 */
export function RichTextEditor({ id, label, html, plainText, t, error, onChange, onBlur }: RichTextEditorProps) {
  const editorRef = useRef<HTMLDivElement>(null);
  const savedRange = useRef<Range | null>(null);
  const labelId = `${id}-label`;

  useEffect(() => {
    const editor = editorRef.current;
    if (editor === null || document.activeElement === editor) return;
    const next = initialEditorHtml(html, plainText);
    if (editor.innerHTML !== next) editor.innerHTML = next;
  }, [html, plainText]);

  const report = () => {
    if (editorRef.current !== null) onChange(editorValue(editorRef.current));
  };

  const rememberSelection = () => {
    const selection = document.getSelection();
    const editor = editorRef.current;
    if (selection === null || selection.rangeCount === 0 || editor === null) return;
    const range = selection.getRangeAt(0);
    if (editor.contains(range.commonAncestorContainer)) savedRange.current = range.cloneRange();
  };

  const run = (command: string, value?: string) => {
    const editor = editorRef.current;
    if (editor === null) return;
    editor.focus();
    const selection = document.getSelection();
    if (savedRange.current !== null && selection !== null) {
      selection.removeAllRanges();
      selection.addRange(savedRange.current);
    }
    if (typeof document.execCommand === 'function') {
      document.execCommand('styleWithCSS', false, 'true');
      document.execCommand(command, false, value);
    }
    rememberSelection();
    report();
  };

  /** Puts pasted or dropped content, sanitised, where the caret is. */
  const insert = (data: DataTransfer | null) => {
    const editor = editorRef.current;
    const html = insertedHtml(data);
    if (editor === null || html === '') return;
    const done = typeof document.execCommand === 'function' && document.execCommand('insertHTML', false, html);
    if (!done) {
      const selection = document.getSelection();
      const range = selection !== null && selection.rangeCount > 0 ? selection.getRangeAt(0) : null;
      const inside = range !== null && editor.contains(range.commonAncestorContainer);
      const fragment = document.createRange().createContextualFragment(html);
      if (inside) {
        range.deleteContents();
        range.insertNode(fragment);
        range.collapse(false);
      } else {
        editor.append(fragment);
      }
    }
    rememberSelection();
    report();
  };

  const drop = (event: DragEvent<HTMLDivElement>) => {
    event.preventDefault();
    const point = document.caretRangeFromPoint?.(event.clientX, event.clientY) ?? null;
    const selection = document.getSelection();
    if (point !== null && selection !== null) {
      selection.removeAllRanges();
      selection.addRange(point);
    }
    insert(event.dataTransfer);
  };

  const toolButton = (command: string, name: string, icon: ReactNode) => (
    <button
      type="button"
      className="rich-text__tool"
      aria-label={name}
      title={name}
      onMouseDown={(event) => event.preventDefault()}
      onClick={() => run(command)}
    >
      {icon}
    </button>
  );

  return (
    <div className="settings-field rich-text">
      <span id={labelId} className="settings-field__label">
        {label}
      </span>
      <div className="rich-text__toolbar" role="toolbar" aria-label={t('formatting', { field: label })}>
        <select
          aria-label={t('blockFormat')}
          defaultValue="p"
          onChange={(event) => run('formatBlock', event.target.value)}
        >
          {BLOCK_FORMATS.map((format) => (
            <option key={format.value} value={format.value}>
              {t(format.key)}
            </option>
          ))}
        </select>
        {toolButton('bold', t('bold'), <Bold aria-hidden="true" />)}
        {toolButton('italic', t('italic'), <Italic aria-hidden="true" />)}
        {toolButton('underline', t('underline'), <Underline aria-hidden="true" />)}
        {toolButton('insertUnorderedList', t('bulletedList'), <List aria-hidden="true" />)}
        <select aria-label={t('fontFamily')} defaultValue="Arial" onChange={(event) => run('fontName', event.target.value)}>
          {FONT_FAMILIES.map((family) => (
            <option key={family} value={family}>
              {family}
            </option>
          ))}
        </select>
        <select aria-label={t('fontSize')} defaultValue="3" onChange={(event) => run('fontSize', event.target.value)}>
          {FONT_SIZES.map((size) => (
            <option key={size.value} value={size.value}>
              {t(size.key)}
            </option>
          ))}
        </select>
        <label className="rich-text__colour" title={t('textColor')}>
          <span className="sr-only">{t('textColor')}</span>
          <input type="color" defaultValue="#171b24" onChange={(event) => run('foreColor', event.target.value)} />
        </label>
        <label className="rich-text__colour" title={t('backgroundColor')}>
          <span className="sr-only">{t('backgroundColor')}</span>
          <input type="color" defaultValue="#ffffff" onChange={(event) => run('hiliteColor', event.target.value)} />
        </label>
      </div>
      <div
        id={id}
        ref={editorRef}
        className="rich-text__area user-html"
        contentEditable
        suppressContentEditableWarning
        role="textbox"
        aria-multiline="true"
        aria-labelledby={labelId}
        aria-invalid={error ? true : undefined}
        aria-describedby={error ? `${id}-error` : undefined}
        tabIndex={0}
        onInput={report}
        onPaste={(event) => {
          event.preventDefault();
          insert(event.clipboardData);
        }}
        onDrop={drop}
        onKeyUp={rememberSelection}
        onMouseUp={rememberSelection}
        onBlur={() => {
          rememberSelection();
          onBlur();
        }}
      />
      {error ? (
        <small id={`${id}-error`} className="field-error">
          {error}
        </small>
      ) : null}
    </div>
  );
}
