/* global document, window */
// The projects screen in the browser, on a fresh program with one customer:
// a user makes a project through its dialog, starts and stops its timer,
// adds time by hand with its own start, and creates the invoice draft, which
// opens in the document editor with one line per entry; then the same in
// Chinese on a second project, whose draft is read back through the program.
// Screenshots go to test-results/.
import { join } from 'node:path';
import { command, walkCompany } from './documents.mjs';

function check(condition, message) {
  if (!condition) throw new Error(`projects: ${message}`);
}

const LABELS = {
  en: {
    heading: 'Projects & time',
    newProject: 'New project',
    name: 'Project name',
    customer: 'Customer',
    rate: 'Hourly rate (MYR)',
    save: 'Save',
    start: 'Start timer',
    stop: 'Stop',
    manual: 'Add time',
    startedAt: 'Started at',
    duration: 'Duration (minutes)',
    notes: 'Work notes',
    invoice: 'Create invoice draft',
    created: 'Invoice draft created',
  },
  'zh-CN': {
    heading: '项目与工时',
    newProject: '新建项目',
    name: '项目名称',
    customer: '客户',
    rate: '小时费率 (MYR)',
    save: '保存',
    start: '开始计时',
    stop: '停止',
    manual: '添加工时',
    startedAt: '开始时间',
    duration: '时长（分钟）',
    notes: '工作备注',
    invoice: '创建发票草稿',
    created: '已创建发票草稿',
  },
};

const toastRegion = (page) => page.locator('.app-toast-region');

async function openProjects(page, labels) {
  await page.evaluate(() => {
    window.location.hash = '#projects';
  });
  await page.getByRole('heading', { level: 1, name: labels.heading }).waitFor();
}

/** A local "YYYY-MM-DDTHH:MM" a few hours before now, in the browser's own zone. */
function earlierStart(page) {
  return page.evaluate(() => {
    const date = new Date(Date.now() - 3 * 60 * 60 * 1000);
    const two = (value) => String(value).padStart(2, '0');
    return `${date.getFullYear()}-${two(date.getMonth() + 1)}-${two(date.getDate())}T${two(date.getHours())}:${two(date.getMinutes())}`;
  });
}

/** Makes a project through the dialog, times it, adds 90 minutes by hand and creates its draft; answers the draft's id. */
async function workOnProject(page, labels, projectName, companyId) {
  await page.getByRole('button', { name: labels.newProject }).click();
  const dialog = page.getByRole('dialog', { name: labels.newProject });
  await dialog.getByLabel(labels.name).fill(projectName);
  await dialog.getByLabel(labels.customer).selectOption({ label: 'Harbour Lane Studio' });
  await dialog.getByLabel(labels.rate).fill('120.00');
  await dialog.getByRole('button', { name: labels.save }).click();
  await dialog.waitFor({ state: 'detached' });
  const card = page.getByRole('article', { name: projectName });
  await card.waitFor();

  await card.getByRole('button', { name: labels.start }).click();
  const stop = card.getByRole('button', { name: labels.stop });
  await stop.waitFor();
  await page.waitForFunction((name) => {
    const article = [...document.querySelectorAll('.project-card')].find((element) => element.querySelector('h2')?.textContent === name);
    return article?.querySelector('.timer-button time')?.textContent !== '00:00:00';
  }, projectName);
  check(!(await card.getByRole('button', { name: labels.invoice }).isEnabled()), 'the invoice draft was offered while the timer ran');
  await page.screenshot({ path: join(page.resultsDir, `projects-running-${projectName}.png`), fullPage: true });
  await stop.click();
  await card.getByRole('button', { name: labels.start }).waitFor();

  await card.getByRole('button', { name: labels.manual }).click();
  const manual = page.getByRole('dialog', { name: `${labels.manual}: ${projectName}` });
  await manual.getByLabel(labels.startedAt).fill(await earlierStart(page));
  await manual.getByLabel(labels.duration).fill('90');
  await manual.getByLabel(labels.notes).fill(`Wireframes for ${projectName}`);
  await manual.getByRole('button', { name: labels.save }).click();
  await manual.waitFor({ state: 'detached' });
  await page.locator('.recent-time__list li', { hasText: `Wireframes for ${projectName}` }).waitFor();

  const create = card.getByRole('button', { name: labels.invoice });
  await create.waitFor();
  check(await create.isEnabled(), 'the invoice draft was not offered for unbilled time');
  const draftsBefore = new Set((await drafts(page, companyId)).map((draft) => draft.id));
  await create.click();
  // The toast names no id; the new draft opens in the invoice editor.
  await toastRegion(page).getByText(labels.created, { exact: true }).waitFor();
  await page.waitForSelector('.document-editor .editor-lines-table');
  const made = (await drafts(page, companyId)).filter((draft) => !draftsBefore.has(draft.id));
  check(made.length === 1, `creating the project's invoice made ${made.length} drafts`);
  await openProjects(page, labels);
  await page.getByRole('article', { name: projectName }).getByText('0h 0m').waitFor();
  await page.screenshot({ path: join(page.resultsDir, `projects-invoiced-${projectName}.png`), fullPage: true });
  return made[0].id;
}

/** The company's draft invoices. */
async function drafts(page, companyId) {
  const answer = await command(page, 'document_list', {
    input: { companyId, kind: 'invoice', search: '', status: 'draft', archived: false, sortBy: '', sortDirection: 'asc', limit: 100, offset: 0 },
  });
  return answer.items;
}

/** The draft opened from the invoice list shows one line per entry in the order they started: 1.5 hours by hand, then the timer's. */
async function openDraftInEditor(page) {
  await page.evaluate(() => {
    window.location.hash = '#invoices';
  });
  await page.waitForSelector('.documents-page[data-route="invoices"] .documents-table');
  await page.getByRole('button', { name: 'Draft', exact: true }).first().click();
  await page.waitForSelector('.document-editor .editor-lines-table');
  const value = (field, line) => page.getByLabel(`${field}, line ${line}`, { exact: true }).inputValue();
  check((await value('Description', 1)) === 'Website', `line 1 describes ${await value('Description', 1)}`);
  check((await value('Description', 2)) === 'Website', 'line 2 is not the project');
  check((await value('Qty', 1)) === '1.5', `line 1 holds ${await value('Qty', 1)} hours`);
  check((await value('Unit price', 1)) === '120.00', `line 1 is priced ${await value('Unit price', 1)}`);
  check((await page.getByLabel('Description, line 3', { exact: true }).count()) === 0, 'the draft has more than two lines');
  await page.screenshot({ path: join(page.resultsDir, 'projects-draft-editor.png'), fullPage: true });
}

export async function runProjectChecks(options) {
  await walkCompany(
    options,
    'Projects Check Trading',
    async (page, companyId) => {
      await command(page, 'customer_create', {
        input: {
          companyId,
          customerType: 'company',
          firstName: 'Aina',
          lastName: 'Rahman',
          displayName: 'Harbour Lane Studio',
          displayNameCustom: true,
          consentStatus: 'unknown',
          currencyCode: 'MYR',
          paymentTermsDays: 30,
          customFields: {},
        },
      });
    },
    async (page, companyId) => {
      await openProjects(page, LABELS.en);
      const english = await workOnProject(page, LABELS.en, 'Website', companyId);
      const stored = await command(page, 'document_get', { kind: 'invoice', companyId, documentId: english });
      check(stored.status === 'draft' && stored.lines.length === 2, 'the draft does not hold the two entries');
      check(stored.internalNotes === 'Created from project Website', `the draft's notes read ${stored.internalNotes}`);
      await openDraftInEditor(page);

      await command(page, 'preferences_update', { input: { locale: 'zh-CN' } });
      await page.reload();
      await page.waitForSelector('html[data-app-stage="shell"]');
      await openProjects(page, LABELS['zh-CN']);
      const chinese = await workOnProject(page, LABELS['zh-CN'], '移动应用', companyId);
      const draft = await command(page, 'document_get', { kind: 'invoice', companyId, documentId: chinese });
      check(draft.lines.length === 2 && draft.lines[0].quantityScaled === 1500, 'the Chinese walk\'s draft does not hold 1.5 hours first');
      check(draft.lines[0].totalMinor === 18000, `the manual entry bills ${draft.lines[0].totalMinor}`);
      await command(page, 'preferences_update', { input: { locale: 'en' } });
    },
  );
  console.log('browser test: projects timed, added to by hand and invoiced in English and Chinese');
}
