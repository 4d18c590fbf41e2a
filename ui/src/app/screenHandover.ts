/**
 * Whether this page has shown a screen that the shell later replaces
 * (first-time setup, the lock screen). On a freshly loaded page the shell
 * leaves focus where the browser put it, so the first Tab reaches the skip
 * link; shown in place of another screen, whose focused control is gone, it
 * moves focus from the page body to its main region.
 */
let replacedScreenShown = false;

export function markReplacedScreen(): void {
  replacedScreenShown = true;
}

export function shellReplacesAScreen(): boolean {
  return replacedScreenShown;
}
