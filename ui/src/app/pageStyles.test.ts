import { describe, expect, it } from 'vitest';
import { applyPreloadedStyles } from './pageStyles';

function documentWith(head: string): Document {
  const doc = document.implementation.createHTMLDocument('page');
  doc.head.innerHTML = head;
  return doc;
}

describe('the page stylesheet the document preloads', () => {
  it('answers at once when the document preloads none', async () => {
    const doc = documentWith('<link rel="icon" href="/icon.png">');
    await expect(applyPreloadedStyles(doc)).resolves.toBeUndefined();
    expect(doc.head.querySelectorAll('link[rel="stylesheet"]')).toHaveLength(0);
  });

  it.each(['load', 'error'])('applies each preload as a stylesheet and answers once it ends with %s', async (ending) => {
    const doc = documentWith(
      '<link rel="preload" as="style" crossorigin href="/assets/index-a1.css"><link rel="preload" as="font" href="/f.woff2">',
    );
    let applied = false;
    const done = applyPreloadedStyles(doc).then(() => {
      applied = true;
    });
    const sheets = [...doc.head.querySelectorAll<HTMLLinkElement>('link[rel="stylesheet"]')];
    expect(sheets.map((sheet) => [sheet.getAttribute('href'), sheet.crossOrigin])).toEqual([['/assets/index-a1.css', '']]);
    expect(doc.head.querySelectorAll('link[as="style"]')).toHaveLength(0);
    expect(doc.head.querySelectorAll('link[as="font"]')).toHaveLength(1);
    await Promise.resolve();
    expect(applied).toBe(false);
    sheets[0]?.dispatchEvent(new Event(ending));
    await done;
    expect(applied).toBe(true);
  });
});
