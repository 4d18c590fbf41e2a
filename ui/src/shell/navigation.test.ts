import { describe, expect, it } from 'vitest';
import { translate, type MessageKey } from '../i18n/catalog';
import { incompleteTexts } from '../i18n/texts';
import { GLOBAL_SEARCH_TEXT } from './globalSearchText';
import {
  isRibbonEntryActive,
  isSidebarEntryActive,
  MOBILE_TABS,
  NAVIGATION_GROUPS,
  RIBBON_TABS,
  RIBBON_TEXT,
  ribbonTabForRoute,
} from './navigation';
import { isRouteId, KNOWN_ROUTES, type RouteId } from './routes';

const sidebarIds = NAVIGATION_GROUPS.flatMap((group) => group.items.map((item) => item.id));
const markedInSidebar = (route: RouteId) => sidebarIds.filter((id) => isSidebarEntryActive(route, id));
const ribbonRoutes = (tab: string) =>
  RIBBON_TABS.find((candidate) => candidate.id === tab)!.groups.flatMap((group) =>
    group.buttons.flatMap((button) => (button.action.kind === 'route' ? [button.action.route] : [])),
  );

describe('navigation model', () => {
  it('names only known routes and existing texts', () => {
    const ids = [...sidebarIds, ...MOBILE_TABS.map((tab) => tab.id), ...RIBBON_TABS.flatMap((tab) => ribbonRoutes(tab.id))];
    for (const id of ids) expect(isRouteId(id)).toBe(true);
    const keys = [
      ...NAVIGATION_GROUPS.flatMap((group) => [group.labelKey, ...group.items.map((item) => item.labelKey)]),
      ...MOBILE_TABS.map((tab) => tab.labelKey),
      'nav.more',
    ].filter((key): key is MessageKey => key !== undefined);
    for (const language of ['en', 'zh-CN', 'ms-MY'] as const) {
      for (const key of keys) expect(translate(language, key), `${language} ${key}`).not.toBe('');
    }
  });

  it('lays the sidebar out in four groups, only the second with a heading', () => {
    expect(NAVIGATION_GROUPS.map((group) => [group.labelKey ?? null, group.items.length])).toEqual([
      [null, 1],
      ['nav.sales', 5],
      [null, 6],
      [null, 5],
    ]);
    expect(MOBILE_TABS.map((tab) => tab.id)).toEqual(['dashboard', 'invoices', 'invoice-new', 'customers']);
  });

  it('keeps the ribbon and search dictionaries complete in all three languages', () => {
    expect(incompleteTexts(RIBBON_TEXT)).toEqual([]);
    expect(incompleteTexts(GLOBAL_SEARCH_TEXT)).toEqual([]);
  });

  it.each<[RouteId, string]>([
    ['dashboard', 'home'],
    ['invoice-new', 'sales'],
    ['credit-notes-archive', 'sales'],
    ['recurring', 'sales'],
    ['customers-archive', 'business'],
    ['reports', 'business'],
    ['inventory', 'business'],
    ['template-editor', 'system'],
    ['about', 'system'],
  ])('the ribbon selects the tab of %s: %s', (route, tab) => {
    expect(ribbonTabForRoute(route)).toBe(tab);
  });

  it('selects View for no route', () => {
    expect(KNOWN_ROUTES.filter((route) => ribbonTabForRoute(route) === 'view')).toEqual([]);
  });

  it.each<[RouteId, RouteId[]]>([
    ['invoice-new', ['invoices']],
    ['invoices-archive', ['invoices']],
    ['quotes-archive', ['quotes']],
    ['products-archive', ['products']],
    ['projects-archive', ['projects']],
    ['credit-notes-archive', []],
    ['customers-archive', []],
    ['template-editor', []],
    ['settings', ['settings']],
  ])('on %s the sidebar marks %j', (route, marked) => {
    expect(markedInSidebar(route)).toEqual(marked);
  });

  it.each<[RouteId, RouteId, boolean]>([
    ['invoice-new', 'invoice-new', true],
    ['invoice-new', 'invoices', false],
    ['invoices-archive', 'invoices', true],
    ['credit-notes-archive', 'credit-notes', true],
    ['customers-archive', 'customers', true],
    ['products-archive', 'products', true],
    ['projects-archive', 'projects', true],
    ['template-editor', 'templates', true],
    ['reports', 'reports', true],
    ['payments', 'invoices', false],
    ['dashboard', 'reports', false],
  ])('on %s the ribbon button for %s is marked: %s', (route, target, marked) => {
    expect(isRibbonEntryActive(route, target)).toBe(marked);
  });

  it('shows Reports under both Home and Business, so the mark follows the route and not the tab', () => {
    expect(ribbonRoutes('home')).toContain('reports');
    expect(ribbonRoutes('business')).toContain('reports');
  });
});
