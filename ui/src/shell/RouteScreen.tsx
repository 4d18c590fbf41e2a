// The screen of each route. This table is where a screen joins the shell:
// add its entry below (lazily loaded unless it is the dashboard, which the
// shell shows first). A route without an entry shows the page frame with the
// route's title until its screen is added.
import { lazy, type ReactNode } from 'react';
import type { MessageKey } from '../i18n/catalog';
import { useLanguage } from '../i18n/useLanguage';
import { DashboardPage } from '../screens/dashboard/DashboardPage';
import type { Navigate, RouteId } from './routes';

/** The template that the template library chose to edit. */
export interface TemplateRequest {
  documentType?: string;
  [field: string]: unknown;
}

export interface RouteScreenContext {
  route: RouteId;
  navigate: Navigate;
  /** Kept by the router across changes of route; replaced only by the template library. */
  templateRequest: TemplateRequest | null;
  /** Sets the template request, then opens the template editor. */
  editTemplate: (request: TemplateRequest) => void;
  /** How many new invoices were asked for: each one mounts the new invoice afresh. */
  newInvoices: number;
}

type ScreenEntry = (context: RouteScreenContext) => ReactNode;

const AboutPage = lazy(() => import('../screens/about/AboutPage').then((module) => ({ default: module.AboutPage })));
const BackupPage = lazy(() => import('../screens/backup/BackupPage').then((module) => ({ default: module.BackupPage })));
const CompaniesPage = lazy(() =>
  import('../screens/companies/CompaniesPage').then((module) => ({ default: module.CompaniesPage })),
);
const ContactsPage = lazy(() =>
  import('../screens/customers/ContactsPage').then((module) => ({ default: module.ContactsPage })),
);
const CreditNotesScreen = lazy(() =>
  import('../screens/creditNotes/CreditNotesScreen').then((module) => ({ default: module.CreditNotesScreen })),
);
const DocumentListScreen = lazy(() =>
  import('../screens/documents/DocumentListScreen').then((module) => ({ default: module.DocumentListScreen })),
);
const ExpensesPage = lazy(() => import('../screens/expenses/ExpensesPage').then((module) => ({ default: module.ExpensesPage })));
const InventoryPage = lazy(() => import('../screens/inventory/InventoryPage').then((module) => ({ default: module.InventoryPage })));
const InvoiceTemplatesPage = lazy(() =>
  import('../screens/templates/InvoiceTemplatesPage').then((module) => ({ default: module.InvoiceTemplatesPage })),
);
const TemplateEditorPage = lazy(() =>
  import('../screens/templates/TemplateEditorPage').then((module) => ({ default: module.TemplateEditorPage })),
);
const ProductsPage = lazy(() => import('../screens/products/ProductsPage').then((module) => ({ default: module.ProductsPage })));
const ProductEditorRoute = lazy(() =>
  import('../screens/productEditor/ProductEditorRoute').then((module) => ({ default: module.ProductEditorRoute })),
);
const ProjectsPage = lazy(() => import('../screens/projects/ProjectsPage').then((module) => ({ default: module.ProjectsPage })));
const PaymentsPage = lazy(() => import('../screens/payments/PaymentsPage').then((module) => ({ default: module.PaymentsPage })));
const RecurringPage = lazy(() =>
  import('../screens/recurring/RecurringPage').then((module) => ({ default: module.RecurringPage })),
);
const ReportsPage = lazy(() => import('../screens/reports/ReportsPage').then((module) => ({ default: module.ReportsPage })));
const SettingsPage = lazy(() => import('../screens/settings/SettingsPage').then((module) => ({ default: module.SettingsPage })));

/**
 * Route id → the element to mount. Screens that serve several routes (the
 * document routes, the archive modes) receive the route as their `key` where
 * moving between those routes must start the screen afresh.
 */
const SCREENS: Partial<Record<RouteId, ScreenEntry>> = {
  dashboard: ({ navigate }) => <DashboardPage onNavigate={navigate} />,
  quotes: ({ navigate }) => <DocumentListScreen key="quotes" kind="quote" onNavigate={navigate} />,
  'quotes-archive': ({ navigate }) => <DocumentListScreen key="quotes-archive" kind="quote" archived onNavigate={navigate} />,
  invoices: ({ navigate }) => <DocumentListScreen key="invoices" kind="invoice" onNavigate={navigate} />,
  'invoices-archive': ({ navigate }) => <DocumentListScreen key="invoices-archive" kind="invoice" archived onNavigate={navigate} />,
  'invoice-new': ({ navigate, newInvoices }) => (
    <DocumentListScreen key={`invoice-new:${newInvoices}`} kind="invoice" startNew onExitEditor={() => navigate('invoices')} onNavigate={navigate} />
  ),
  // One key for both views: moving between them keeps the search, filter, sort, page and selection.
  'credit-notes': ({ navigate }) => <CreditNotesScreen key="credit-notes" onNavigate={navigate} />,
  'credit-notes-archive': ({ navigate }) => <CreditNotesScreen key="credit-notes" archived onNavigate={navigate} />,
  'product-new': ({ navigate }) => <ProductEditorRoute onDone={() => navigate('products')} />,
  payments: () => <PaymentsPage />,
  recurring: () => <RecurringPage />,
  reports: () => <ReportsPage />,
  projects: ({ navigate }) => <ProjectsPage key="projects" onNavigate={navigate} />,
  'projects-archive': ({ navigate }) => <ProjectsPage key="projects-archive" archived onNavigate={navigate} />,
  products: ({ navigate }) => <ProductsPage key="products" onNavigate={navigate} />,
  'products-archive': ({ navigate }) => <ProductsPage key="products-archive" archived onNavigate={navigate} />,
  customers: ({ navigate }) => <ContactsPage key="customers" onNavigate={navigate} />,
  'customers-archive': ({ navigate }) => <ContactsPage key="customers-archive" archived onNavigate={navigate} />,
  inventory: ({ navigate }) => <InventoryPage onNavigate={navigate} />,
  expenses: () => <ExpensesPage />,
  backup: () => <BackupPage />,
  companies: ({ navigate }) => <CompaniesPage onOpenSettings={() => navigate('settings')} />,
  settings: ({ navigate }) => <SettingsPage onNavigate={navigate} />,
  templates: ({ templateRequest, editTemplate }) => (
    <InvoiceTemplatesPage
      initialType={typeof templateRequest?.documentType === 'string' ? templateRequest.documentType : undefined}
      onEditTemplate={(request) => editTemplate({ ...request })}
    />
  ),
  // The editor is mounted afresh for each request, since the library's
  // requests come from another route; its own first save turns its request
  // into editing the stored template.
  'template-editor': ({ templateRequest, navigate, editTemplate }) => (
    <TemplateEditorPage
      request={templateRequest}
      onBack={() => navigate('templates')}
      onRequestChange={(request) => editTemplate({ ...request })}
    />
  ),
  about: () => <AboutPage />,
};

/** Catalogue key of each route's title, for the page frame of routes without a screen. */
const ROUTE_TITLE_KEYS: Record<RouteId, MessageKey> = {
  dashboard: 'nav.dashboard',
  quotes: 'nav.quotes',
  'quotes-archive': 'nav.quotes',
  invoices: 'nav.invoices',
  'invoices-archive': 'nav.invoices',
  'invoice-new': 'shell.newInvoice',
  payments: 'nav.payments',
  'credit-notes': 'nav.creditNotes',
  'credit-notes-archive': 'nav.creditNotes',
  customers: 'nav.contacts',
  'customers-archive': 'nav.contacts',
  products: 'nav.products',
  'products-archive': 'nav.products',
  'product-new': 'products.new',
  expenses: 'nav.expenses',
  reports: 'nav.reports',
  recurring: 'nav.recurring',
  projects: 'nav.projects',
  'projects-archive': 'nav.projects',
  inventory: 'nav.inventory',
  backup: 'nav.backup',
  companies: 'nav.companies',
  settings: 'nav.settings',
  about: 'nav.about',
  templates: 'nav.templates',
  'template-editor': 'nav.templates',
};

function PageFrame({ route }: { route: RouteId }) {
  const { t } = useLanguage();
  return (
    <section className="page" data-route={route}>
      <header className="page-heading">
        <div>
          <h1>{t(ROUTE_TITLE_KEYS[route])}</h1>
          {route.endsWith('-archive') && <p>{t('common.archived')}</p>}
        </div>
      </header>
    </section>
  );
}

/** The screen of the context's route, or its page frame. */
export function RouteScreen(context: RouteScreenContext) {
  const entry = SCREENS[context.route];
  return entry === undefined ? <PageFrame route={context.route} /> : <>{entry(context)}</>;
}
