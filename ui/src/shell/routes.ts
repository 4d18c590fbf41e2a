// Route ids: the page's one vocabulary of destinations, kept in the address
// fragment ("#invoices"). Screens navigate with the function the router passes
// them; nothing navigates to an id outside KNOWN_ROUTES.

export const KNOWN_ROUTES = [
  'dashboard',
  'quotes',
  'quotes-archive',
  'invoices',
  'invoices-archive',
  'invoice-new',
  'payments',
  'credit-notes',
  'credit-notes-archive',
  'customers',
  'customers-archive',
  'products',
  'products-archive',
  'product-new',
  'expenses',
  'reports',
  'recurring',
  'projects',
  'projects-archive',
  'inventory',
  'backup',
  'companies',
  'settings',
  'about',
  'templates',
  'template-editor',
] as const;

export type RouteId = (typeof KNOWN_ROUTES)[number];

export type Navigate = (route: RouteId) => void;

export const DEFAULT_ROUTE: RouteId = 'dashboard';

const KNOWN = new Set<string>(KNOWN_ROUTES);

export function isRouteId(value: unknown): value is RouteId {
  return typeof value === 'string' && KNOWN.has(value);
}

/** The route of the address fragment, or the dashboard when the fragment names none. */
export function routeFromHash(hash: string = window.location.hash): RouteId {
  const id = hash.startsWith('#') ? hash.slice(1) : hash;
  return isRouteId(id) ? id : DEFAULT_ROUTE;
}

/**
 * Writes the route into the address fragment as a new history entry, unless
 * the fragment already names it. The page is not reloaded.
 */
export function pushRouteToHistory(route: RouteId): void {
  const fragment = `#${route}`;
  if (window.location.hash === fragment) return;
  window.history.pushState(null, '', fragment);
}
