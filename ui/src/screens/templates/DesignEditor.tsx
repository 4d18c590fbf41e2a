import { AlignCenter, AlignLeft, AlignRight, Bold, Italic, List, Underline, type LucideIcon } from 'lucide-react';
import { useEffect, useId, useRef, useState, type MouseEvent } from 'react';
import type { Translate } from '../../i18n/texts';
import { DOCUMENT_FRAME_SANDBOX } from './DocumentFrame';
import {
  BORDER_STYLES,
  designDocument,
  insertBulletedList,
  LAYOUTS,
  logoElement,
  makeEditable,
  markSelected,
  publishedHtml,
  setLogoWidth,
  TEMPLATE_CSS_ID,
  toggleStyle,
  trackSelection,
  type Toggle,
} from './designEditing';
import type { EditorTextKey } from './templateTexts';

const FONTS = ['Arial', 'Georgia', 'Verdana', 'Tahoma', 'Courier New'];
const SIZES = [10, 12, 14, 18, 24, 32, 48];
const TOGGLE_TOOLS: readonly { toggle: Toggle; label: EditorTextKey; icon: LucideIcon }[] = [
  { toggle: 'bold', label: 'bold', icon: Bold },
  { toggle: 'italic', label: 'italic', icon: Italic },
  { toggle: 'underline', label: 'underline', icon: Underline },
];
const ALIGN_TOOLS: readonly { value: string; label: EditorTextKey; icon: LucideIcon }[] = [
  { value: 'left', label: 'alignLeft', icon: AlignLeft },
  { value: 'center', label: 'alignCenter', icon: AlignCenter },
  { value: 'right', label: 'alignRight', icon: AlignRight },
];

/** Pressing a tool keeps the focus (and the text selection) in the document. */
const keepFocus = (event: MouseEvent) => event.preventDefault();

export interface DesignEditorProps {
  html: string;
  css: string;
  onHtmlChange: (html: string) => void;
  t: Translate<EditorTextKey>;
}

/**
 * Edits the template's HTML visually: its document is shown editable in a
 * frame that may run no scripts, and the tools set inline styles on the
 * clicked element (the page when none). Every change publishes the body's
 * HTML; the frame is rebuilt only when the HTML changes from elsewhere.
 */
export function DesignEditor({ html, css, onHtmlChange, t }: DesignEditorProps) {
  const ids = useId();
  const frame = useRef<HTMLIFrameElement>(null);
  const selected = useRef<HTMLElement | null>(null);
  /** The last text selection inside the page, put back for the list tool. */
  const remembered = useRef<Range | null>(null);
  const onChange = useRef(onHtmlChange);
  useEffect(() => {
    onChange.current = onHtmlChange;
  });
  const [selectedTag, setSelectedTag] = useState<string | null>(null);
  const [logoWidth, setLogoWidthValue] = useState(180);
  const [built, setBuilt] = useState(() => ({ html, document: designDocument(html, css) }));
  const [published, setPublished] = useState<string | null>(null);
  if (html !== built.html && html !== published) setBuilt({ html, document: designDocument(html, css) });

  const body = () => frame.current?.contentDocument?.body ?? null;

  const publish = () => {
    const target = body();
    if (target === null) return;
    const next = publishedHtml(target);
    setPublished(next);
    onChange.current(next);
  };

  // CSS edits replace the style text in place; the frame is not rebuilt.
  useEffect(() => {
    const style = frame.current?.contentDocument?.getElementById(TEMPLATE_CSS_ID);
    if (style) style.textContent = css;
  }, [css]);

  const select = (element: HTMLElement | null) => {
    const page = body();
    if (page === null) return;
    selected.current = element === page ? null : element;
    markSelected(page, selected.current);
    setSelectedTag(selected.current?.tagName ?? null);
    if (selected.current instanceof HTMLImageElement) setLogoWidthValue(Math.round(selected.current.getBoundingClientRect().width));
  };

  const onLoad = () => {
    const doc = frame.current?.contentDocument;
    if (!doc?.body) return;
    selected.current = null;
    setSelectedTag(null);
    const style = doc.getElementById(TEMPLATE_CSS_ID);
    if (style) style.textContent = css;
    remembered.current = null;
    makeEditable(doc, publish, select);
    trackSelection(doc, (range) => {
      remembered.current = range;
    });
  };

  const bulletedList = () => {
    const doc = frame.current?.contentDocument;
    if (!doc?.body) return;
    insertBulletedList(doc, remembered.current);
    publish();
  };

  /** Sets one inline property on the selected element, or on the page when none is selected. */
  const setStyle = (property: string, value: string) => {
    const target = selected.current ?? body();
    if (target === null) return;
    target.style.setProperty(property, value);
    publish();
  };

  const toggle = (which: Toggle) => {
    if (selected.current === null) return;
    toggleStyle(selected.current, which);
    publish();
  };

  const resizeLogo = (width: number) => {
    setLogoWidthValue(width);
    const page = body();
    const target = selected.current ?? (page === null ? null : logoElement(page));
    if (target === null) return;
    setLogoWidth(target, width);
    publish();
  };

  const choice = (label: EditorTextKey, property: string, options: readonly { label: EditorTextKey; value: string }[]) => (
    <label className="design-tool">
      <span>{t(label)}</span>
      <select defaultValue={options[0]?.value} onChange={(event) => setStyle(property, event.target.value)}>
        {options.map((option) => (
          <option key={option.value} value={option.value}>
            {t(option.label)}
          </option>
        ))}
      </select>
    </label>
  );

  const pixels = (label: EditorTextKey, property: string, max: number) => (
    <label className="design-tool">
      <span>{t(label)}</span>
      <input type="number" min={0} max={max} defaultValue={0} onChange={(event) => setStyle(property, `${Number(event.target.value) || 0}px`)} />
    </label>
  );

  return (
    <section className="design-editor" aria-labelledby={`${ids}-title`}>
      <h2 id={`${ids}-title`}>{t('designEditor')}</h2>
      <div className="design-toolbar" role="toolbar" aria-label={t('tools')}>
        <span className="design-toolbar__selected" aria-live="polite">
          {t('selected', { tag: selectedTag ?? t('page') })}
        </span>
        {[
          ...TOGGLE_TOOLS.map((tool) => ({ ...tool, key: tool.toggle, needsSelection: true, run: () => toggle(tool.toggle) })),
          ...ALIGN_TOOLS.map((tool) => ({ ...tool, key: tool.value, needsSelection: false, run: () => setStyle('text-align', tool.value) })),
        ].map((tool) => (
          <button
            key={tool.key}
            type="button"
            className="icon-button"
            aria-label={t(tool.label)}
            disabled={tool.needsSelection && selectedTag === null}
            onMouseDown={keepFocus}
            onClick={tool.run}
          >
            <tool.icon aria-hidden="true" />
          </button>
        ))}
        <button type="button" className="icon-button" aria-label={t('bulletedList')} onMouseDown={keepFocus} onClick={bulletedList}>
          <List aria-hidden="true" />
        </button>
        <label className="design-tool">
          <span>{t('font')}</span>
          <select defaultValue="Arial" onChange={(event) => setStyle('font-family', event.target.value)}>
            {FONTS.map((font) => (
              <option key={font}>{font}</option>
            ))}
          </select>
        </label>
        <label className="design-tool">
          <span>{t('size')}</span>
          <select defaultValue="14" onChange={(event) => setStyle('font-size', `${event.target.value}px`)}>
            {SIZES.map((size) => (
              <option key={size} value={size}>
                {size}
              </option>
            ))}
          </select>
        </label>
        <label className="design-tool">
          <span>{t('textColor')}</span>
          <input type="color" defaultValue="#171b24" onChange={(event) => setStyle('color', event.target.value)} />
        </label>
        <label className="design-tool">
          <span>{t('fillColor')}</span>
          <input type="color" defaultValue="#ffffff" onChange={(event) => setStyle('background-color', event.target.value)} />
        </label>
        {choice('layout', 'display', LAYOUTS)}
        {pixels('padding', 'padding', 160)}
        {pixels('margin', 'margin', 160)}
        {pixels('borderWidth', 'border-width', 20)}
        {choice('borderStyle', 'border-style', BORDER_STYLES)}
        <label className="design-tool">
          <span>{t('borderColor')}</span>
          <input type="color" defaultValue="#d6d9df" onChange={(event) => setStyle('border-color', event.target.value)} />
        </label>
        <label className="design-tool">
          <span>{t('logoWidth')}</span>
          <input type="range" min={60} max={360} value={logoWidth} onChange={(event) => resizeLogo(Number(event.target.value))} />
        </label>
      </div>
      <iframe
        ref={frame}
        className="design-editor__frame"
        title={t('designEditor')}
        srcDoc={built.document}
        sandbox={DOCUMENT_FRAME_SANDBOX}
        referrerPolicy="no-referrer"
        onLoad={onLoad}
      />
    </section>
  );
}
