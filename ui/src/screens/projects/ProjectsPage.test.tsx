import { act, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import * as client from '../../api/client';
import type { ProjectRecord, TimeEntryRecord } from '../../api/generated/contract';
import { operationsApi } from '../../api/operations';
import { TOAST_EVENT } from '../../lib/events';
import type { ToastDetail } from '../../lib/toast';
import { GLOBAL_SEARCH_OPEN_EVENT } from '../../shell/windowEvents';
import { AppContextHarness, bootstrapPayload, harnessActions } from '../../test/appContextHarness';
import { customerPage, customerRecord } from '../../test/records';
import { ProjectsPage } from './ProjectsPage';

vi.mock('../../api/client', () => ({ listCustomers: vi.fn() }));
vi.mock('../../api/operations', () => ({
  operationsApi: {
    listProjects: vi.fn(),
    listTimeEntries: vi.fn(),
    listProjectTasks: vi.fn(),
    saveProject: vi.fn(),
    startTimer: vi.fn(),
    stopTimer: vi.fn(),
    createProjectInvoice: vi.fn(),
    setProjectArchived: vi.fn(),
    saveProjectTask: vi.fn(),
    addTimeEntry: vi.fn(),
  },
}));

const ops = vi.mocked(operationsApi);
const customers = vi.mocked(client.listCustomers);

function project(id: string, changes: Partial<ProjectRecord> = {}): ProjectRecord {
  return {
    id,
    customerId: 'cust-1',
    customerName: 'Bright Buyer',
    name: `Project ${id}`,
    status: 'active',
    hourlyRateMinor: 12000,
    currencyCode: 'MYR',
    revision: 3,
    unbilledSeconds: 5400,
    unbilledExpenseMinor: 10600,
    unbilledExpenseCount: 1,
    runningEntryId: null,
    updatedAt: '2026-03-01 09:00:00',
    ...changes,
  };
}

function entry(id: string, projectId: string, changes: Partial<TimeEntryRecord> = {}): TimeEntryRecord {
  return {
    id,
    projectId,
    projectName: `Project ${projectId}`,
    taskId: null,
    taskName: null,
    startedAt: '2026-03-01 09:00:00',
    endedAt: '2026-03-01 10:00:00',
    durationSeconds: 3600,
    notes: null,
    isBillable: true,
    invoiceId: null,
    revision: 1,
    ...changes,
  };
}

let toasts: ToastDetail[] = [];
const onToast = (event: Event) => toasts.push((event as CustomEvent<ToastDetail>).detail);

function renderPage(archived = false, locale: 'en' | 'zh-CN' | 'ms-MY' = 'en') {
  const navigate = vi.fn();
  render(
    <AppContextHarness initial={bootstrapPayload({ locale })} actions={harnessActions()}>
      <ProjectsPage archived={archived} onNavigate={navigate} />
    </AppContextHarness>,
  );
  return { user: userEvent.setup(), navigate };
}

const card = (name: string) => screen.getByRole('article', { name });

beforeEach(() => {
  vi.clearAllMocks();
  toasts = [];
  window.addEventListener(TOAST_EVENT, onToast);
  customers.mockResolvedValue(
    customerPage([customerRecord({ id: 'cust-1', displayName: ' Bright Buyer ' }), customerRecord({ id: 'cust-2', displayName: '', firstName: 'Ana', lastName: 'Lim' })]),
  );
  ops.listTimeEntries.mockResolvedValue([]);
  ops.listProjectTasks.mockResolvedValue([]);
  ops.saveProject.mockResolvedValue(project('saved'));
  ops.setProjectArchived.mockResolvedValue(project('saved'));
  for (const timed of [ops.startTimer, ops.stopTimer, ops.addTimeEntry]) timed.mockResolvedValue(entry('saved', 'saved'));
  ops.saveProjectTask.mockResolvedValue({ id: 'saved', projectId: 'saved', name: 'Saved', status: 'open' });
});

afterEach(() => {
  window.removeEventListener(TOAST_EVENT, onToast);
  vi.useRealTimers();
});

describe('the project cards', () => {
  it('loads the view, the whole company’s entries and the first hundred customers', async () => {
    ops.listProjects.mockResolvedValue([project('a')]);
    renderPage();
    await screen.findByRole('article', { name: 'Project a' });
    expect(ops.listProjects).toHaveBeenCalledWith('c1', false);
    expect(ops.listTimeEntries).toHaveBeenCalledWith('c1');
    expect(customers).toHaveBeenCalledWith('c1', { search: '', limit: 100, offset: 0 });
    const shown = card('Project a');
    expect(shown).toHaveTextContent('Unbilled time: 1h 30m · MYR 120.00/h');
    expect(shown).toHaveTextContent('Billable expenses: MYR 106.00 (1)');
    expect(within(shown).getByText('Active')).toHaveClass('status--paid');
  });

  it.each([
    ['unbilled time and no rate', { hourlyRateMinor: null, unbilledExpenseCount: 0 }, false],
    ['no customer', { customerId: null, customerName: null }, false],
    ['a running timer', { runningEntryId: 'run' }, false],
    ['nothing unbilled', { unbilledSeconds: 0, unbilledExpenseCount: 0, unbilledExpenseMinor: 0 }, false],
    ['only expenses, a customer and no rate', { unbilledSeconds: 0, hourlyRateMinor: null }, true],
    ['time with a rate', {}, true],
  ])('offers “Create invoice draft” with %s: %s', async (_case, changes, enabled) => {
    ops.listProjects.mockResolvedValue([project('a', changes)]);
    renderPage();
    const button = within(await screen.findByRole('article', { name: 'Project a' })).getByRole('button', { name: 'Create invoice draft' });
    if (enabled) expect(button).toBeEnabled();
    else expect(button).toBeDisabled();
  });

  it('shows the timer button of active projects and of running ones only', async () => {
    ops.listProjects.mockResolvedValue([project('a'), project('p', { status: 'paused', customerName: null, customerId: null })]);
    renderPage();
    await screen.findByRole('article', { name: 'Project a' });
    expect(within(card('Project a')).getByRole('button', { name: 'Start timer' })).toBeInTheDocument();
    expect(within(card('Project p')).queryByRole('button', { name: /Start timer|Stop/ })).toBeNull();
    expect(within(card('Project p')).getByText('Paused')).toHaveClass('status--draft');
    expect(within(card('Project p')).getByText('Customer')).toBeInTheDocument();
  });

  it('counts a running timer read as UTC up once a second', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    vi.setSystemTime(Date.UTC(2026, 2, 1, 9, 0, 5));
    ops.listProjects.mockResolvedValue([project('a', { runningEntryId: 'run' })]);
    ops.listTimeEntries.mockResolvedValue([entry('run', 'a', { endedAt: null, durationSeconds: null })]);
    renderPage();
    const stop = await screen.findByRole('button', { name: /Stop/ });
    await waitFor(() => expect(within(stop).getByText(/^00:00:0\d$/)).toBeInTheDocument());
    const before = within(stop).getByText(/^00:00/).textContent ?? '';
    await act(async () => {
      await vi.advanceTimersByTimeAsync(3000);
    });
    const after = within(stop).getByText(/^00:00/);
    expect(after.textContent).not.toBe(before);
    expect(after.getAttribute('datetime')).toMatch(/^PT\d+S$/);
    expect(screen.getByText(/End: Running now/)).toBeInTheDocument();
  });

  it('starts a timer with the project’s name and reloads', async () => {
    ops.listProjects.mockResolvedValue([project('a')]);
    const { user } = renderPage();
    await user.click(within(await screen.findByRole('article', { name: 'Project a' })).getByRole('button', { name: 'Start timer' }));
    expect(ops.startTimer).toHaveBeenCalledWith({ companyId: 'c1', projectId: 'a', taskId: null, notes: 'Project a timer', isBillable: true });
    await waitFor(() => expect(ops.listProjects).toHaveBeenCalledTimes(2));
    expect(toasts.at(-1)).toMatchObject({ kind: 'success', message: 'Start timer' });
  });

  it('shows a refused start as the page error and an error toast, with the cards unchanged', async () => {
    ops.listProjects.mockResolvedValue([project('a')]);
    ops.startTimer.mockRejectedValue({ code: 'conflict', message: 'That change conflicts with the current record state.' });
    const { user } = renderPage();
    await user.click(within(await screen.findByRole('article', { name: 'Project a' })).getByRole('button', { name: 'Start timer' }));
    expect(await screen.findByRole('alert')).toHaveTextContent('That change conflicts with the current record state.');
    expect(toasts.at(-1)).toMatchObject({ kind: 'error', message: 'That change conflicts with the current record state.' });
    expect(ops.listProjects).toHaveBeenCalledTimes(1);
  });

  it('creates the invoice draft with today’s UTC date and the date thirty days on, and opens it in the invoice editor', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    vi.setSystemTime(new Date(Date.UTC(2026, 0, 15, 12)));
    ops.listProjects.mockResolvedValue([project('a')]);
    ops.createProjectInvoice.mockResolvedValue('inv-7');
    const opened: unknown[] = [];
    const onOpen = (event: Event) => opened.push((event as CustomEvent).detail);
    window.addEventListener(GLOBAL_SEARCH_OPEN_EVENT, onOpen);
    try {
      const { user, navigate } = renderPage();
      await user.click(within(await screen.findByRole('article', { name: 'Project a' })).getByRole('button', { name: 'Create invoice draft' }));
      expect(ops.createProjectInvoice).toHaveBeenCalledWith('c1', 'a', '2026-01-15', '2026-02-14');
      // The toast names what was made, never the record's id; the draft itself opens.
      await waitFor(() => expect(toasts.at(-1)).toEqual({ kind: 'success', message: 'Invoice draft created', title: 'Success' }));
      expect(navigate).toHaveBeenCalledWith('invoices');
      await waitFor(() => expect(opened).toEqual([{ route: 'invoices', entity: 'document', id: 'inv-7', query: '' }]));
    } finally {
      window.removeEventListener(GLOBAL_SEARCH_OPEN_EVENT, onOpen);
    }
  });

  it('archives at the card’s revision', async () => {
    ops.listProjects.mockResolvedValue([project('a')]);
    const { user } = renderPage();
    await user.click(within(await screen.findByRole('article', { name: 'Project a' })).getByRole('button', { name: 'Archive project' }));
    expect(ops.setProjectArchived).toHaveBeenCalledWith('c1', 'a', 3, true);
    await waitFor(() => expect(toasts.at(-1)).toMatchObject({ message: 'Project archived' }));
  });

  it('shows archived projects with details and restore only, and only their entries', async () => {
    ops.listProjects.mockResolvedValue([project('old', { status: 'archived' })]);
    ops.listTimeEntries.mockResolvedValue([entry('e1', 'old', { taskName: 'Design' }), entry('e2', 'live', { notes: 'Elsewhere' })]);
    ops.listProjectTasks.mockResolvedValue([{ id: 't1', projectId: 'old', name: 'Design', status: 'completed' }]);
    const { user, navigate } = renderPage(true);
    const shown = await screen.findByRole('article', { name: 'Project old' });
    expect(ops.listProjects).toHaveBeenCalledWith('c1', true);
    expect(screen.getByRole('heading', { level: 1, name: 'Archived projects' })).toBeInTheDocument();
    expect(within(shown).getAllByRole('button').map((button) => button.textContent)).toEqual(['View details', 'Restore project']);
    expect(screen.queryByText('Elsewhere')).toBeNull();
    await user.click(within(shown).getByRole('button', { name: 'View details' }));
    const details = await screen.findByRole('dialog', { name: 'Project old' });
    expect(details).toHaveTextContent('Archived · Bright Buyer');
    expect(details).toHaveTextContent('Design');
    expect(details).toHaveTextContent('1h 0m');
    await user.click(within(details).getByRole('button', { name: 'Close' }));
    await user.click(screen.getByRole('button', { name: 'Back to projects' }));
    expect(navigate).toHaveBeenCalledWith('projects');
  });

  it('shows the empty panel', async () => {
    ops.listProjects.mockResolvedValue([]);
    renderPage();
    expect(await screen.findByText('No projects here')).toBeInTheDocument();
    expect(screen.getByText('No records yet')).toBeInTheDocument();
  });

  it.each([
    ['en', ['Project a timer', 'Project a timer', 'Kick-off', '—']],
    ['zh-CN', ['Project a 计时器', 'Project a timer', 'Kick-off', '—']],
    ['ms-MY', ['Pemasa Project a', 'Project a timer', 'Kick-off', '—']],
  ] as const)('in %s shows the notes a timer was started with in the language, and typed notes as typed', async (locale, shown) => {
    ops.listProjects.mockResolvedValue([project('a')]);
    ops.listTimeEntries.mockResolvedValue([
      entry('e1', 'a', { notes: 'Project a timer' }),
      // Started before the project took its present name: shown as stored.
      entry('e2', 'a', { projectName: 'Project a (renamed)', notes: 'Project a timer' }),
      entry('e3', 'a', { notes: 'Kick-off' }),
      entry('e4', 'a'),
    ]);
    renderPage(false, locale);
    await waitFor(() => expect(document.querySelectorAll('.recent-time__list li')).toHaveLength(4));
    const notes = Array.from(document.querySelectorAll('.recent-time__text > span:first-of-type'), (element) => element.textContent);
    expect(notes).toEqual(shown);
  });

  it('speaks Chinese', async () => {
    ops.listProjects.mockResolvedValue([project('a')]);
    renderPage(false, 'zh-CN');
    expect(await screen.findByRole('heading', { level: 1, name: '项目与工时' })).toBeInTheDocument();
    expect(await screen.findByRole('button', { name: '开始计时' })).toBeInTheDocument();
  });
});

describe('the project dialog', () => {
  it('creates a project without id or revision, the rate in the currency’s minor units', async () => {
    ops.listProjects.mockResolvedValue([]);
    const { user } = renderPage();
    await user.click(await screen.findByRole('button', { name: 'New project' }));
    const dialog = screen.getByRole('dialog', { name: 'New project' });
    await user.type(within(dialog).getByLabelText('Project name'), 'Website');
    await user.selectOptions(within(dialog).getByLabelText('Customer'), 'Ana Lim');
    await user.type(within(dialog).getByLabelText('Hourly rate (MYR)'), '150.5');
    await user.click(within(dialog).getByRole('button', { name: 'Save' }));
    expect(ops.saveProject).toHaveBeenCalledWith({ companyId: 'c1', customerId: 'cust-2', name: 'Website', status: 'active', hourlyRateMinor: 15050, currencyCode: 'MYR' });
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(toasts.at(-1)).toMatchObject({ message: 'Project name: Save' });
  });

  it('keeps a refused rate as typed with the reason beside it', async () => {
    ops.listProjects.mockResolvedValue([project('a')]);
    const { user } = renderPage();
    await user.click(within(await screen.findByRole('article', { name: 'Project a' })).getByRole('button', { name: 'Edit project' }));
    const dialog = screen.getByRole('dialog', { name: 'Edit project' });
    const rate = within(dialog).getByLabelText('Hourly rate (MYR)');
    expect(rate).toHaveValue(120);
    expect(rate).toHaveAttribute('step', '0.01');
    await user.clear(rate);
    await user.type(rate, '12.345');
    await user.click(within(dialog).getByRole('button', { name: 'Save' }));
    expect(ops.saveProject).not.toHaveBeenCalled();
    expect(rate).toHaveValue(12.345);
    expect(rate).toHaveAccessibleDescription('Enter an amount such as 12.50.');
  });

  it('saves an edit at the project’s revision, always in the company currency', async () => {
    ops.listProjects.mockResolvedValue([project('a', { currencyCode: 'USD', status: 'paused' })]);
    const { user } = renderPage();
    await user.click(within(await screen.findByRole('article', { name: 'Project a' })).getByRole('button', { name: 'Edit project' }));
    await user.click(within(screen.getByRole('dialog')).getByRole('button', { name: 'Save' }));
    expect(ops.saveProject).toHaveBeenCalledWith({ companyId: 'c1', id: 'a', revision: 3, customerId: 'cust-1', name: 'Project a', status: 'paused', hourlyRateMinor: 12000, currencyCode: 'MYR' });
  });

  it('stays open with the error when the save is refused', async () => {
    ops.listProjects.mockResolvedValue([]);
    ops.saveProject.mockRejectedValue({ code: 'validation', field: 'hourlyRate', message: 'Hourly rate cannot be negative.' });
    const { user } = renderPage();
    await user.click(await screen.findByRole('button', { name: 'New project' }));
    const dialog = screen.getByRole('dialog');
    await user.type(within(dialog).getByLabelText('Project name'), 'Website');
    await user.type(within(dialog).getByLabelText('Hourly rate (MYR)'), '10');
    await user.click(within(dialog).getByRole('button', { name: 'Save' }));
    await waitFor(() => expect(toasts.at(-1)).toMatchObject({ kind: 'error', message: 'Hourly rate cannot be negative.' }));
    expect(screen.getByRole('dialog')).toBeInTheDocument();
  });
});

describe('tasks and manual time', () => {
  it('adds a task and switches one to the other status', async () => {
    ops.listProjects.mockResolvedValue([project('a')]);
    ops.listProjectTasks.mockResolvedValue([{ id: 't1', projectId: 'a', name: 'Design', status: 'open' }]);
    const { user } = renderPage();
    await user.click(within(await screen.findByRole('article', { name: 'Project a' })).getByRole('button', { name: 'Add task' }));
    const dialog = await screen.findByRole('dialog', { name: 'Add task: Project a' });
    await user.click(within(dialog).getByRole('button', { name: 'Completed: Design' }));
    expect(ops.saveProjectTask).toHaveBeenCalledWith({ companyId: 'c1', projectId: 'a', id: 't1', name: 'Design', status: 'completed' });
    await user.type(within(dialog).getByLabelText('Task name'), 'Build');
    await user.click(within(dialog).getByRole('button', { name: 'Save' }));
    expect(ops.saveProjectTask).toHaveBeenLastCalledWith({ companyId: 'c1', projectId: 'a', name: 'Build', status: 'open' });
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
  });

  it('adds time with its own start and refuses one that would end in the future', async () => {
    ops.listProjects.mockResolvedValue([project('a')]);
    ops.listProjectTasks.mockResolvedValue([{ id: 't1', projectId: 'a', name: 'Design', status: 'completed' }]);
    const { user } = renderPage();
    await user.click(within(await screen.findByRole('article', { name: 'Project a' })).getByRole('button', { name: 'Add time' }));
    const dialog = await screen.findByRole('dialog', { name: 'Add time: Project a' });
    const start = within(dialog).getByLabelText('Started at');
    const soon = new Date(Date.now() + 2 * 60 * 60 * 1000);
    const two = (value: number) => String(value).padStart(2, '0');
    const local = (date: Date) => `${date.getFullYear()}-${two(date.getMonth() + 1)}-${two(date.getDate())}T${two(date.getHours())}:${two(date.getMinutes())}`;
    await user.clear(start);
    await user.type(start, local(soon));
    await user.type(within(dialog).getByLabelText('Duration (minutes)'), '90');
    await user.click(within(dialog).getByRole('button', { name: 'Save' }));
    expect(ops.addTimeEntry).not.toHaveBeenCalled();
    expect(start).toHaveAccessibleDescription('The entry would end in the future. Choose an earlier start.');

    await user.clear(start);
    await user.type(start, '1899-01-05T09:15');
    expect(start).toHaveAccessibleDescription('Use a date between 1900 and 2999.');
    await user.click(within(dialog).getByRole('button', { name: 'Save' }));
    expect(ops.addTimeEntry).not.toHaveBeenCalled();

    const earlier = new Date(2026, 0, 5, 9, 15);
    await user.clear(start);
    await user.type(start, local(earlier));
    await user.selectOptions(within(dialog).getByLabelText('Task name'), 'Design');
    await user.type(within(dialog).getByLabelText('Work notes'), 'Wireframes');
    await user.click(within(dialog).getByLabelText('Billable'));
    await user.click(within(dialog).getByRole('button', { name: 'Save' }));
    expect(ops.addTimeEntry).toHaveBeenCalledWith({
      companyId: 'c1',
      projectId: 'a',
      taskId: 't1',
      startedAt: earlier.toISOString(),
      durationSeconds: 5400,
      notes: 'Wireframes',
      isBillable: false,
    });
    await waitFor(() => expect(toasts.at(-1)).toMatchObject({ message: 'Add time' }));
  });
});
