import { describe, expect, it, vi } from 'vitest';
import {
  designDocument,
  insertBulletedList,
  logoElement,
  markSelected,
  publishedHtml,
  SELECTED_MARK,
  setLogoWidth,
  toggleStyle,
  trackSelection,
} from './designEditing';

function page(html: string): HTMLElement {
  const doc = document.implementation.createHTMLDocument('');
  doc.body.innerHTML = html;
  return doc.body;
}

describe('the design editor document', () => {
  it('carries the document policy and keeps the CSS inside its style element', () => {
    const doc = new DOMParser().parseFromString(designDocument('<p>x</p>', 'p{color:red}</style><script>alert(1)</script>'), 'text/html');
    expect(doc.querySelector('meta[http-equiv="Content-Security-Policy"]')?.getAttribute('content')).toContain("default-src 'none'");
    expect(doc.querySelectorAll('script')).toHaveLength(0);
    expect(doc.getElementById('tallowen-template-css')?.textContent).toContain('p{color:red}');
  });

  it('receives the template HTML through the document sanitiser: no script, frame or handler reaches its DOM', () => {
    const typed = '<h1 onclick="alert(1)">Title</h1><script>alert(2)</script><iframe src="https://x.example"></iframe><img src=x onerror="alert(3)"><p>Text</p>';
    const doc = new DOMParser().parseFromString(designDocument(typed, ''), 'text/html');
    expect(doc.querySelectorAll('script, iframe')).toHaveLength(0);
    expect(doc.body.querySelectorAll('[onclick], [onerror]')).toHaveLength(0);
    expect(doc.body.querySelector('h1')?.textContent).toBe('Title');
    expect(doc.body.querySelector('p')?.textContent).toBe('Text');
  });

  it('publishes the HTML without the selection mark and keeps the mark on screen', () => {
    const body = page('<h1>Title</h1><p>Text</p>');
    const heading = body.querySelector('h1')!;
    markSelected(body, heading);
    expect(heading.getAttribute(SELECTED_MARK)).toBe('true');
    expect(publishedHtml(body)).toBe('<h1>Title</h1><p>Text</p>');
    expect(heading.getAttribute(SELECTED_MARK)).toBe('true');
    markSelected(body, body);
    expect(body.querySelector(`[${SELECTED_MARK}]`)).toBeNull();
  });

  it.each([
    ['bold', 'font-weight', '700', '400'],
    ['italic', 'font-style', 'italic', 'normal'],
    ['underline', 'text-decoration', 'underline', 'none'],
  ] as const)('toggles %s between %s %s and %s', (toggle, property, on, off) => {
    const element = page('<p>x</p>').querySelector('p')!;
    toggleStyle(element, toggle);
    expect(element.style.getPropertyValue(property)).toBe(on);
    toggleStyle(element, toggle);
    expect(element.style.getPropertyValue(property)).toBe(off);
  });

  it('finds the logo by its marker first and sizes it', () => {
    const body = page('<div class="invoice-logo"><img alt="a"></div><img data-tallowen="logo" alt="b">');
    const logo = logoElement(body)!;
    expect(logo.getAttribute('alt')).toBe('b');
    setLogoWidth(logo, 240);
    expect(logo.getAttribute('style')).toBe('width: 240px; max-width: 240px; height: auto;');
    expect(logoElement(page('<a class="logo"><img alt="c"></a>'))?.getAttribute('alt')).toBe('c');
  });

  it('puts the remembered selection back before the list command, and remembers only selections inside the page', () => {
    // A document of its own has no selection in this environment: the test page's document stands in.
    const doc = document;
    doc.body.innerHTML = '<p>First item</p><p>Second</p>';
    const ranges: (Range | null)[] = [];
    trackSelection(doc, (range) => ranges.push(range));
    const range = doc.createRange();
    range.selectNodeContents(doc.body.querySelector('p')!);
    doc.getSelection()!.addRange(range);
    doc.dispatchEvent(new Event('selectionchange'));
    expect(ranges.at(-1)?.toString()).toBe('First item');

    doc.getSelection()!.removeAllRanges();
    const seen: string[] = [];
    const execCommand = vi.fn((command: string) => {
      seen.push(`${command}:${doc.getSelection()!.toString()}`);
      return true;
    });
    Object.defineProperty(doc, 'execCommand', { value: execCommand });
    insertBulletedList(doc, ranges.at(-1) ?? null);
    expect(seen).toEqual(['insertUnorderedList:First item']);
    Reflect.deleteProperty(doc, 'execCommand');
    doc.body.innerHTML = '';
  });
});
