// HTML that users write (the company's formatted texts, pasted content) is
// shown only after this sanitiser: the editor's own tags, a few attributes,
// inline styles cut down to the text-formatting properties, and pictures only
// as data URLs of the accepted image types. Nothing of it can position itself,
// load an address or run code. Areas that show the result also carry the
// `user-html` class, which contains whatever is inside them.
import DOMPurify from 'dompurify';

/** Tags the rich-text editor produces, and those pasted text keeps. */
const ALLOWED_TAGS = [
  'p', 'div', 'br', 'span', 'font', 'b', 'strong', 'i', 'em', 'u', 's', 'strike',
  'ul', 'ol', 'li', 'h2', 'h3', 'blockquote', 'img',
];

const ALLOWED_ATTR = ['style', 'src', 'alt', 'width', 'height', 'face', 'size', 'color'];

/** Inline style properties kept: the text-formatting ones. */
const ALLOWED_STYLE_PROPERTIES = new Set([
  'font-family',
  'font-size',
  'font-weight',
  'font-style',
  'text-decoration',
  'text-decoration-line',
  'color',
  'background-color',
  'text-align',
]);

/** A value that could fetch, compute or escape is never kept, whatever the property. */
const UNSAFE_STYLE_VALUE = /url\(|image-set\(|expression|var\(|attr\(|env\(|\\|@|[<>]/i;

/** The only pictures shown: inline PNG, JPEG or WebP data. */
const IMAGE_DATA_URL = /^data:image\/(?:png|jpeg|webp);base64,[a-z0-9+/=\s]+$/i;

const purifier = DOMPurify(window);

/** The allowed declarations of a style attribute, read with the browser's own parser. */
export function allowedStyle(style: string): string {
  const probe = document.createElement('span');
  probe.style.cssText = style;
  const kept: string[] = [];
  for (let index = 0; index < probe.style.length; index += 1) {
    const property = probe.style.item(index);
    if (!ALLOWED_STYLE_PROPERTIES.has(property)) continue;
    const value = probe.style.getPropertyValue(property).trim();
    if (value === '' || UNSAFE_STYLE_VALUE.test(value)) continue;
    kept.push(`${property}: ${value}`);
  }
  return kept.join('; ');
}

purifier.addHook('uponSanitizeAttribute', (node, data) => {
  if (data.attrName === 'style') {
    const style = allowedStyle(data.attrValue);
    if (style === '') data.keepAttr = false;
    else data.attrValue = style;
    return;
  }
  if (data.attrName === 'src') {
    data.keepAttr = node.nodeName === 'IMG' && IMAGE_DATA_URL.test(data.attrValue.trim());
    // Checked here; the sanitiser's own address rules must not drop it again.
    data.forceKeepAttr = data.keepAttr;
    return;
  }
  if ((data.attrName === 'width' || data.attrName === 'height') && !/^\d{1,4}$/.test(data.attrValue.trim())) {
    data.keepAttr = false;
  }
});

purifier.addHook('afterSanitizeAttributes', (node) => {
  // A picture whose address was refused would show a broken frame: it goes.
  if (node.nodeName === 'IMG' && !node.hasAttribute('src')) node.remove();
});

/** The shown form of user HTML: only what the allow-list keeps. */
export function sanitizeUserHtml(html: string): string {
  return purifier.sanitize(html, {
    ALLOWED_TAGS,
    ALLOWED_ATTR,
    ALLOW_DATA_ATTR: false,
    ALLOW_ARIA_ATTR: false,
    KEEP_CONTENT: true,
  });
}
