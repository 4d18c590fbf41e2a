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
