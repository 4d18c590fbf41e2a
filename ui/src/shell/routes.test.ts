import { afterEach, describe, expect, it } from 'vitest';
import { KNOWN_ROUTES, pushRouteToHistory, routeFromHash } from './routes';

afterEach(() => {
  window.history.replaceState(null, '', '/');
});

describe('routeFromHash', () => {
  it.each([
    ['#reports', 'reports'],
    ['#template-editor', 'template-editor'],
    ['#credit-notes-archive', 'credit-notes-archive'],
    ['', 'dashboard'],
    ['#', 'dashboard'],
    ['#nowhere', 'dashboard'],
    ['#Reports', 'dashboard'],
    ['#reports?x=1', 'dashboard'],
    ['#main-content', 'dashboard'],
  ])('%j opens %s', (hash, expected) => {
    window.history.replaceState(null, '', `/${hash}`);
    expect(routeFromHash()).toBe(expected);
  });

  it('knows exactly the 26 route ids, all lower-case and hyphenated', () => {
    expect(new Set(KNOWN_ROUTES).size).toBe(26);
    for (const id of KNOWN_ROUTES) expect(id).toMatch(/^[a-z]+(-[a-z]+)*$/);
  });
});

describe('pushRouteToHistory', () => {
  it('adds an entry only when the fragment changes', () => {
    window.history.replaceState(null, '', '/#invoices');
    const before = window.history.length;
    pushRouteToHistory('invoices');
    expect(window.history.length).toBe(before);
    pushRouteToHistory('payments');
    expect(window.location.hash).toBe('#payments');
    expect(window.history.length).toBe(before + 1);
  });
});
