// The formatted texts of the company profile: what the editor starts from,
// and the HTML and plain text it reports.
import { sanitizeUserHtml } from '../../lib/userHtml';

export interface RichTextValue {
  html: string | null;
  text: string | null;
}

const BLOCK_ELEMENTS = new Set(['P', 'DIV', 'H1', 'H2', 'H3', 'H4', 'H5', 'H6', 'BLOCKQUOTE', 'LI', 'UL', 'OL', 'PRE', 'TR']);

const escapeHtml = (text: string) =>
  text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');

/** The HTML the editor starts from: the stored HTML made safe, or the plain text as one paragraph. */
export function initialEditorHtml(html: string | null, plainText: string | null): string {
  if (html !== null && html.trim() !== '') return sanitizeUserHtml(html);
  if (plainText !== null && plainText.trim() !== '') return `<p>${escapeHtml(plainText).replace(/\n/g, '<br>')}</p>`;
  return '';
}

/**
 * The text of edited HTML: its characters, with a line break for each line
 * break element and between blocks, trimmed; null when nothing is left.
 */
export function plainTextOf(root: Node): string | null {
  let out = '';
  const walk = (node: Node) => {
    if (node.nodeType === Node.TEXT_NODE) {
      out += node.textContent ?? '';
      return;
    }
    if (!(node instanceof Element)) return;
    if (node.tagName === 'BR') {
      out += '\n';
      return;
    }
    const block = BLOCK_ELEMENTS.has(node.tagName);
    if (block && out !== '' && !out.endsWith('\n')) out += '\n';
    node.childNodes.forEach(walk);
    if (block && !out.endsWith('\n')) out += '\n';
  };
  root.childNodes.forEach(walk);
  const text = out
    .split('\n')
    .map((line) => line.replace(/\s+$/u, ''))
    .join('\n')
    .trim();
  return text === '' ? null : text;
}

/** The value of an editor's content, its HTML made safe: null HTML and null text when no text is left. */
export function editorValue(root: HTMLElement): RichTextValue {
  const text = plainTextOf(root);
  return text === null ? { html: null, text: null } : { html: sanitizeUserHtml(root.innerHTML), text };
}

/**
 * What a paste or a drop puts into an editor: its HTML through the sanitiser,
 * or else its plain text, escaped, with line breaks kept.
 */
export function insertedHtml(data: Pick<DataTransfer, 'getData'> | null): string {
  if (data === null) return '';
  const html = data.getData('text/html');
  if (html.trim() !== '') return sanitizeUserHtml(html);
  return escapeHtml(data.getData('text/plain')).replace(/\r?\n/g, '<br>');
}
