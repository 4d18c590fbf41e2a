// Keyboard focus after a view is replaced in place (a list by its editor, a
// form's button disabled while it saves): when the element that held focus
// is gone or disabled, focus would fall to the page body, and a keyboard or
// screen-reader user would start again from the top of the page.

/** Whether focus has fallen to the body (or nowhere): the element that held it is gone or disabled. */
export function focusIsLost(doc: Document = document): boolean {
  const active = doc.activeElement;
  return active === null || active === doc.body || !active.isConnected || (active as HTMLButtonElement).disabled === true;
}

/** Moves focus to `target` (without scrolling) when focus is lost; answers whether it moved. */
export function focusIfLost(target: HTMLElement | null | undefined): boolean {
  if (target === null || target === undefined || !focusIsLost(target.ownerDocument)) return false;
  target.focus({ preventScroll: true });
  return true;
}

const TAB_STOPS = 'a[href], button, input:not([type="hidden"]), select, textarea, [tabindex]';

/** Whether Tab can land on `element`: enabled, in the tab order, and shown. */
function isTabStop(element: HTMLElement): boolean {
  if ((element as HTMLButtonElement).disabled === true || element.tabIndex < 0) return false;
  if (element.closest('[hidden], [inert], [aria-hidden="true"]') !== null) return false;
  // The web view tells what the stylesheet hides; a page without layout (tests) shows everything.
  return typeof element.checkVisibility === 'function' ? element.checkVisibility({ visibilityProperty: true }) : true;
}

/**
 * The element Tab (or, backwards, Shift+Tab) reaches from `from` when `from`
 * counts as one stop, whatever it holds inside: the next one in document
 * order within the open modal dialog, or the page; null at either end.
 */
export function tabStopBeside(from: HTMLElement, backwards: boolean): HTMLElement | null {
  const scope = from.closest<HTMLElement>('[role="dialog"][aria-modal="true"]') ?? from.ownerDocument.body;
  const stops = Array.from(scope.querySelectorAll<HTMLElement>(TAB_STOPS)).filter((element) => element === from || isTabStop(element));
  const index = stops.indexOf(from);
  if (index < 0) return null;
  return stops[backwards ? index - 1 : index + 1] ?? null;
}
