// The safe form of document HTML. A company's stored templates are user
// HTML: they are rendered only after this sanitiser (its formatted profile
// texts go through the user HTML sanitiser of lib/userHtml), every rendered
// document carries a policy that lets nothing load from other hosts and runs
// no code, and documents are shown only in frames that may not run scripts
// (DocumentFrame).
//
// What a template keeps: ordinary HTML elements with their classes, ids,
// `data-*` markers and table attributes; inline styles and style sheets
// without any address other than inline data; pictures from inline data or
// this program's own files; links only to http, https and mailto addresses
// (any other link shows its text). Everything that runs, embeds, submits,
// redirects or rebases goes.
import DOMPurify from 'dompurify';

/** The policy of every rendered document: inline styles and pictures from data or this program only. */
export const DOCUMENT_SECURITY_POLICY =
  "default-src 'none'; img-src 'self' data: blob:; style-src 'unsafe-inline'; font-src 'self' data:; " +
  "base-uri 'none'; form-action 'none'";

/** The policy as the first element of a document's head. */
export const SECURITY_POLICY_META = `<meta http-equiv="Content-Security-Policy" content="${DOCUMENT_SECURITY_POLICY}">`;

/** "&", "<", ">" and the double quote as entities. */
export function escapeHtml(text: string): string {
  return text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');
}

/** escapeHtml, and the apostrophe as "&#039;". */
export function escapeHtmlAndApostrophe(text: string): string {
  return escapeHtml(text).replace(/'/g, '&#039;');
}

// --- addresses ---------------------------------------------------------------------

const LINK_ADDRESS = /^(?:https?:\/\/|mailto:)/i;
const IMAGE_DATA = /^data:image\/(?:png|jpeg|jpg|webp|gif);base64,[a-z0-9+/=\s]*$/i;
const OWN_FILE = /^\/(?![/\\])[^:]*$/;

function hasControlCharacter(text: string): boolean {
  for (let index = 0; index < text.length; index += 1) if (text.charCodeAt(index) < 0x20) return true;
  return false;
}

/** The address when a link may carry it (http, https or mailto), else null. */
export function safeLinkAddress(address: string): string | null {
  const trimmed = address.trim();
  return LINK_ADDRESS.test(trimmed) && !hasControlCharacter(trimmed) ? trimmed : null;
}

/** The address when a picture may show it: inline image data or a file of this program ("/logo.png"). */
export function safeImageSource(address: string): string | null {
  const trimmed = address.trim();
  if (IMAGE_DATA.test(trimmed)) return trimmed;
  return OWN_FILE.test(trimmed) ? trimmed : null;
}

/** A template's own placeholder used as a picture address before it is filled. */
const PLACEHOLDER_ONLY = /^\{\{\s*[\w.]+\s*\}\}$/;

// --- style sheets ------------------------------------------------------------------

/** Functions that fetch or compute from outside, whatever their address. */
const FETCHING_FUNCTIONS = /(?:^|[^a-z0-9_-])(?:image-set|-webkit-image-set|image|cross-fade|element|src|expression|paint)\(/;
const FORBIDDEN_WORDS = /javascript:|vbscript:|-moz-binding|behavior\s*:|@import/;

/** The text with CSS escapes ("\75 rl(", "\(") written out, for checking only. */
function unescapeCss(text: string): string {
  return text
    .replace(/\\([0-9a-f]{1,6})\s?/gi, (_match, hex: string) => {
      const code = Number.parseInt(hex, 16);
      return code > 0 && code <= 0x10ffff ? String.fromCodePoint(code) : '\ufffd';
    })
    .replace(/\\(.)/g, '$1');
}

/** A declaration value (or any CSS text) that can load nothing: only inline data addresses. */
export function isSafeCssText(value: string): boolean {
  const plain = unescapeCss(value.replace(/\/\*[\s\S]*?\*\//g, '')).toLowerCase();
  if (FETCHING_FUNCTIONS.test(plain) || FORBIDDEN_WORDS.test(plain)) return false;
  const urls = /url\(\s*(['"]?)([^'")]*)/g;
  for (let match = urls.exec(plain); match !== null; match = urls.exec(plain)) {
    if (!(match[2] ?? '').trim().startsWith('data:')) return false;
  }
  return true;
}

/**
 * The rules of a style text, read by the browser's own parser into a sheet
 * that belongs to no document: nothing in it is fetched or applied, and its
 * imports are dropped. Null when the text cannot be read.
 */
function parseRules(css: string): CSSRuleList | null {
  try {
    const sheet = new CSSStyleSheet();
    sheet.replaceSync(css);
    return sheet.cssRules;
  } catch {
    return null;
  }
}

function declarationsOf(style: CSSStyleDeclaration): string {
  const kept: string[] = [];
  for (let index = 0; index < style.length; index += 1) {
    const property = style.item(index);
    const value = style.getPropertyValue(property).trim();
    if (value === '' || !isSafeCssText(`${property}:${value}`)) continue;
    const priority = style.getPropertyPriority(property);
    kept.push(`${property}: ${value}${priority === '' ? '' : ` !${priority}`}`);
  }
  return kept.join('; ');
}

/** The declarations of a style attribute that load nothing. */
export function cleanStyleAttribute(style: string): string {
  const first = parseRules(`x{${style}}`)?.[0];
  if (first === undefined || !('style' in first) || (first as CSSStyleRule).selectorText !== 'x') return '';
  return declarationsOf((first as CSSStyleRule).style);
}

interface GroupingRule extends CSSRule {
  cssRules: CSSRuleList;
}

function cleanRules(rules: CSSRuleList): string[] {
  const kept: string[] = [];
  for (const rule of Array.from(rules)) {
    const text = cleanRule(rule);
    if (text !== '') kept.push(text);
  }
  return kept;
}

function cleanRule(rule: CSSRule): string {
  // Imports and namespaces go; so does anything the checks below cannot read.
  const head = rule.cssText.trimStart().toLowerCase();
  if (head.startsWith('@import') || head.startsWith('@namespace')) return '';
  if ('selectorText' in rule && 'style' in rule) {
    const styleRule = rule as CSSStyleRule;
    if (!isSafeCssText(styleRule.selectorText)) return '';
    const body = declarationsOf(styleRule.style);
    const prefix = head.startsWith('@page') ? '@page ' : '';
    return `${prefix}${styleRule.selectorText} { ${body} }`;
  }
  if ('style' in rule && head.startsWith('@font-face')) {
    return `@font-face { ${declarationsOf((rule as CSSFontFaceRule).style)} }`;
  }
  if ('cssRules' in rule && 'media' in rule) {
    const media = (rule as CSSMediaRule).media.mediaText;
    if (!isSafeCssText(media)) return '';
    return `@media ${media} { ${cleanRules((rule as GroupingRule).cssRules).join(' ')} }`;
  }
  return isSafeCssText(rule.cssText) ? rule.cssText : '';
}

/** A style sheet with every rule and declaration that could load from elsewhere left out. */
export function cleanStyleSheet(css: string): string {
  if (css.trim() === '') return '';
  const rules = parseRules(css);
  return rules === null ? '' : cleanRules(rules).join('\n');
}

// --- HTML --------------------------------------------------------------------------

const FORBIDDEN_TAGS = [
  'script', 'noscript', 'iframe', 'frame', 'frameset', 'object', 'embed', 'applet', 'portal', 'form', 'input',
  'button', 'select', 'option', 'textarea', 'meta', 'base', 'link', 'template', 'video', 'audio', 'source', 'track',
  'picture', 'svg', 'math', 'title', 'dialog',
];

const FORBIDDEN_ATTRIBUTES = [
  'srcset', 'action', 'formaction', 'background', 'ping', 'poster', 'lowsrc', 'dynsrc', 'xlink:href', 'http-equiv',
  'target', 'download', 'usemap', 'manifest',
];

const purifier = DOMPurify(window);

purifier.addHook('uponSanitizeElement', (node, data) => {
  if (data.tagName === 'style' && node.textContent !== null) node.textContent = cleanStyleSheet(node.textContent);
});

purifier.addHook('uponSanitizeAttribute', (node, data) => {
  if (data.attrName === 'style') {
    const style = cleanStyleAttribute(data.attrValue);
    data.keepAttr = style !== '';
    data.attrValue = style;
    return;
  }
  if (data.attrName === 'src') {
    const value = data.attrValue.trim();
    data.keepAttr = node.nodeName === 'IMG' && (safeImageSource(value) !== null || PLACEHOLDER_ONLY.test(value));
    data.forceKeepAttr = data.keepAttr;
    return;
  }
  if (data.attrName === 'href') {
    const value = data.attrValue.trim();
    // Checked once the document is complete (finishDocumentLinks); a placeholder stays until then.
    data.keepAttr = node.nodeName === 'A' && (safeLinkAddress(value) !== null || PLACEHOLDER_ONLY.test(value));
    data.forceKeepAttr = data.keepAttr;
  }
});

/** The safe form of a stored template's HTML or of a profile's HTML fragment. */
export function sanitizeDocumentHtml(html: string): string {
  return purifier.sanitize(html, {
    USE_PROFILES: { html: true },
    FORBID_TAGS: FORBIDDEN_TAGS,
    FORBID_ATTR: FORBIDDEN_ATTRIBUTES,
    ADD_TAGS: ['style'],
    ALLOW_DATA_ATTR: true,
    ALLOW_UNKNOWN_PROTOCOLS: false,
    FORCE_BODY: true,
    KEEP_CONTENT: true,
  });
}

/**
 * The last pass over a complete document, after every value is in place:
 * a link whose address is not http, https or mailto becomes its text, a
 * picture whose address could load from elsewhere loses it, and inline styles
 * keep only what loads nothing.
 */
export function finishDocumentSafety(root: ParentNode): void {
  for (const link of Array.from(root.querySelectorAll('a'))) {
    const href = link.getAttribute('href');
    const safe = href === null ? null : safeLinkAddress(href);
    if (safe === null) link.replaceWith(...Array.from(link.childNodes));
    else link.setAttribute('href', safe);
  }
  for (const image of Array.from(root.querySelectorAll('img'))) {
    const src = image.getAttribute('src');
    if (src !== null && safeImageSource(src) === null) image.removeAttribute('src');
    image.removeAttribute('srcset');
  }
  for (const element of Array.from(root.querySelectorAll('[style]'))) {
    const style = cleanStyleAttribute(element.getAttribute('style') ?? '');
    if (style === '') element.removeAttribute('style');
    else element.setAttribute('style', style);
  }
}

/** A parsed, inert copy of an HTML page (nothing in it loads or runs). */
export function parseDocument(html: string): Document {
  return new DOMParser().parseFromString(html, 'text/html');
}

/** "<!doctype html>" and the whole page. */
export function serializeDocument(doc: Document): string {
  return `<!doctype html>${doc.documentElement.outerHTML}`;
}

/** Puts the document policy first in the head (once). */
export function ensureSecurityPolicy(doc: Document): void {
  if (doc.head.querySelector('meta[http-equiv="Content-Security-Policy"]') !== null) return;
  const meta = doc.createElement('meta');
  meta.setAttribute('http-equiv', 'Content-Security-Policy');
  meta.setAttribute('content', DOCUMENT_SECURITY_POLICY);
  doc.head.prepend(meta);
}
