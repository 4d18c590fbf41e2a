// The navigation model: the sidebar's groups, the narrow window's tab bar, the
// office ribbon's tabs and groups, and the rules by which each surface marks
// the entry of the current route.
import {
  ArchiveRestore,
  Boxes,
  Building2,
  ChartNoAxesCombined,
  CircleDollarSign,
  ContactRound,
  CreditCard,
  FileCheck,
  FileClock,
  FileCode,
  FileText,
  FolderKanban,
  Info,
  LayoutDashboard,
  Moon,
  PackageOpen,
  Plus,
  Receipt,
  Settings,
  ShoppingBag,
  Sun,
  type LucideIcon,
} from 'lucide-react';
import type { MessageKey } from '../i18n/catalog';
import { defineTexts, type TextKey } from '../i18n/texts';
import type { ColorTheme } from '../api/types';
import type { RouteId } from './routes';

export interface NavigationEntry {
  id: RouteId;
  labelKey: MessageKey;
  icon: LucideIcon;
}

export interface NavigationGroup {
  labelKey?: MessageKey;
  items: readonly NavigationEntry[];
}

/** The picture of each route's sidebar entry; the ribbon and the search reuse them. */
export const ROUTE_ICONS = {
  dashboard: LayoutDashboard,
  quotes: FileText,
  invoices: Receipt,
  payments: CreditCard,
  'credit-notes': FileCheck,
  recurring: FileClock,
  customers: ContactRound,
  products: PackageOpen,
  expenses: ShoppingBag,
  reports: ChartNoAxesCombined,
  projects: FolderKanban,
  inventory: Boxes,
  backup: ArchiveRestore,
  companies: Building2,
  templates: FileCode,
  settings: Settings,
  about: Info,
} as const satisfies Partial<Record<RouteId, LucideIcon>>;

type SidebarRoute = keyof typeof ROUTE_ICONS;

const entry = (id: SidebarRoute, labelKey: MessageKey): NavigationEntry => ({ id, labelKey, icon: ROUTE_ICONS[id] });

export const NAVIGATION_GROUPS: readonly NavigationGroup[] = [
  { items: [entry('dashboard', 'nav.dashboard')] },
  {
    labelKey: 'nav.sales',
    items: [
      entry('quotes', 'nav.quotes'),
      entry('invoices', 'nav.invoices'),
      entry('payments', 'nav.payments'),
      entry('credit-notes', 'nav.creditNotes'),
      entry('recurring', 'nav.recurring'),
    ],
  },
  {
    items: [
      entry('customers', 'nav.contacts'),
      entry('products', 'nav.products'),
      entry('expenses', 'nav.expenses'),
      entry('reports', 'nav.reports'),
      entry('projects', 'nav.projects'),
      entry('inventory', 'nav.inventory'),
    ],
  },
  {
    items: [
      entry('backup', 'nav.backup'),
      entry('companies', 'nav.companies'),
      entry('templates', 'nav.templates'),
      entry('settings', 'nav.settings'),
      entry('about', 'nav.about'),
    ],
  },
];

/** The narrow window's tab bar; a fifth button, More, opens the drawer. */
export const MOBILE_TABS: readonly NavigationEntry[] = [
  { id: 'dashboard', labelKey: 'nav.home', icon: LayoutDashboard },
  { id: 'invoices', labelKey: 'nav.invoices', icon: Receipt },
  { id: 'invoice-new', labelKey: 'nav.new', icon: CircleDollarSign },
  { id: 'customers', labelKey: 'nav.contacts', icon: ContactRound },
];

export const RIBBON_TEXT = defineTexts({
  en: {
    home: 'Home',
    sales: 'Sales',
    business: 'Business',
    system: 'Manage',
    view: 'View',
    ribbonLabel: 'Office theme module navigation',
    categories: 'Module categories',
    create: 'Create',
    overview: 'Overview',
    documents: 'Documents',
    money: 'Money',
    customersCatalog: 'Contacts & catalogue',
    work: 'Work',
    insights: 'Insights',
    workspace: 'Workspace',
    data: 'Data',
    preferences: 'Preferences',
    appearance: 'Appearance',
    newInvoice: 'New invoice',
    dashboard: 'Dashboard',
    quotes: 'Quotes',
    invoices: 'Invoices',
    payments: 'Payments',
    creditNotes: 'Credit notes',
    recurring: 'Recurring',
    contacts: 'Contacts',
    products: 'Products',
    expenses: 'Expenses',
    reports: 'Reports',
    projects: 'Projects',
    inventory: 'Inventory',
    backup: 'Backup',
    companies: 'Companies',
    templates: 'Templates',
    settings: 'Settings',
    about: 'About',
    light: 'Light',
    dark: 'Dark',
  },
  'zh-CN': {
    home: '主页',
    sales: '销售',
    business: '业务',
    system: '管理',
    view: '视图',
    ribbonLabel: 'Office 主题模块导航',
    categories: '模块类别',
    create: '创建',
    overview: '概览',
    documents: '文档',
    money: '收付款',
    customersCatalog: '联系人和目录',
    work: '工作',
    insights: '分析',
    workspace: '工作区',
    data: '数据',
    preferences: '偏好',
    appearance: '外观',
    newInvoice: '新建发票',
    dashboard: '仪表板',
    quotes: '报价单',
    invoices: '发票',
    payments: '付款',
    creditNotes: '贷项通知单',
    recurring: '定期文档',
    contacts: '联系人',
    products: '产品',
    expenses: '费用',
    reports: '报告',
    projects: '项目',
    inventory: '库存',
    backup: '备份',
    companies: '公司',
    templates: '模板',
    settings: '设置',
    about: '关于',
    light: '浅色',
    dark: '深色',
  },
  'ms-MY': {
    home: 'Utama',
    sales: 'Jualan',
    business: 'Perniagaan',
    system: 'Urus',
    view: 'Paparan',
    ribbonLabel: 'Navigasi modul tema Office',
    categories: 'Kategori modul',
    create: 'Cipta',
    overview: 'Gambaran',
    documents: 'Dokumen',
    money: 'Kewangan',
    customersCatalog: 'Kenalan & katalog',
    work: 'Kerja',
    insights: 'Analisis',
    workspace: 'Ruang kerja',
    data: 'Data',
    preferences: 'Keutamaan',
    appearance: 'Penampilan',
    newInvoice: 'Invois baharu',
    dashboard: 'Papan pemuka',
    quotes: 'Sebut harga',
    invoices: 'Invois',
    payments: 'Bayaran',
    creditNotes: 'Nota kredit',
    recurring: 'Berulang',
    contacts: 'Kenalan',
    products: 'Produk',
    expenses: 'Perbelanjaan',
    reports: 'Laporan',
    projects: 'Projek',
    inventory: 'Inventori',
    backup: 'Sandaran',
    companies: 'Syarikat',
    templates: 'Templat',
    settings: 'Tetapan',
    about: 'Perihal',
    light: 'Cerah',
    dark: 'Gelap',
  },
});

export type RibbonTextKey = TextKey<typeof RIBBON_TEXT>;

export type RibbonTabId = 'home' | 'sales' | 'business' | 'system' | 'view';

export type RibbonAction = { kind: 'route'; route: RouteId } | { kind: 'theme'; theme: ColorTheme };

export interface RibbonButton {
  labelKey: RibbonTextKey;
  icon: LucideIcon;
  action: RibbonAction;
  emphasized?: boolean;
}

export interface RibbonGroup {
  captionKey: RibbonTextKey;
  buttons: readonly RibbonButton[];
}

export interface RibbonTab {
  id: RibbonTabId;
  groups: readonly RibbonGroup[];
}

const open = (route: SidebarRoute, labelKey: RibbonTextKey): RibbonButton => ({
  labelKey,
  icon: ROUTE_ICONS[route],
  action: { kind: 'route', route },
});

const NEW_INVOICE: RibbonButton = {
  labelKey: 'newInvoice',
  icon: Plus,
  action: { kind: 'route', route: 'invoice-new' },
  emphasized: true,
};

export const RIBBON_TABS: readonly RibbonTab[] = [
  {
    id: 'home',
    groups: [
      { captionKey: 'create', buttons: [NEW_INVOICE] },
      { captionKey: 'overview', buttons: [open('dashboard', 'dashboard'), open('reports', 'reports')] },
    ],
  },
  {
    id: 'sales',
    groups: [
      { captionKey: 'create', buttons: [NEW_INVOICE] },
      {
        captionKey: 'documents',
        buttons: [
          open('quotes', 'quotes'),
          open('invoices', 'invoices'),
          open('credit-notes', 'creditNotes'),
          open('recurring', 'recurring'),
        ],
      },
      { captionKey: 'money', buttons: [open('payments', 'payments')] },
    ],
  },
  {
    id: 'business',
    groups: [
      {
        captionKey: 'customersCatalog',
        buttons: [open('customers', 'contacts'), open('products', 'products'), open('inventory', 'inventory')],
      },
      { captionKey: 'work', buttons: [open('expenses', 'expenses'), open('projects', 'projects')] },
      { captionKey: 'insights', buttons: [open('reports', 'reports')] },
    ],
  },
  {
    id: 'system',
    groups: [
      { captionKey: 'workspace', buttons: [open('companies', 'companies'), open('templates', 'templates')] },
      { captionKey: 'data', buttons: [open('backup', 'backup')] },
      { captionKey: 'preferences', buttons: [open('settings', 'settings'), open('about', 'about')] },
    ],
  },
  {
    id: 'view',
    groups: [
      {
        captionKey: 'appearance',
        buttons: [
          { labelKey: 'light', icon: Sun, action: { kind: 'theme', theme: 'light' } },
          { labelKey: 'dark', icon: Moon, action: { kind: 'theme', theme: 'dark' } },
          { labelKey: 'appearance', icon: Settings, action: { kind: 'route', route: 'settings' } },
        ],
      },
    ],
  },
];

const SALES_ROUTES = new Set<RouteId>([
  'quotes',
  'quotes-archive',
  'invoices',
  'invoices-archive',
  'invoice-new',
  'payments',
  'credit-notes',
  'credit-notes-archive',
  'recurring',
]);
const BUSINESS_ROUTES = new Set<RouteId>([
  'customers',
  'customers-archive',
  'products',
  'products-archive',
  'product-new',
  'expenses',
  'reports',
  'projects',
  'projects-archive',
  'inventory',
]);
const SYSTEM_ROUTES = new Set<RouteId>(['backup', 'companies', 'templates', 'template-editor', 'settings', 'about']);

/** The ribbon tab that a route belongs to; no route selects View. */
export function ribbonTabForRoute(route: RouteId): RibbonTabId {
  if (SALES_ROUTES.has(route)) return 'sales';
  if (BUSINESS_ROUTES.has(route)) return 'business';
  if (SYSTEM_ROUTES.has(route)) return 'system';
  return 'home';
}

/** Ribbon buttons that stay marked on their route's archive mode. */
const RIBBON_WITH_ARCHIVE = new Set<RouteId>(['quotes', 'invoices', 'credit-notes', 'customers', 'products', 'projects']);

/** Whether the ribbon button that opens `target` is marked on `current`. */
export function isRibbonEntryActive(current: RouteId, target: RouteId): boolean {
  if (current === target) return true;
  if (RIBBON_WITH_ARCHIVE.has(target) && current === `${target}-archive`) return true;
  return target === 'templates' && current === 'template-editor';
}

/** Further routes on which a sidebar entry is marked besides its own. */
const SIDEBAR_ALSO_ON: Partial<Record<RouteId, readonly RouteId[]>> = {
  invoices: ['invoice-new', 'invoices-archive'],
  quotes: ['quotes-archive'],
  products: ['products-archive', 'product-new'],
  projects: ['projects-archive'],
};

/** Whether the sidebar entry `entry` is marked on `current`. */
export function isSidebarEntryActive(current: RouteId, entryId: RouteId): boolean {
  return current === entryId || (SIDEBAR_ALSO_ON[entryId]?.includes(current) ?? false);
}
