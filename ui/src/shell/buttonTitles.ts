// Icon buttons name themselves for screen readers with aria-label; this gives
// each such button the same text as its title, so that pointer users see it as
// a tooltip. Buttons that already carry a title of their own keep it.

/**
 * Titles every labelled button present now and every one added under the
 * body later; answers the function that stops watching. A title given here
 * follows later changes of the button's label (a menu button that turns from
 * "Open" to "Close"), so the tooltip never contradicts the label.
 */
export function installButtonTitles(doc: Document = document): () => void {
  const given = new WeakMap<Element, string>();

  const titleButton = (button: Element) => {
    const label = button.getAttribute('aria-label');
    if (label === null || label === '') return;
    const title = button.getAttribute('title');
    if (title !== null && given.get(button) !== title) return;
    button.setAttribute('title', label);
    given.set(button, label);
  };
  const titleButtonsIn = (root: Element) => {
    if (root.tagName === 'BUTTON') titleButton(root);
    root.querySelectorAll('button[aria-label]').forEach(titleButton);
  };

  titleButtonsIn(doc.body);
  const observer = new MutationObserver((records) => {
    for (const record of records) {
      if (record.type === 'attributes') {
        if (record.target instanceof Element && record.target.tagName === 'BUTTON') titleButton(record.target);
        continue;
      }
      record.addedNodes.forEach((node) => {
        if (node instanceof Element) titleButtonsIn(node);
      });
    }
  });
  observer.observe(doc.body, { childList: true, subtree: true, attributes: true, attributeFilter: ['aria-label'] });
  return () => observer.disconnect();
}
