// "New invoice" (the header's, the ribbon's, the tab bar's) replaces whatever
// the main region shows with a new draft, an open document editor included.
// A screen that may hold edits not yet saved registers how to make way: it
// saves them and calls `proceed`, or asks the user first when they cannot be
// saved, and calls `proceed` only if the user agrees to leave them. Without
// such a screen the new draft opens at once.
import { useEffect, useRef } from 'react';

/** Makes way for a new invoice: calls `proceed` once the screen may be replaced, or never when the user stays. */
export type MakeWay = (proceed: () => void) => void;

let current: MakeWay | null = null;

/** Opens a new invoice through the screen shown, which may first save or ask (see MakeWay). */
export function requestNewInvoice(open: () => void): void {
  if (current === null) open();
  else current(open);
}

/** While mounted, the screen decides how a new invoice replaces it (the latest callback is used). */
export function useNewInvoiceGuard(makeWay: MakeWay): void {
  const latest = useRef(makeWay);
  useEffect(() => {
    latest.current = makeWay;
  });
  useEffect(() => {
    const guard: MakeWay = (proceed) => latest.current(proceed);
    current = guard;
    return () => {
      if (current === guard) current = null;
    };
  }, []);
}
