// The built document only preloads the page's stylesheet, so that neither the
// parser nor the script waits on it; the script applies it before the first
// render, when it has most often arrived already.

/**
 * Adds a stylesheet for every stylesheet the document preloads (once) and
 * answers when each has loaded or failed: the page then renders styled. A
 * document that preloads none (the development server, the tests) answers at
 * once.
 */
export function applyPreloadedStyles(doc: Document = document): Promise<void> {
  const preloads = [...doc.querySelectorAll<HTMLLinkElement>('link[rel="preload"][as="style"]')];
  return Promise.all(
    preloads.map(
      (preload) =>
        new Promise<void>((resolve) => {
          const sheet = doc.createElement('link');
          sheet.rel = 'stylesheet';
          if (preload.crossOrigin !== null) sheet.crossOrigin = preload.crossOrigin;
          sheet.addEventListener('load', () => resolve(), { once: true });
          sheet.addEventListener('error', () => resolve(), { once: true });
          sheet.href = preload.href;
          preload.replaceWith(sheet);
        }),
    ),
  ).then(() => undefined);
}
