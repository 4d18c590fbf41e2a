// The visual design editor's document and its style tools, as functions of
// the DOM. The editing frame may run no scripts; the page edits its document
// from outside (same origin), so the template's own markup never runs.
import { SECURITY_POLICY_META, sanitizeDocumentHtml } from './documentHtml';

/** The id of the style element that holds the template's CSS in the editing frame. */
export const TEMPLATE_CSS_ID = 'tallowen-template-css';

/** The mark on the element the tools act on. */
export const SELECTED_MARK = 'data-tallowen-selected';

const EDITOR_CSS = `html{background:#e5e7eb}
body{min-height:900px;margin:18px;background:#fff;box-shadow:0 10px 30px rgba(23,27,36,.12)}
body:focus,body *:focus{outline:none}
[${SELECTED_MARK}="true"]{outline:2px solid #ff625f;outline-offset:2px}`;

function escapeStyleText(css: string): string {
  // A style element ends at "</style"; nothing else in CSS text can leave it.
  return css.replace(/<\/style/gi, '<\\/style');
}

/** The editing frame's document: the policy, the template CSS, the editor's look, and the sanitised HTML as body. */
export function designDocument(html: string, css: string): string {
  return `<!doctype html><html><head>${SECURITY_POLICY_META}<meta charset="utf-8"><style id="${TEMPLATE_CSS_ID}">${escapeStyleText(css)}</style><style>${EDITOR_CSS}</style></head><body>${sanitizeDocumentHtml(html)}</body></html>`;
}

/** The body's HTML without the selection mark. */
export function publishedHtml(body: HTMLElement): string {
  const marked = Array.from(body.querySelectorAll(`[${SELECTED_MARK}]`));
  for (const element of marked) element.removeAttribute(SELECTED_MARK);
  const html = body.innerHTML;
  for (const element of marked) element.setAttribute(SELECTED_MARK, 'true');
  return html;
}

/** Moves the selection mark to the element (none for the body). */
export function markSelected(body: HTMLElement, element: Element | null): void {
  for (const marked of Array.from(body.querySelectorAll(`[${SELECTED_MARK}]`))) marked.removeAttribute(SELECTED_MARK);
  if (element !== null && element !== body) element.setAttribute(SELECTED_MARK, 'true');
}

/** The toggles: the first value unless the element already has it inline, then the second. */
export const TOGGLES = {
  bold: ['font-weight', '700', '400'],
  italic: ['font-style', 'italic', 'normal'],
  underline: ['text-decoration', 'underline', 'none'],
} as const;

export type Toggle = keyof typeof TOGGLES;

export function toggleStyle(element: HTMLElement, toggle: Toggle): void {
  const [property, on, off] = TOGGLES[toggle];
  element.style.setProperty(property, element.style.getPropertyValue(property) === on ? off : on);
}

/** The layouts the Layout tool sets, as display values; `label` names the editor's text of each. */
export const LAYOUTS = [
  { label: 'layoutBlock', value: 'block' },
  { label: 'layoutFlex', value: 'flex' },
  { label: 'layoutGrid', value: 'grid' },
  { label: 'layoutInline', value: 'inline-block' },
] as const;

/** The border styles the Border style tool sets; `label` names the editor's text of each. */
export const BORDER_STYLES = [
  { label: 'borderSolid', value: 'solid' },
  { label: 'borderDashed', value: 'dashed' },
  { label: 'borderDotted', value: 'dotted' },
  { label: 'borderDouble', value: 'double' },
  { label: 'borderNone', value: 'none' },
] as const;

/**
 * Puts the remembered selection back into the page and turns it into a
 * bulleted list with the browser's editing command; without a remembered
 * selection the list starts where the caret is.
 */
export function insertBulletedList(doc: Document, remembered: Range | null): void {
  const selection = doc.getSelection();
  if (remembered !== null && selection !== null) {
    selection.removeAllRanges();
    selection.addRange(remembered);
  }
  doc.execCommand('insertUnorderedList');
}

/** Remembers every change of the selection inside the page (the last range, or null when there is none). */
export function trackSelection(doc: Document, onChange: (range: Range | null) => void): void {
  doc.addEventListener('selectionchange', () => {
    const selection = doc.getSelection();
    if (selection === null || selection.rangeCount === 0) return;
    const range = selection.getRangeAt(0);
    onChange(doc.body.contains(range.commonAncestorContainer) ? range.cloneRange() : null);
  });
}

/** The logo: the element with the logo marker, else the usual logo pictures. */
export function logoElement(body: HTMLElement): HTMLElement | null {
  for (const selector of ['[data-tallowen="logo"]', '.invoice-logo img', 'a.logo img']) {
    const found = body.querySelector<HTMLElement>(selector);
    if (found !== null) return found;
  }
  return null;
}

/** Sets the width of a picture: width and max-width in pixels, height following. */
export function setLogoWidth(element: HTMLElement, width: number): void {
  element.style.setProperty('width', `${width}px`);
  element.style.setProperty('max-width', `${width}px`);
  element.style.setProperty('height', 'auto');
}

/** Makes the frame's page editable: typing publishes, a click selects the element clicked. */
export function makeEditable(doc: Document, onInput: () => void, onSelect: (element: HTMLElement) => void): void {
  const view = doc.defaultView;
  doc.body.contentEditable = 'true';
  doc.body.spellcheck = false;
  doc.body.addEventListener('input', onInput);
  doc.body.addEventListener('click', (event) => {
    if (view !== null && event.target instanceof view.HTMLElement) onSelect(event.target);
  });
}
