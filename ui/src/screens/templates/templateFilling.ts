// Filling a parsed template with a document's values: the placeholders
// written as {{key}} in text and attribute values, the repeated rows, and the
// record of which nodes hold the document's own data, so that wording
// changes of a design never touch that data.

/** A key between double curly braces; white space is allowed inside the braces. */
const PLACEHOLDER = /\{\{\s*([\w.]+)\s*\}\}/g;

/** A placeholder's value: text, lines shown one below the other, or an HTML fragment already made safe. */
export type PlaceholderValue = string | { lines: string[] } | { html: string };

/** The value of a key; undefined leaves the placeholder as written. */
export type PlaceholderLookup = (key: string) => PlaceholderValue | undefined;

/** Which nodes and attributes of a document hold the document's own data. */
export class DataMarks {
  private readonly nodes = new WeakSet<Node>();
  private readonly attributes = new WeakMap<Element, Set<string>>();

  mark<T extends Node>(node: T): T {
    this.nodes.add(node);
    return node;
  }

  markAttribute(element: Element, name: string): void {
    const names = this.attributes.get(element) ?? new Set<string>();
    names.add(name);
    this.attributes.set(element, names);
  }

  /** Whether the node or one of its ancestors holds data. */
  holds(node: Node): boolean {
    for (let current: Node | null = node; current !== null; current = current.parentNode) {
      if (this.nodes.has(current)) return true;
    }
    return false;
  }

  holdsAttribute(element: Element, name: string): boolean {
    return this.attributes.get(element)?.has(name) ?? false;
  }
}

/** The text of a value where only text can go (an attribute). */
function valueText(value: PlaceholderValue, doc: Document): string {
  if (typeof value === 'string') return value;
  if ('lines' in value) return value.lines.join('\n');
  const holder = doc.createElement('div');
  holder.innerHTML = value.html;
  return holder.textContent ?? '';
}

/** The nodes of a value, each marked as data. */
function valueNodes(value: PlaceholderValue, doc: Document, marks: DataMarks): Node[] {
  if (typeof value === 'string') return value === '' ? [] : [marks.mark(doc.createTextNode(value))];
  if ('lines' in value) {
    const nodes: Node[] = [];
    value.lines.forEach((line, index) => {
      if (index > 0) nodes.push(marks.mark(doc.createElement('br')));
      nodes.push(marks.mark(doc.createTextNode(line)));
    });
    return nodes;
  }
  const holder = doc.createElement('div');
  holder.innerHTML = value.html;
  return Array.from(holder.childNodes).map((node) => marks.mark(node));
}

function textNodesOf(root: Node): Text[] {
  const doc = root.ownerDocument ?? (root as Document);
  const walker = doc.createTreeWalker(root, 4 /* NodeFilter.SHOW_TEXT */);
  const found: Text[] = [];
  for (let node = walker.nextNode(); node !== null; node = walker.nextNode()) found.push(node as Text);
  return found;
}

const NOT_FILLED = new Set(['STYLE', 'SCRIPT', 'TEXTAREA', 'TITLE']);

/** A line that is one placeholder, alone or after a label ending in a colon ("Tax: {{customer.taxNumber}}"). */
const LINE_OF_ONE_PLACEHOLDER = /^\s*(?:[^{}]*[:：])?\s*\{\{\s*([\w.]+)\s*\}\}\s*$/;

/** The nearest sibling on one side that is not blank text. */
function siblingBeside(node: Node, before: boolean): Node | null {
  let sibling = before ? node.previousSibling : node.nextSibling;
  while (sibling !== null && sibling.nodeType === 3 && (sibling.nodeValue ?? '').trim() === '') {
    sibling = before ? sibling.previousSibling : sibling.nextSibling;
  }
  return sibling;
}

/** Elements that hold a line of text and go when their only line does. */
const LINE_HOLDERS = new Set(['P', 'DIV', 'SPAN', 'LI']);

/** Whether a line holder is left with nothing to show and no marker of its own. */
function isEmptyLineHolder(element: Element | null, root: Element): element is Element {
  return (
    element !== null &&
    element !== root &&
    LINE_HOLDERS.has(element.nodeName) &&
    element.childElementCount === 0 &&
    (element.textContent ?? '').trim() === '' &&
    !element.getAttributeNames().some((name) => name.startsWith('data-tallowen'))
  );
}

/**
 * Takes out the template's lines that would print a label without a value
 * (or nothing at all): a text that is one placeholder, alone or after its
 * label, whose value is blank, goes with the line break before it (or else
 * after it), and with the paragraph, division, span or list item that held
 * only that line.
 */
function dropLinesWithoutValue(root: Element, lookup: PlaceholderLookup, marks: DataMarks): void {
  const doc = root.ownerDocument;
  for (const text of textNodesOf(root)) {
    if (marks.holds(text) || NOT_FILLED.has(text.parentElement?.nodeName ?? '')) continue;
    const key = LINE_OF_ONE_PLACEHOLDER.exec(text.data)?.[1];
    const value = key === undefined ? undefined : lookup(key);
    if (value === undefined || valueText(value, doc).trim() !== '') continue;
    const lineBreak = [siblingBeside(text, true), siblingBeside(text, false)].find((node) => node?.nodeName === 'BR');
    lineBreak?.parentNode?.removeChild(lineBreak);
    const holder = text.parentElement;
    text.remove();
    if (isEmptyLineHolder(holder, root)) holder.remove();
  }
}

/**
 * Replaces every placeholder under `root` whose key the lookup knows: in text
 * by the value's nodes (marked as data), in attribute values by its text.
 * Text and attributes that already hold data are left alone, so a value that
 * itself looks like a placeholder is printed as it is. A line that would
 * print only a label, or nothing, for a blank value is taken out first.
 */
export function fillPlaceholders(root: Element, lookup: PlaceholderLookup, marks: DataMarks): void {
  const doc = root.ownerDocument;
  dropLinesWithoutValue(root, lookup, marks);
  for (const text of textNodesOf(root)) {
    if (marks.holds(text) || NOT_FILLED.has(text.parentElement?.nodeName ?? '')) continue;
    const source = text.data;
    if (!source.includes('{{')) continue;
    const replacement: Node[] = [];
    let last = 0;
    let changed = false;
    for (const match of source.matchAll(PLACEHOLDER)) {
      const value = lookup(match[1] ?? '');
      if (value === undefined) continue;
      changed = true;
      if (match.index > last) replacement.push(doc.createTextNode(source.slice(last, match.index)));
      replacement.push(...valueNodes(value, doc, marks));
      last = match.index + match[0].length;
    }
    if (!changed) continue;
    if (last < source.length) replacement.push(doc.createTextNode(source.slice(last)));
    text.replaceWith(...replacement);
  }
  for (const element of [root, ...Array.from(root.querySelectorAll('*'))]) {
    for (const attribute of Array.from(element.attributes)) {
      if (!attribute.value.includes('{{') || marks.holdsAttribute(element, attribute.name)) continue;
      let changed = false;
      const filled = attribute.value.replace(PLACEHOLDER, (whole, key: string) => {
        const value = lookup(key);
        if (value === undefined) return whole;
        changed = true;
        return valueText(value, doc);
      });
      if (!changed) continue;
      element.setAttribute(attribute.name, filled);
      marks.markAttribute(element, attribute.name);
    }
  }
}

/** Whether an element's whole trimmed text is exactly the placeholder of `key`. */
export function isOnlyPlaceholder(element: Element, key: string): boolean {
  const match = /^\{\{\s*([\w.]+)\s*\}\}$/.exec((element.textContent ?? '').trim());
  return match !== null && match[1] === key;
}

/**
 * Each row marked `data-tallowen="<marker>"` becomes one copy per item, in
 * order, without the marker, its placeholders filled from `lookupOf(item)`;
 * `finish` may add to each copy. With no items the row goes, or `empty` makes
 * what stands in its place.
 */
export function repeatMarkedRows<T>(
  root: Element,
  marker: string,
  items: readonly T[],
  lookupOf: (item: T) => PlaceholderLookup,
  marks: DataMarks,
  options: { finish?: (copy: Element, item: T, source: Element) => void; empty?: (row: Element) => Node | null } = {},
): void {
  for (const row of Array.from(root.querySelectorAll(`[data-tallowen="${marker}"]`))) {
    const copies: Node[] = items.map((item) => {
      const copy = row.cloneNode(true) as Element;
      copy.removeAttribute('data-tallowen');
      fillPlaceholders(copy, lookupOf(item), marks);
      options.finish?.(copy, item, row);
      return copy;
    });
    if (copies.length === 0 && options.empty !== undefined) {
      const standIn = options.empty(row);
      if (standIn !== null) copies.push(standIn);
    }
    row.replaceWith(...copies);
  }
}

/** The text nodes of `root` that are the template's own (not data, not style). */
export function ownTextNodes(root: Node, marks: DataMarks): Text[] {
  return textNodesOf(root).filter(
    (text) => !marks.holds(text) && !NOT_FILLED.has(text.parentElement?.nodeName ?? ''),
  );
}
