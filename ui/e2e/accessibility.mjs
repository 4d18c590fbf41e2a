/* global document, window, axe, getComputedStyle */
// Accessibility check of the built screens with axe-core, in parts that can
// run side by side: every screen of the page in both application themes and
// both colour modes, wide and narrow, checked against WCAG 2.x A and AA; the
// CSV transfer panel, the Integrations tab and the product and backup screens
// again in Chinese, and the product and backup screens in Malay. Serious and
// critical findings fail the test, and on the backup screen any finding does;
// the summary line counts every finding and the text that fails the contrast
// rule, for the record.
import { createRequire } from 'node:module';
import { readFileSync } from 'node:fs';
import { command as answeredCommand, issue, saveDraft } from './documents.mjs';
import { answerUpdateChecksFromStore } from './shell.mjs';
import { postlarkHome } from './postlark.mjs';

const require = createRequire(import.meta.url);
const AXE_SOURCE = readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8');

const AXE_OPTIONS = {
  runOnly: { type: 'tag', values: ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa', 'wcag22aa'] },
  resultTypes: ['violations'],
};

/** The labels the screens' steps look for, in each language they are walked in. */
const LABELS = {
  en: {
    haveVariants: 'Have variants',
    price: 'Price (MYR)',
    draft: 'Draft',
    choosePrice: 'Choose product / variant price, line 1',
    transfer: 'Import/Export',
    variables: 'Manage Variable',
  },
  'zh-CN': {
    haveVariants: '包含变体',
    price: '价格 (MYR)',
    draft: '草稿',
    choosePrice: '选择产品 / 变体价格，第 1 行',
    transfer: '导入/导出',
    variables: '管理变量',
  },
  'ms-MY': {
    haveVariants: 'Ada varian',
    price: 'Harga (MYR)',
    draft: 'Draf',
    choosePrice: 'Pilih harga produk / varian, baris 1',
    transfer: 'Import/Eksport',
    variables: 'Urus Pemboleh Ubah',
  },
};

// The widths every screen is audited at: a common laptop window, narrower
// than the program's own, and a phone.
const AUDITED_WIDTHS = [1280, 390];

const LOOKS = [
  { appTheme: 'office', theme: 'light' },
  { appTheme: 'office', theme: 'dark' },
  { appTheme: 'classic', theme: 'light' },
  { appTheme: 'classic', theme: 'dark' },
];

/** A customers file with a valid, an invalid and a nameless row. */
const CSV_ROWS = 'first_name,last_name,email,phone\nAnn,Lee,ann@example.com,+60 12-345 6789\nBo,Chen,not-an-email,\n,,cy@example.com,\n';
/** A customers file with a contact-variable column the company lacks. */
const CSV_UNKNOWN_VARIABLE = 'first_name,last_name,custom.loyalty_tier\nAnn,Lee,Gold\n';

async function openCsvTransfer(page) {
  // The customers page's heading actions: groups, variables, import / export.
  await page.click('.contacts-page .heading-actions .button--secondary:nth-child(3)');
  await page.waitForSelector('.csv-transfer-dialog .csv-transfer__actions');
}

async function previewCsvFile(page, text) {
  await openCsvTransfer(page);
  await page.setInputFiles('.csv-transfer-dialog input[type="file"]', { name: 'contacts.csv', mimeType: 'text/csv', buffer: Buffer.from(text, 'utf8') });
  await page.waitForSelector('.csv-transfer-dialog .csv-transfer__summary');
}

/** Chooses a backup file to restore on the backup screen, which asks first. */
async function chooseBackupFile(page) {
  await page.setInputFiles('.backup-page input[type="file"]', { name: 'broken.tallowen', mimeType: 'application/json', buffer: Buffer.from('{}') });
  await page.waitForSelector('.confirmation-dialog #confirmation-message');
}

/** The CSV transfer panel of the customers page: as it opens, a preview with row problems, and unknown variable columns. */
const CSV_SCREENS = [
  { name: 'csv transfer', hash: '#customers', ready: '.contacts-page .contacts-table', open: openCsvTransfer },
  {
    name: 'csv transfer preview with row problems',
    hash: '#customers',
    ready: '.contacts-page .contacts-table',
    open: async (page) => {
      await previewCsvFile(page, CSV_ROWS);
      await page.waitForSelector('.csv-transfer-dialog .csv-transfer__options .checkbox-row');
    },
  },
  {
    name: 'csv transfer unknown variable columns',
    hash: '#customers',
    ready: '.contacts-page .contacts-table',
    open: async (page) => {
      await previewCsvFile(page, CSV_UNKNOWN_VARIABLE);
      await page.waitForSelector('.csv-transfer-dialog .csv-transfer__variables select');
    },
  },
];

/** Screens of the shell: the route, and what to do once it shows. */
const SHELL_SCREENS = [
  { name: 'dashboard', hash: '#dashboard', ready: '.dashboard-page h1' },
  { name: 'invoices', hash: '#invoices', ready: '.documents-page[data-route="invoices"] .documents-table' },
  {
    name: 'invoice selection and delete confirmation',
    hash: '#invoices',
    ready: '.documents-page[data-route="invoices"] .documents-table',
    open: async (page) => {
      await page.click('.documents-table thead .row-selector');
      await page.waitForSelector('.documents-page .bulk-action-bar');
      await page.click('.documents-page .bulk-action-bar .button--danger');
      await page.waitForSelector('.confirmation-dialog');
    },
  },
  { name: 'quotes', hash: '#quotes', ready: '.documents-page[data-route="quotes"] .documents-table' },
  {
    name: 'quote conversion',
    hash: '#quotes',
    ready: '.documents-page[data-route="quotes"] .documents-table',
    open: async (page) => {
      await page.click('.documents-table .convert-button');
      await page.waitForSelector('.convert-dialog');
    },
  },
  { name: 'new invoice editor', hash: '#invoice-new', ready: '.document-editor .editor-lines-table' },
  { name: 'new product editor', hash: '#product-new', ready: '.product-editor .product-editor__form' },
  {
    name: 'product editor with variants and a refused price',
    hash: '#product-new',
    ready: '.product-editor .product-editor__form',
    open: async (page, labels) => {
      await page.getByRole('switch', { name: labels.haveVariants }).check();
      await page.locator('.product-editor__variant').first().waitFor();
      await page.locator('.product-editor__variant').first().getByRole('textbox', { name: labels.price }).fill('1.234');
      await page.waitForSelector('.product-editor__variant .field-error');
    },
  },
  {
    name: 'new invoice editor for a contact group',
    hash: '#invoice-new',
    ready: '.document-editor .editor-lines-table',
    open: async (page) => {
      await page.getByRole('radio', { name: 'Contact group' }).check();
      await page.waitForSelector('.document-editor select[name="group"]');
    },
  },
  {
    name: 'draft invoice editor with suggestions',
    hash: '#invoices',
    ready: '.documents-page[data-route="invoices"] .documents-table',
    open: async (page) => {
      await page.getByRole('button', { name: 'Draft', exact: true }).first().click();
      await page.waitForSelector('.document-editor .editor-lines-table');
      await page.getByRole('combobox', { name: 'Customer' }).fill('Harbour');
      await page.waitForSelector('.search-combobox-list [role="option"]');
    },
  },
  {
    name: 'issued invoice editor',
    hash: '#invoices',
    ready: '.documents-page[data-route="invoices"] .documents-table',
    open: async (page) => {
      await page.locator('.documents-table tr', { has: page.locator('.status--issued') }).locator('.document-number-link').click();
      await page.waitForSelector('.document-editor .status--issued');
    },
  },
  {
    name: 'price chooser of a document line',
    hash: '#invoices',
    ready: '.documents-page[data-route="invoices"] .documents-table',
    open: async (page, labels) => {
      await page.locator('.documents-table tr', { hasText: '89.00' }).getByRole('button', { name: labels.draft, exact: true }).click();
      await page.waitForSelector('.document-editor .editor-lines-table');
      await page.getByRole('button', { name: labels.choosePrice }).click();
      await page.waitForSelector('.price-chooser .price-chooser__card:nth-child(2)');
      // The editor behind the chooser back at its top: where the click left it scrolled depends on the language's line
      // heights, and a box scrolled under the sticky header reads as too close to the header's buttons.
      await page.evaluate(() => window.scrollTo(0, 0));
    },
  },
  { name: 'archived invoices', hash: '#invoices-archive', ready: '.documents-page[data-route="invoices-archive"] .pagination' },
  { name: 'payments', hash: '#payments', ready: '.payments-page .payments-table' },
  {
    name: 'payment record dialog',
    hash: '#payments',
    ready: '.payments-page .payments-table',
    open: async (page) => {
      await page.click('.payments-page .heading-actions .button--primary');
      await page.waitForSelector('.payment-dialog input[name="amount"]');
    },
  },
  {
    name: 'payment record dialog with open invoices',
    hash: '#payments',
    ready: '.payments-page .payments-table',
    open: async (page) => {
      await page.click('.payments-page .heading-actions .button--primary');
      await page.waitForSelector('.payment-dialog select[name="customerId"] option:nth-child(2)', { state: 'attached' });
      await page.selectOption('.payment-dialog select[name="customerId"]', { index: 1 });
      await page.waitForSelector('.payment-dialog .payment-allocations tbody input');
    },
  },
  {
    name: 'payment receipt',
    hash: '#payments',
    ready: '.payments-page .payments-table',
    open: async (page) => {
      await page.click('.payments-table .table-link');
      await page.waitForSelector('.receipt-dialog .payment-receipt');
    },
  },
  {
    name: 'e-mail dialog',
    hash: '#payments',
    ready: '.payments-page .payments-table',
    postlark: true,
    open: async (page) => {
      await page.click('.payments-table .table-link');
      await page.locator('.receipt-dialog').getByRole('button', { name: 'Send to Email' }).click();
      await page.waitForSelector('.email-dialog textarea');
    },
  },
  { name: 'credit notes', hash: '#credit-notes', ready: '.credit-notes-page[data-route="credit-notes"] .pagination' },
  {
    name: 'credit note create dialog',
    hash: '#credit-notes',
    ready: '.credit-notes-page[data-route="credit-notes"] .pagination',
    open: async (page) => {
      await page.click('.credit-notes-page .heading-actions .button--primary');
      await page.waitForSelector('.credit-create-dialog select[name="invoiceId"] option:nth-child(2)', { state: 'attached' });
    },
  },
  { name: 'archived credit notes', hash: '#credit-notes-archive', ready: '.credit-notes-page[data-route="credit-notes-archive"] .pagination' },
  { name: 'inventory', hash: '#inventory', ready: '.inventory-page .inventory-movement' },
  {
    name: 'inventory adjust dialog with a refusal',
    hash: '#inventory',
    ready: '.inventory-page .inventory-movement',
    open: async (page) => {
      await page.click('.inventory-row .row-actions .button--primary');
      await page.fill('.inventory-dialog input[name="quantity"]', '0');
      await page.click('.inventory-dialog button[type="submit"]');
      await page.waitForSelector('.inventory-dialog .field-error');
    },
  },
  {
    name: 'inventory tracking dialog',
    hash: '#inventory',
    ready: '.inventory-page .inventory-movement',
    open: async (page) => {
      await page.click('.inventory-row .row-actions .button--secondary');
      await page.waitForSelector('.inventory-dialog input[name="reorderLevel"]');
    },
  },
  { name: 'expenses', hash: '#expenses', ready: '.expenses-surface[aria-busy="false"] .expense-row' },
  {
    name: 'expense dialog with refused fields and a saved receipt',
    hash: '#expenses',
    ready: '.expenses-surface[aria-busy="false"] .expense-row',
    open: async (page) => {
      await page.click('.expense-row .row-actions .icon-button');
      await page.waitForSelector('.expense-dialog .expense-receipts');
      await page.fill('.expense-dialog input[name="amount"]', '');
      await page.check('.expense-dialog input[name="isBillable"]');
      await page.click('.expense-dialog button[type="submit"]');
      await page.waitForSelector('.expense-dialog .field-error');
    },
  },
  {
    name: 'expense vendor dialog',
    hash: '#expenses',
    ready: '.expenses-surface[aria-busy="false"] .expense-row',
    open: async (page) => {
      await page.click('.expenses-page .heading-actions .button--primary');
      await page.click('.expense-dialog .expense-lookup-field .button--secondary');
      await page.waitForSelector('.expense-lookup-dialog input[name="name"]');
    },
  },
  { name: 'reports', hash: '#reports', ready: '.reports-page .reports-table' },
  {
    name: 'reports with a refused range',
    hash: '#reports',
    ready: '.reports-page .reports-table',
    open: async (page) => {
      await page.fill('.reports-controls input[name="startDate"]', '2999-01-01');
      await page.click('.reports-controls button[type="submit"]');
      await page.waitForSelector('.reports-page .page-error');
    },
  },
  { name: 'backup', hash: '#backup', ready: '.backup-page .backup-row' },
  {
    name: 'backup with a refused restore',
    hash: '#backup',
    ready: '.backup-page .backup-row',
    open: async (page) => {
      await chooseBackupFile(page);
      await page.click('.confirmation-dialog .button--danger');
      await page.waitForSelector('.backup-page .page-error');
    },
  },
  { name: 'backup restore confirmation', hash: '#backup', ready: '.backup-page .backup-row', open: chooseBackupFile },
  { name: 'companies', hash: '#companies', ready: '.company-cards' },
  {
    name: 'create company dialog',
    hash: '#companies',
    ready: '.company-cards',
    open: async (page) => {
      await page.click('.companies-page .page-heading .button--primary');
      await page.waitForSelector('.company-dialog');
    },
  },
  { name: 'contacts', hash: '#customers', ready: '.contacts-page .contacts-table' },
  {
    name: 'contact editor',
    hash: '#customers',
    ready: '.contacts-page .contacts-table',
    open: async (page) => {
      await page.click('.contacts-page .row-actions .icon-button');
      await page.click('.contact-editor-dialog .contact-more-toggle[aria-expanded="false"]');
      await page.focus('.contact-editor-dialog input[name="countryName"]');
      await page.waitForSelector('.contact-editor-dialog .suggestion-menu:not([hidden])');
    },
  },
  {
    name: 'contact table and filters',
    hash: '#customers',
    ready: '.contacts-page .contacts-table',
    open: async (page) => {
      await page.click('.contacts-toolbar .button');
      await page.waitForSelector('.table-filters-dialog');
    },
  },
  {
    name: 'contact variables',
    hash: '#customers',
    ready: '.contacts-page .contacts-table',
    open: async (page) => {
      await page.click('.contacts-page .heading-actions .button--secondary:nth-child(2)');
      await page.waitForSelector('.variable-dialog .variable-list');
    },
  },
  {
    name: 'contact group editor',
    hash: '#customers',
    ready: '.contacts-page .contacts-table',
    open: async (page) => {
      await page.click('.contacts-page .heading-actions .button--secondary');
      await page.click('.contact-groups-dialog .button--primary');
      await page.waitForSelector('.contact-groups-dialog .group-member-list input');
    },
  },
  {
    name: 'contact selection',
    hash: '#customers',
    ready: '.contacts-page .contacts-table',
    open: async (page) => {
      await page.check('.contacts-table thead .row-selector');
      await page.waitForSelector('.contacts-page .bulk-action-bar');
    },
  },
  {
    name: 'contact delete confirmation',
    hash: '#customers',
    ready: '.contacts-page .contacts-table',
    open: async (page) => {
      await page.click('.contacts-page .row-actions .delete-button');
      await page.waitForSelector('.confirmation-dialog');
    },
  },
  ...CSV_SCREENS,
  { name: 'archived contacts', hash: '#customers-archive', ready: '.contacts-page[data-route="customers-archive"] .pagination' },
  { name: 'products', hash: '#products', ready: '.products-page[data-route="products"] .products-table' },
  {
    name: 'product selection',
    hash: '#products',
    ready: '.products-page[data-route="products"] .products-table',
    open: async (page) => {
      await page.check('.products-table thead .row-selector');
      await page.waitForSelector('.products-page .bulk-action-bar');
    },
  },
  {
    name: 'product delete confirmation',
    hash: '#products',
    ready: '.products-page[data-route="products"] .products-table',
    open: async (page) => {
      await page.click('.products-page .row-actions .delete-button');
      await page.waitForSelector('.confirmation-dialog');
    },
  },
  {
    name: 'catalog settings',
    hash: '#products',
    ready: '.products-page[data-route="products"] .products-table',
    open: async (page) => {
      await page.click('.products-page .heading-actions .catalog-button');
      await page.waitForSelector('.catalog-dialog .catalog-list');
    },
  },
  {
    name: 'product import and export',
    hash: '#products',
    ready: '.products-page[data-route="products"] .products-table',
    open: async (page, labels) => {
      await page.getByRole('button', { name: labels.transfer }).click();
      await page.waitForSelector('.product-transfer-dialog');
    },
  },
  {
    name: 'product variables',
    hash: '#products',
    ready: '.products-page[data-route="products"] .products-table',
    open: async (page, labels) => {
      await page.getByRole('button', { name: labels.variables }).click();
      await page.waitForSelector('.product-variables:not([aria-busy="true"])');
    },
  },
  { name: 'archived products', hash: '#products-archive', ready: '.products-page[data-route="products-archive"] .pagination' },
  { name: 'projects', hash: '#projects', ready: '.projects-page[data-route="projects"] .project-card' },
  {
    name: 'project dialog',
    hash: '#projects',
    ready: '.projects-page[data-route="projects"] .project-card',
    open: async (page) => {
      await page.getByRole('button', { name: 'Edit project' }).first().click();
      await page.waitForSelector('.project-dialog input[name="hourlyRate"]');
    },
  },
  {
    name: 'manual time dialog',
    hash: '#projects',
    ready: '.projects-page[data-route="projects"] .project-card',
    open: async (page) => {
      await page.getByRole('button', { name: 'Add time' }).first().click();
      await page.waitForSelector('.project-dialog input[name="startedAt"]');
    },
  },
  {
    name: 'project tasks dialog',
    hash: '#projects',
    ready: '.projects-page[data-route="projects"] .project-card',
    open: async (page) => {
      await page.getByRole('button', { name: 'Add task' }).first().click();
      await page.waitForSelector('.project-dialog .project-task-list');
    },
  },
  { name: 'archived projects', hash: '#projects-archive', ready: '.projects-page[data-route="projects-archive"] .project-card' },
  { name: 'settings company', hash: '#settings', ready: '.settings-autosave' },
  { name: 'settings appearance', hash: '#settings', ready: '.settings-tabs', tab: 1 },
  { name: 'settings document', hash: '#settings', ready: '.settings-tabs', tab: 2 },
  {
    name: 'settings tax',
    hash: '#settings',
    ready: '.settings-tabs',
    tab: 3,
    open: async (page) => {
      await page.waitForSelector('.tax-table');
    },
  },
  { name: 'settings numbers', hash: '#settings', ready: '.settings-tabs', tab: 4 },
  {
    name: 'settings notifications',
    hash: '#settings',
    ready: '.settings-tabs',
    tab: 5,
    open: async (page) => {
      await page.waitForSelector('.notification-card .notification-options');
    },
  },
  {
    name: 'settings integrations',
    hash: '#settings',
    ready: '.settings-tabs',
    tab: 6,
    open: async (page) => {
      await page.waitForSelector('.integration-provider .integration-facts');
      await page.waitForSelector('.contact-sync-card:not([aria-busy="true"]) .contact-sync-peers, .contact-sync-card:not([aria-busy="true"]) > p.muted-copy:not([role="status"])');
    },
  },
  {
    name: 'settings security',
    hash: '#settings',
    ready: '.settings-tabs',
    tab: 7,
    open: async (page) => {
      await page.waitForSelector('.security-card');
    },
  },
  {
    name: 'settings data and privacy',
    hash: '#settings',
    ready: '.settings-tabs',
    tab: 8,
    open: async (page) => {
      await page.waitForSelector('.privacy-settings');
    },
  },
  {
    name: 'settings document template picker',
    hash: '#settings',
    ready: '.settings-tabs',
    tab: 2,
    open: async (page) => {
      await page.click('.template-choices .template-choice');
      await page.waitForSelector('.template-picker .template-picker__option');
    },
  },
  { name: 'recurring profiles', hash: '#recurring', ready: '.recurring-surface[aria-busy="false"] .recurring-row[role="listitem"]' },
  {
    name: 'recurring profile dialog',
    hash: '#recurring',
    ready: '.recurring-surface[aria-busy="false"] .recurring-row[role="listitem"]',
    open: async (page) => {
      await page.click('.recurring-row .row-actions .icon-button');
      await page.waitForSelector('.recurring-profile-dialog .recurring-line');
    },
  },
  {
    name: 'recurring reminders',
    hash: '#recurring',
    ready: '.recurring-surface[aria-busy="false"] .recurring-row[role="listitem"]',
    open: async (page) => {
      await page.click('.recurring-tabs [role="tab"]:nth-child(2)');
      await page.waitForSelector('.recurring-row--reminder');
    },
  },
  {
    name: 'recurring rule dialog',
    hash: '#recurring',
    ready: '.recurring-surface[aria-busy="false"] .recurring-row[role="listitem"]',
    open: async (page) => {
      await page.click('.recurring-tabs [role="tab"]:nth-child(2)');
      await page.click('.recurring-row--rule .row-actions .icon-button');
      await page.waitForSelector('.recurring-rule-dialog');
    },
  },
  {
    name: 'recurring history',
    hash: '#recurring',
    ready: '.recurring-surface[aria-busy="false"] .recurring-row[role="listitem"]',
    open: async (page) => {
      await page.click('.recurring-tabs [role="tab"]:nth-child(3)');
      await page.waitForSelector('.recurring-tabs [role="tab"]:nth-child(3)[aria-selected="true"]');
    },
  },
  { name: 'template library', hash: '#templates', ready: '.template-library__list' },
  { name: 'template editor', hash: '#template-editor', ready: '.template-editor__workspace' },
  { name: 'about', hash: '#about', ready: '.about-version-card' },
  {
    name: 'drawer',
    hash: '#dashboard',
    ready: '.dashboard-page h1',
    narrowOnly: true,
    open: async (page) => {
      await page.click('.mobile-menu-button');
      await page.waitForSelector('#app-sidebar.is-open');
    },
  },
  {
    name: 'search',
    hash: '#dashboard',
    ready: '.dashboard-page h1',
    open: async (page) => {
      await page.keyboard.press('Control+k');
      await page.keyboard.type('ac');
      await page.waitForSelector('.global-search-status:not(:empty)');
    },
  },
];

/** The backup screen with its three cards, as it opens and with a refused restore; held to no finding at all. */
const BACKUP_SCREENS = SHELL_SCREENS.filter((screen) => screen.name.startsWith('backup'));

/** The product screens: the list and its dialogs, the product editor, and the price chooser of a document line. */
const PRODUCT_SCREENS = SHELL_SCREENS.filter((screen) =>
  [
    'new product editor',
    'product editor with variants and a refused price',
    'price chooser of a document line',
    'products',
    'product selection',
    'product delete confirmation',
    'catalog settings',
    'product import and export',
    'product variables',
    'archived products',
  ].includes(screen.name),
);

/**
 * Boxes that may scroll sideways in a narrow window: tab strips, the
 * document editor's line table (a region the keyboard can scroll), wide data
 * tables inside their own scrolling box (the page itself stays put), and text
 * fields, which scroll their own text.
 */
const SIDEWAYS_SCROLL_ALLOWED = '.segmented-tabs, .editor-lines, .table-scroll, textarea, input';

/**
 * What scrolls sideways on the page as it stands: the document when it is
 * wider than the window (document.documentElement.scrollWidth > innerWidth),
 * and any other box whose content is wider than it (a list whose status or
 * amount is out of sight), but for those allowed.
 */
function sidewaysScrolling(page) {
  return page.evaluate((allowed) => {
    const found = [];
    const { scrollWidth } = document.documentElement;
    if (scrollWidth > window.innerWidth) found.push(`the document is ${scrollWidth} px wide in a ${window.innerWidth} px window`);
    for (const element of document.querySelectorAll('body *')) {
      const overflow = getComputedStyle(element).overflowX;
      if (overflow !== 'auto' && overflow !== 'scroll') continue;
      if (element.scrollWidth <= element.clientWidth + 1 || element.matches(allowed)) continue;
      found.push(`${element.tagName.toLowerCase()}.${[...element.classList].join('.')} scrolls ${element.scrollWidth} px in ${element.clientWidth} px`);
    }
    return found;
  }, SIDEWAYS_SCROLL_ALLOWED);
}

function check(condition, message) {
  if (!condition) throw new Error(`accessibility: ${message}`);
}

function command(page, name, args = {}) {
  return page.evaluate(
    async ({ name, args }) => {
      const response = await fetch(`/ipc/${encodeURIComponent(name)}`, {
        method: 'POST',
        headers: { 'Content-Type': 'application/json', 'X-Tallowen-Invoke': '1' },
        body: JSON.stringify(args),
      });
      if (!response.ok) throw new Error(`${name}: ${response.status} ${await response.text()}`);
    },
    { name, args },
  );
}

/** A contact with custom fields for the contact screens, and one archived Variable. */
async function addContacts(page) {
  const companyId = await page.evaluate(async () => {
    const response = await fetch('/ipc/bootstrap_get', { method: 'POST', headers: { 'Content-Type': 'application/json', 'X-Tallowen-Invoke': '1' }, body: '{}' });
    return (await response.json()).activeCompanyId;
  });
  const variable = (label, variableKey, variableType, options = []) =>
    command(page, 'contact_variable_save', { input: { id: null, companyId, label, variableKey, variableType, options } });
  await variable('Region', 'region', 'single_select', ['North', 'South']);
  await variable('Channels', 'channels', 'multi_select', ['Email', 'Post']);
  await variable('Seats', 'seats', 'number');
  const customer = await answeredCommand(page, 'customer_create', {
    input: {
      companyId,
      customerType: 'company',
      firstName: 'Aina',
      lastName: 'Rahman',
      displayName: 'Harbour Lane Studio',
      displayNameCustom: true,
      email: 'accounts@harbourlane.example',
      consentStatus: 'unknown',
      currencyCode: 'MYR',
      paymentTermsDays: 30,
      customFields: {},
    },
  });
  await addDocuments(page, companyId, customer.id);
  await addStock(page, companyId);
  await addPricedProduct(page, companyId, customer.id);
  await addRecurring(page, companyId, customer.id);
  await addProjects(page, companyId, customer.id);
  await addExpense(page, companyId);
  await answeredCommand(page, 'backup_create', { input: { companyId, password: null } });
  await answeredCommand(page, 'payment_record', {
    input: { companyId, customerId: customer.id, paymentDate: '2026-12-02', method: 'cash', amountMinor: 2500, currencyCode: 'MYR', reference: 'Counter 3', allocations: [] },
  });
}

/** A tracked product below its reorder level with one adjustment, and an untracked one, for the inventory screen. */
async function addStock(page, companyId) {
  const product = (name, sku) =>
    answeredCommand(page, 'item_save', {
      input: { id: null, companyId, itemType: 'product', sku, name, sellingPriceMinor: 1200, costMinor: 650, currencyCode: 'MYR', isActive: true },
    });
  const folder = await product('Presentation folder', 'FOLDER-01');
  await product('Cable ties', 'CABLE-01');
  await answeredCommand(page, 'inventory_configure', { input: { companyId, itemId: folder.id, trackInventory: true, reorderLevelScaled: 10000 } });
  await answeredCommand(page, 'inventory_adjust', { input: { companyId, itemId: folder.id, quantityScaled: 8500, notes: 'Opening count' } });
}

/** A product priced in two price lists of the company's currency and a draft invoice (of 89.00) whose line is that product, for the price chooser. */
async function addPricedProduct(page, companyId, customerId) {
  const price = (list, amountMinorUnits) => ({ list, unitCode: 'EA', amountMinorUnits, taxInclusion: 'exclusive', priority: 0 });
  const priceList = (name, priority) => ({ name, currencyCode: 'MYR', priority, status: 'active' });
  const saved = await answeredCommand(page, 'product_workspace', {
    input: {
      companyId,
      action: 'save',
      product: {
        name: 'Porcelain teapot',
        productType: 'physical',
        currencyCode: 'MYR',
        units: [{ code: 'EA', name: 'Each', symbol: 'ea', precision: 0 }],
        priceLists: [priceList('Retail', 1), priceList('Trade', 2)],
        variants: [
          { name: 'Porcelain teapot', sku: 'TEAPOT-01', baseUnitCode: 'EA', saleUnitCode: 'EA', purchaseUnitCode: 'EA', optionValues: {}, prices: [price('Retail', 8900), price('Trade', 6400)] },
        ],
      },
    },
  });
  await answeredCommand(page, 'document_save_draft', {
    input: {
      companyId,
      kind: 'invoice',
      customerId,
      customerName: 'Harbour Lane Studio',
      issueDate: '2026-12-01',
      dueDate: '2026-12-31',
      currencyCode: 'MYR',
      documentDiscountType: 'none',
      documentDiscountValue: 0,
      shippingMinor: 0,
      roundingMinor: 0,
      presentation: {},
      lines: [{ itemId: saved.itemId, description: 'Porcelain teapot', quantityScaled: 1000, quantityScale: 1000, unitPriceMinor: 8900, discountBasisPoints: 0 }],
    },
  });
}

/** A project with a task, finished and running time, and an archived one, for the projects screens. */
async function addProjects(page, companyId, customerId) {
  const project = await answeredCommand(page, 'project_save', {
    input: { companyId, customerId, name: 'Harbour website', status: 'active', hourlyRateMinor: 12000, currencyCode: 'MYR' },
  });
  await answeredCommand(page, 'project_task_save', { input: { companyId, projectId: project.id, name: 'Wireframes', status: 'open' } });
  await answeredCommand(page, 'time_entry_add', {
    input: { companyId, projectId: project.id, taskId: null, startedAt: '2026-12-01T09:00:00.000Z', durationSeconds: 5400, notes: 'Kick-off', isBillable: true },
  });
  await answeredCommand(page, 'timer_start', { input: { companyId, projectId: project.id, taskId: null, notes: 'Harbour website timer', isBillable: true } });
  const old = await answeredCommand(page, 'project_save', {
    input: { companyId, customerId, name: 'Harbour brochure', status: 'completed', hourlyRateMinor: 9000, currencyCode: 'MYR' },
  });
  await answeredCommand(page, 'project_set_archived', { companyId, projectId: old.id, revision: old.revision, archived: true });
}

/** An expense with a vendor, a category and a saved receipt, for the expenses screens. */
async function addExpense(page, companyId) {
  const vendor = await answeredCommand(page, 'expense_vendor_save', { input: { companyId, name: 'Harbour Stationers' } });
  const category = await answeredCommand(page, 'expense_category_save', { input: { companyId, name: 'Office supplies' } });
  const expense = await answeredCommand(page, 'expense_save', {
    input: {
      companyId,
      id: null,
      revision: null,
      vendorId: vendor.id,
      categoryId: category.id,
      customerId: null,
      projectId: null,
      expenseDate: '2026-12-01',
      description: 'Printer paper',
      amountMinor: 4590,
      taxMinor: 275,
      currencyCode: 'MYR',
      paymentMethod: 'card',
      isBillable: false,
    },
  });
  await answeredCommand(page, 'attachment_add', {
    input: { companyId, entityType: 'expense', entityId: expense.id, fileName: 'paper-receipt.txt', contentType: 'text/plain', bytesBase64: Buffer.from('A4 paper x 5').toString('base64') },
  });
}

/** A draft and an issued invoice, and an accepted quote, of the seeded customer, for the document screens and the payment dialog. */
async function addDocuments(page, companyId, customerId) {
  await saveDraft(page, companyId, 'invoice', { customerId, customerName: 'Harbour Lane Studio', issueDate: '2026-12-01', dueDate: '2026-12-31', unitPriceMinor: 12000 });
  const invoice = await saveDraft(page, companyId, 'invoice', { customerId, customerName: 'Harbour Lane Studio', issueDate: '2026-12-01', dueDate: '2026-12-31', unitPriceMinor: 45000 });
  await issue(page, companyId, invoice);
  const quoteDraft = await saveDraft(page, companyId, 'quote', { customerId, customerName: 'Harbour Lane Studio', issueDate: '2026-12-01', dueDate: '2099-12-31', unitPriceMinor: 30000 });
  const quote = await issue(page, companyId, quoteDraft);
  await answeredCommand(page, 'quote_accept', { input: { companyId, kind: 'quote', documentId: quote.id, revision: quote.revision } });
}

/** A two-line recurring profile, a reminder rule and the pending reminder it gives the issued invoice. */
async function addRecurring(page, companyId, customerId) {
  const line = (description, unitPriceMinor) => ({ itemId: null, description, quantityScaled: 1000, quantityScale: 1000, unitPriceMinor, discountBasisPoints: 0, taxId: null });
  await answeredCommand(page, 'recurring_profile_save', {
    input: {
      companyId,
      customerId,
      name: 'Monthly retainer',
      frequency: 'monthly',
      intervalValue: 1,
      startDate: '2099-01-01',
      endDate: null,
      status: 'active',
      autoIssue: false,
      template: { currencyCode: 'MYR', dueDays: 30, customerReference: null, customerNotes: null, internalNotes: null, terms: null, lines: [line('Retainer', 150000), line('Support', 8050)] },
    },
  });
  await answeredCommand(page, 'reminder_rule_save', { input: { companyId, name: 'Month before due', offsetDays: -30, isActive: true, messageTemplate: 'Invoice {invoice_number} is due on {due_date}.' } });
  await answeredCommand(page, 'reminder_evaluate', { companyId, throughDate: '2026-12-15' });
}

/** Runs axe on the page as it stands and answers its violations. */
async function audit(page) {
  if (!(await page.evaluate(() => typeof window.axe === 'object'))) await page.evaluate(AXE_SOURCE);
  // The page has settled (no transitions run under reduced motion); axe reads the drawn colours.
  return page.evaluate((options) => axe.run(document, options).then((result) => result.violations), AXE_OPTIONS);
}

/** What the findings of one screen add to the totals. */
function record(totals, where, violations) {
  for (const violation of violations) {
    totals.findings += violation.nodes.length;
    if (violation.id === 'color-contrast') totals.contrastNodes += violation.nodes.length;
    if (violation.impact === 'serious' || violation.impact === 'critical') {
      for (const node of violation.nodes) {
        totals.failures.push(`${where}: ${violation.id} (${violation.impact}) at ${node.target.join(' ')}: ${node.failureSummary?.split('\n')[1]?.trim() ?? ''}`);
      }
    }
  }
  totals.screens += 1;
}

/** Counts every finding of a screen held to none, whatever its impact, as a failure. */
function requireNone(totals, where, violations) {
  for (const violation of violations) {
    if (violation.impact === 'serious' || violation.impact === 'critical') continue;
    for (const node of violation.nodes) totals.failures.push(`${where}: ${violation.id} (${violation.impact}) at ${node.target.join(' ')}`);
  }
}

/**
 * Shows a screen of the table; `labels` are those of the page's language.
 * The toasts the last screen left are dismissed first: one can lie over the
 * button the next screen's step clicks.
 */
async function showShellScreen(page, screen, labels = LABELS.en) {
  await page.evaluate(() => {
    for (const dismiss of document.querySelectorAll('.app-toast button')) dismiss.click();
  });
  await page.evaluate((hash) => {
    window.location.hash = hash === '#dashboard' ? '#companies' : '#dashboard';
  }, screen.hash);
  await page.evaluate((hash) => {
    window.location.hash = hash;
  }, screen.hash);
  await page.waitForSelector(screen.ready);
  if (screen.tab !== undefined) {
    await page.click(`.settings-tabs [role="tab"]:nth-child(${screen.tab + 1})`);
    await page.waitForSelector(`.settings-tabs [role="tab"]:nth-child(${screen.tab + 1})[aria-selected="true"]`);
  }
  if (screen.open) await screen.open(page, labels);
}

/**
 * Audits the lock screen: a lock is set and the page locks itself as it does
 * when a lock is set from a screen; then it is unlocked and the lock removed,
 * so that the next reload opens on the shell.
 */
async function auditLockScreen(page) {
  await command(page, 'security_configure', { input: { secret: '2468', autoLockMinutes: 5, biometricEnabled: false } });
  await page.evaluate(() => {
    window.dispatchEvent(
      new CustomEvent('tallowen:security-changed', {
        detail: { enabled: true, autoLockMinutes: 5, biometricEnabled: false, failedAttempts: 0, lockedUntil: null },
      }),
    );
  });
  await page.waitForSelector('html[data-app-lock="locked"] .lock-screen input[name="secret"]');
  const violations = await audit(page);
  await page.fill('.lock-screen input[name="secret"]', '2468');
  await page.click('.lock-screen button[type="submit"]');
  await page.waitForSelector('html[data-app-lock="open"][data-app-stage="shell"] #main-content');
  await command(page, 'security_disable', { secret: '2468' });
  return violations;
}

/** Each look's own pass: every screen of the table, wide and narrow, and the lock screen. */
async function auditShellLook(page, totals, look, postlark) {
  await command(page, 'preferences_update', { input: look });
  for (const width of AUDITED_WIDTHS) {
    await page.setViewportSize({ width, height: 900 });
    await page.reload();
    await page.waitForSelector('html[data-app-stage="shell"] #main-content');
    check((await page.getAttribute('html', 'data-theme')) === look.theme, `the ${look.theme} theme did not apply`);
    for (const screen of SHELL_SCREENS) {
      if (screen.narrowOnly && width > 820) continue;
      if (screen.postlark && postlark === null) continue;
      await showShellScreen(page, screen);
      const violations = await audit(page);
      record(totals, `${screen.name} ${look.appTheme} ${look.theme} ${width}`, violations);
      if (BACKUP_SCREENS.includes(screen)) requireNone(totals, `${screen.name} ${look.appTheme} ${look.theme} ${width}`, violations);
      // Every screen of the table in a 390 px window: nothing scrolls sideways.
      if (width === 390) {
        for (const found of await sidewaysScrolling(page)) totals.sideways.push(`${screen.name} ${look.appTheme} ${look.theme}: ${found}`);
      }
      await page.keyboard.press('Escape');
    }
    record(totals, `lock screen ${look.appTheme} ${look.theme} ${width}`, await auditLockScreen(page));
  }
}

/** Both steps of the onboarding in every look, wide and narrow; the page has no company yet. */
async function auditOnboarding(page, totals) {
  for (const look of LOOKS) {
    await command(page, 'preferences_update', { input: look });
    for (const width of AUDITED_WIDTHS) {
      await page.setViewportSize({ width, height: 900 });
      await page.reload();
      await page.waitForSelector('.onboarding input[name="name"]');
      const where = `onboarding ${look.appTheme} ${look.theme} ${width}`;
      record(totals, `${where} step 1`, await audit(page));
      await page.fill('.onboarding input[name="name"]', 'Contrast Check Trading');
      await page.click('.onboarding button[type="submit"]');
      await page.waitForSelector('.onboarding select[name="taxMode"]');
      record(totals, `${where} step 2`, await audit(page));
    }
  }
}

/**
 * The CSV transfer panel and the Integrations tab with the contact-sync card
 * again in Chinese, and the product and backup screens in Chinese and in
 * Malay, whose labels are longer or shorter than the English ones; in the
 * narrow window nothing scrolls sideways.
 */
async function auditLanguages(page, totals) {
  const integrations = SHELL_SCREENS.find((screen) => screen.name === 'settings integrations');
  await command(page, 'preferences_update', { input: { locale: 'zh-CN' } });
  for (const look of [LOOKS[0], LOOKS[3]]) {
    await command(page, 'preferences_update', { input: look });
    for (const width of AUDITED_WIDTHS) {
      await page.setViewportSize({ width, height: 900 });
      await page.reload();
      await page.waitForSelector('html[data-app-stage="shell"] #main-content');
      check((await page.getAttribute('html', 'lang')) === 'zh-CN', 'the Chinese language did not apply');
      for (const screen of CSV_SCREENS) {
        await showShellScreen(page, screen);
        record(totals, `${screen.name} zh-CN ${look.appTheme} ${look.theme} ${width}`, await audit(page));
        await page.keyboard.press('Escape');
      }
      await showShellScreen(page, integrations);
      record(totals, `settings integrations zh-CN ${look.appTheme} ${look.theme} ${width}`, await audit(page));
    }
  }
  for (const language of ['zh-CN', 'ms-MY']) {
    await command(page, 'preferences_update', { input: { locale: language } });
    for (const look of [LOOKS[0], LOOKS[3]]) {
      await command(page, 'preferences_update', { input: look });
      for (const width of AUDITED_WIDTHS) {
        await page.setViewportSize({ width, height: 900 });
        await page.reload();
        await page.waitForSelector(`html[lang="${language}"][data-app-stage="shell"] #main-content`);
        for (const screen of [...PRODUCT_SCREENS, ...BACKUP_SCREENS]) {
          await showShellScreen(page, screen, LABELS[language]);
          const where = `${screen.name} ${language} ${look.appTheme} ${look.theme}`;
          const violations = await audit(page);
          record(totals, `${where} ${width}`, violations);
          if (BACKUP_SCREENS.includes(screen)) requireNone(totals, `${where} ${width}`, violations);
          if (width === 390) {
            for (const found of await sidewaysScrolling(page)) totals.sideways.push(`${where}: ${found}`);
          }
          await page.keyboard.press('Escape');
        }
      }
    }
  }
}

/**
 * The check's parts, each on a program of its own so that they can run side
 * by side: one per look (every screen of the table, wide and narrow, and the
 * lock screen), and one for the onboarding in every look and the screens
 * again in Chinese and Malay. Together they are the whole check.
 */
export const ACCESSIBILITY_PARTS = ['office-light', 'office-dark', 'classic-light', 'classic-dark', 'onboarding-languages'];

/**
 * One part of the check on a fresh program. `startProgram` starts `tallowen
 * --headless` on an empty data folder and answers { address, stop }.
 */
export async function runAccessibilityChecks({ browser, startProgram, part }) {
  const look = LOOKS.find((candidate) => `${candidate.appTheme}-${candidate.theme}` === part);
  check(look !== undefined || part === 'onboarding-languages', `no part named ${part}`);
  // Postlark (its test stand-in) installed, so that the e-mail dialog opens.
  const postlark = postlarkHome();
  const program = await startProgram(postlark?.env);
  const context = await browser.newContext({ viewport: { width: 1440, height: 900 }, bypassCSP: true, reducedMotion: 'reduce' });
  await answerUpdateChecksFromStore(context);
  const page = await context.newPage();
  const totals = { screens: 0, findings: 0, contrastNodes: 0, failures: [], sideways: [] };
  try {
    await page.goto(await program.address);
    await page.waitForSelector('html[data-app-stage="onboarding"]', { timeout: 20_000 });
    if (look === undefined) await auditOnboarding(page, totals);

    await command(page, 'company_create', { input: { name: 'Contrast Check Trading', currencyCode: 'MYR', locale: 'en-MY' } });
    await addContacts(page);
    if (postlark !== null) {
      const companyId = await page.evaluate(async () => {
        const response = await fetch('/ipc/bootstrap_get', { method: 'POST', headers: { 'Content-Type': 'application/json', 'X-Tallowen-Invoke': '1' }, body: '{}' });
        return (await response.json()).activeCompanyId;
      });
      await command(page, 'postlark_integration_update', { input: { companyId, enabled: true, smtpAccountId: null } });
    }
    if (look === undefined) await auditLanguages(page, totals);
    else await auditShellLook(page, totals, look, postlark);
  } finally {
    await context.close();
    await program.stop();
    postlark?.remove();
  }
  console.log(
    `accessibility (${part}): ${totals.screens} screens checked, ${totals.findings} findings, ` +
      `${totals.contrastNodes} text nodes below AA contrast, ${totals.failures.length} serious or critical`,
  );
  if (totals.sideways.length > 0) {
    throw new Error(`accessibility (${part}): sideways scrolling at 390 px:\n  ${totals.sideways.slice(0, 40).join('\n  ')}`);
  }
  if (totals.failures.length > 0) {
    const shown = totals.failures.slice(0, 40);
    throw new Error(`accessibility (${part}): serious or critical findings:\n  ${shown.join('\n  ')}${totals.failures.length > 40 ? `\n  … and ${totals.failures.length - 40} more` : ''}`);
  }
}
