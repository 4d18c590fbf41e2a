import { Archive, ArchiveRestore, ArrowLeft, Check, Clock, Eye, FilePlus, ListPlus, Pencil, Play, Plus, Square, Timer, Undo2 } from 'lucide-react';
import { useEffect, useId, useState, type FormEvent } from 'react';
import type { ProjectStatus } from '../../api/generated/contract';
import { useCommandQuery } from '../../api/useCommandQuery';
import { currencyOfCompany } from '../../app/currencyOfCompany';
import { useApp } from '../../app/appContext';
import { useTexts, type TextKey, type Translate } from '../../i18n/texts';
import { useLanguage } from '../../i18n/useLanguage';
import { minorUnitStep } from '../../lib/currency';
import { ENTRY_DATE_MAX, ENTRY_DATE_MIN, useEntryDateText } from '../../lib/entryDate';
import { formatCurrency } from '../../lib/format';
import { formatMinorUnits } from '../../lib/money';
import { toast, toastMessageFrom } from '../../lib/toast';
import type { Navigate } from '../../shell/routes';
import { openRecordOn } from '../../shell/searchOpenInbox';
import { amountFromInput } from '../common/amounts';
import { FIELD_TEXTS, amountProblem, fieldRules, lengthProblem, ruleLimits, wholeNumberIn, wholeNumberProblem } from '../common/fieldRules';
import { OperationsDialog } from '../common/OperationsDialog';
import { OPERATIONS_TEXTS } from '../common/operationsTexts';
import { ListButton, PageError } from '../common/ListControls';
import { useListActions } from '../common/useListScreen';
import {
  addTimeEntry,
  createProjectInvoice,
  listCustomerChoices,
  listProjectTasks,
  listProjects,
  listTimeEntries,
  saveProject,
  saveProjectTask,
  setProjectArchived,
  startTimer,
  stopTimer,
  type CustomerChoice,
  type ManualTime,
  type ProjectRecord,
  type ProjectSave,
  type ProjectTaskRecord,
  type TimeEntryRecord,
} from './projectCommands';
import { canCreateInvoice, isTimerNote, statusLabelKey, WORKING_STATUSES } from './projectRules';
import { clockFormat, elapsedSeconds, invoiceDates, localInputTime, manualStart, parseStoredTime, shortDuration } from './projectTime';
import { PROJECTS_TEXTS } from './projectsTexts';
import './projects.css';
import { PageHeading } from '../common/PageHeading';

export interface ProjectsPageProps {
  archived?: boolean;
  onNavigate: Navigate;
}

interface Loaded {
  projects: ProjectRecord[];
  entries: TimeEntryRecord[];
  customers: CustomerChoice[];
}

type Dialog =
  | { kind: 'project'; project: ProjectRecord | null }
  | { kind: 'tasks' | 'manual'; project: ProjectRecord; tasks: ProjectTaskRecord[] }
  | { kind: 'details'; project: ProjectRecord; tasks: ProjectTaskRecord[] };

/**
 * The active company's projects as cards with their unbilled work and a
 * live timer, the recent time entries, and the dialogs to keep projects,
 * tasks and manual time; the archived view lists archived projects with
 * their details and restore.
 */
export function ProjectsPage({ archived = false, onNavigate }: ProjectsPageProps) {
  const { bootstrap } = useApp();
  const { locale, intlLocale } = useLanguage();
  const own = useTexts(PROJECTS_TEXTS);
  const shared = useTexts(OPERATIONS_TEXTS);
  const companyId = bootstrap?.activeCompanyId ?? '';
  const companyCurrency = currencyOfCompany(bootstrap, companyId);

  const key = companyId === '' ? null : JSON.stringify([companyId, archived, locale]);
  const query = useCommandQuery<Loaded>(key, async () => {
    const [projects, entries, customers] = await Promise.all([
      listProjects(companyId, archived),
      listTimeEntries(companyId),
      listCustomerChoices(companyId),
    ]);
    const shown = new Set(projects.map((project) => project.id));
    return { projects, entries: entries.filter((entry) => shown.has(entry.projectId)), customers };
  });
  const { reload } = query;
  const loaded = query.data;
  const projects = loaded?.projects ?? [];
  const entries = loaded?.entries ?? [];

  const [dialog, setDialog] = useState<Dialog | null>(null);
  // A failed action's message shows until the projects are loaded anew.
  const actions = useListActions(loaded, key);
  const { busy } = actions;
  const [now, setNow] = useState(() => Date.now());

  const running = entries.some((entry) => entry.endedAt === null);
  useEffect(() => {
    if (!running) return undefined;
    const timer = setInterval(() => setNow(Date.now()), 1000);
    return () => clearInterval(timer);
  }, [running]);

  const pageError = actions.failure ?? (query.error === null ? null : toastMessageFrom(query.error, shared('error')));
  const failed = (error: unknown) => actions.fail(toastMessageFrom(error, shared('error')));

  /** Runs an action of a card: on success reloads and shows the toast. */
  const act = (work: () => Promise<string | null>) =>
    actions.run(async () => {
      const message = await work();
      reload();
      if (message !== null) toast.success(message);
    }, shared('error'));

  const money = (minorUnits: number, currencyCode: string) => formatCurrency({ minorUnits, currencyCode }, intlLocale);
  const projectCurrency = (project: ProjectRecord) => project.currencyCode ?? companyCurrency;
  const entryElapsed = (entry: TimeEntryRecord) => (entry.endedAt === null ? elapsedSeconds(entry.startedAt, now) : (entry.durationSeconds ?? 0));
  const formatTime = (stored: string) => {
    const ms = parseStoredTime(stored);
    return Number.isNaN(ms) ? stored : new Intl.DateTimeFormat(intlLocale, { dateStyle: 'medium', timeStyle: 'short' }).format(new Date(ms));
  };

  const openWithTasks = (kind: 'tasks' | 'manual' | 'details', project: ProjectRecord) =>
    void (async () => {
      try {
        const tasks = await listProjectTasks(companyId, project.id);
        setDialog({ kind, project, tasks });
      } catch (error) {
        failed(error);
      }
    })();

  const toggleTimer = (project: ProjectRecord) =>
    void act(async () => {
      if (project.runningEntryId !== null) {
        await stopTimer(companyId, project.runningEntryId);
        return own('stop');
      }
      await startTimer(companyId, project);
      return own('start');
    });

  const createInvoice = (project: ProjectRecord) =>
    void act(async () => {
      const { issueDate, dueDate } = invoiceDates(new Date());
      const id = await createProjectInvoice(companyId, project.id, issueDate, dueDate);
      // The new draft opens in the invoice editor.
      openRecordOn(onNavigate, { route: 'invoices', entity: 'document', id, query: '' });
      return own('created');
    });

  const setArchived = (project: ProjectRecord, archive: boolean) =>
    void act(async () => {
      await setProjectArchived(companyId, project, archive);
      return archive ? own('archived') : own('restored');
    });

  const title = archived ? own('openArchive') : own('title');

  const card = (project: ProjectRecord) => {
    const currency = projectCurrency(project);
    const runningEntry = project.runningEntryId === null ? undefined : entries.find((entry) => entry.id === project.runningEntryId);
    const runningSeconds = runningEntry === undefined ? 0 : elapsedSeconds(runningEntry.startedAt, now);
    const headingId = `project-${project.id}`;
    return (
      <article key={project.id} className="project-card" aria-labelledby={headingId}>
        <header className="project-card__heading">
          <span className="project-card__customer">{project.customerName ?? own('customer')}</span>
          <span className={`status status--${project.status === 'active' ? 'paid' : 'draft'}`}>
            {statusText(own, project.status)}
          </span>
        </header>
        <h2 id={headingId}>{project.name}</h2>
        <p className="project-card__figure">
          {own('unbilled')}: <strong>{shortDuration(project.unbilledSeconds)}</strong> · {money(project.hourlyRateMinor ?? 0, currency)}/h
        </p>
        <p className="project-card__figure">
          {own('expenses')}: <strong>{money(project.unbilledExpenseMinor, currency)}</strong> ({project.unbilledExpenseCount})
        </p>
        <div className="project-card__actions">
          {archived ? (
            <>
              <ListButton icon={Eye} label={own('details')} disabled={busy} onClick={() => openWithTasks('details', project)} />
              <ListButton icon={ArchiveRestore} label={own('restore')} disabled={busy} onClick={() => setArchived(project, false)} />
            </>
          ) : (
            <>
              {(project.runningEntryId !== null || project.status === 'active') &&
                (project.runningEntryId !== null ? (
                  <button type="button" className="button button--danger timer-button" disabled={busy} onClick={() => toggleTimer(project)}>
                    <Square aria-hidden="true" />
                    {own('stop')}
                    <time dateTime={`PT${runningSeconds}S`}>{clockFormat(runningSeconds)}</time>
                  </button>
                ) : (
                  <button type="button" className="button button--primary timer-button" disabled={busy} onClick={() => toggleTimer(project)}>
                    <Play aria-hidden="true" />
                    {own('start')}
                  </button>
                ))}
              <ListButton icon={ListPlus} label={own('task')} disabled={busy} onClick={() => openWithTasks('tasks', project)} />
              <ListButton icon={Pencil} label={own('edit')} disabled={busy} onClick={() => setDialog({ kind: 'project', project })} />
              <ListButton icon={Clock} label={own('manual')} disabled={busy} onClick={() => openWithTasks('manual', project)} />
              <ListButton
                icon={FilePlus}
                label={own('invoice')}
                disabled={busy || !canCreateInvoice(project)}
                onClick={() => createInvoice(project)}
              />
              <ListButton icon={Archive} label={own('archive')} disabled={busy} onClick={() => setArchived(project, true)} />
            </>
          )}
        </div>
      </article>
    );
  };

  const closeAndReload = (message: string) => {
    setDialog(null);
    reload();
    toast.success(message);
  };

  const dialogView = () => {
    if (dialog === null) return null;
    switch (dialog.kind) {
      case 'project':
        return (
          <ProjectDialog
            project={dialog.project}
            customers={loaded?.customers ?? []}
            currencyCode={companyCurrency}
            onClose={() => setDialog(null)}
            onSave={async (input) => {
              await saveProject({ ...input, companyId });
              closeAndReload(`${own('name')}: ${shared('save')}`);
            }}
            onFailure={failed}
          />
        );
      case 'tasks':
        return (
          <TasksDialog
            project={dialog.project}
            tasks={dialog.tasks}
            onClose={() => setDialog(null)}
            onToggle={async (task) => {
              await saveProjectTask({ companyId, projectId: dialog.project.id, id: task.id, name: task.name, status: task.status === 'completed' ? 'open' : 'completed' });
              const tasks = await listProjectTasks(companyId, dialog.project.id);
              setDialog({ ...dialog, tasks });
              toast.success(`${own('task')}: ${shared('save')}`);
            }}
            onAdd={async (name) => {
              await saveProjectTask({ companyId, projectId: dialog.project.id, name, status: 'open' });
              closeAndReload(own('task'));
            }}
            onFailure={failed}
          />
        );
      case 'manual':
        return (
          <ManualTimeDialog
            project={dialog.project}
            tasks={dialog.tasks}
            onClose={() => setDialog(null)}
            onSave={async (input) => {
              await addTimeEntry({ ...input, companyId, projectId: dialog.project.id });
              closeAndReload(own('manual'));
            }}
            onFailure={failed}
          />
        );
      case 'details':
        return <ProjectDetailsDialog project={dialog.project} tasks={dialog.tasks} entries={entries} onClose={() => setDialog(null)} />;
    }
  };

  return (
    <div className="page projects-page" data-route={archived ? 'projects-archive' : 'projects'}>
      <PageHeading module title={title} subtitle={own('subtitle')}>
        <div className="heading-actions">
          {archived ? (
            <ListButton icon={ArrowLeft} label={own('back')} onClick={() => onNavigate('projects')} />
          ) : (
            <>
              <ListButton icon={Archive} label={own('openArchive')} onClick={() => onNavigate('projects-archive')} />
              <ListButton icon={Plus} label={own('new')} tone="primary" onClick={() => setDialog({ kind: 'project', project: null })} />
            </>
          )}
        </div>
      </PageHeading>

      <PageError message={pageError} />

      <section className="project-cards" aria-label={title} aria-busy={query.loading}>
        {loaded !== undefined && projects.length === 0 ? (
          <div className="project-empty">
            <Archive aria-hidden="true" />
            <p>{own('noProjects')}</p>
          </div>
        ) : (
          projects.map(card)
        )}
      </section>

      <section className="recent-time" aria-labelledby="recent-time-heading">
        <header className="recent-time__heading">
          <Clock aria-hidden="true" />
          <div>
            <h2 id="recent-time-heading">{own('entries')}</h2>
            <p>{shared('local')}</p>
          </div>
        </header>
        {entries.length === 0 ? (
          <p className="recent-time__empty">
            <Timer aria-hidden="true" />
            {shared('noData')}
          </p>
        ) : (
          <ul className="recent-time__list">
            {entries.map((entry) => {
              const seconds = entryElapsed(entry);
              return (
                <li key={entry.id} className={entry.endedAt === null ? 'is-running' : undefined}>
                  <Timer aria-hidden="true" />
                  <div className="recent-time__text">
                    <strong>{entry.projectName}</strong>
                    <span className="recent-time__notes">{entryNotes(entry, own) ?? '—'}</span>
                    <span>
                      {own('startTime')}: {formatTime(entry.startedAt)} → {own('endTime')}: {entry.endedAt === null ? own('running') : formatTime(entry.endedAt)}
                    </span>
                  </div>
                  <time dateTime={`PT${seconds}S`}>{clockFormat(seconds)}</time>
                </li>
              );
            })}
          </ul>
        )}
      </section>
      {dialogView()}
    </div>
  );
}

type OwnTranslate = Translate<TextKey<typeof PROJECTS_TEXTS>>;

/** An entry's notes as shown: a timer's own notes in the user's language, others as written. */
const entryNotes = (entry: TimeEntryRecord, own: OwnTranslate) => (isTimerNote(entry) ? own('timerNote', { name: entry.projectName }) : entry.notes);

/** A project's tasks and the time recorded on it. */
function ProjectDetailsDialog({ project, tasks, entries, onClose }: { project: ProjectRecord; tasks: ProjectTaskRecord[]; entries: TimeEntryRecord[]; onClose: () => void }) {
  const own = useTexts(PROJECTS_TEXTS);
  return (
    <OperationsDialog className="project-dialog" title={project.name} hint={`${statusText(own, project.status)} · ${project.customerName ?? '—'}`} onClose={onClose}>
      <ul className="project-detail-list">
        {tasks.map((task) => (
          <li key={task.id}>
            <span>{task.name}</span>
            <span>{task.status === 'completed' ? own('completed') : own('open')}</span>
          </li>
        ))}
      </ul>
      <ul className="project-detail-list">
        {entries
          .filter((entry) => entry.projectId === project.id)
          .map((entry) => (
            <li key={entry.id}>
              <Timer aria-hidden="true" />
              <span>{entry.taskName ?? entryNotes(entry, own) ?? own('entries')}</span>
              <span>{shortDuration(entry.durationSeconds ?? 0)}</span>
            </li>
          ))}
      </ul>
      <div className="dialog-actions">
        <button type="button" className="button button--secondary" onClick={onClose}>
          {own('close')}
        </button>
      </div>
    </OperationsDialog>
  );
}

function statusText(own: OwnTranslate, status: ProjectStatus): string {
  return own(statusLabelKey(status));
}


/** A form of a dialog: busy while saving; a failure keeps the dialog open. */
function useSubmit(onFailure: (error: unknown) => void) {
  const [busy, setBusy] = useState(false);
  const run = async (work: () => Promise<void>) => {
    if (busy) return;
    setBusy(true);
    try {
      await work();
    } catch (error) {
      onFailure(error);
    } finally {
      setBusy(false);
    }
  };
  return { busy, run };
}

function FormActions({ busy, onClose }: { busy: boolean; onClose: () => void }) {
  const shared = useTexts(OPERATIONS_TEXTS);
  return (
    <div className="dialog-actions">
      <button type="button" className="button button--secondary" disabled={busy} onClick={onClose}>
        {shared('cancel')}
      </button>
      <button type="submit" className="button button--primary" disabled={busy}>
        {shared('save')}
      </button>
    </div>
  );
}

/** The reason beside a refused field, tied to it by aria-describedby. */
function FieldProblem({ id, problem }: { id: string; problem: string | null }) {
  if (problem === null) return null;
  return (
    <small className="field-error" id={id}>
      {problem}
    </small>
  );
}

interface ProjectDialogProps {
  project: ProjectRecord | null;
  customers: CustomerChoice[];
  currencyCode: string;
  onClose: () => void;
  onSave: (input: Omit<ProjectSave, 'companyId'>) => Promise<void>;
  onFailure: (error: unknown) => void;
}

/** The names of a project and of a task, required, as the program declares them. */
const PROJECT_NAME = ruleLimits(fieldRules.SaveProjectInput.name, 1);
const TASK_NAME = ruleLimits(fieldRules.SaveProjectTaskInput.name, 1);

function ProjectDialog({ project, customers, currencyCode, onClose, onSave, onFailure }: ProjectDialogProps) {
  const own = useTexts(PROJECTS_TEXTS);
  const fields = useTexts(FIELD_TEXTS);
  const ids = useId();
  const [name, setName] = useState(project?.name ?? '');
  const [customerId, setCustomerId] = useState(project?.customerId ?? '');
  const [status, setStatus] = useState<ProjectStatus>(project !== null && WORKING_STATUSES.includes(project.status) ? project.status : 'active');
  const [rate, setRate] = useState(project?.hourlyRateMinor == null ? '' : formatMinorUnits(project.hourlyRateMinor, currencyCode));
  const [checked, setChecked] = useState(false);
  const { busy, run } = useSubmit(onFailure);

  const nameProblem = checked ? lengthProblem(fields, name, PROJECT_NAME) : null;
  const rateProblem = checked ? amountProblem(fields, rate.trim() === '' ? 'x' : rate, currencyCode, true) : null;

  const submit = (event: FormEvent) => {
    event.preventDefault();
    setChecked(true);
    const rateMinor = rate.trim() === '' ? null : amountFromInput(rate, currencyCode, true);
    if (lengthProblem(fields, name, PROJECT_NAME) !== null || rateMinor === null) return;
    void run(() =>
      onSave({
        ...(project === null ? {} : { id: project.id, revision: project.revision }),
        customerId: customerId === '' ? null : customerId,
        name,
        status,
        hourlyRateMinor: rateMinor,
        currencyCode,
      }),
    );
  };

  return (
    <OperationsDialog className="project-dialog" title={project === null ? own('new') : own('edit')} onClose={onClose}>
      <form className="entity-form" noValidate aria-busy={busy} onSubmit={submit}>
        <label>
          <span>{own('name')}</span>
          <input
            name="name"
            required
            value={name}
            aria-invalid={nameProblem !== null}
            aria-describedby={nameProblem === null ? undefined : `${ids}-name`}
            onChange={(event) => setName(event.target.value)}
          />
          <FieldProblem id={`${ids}-name`} problem={nameProblem} />
        </label>
        <label>
          <span>{own('customer')}</span>
          <select name="customerId" value={customerId} onChange={(event) => setCustomerId(event.target.value)}>
            <option value="">—</option>
            {customers.map((customer) => (
              <option key={customer.id} value={customer.id}>
                {customer.name}
              </option>
            ))}
          </select>
        </label>
        <label>
          <span>{own('status')}</span>
          <select name="status" value={status} onChange={(event) => setStatus(event.target.value as ProjectStatus)}>
            {WORKING_STATUSES.map((value) => (
              <option key={value} value={value}>
                {statusText(own, value)}
              </option>
            ))}
          </select>
        </label>
        <label>
          <span>
            {own('rate')} ({currencyCode})
          </span>
          <input
            name="hourlyRate"
            type="number"
            inputMode="decimal"
            required
            min="0"
            step={minorUnitStep(currencyCode)}
            value={rate}
            aria-invalid={rateProblem !== null}
            aria-describedby={rateProblem === null ? undefined : `${ids}-rate`}
            onChange={(event) => setRate(event.target.value)}
          />
          <FieldProblem id={`${ids}-rate`} problem={rateProblem} />
        </label>
        <FormActions busy={busy} onClose={onClose} />
      </form>
    </OperationsDialog>
  );
}

interface TasksDialogProps {
  project: ProjectRecord;
  tasks: ProjectTaskRecord[];
  onClose: () => void;
  onToggle: (task: ProjectTaskRecord) => Promise<void>;
  onAdd: (name: string) => Promise<void>;
  onFailure: (error: unknown) => void;
}

function TasksDialog({ project, tasks, onClose, onToggle, onAdd, onFailure }: TasksDialogProps) {
  const own = useTexts(PROJECTS_TEXTS);
  const fields = useTexts(FIELD_TEXTS);
  const ids = useId();
  const [name, setName] = useState('');
  const [checked, setChecked] = useState(false);
  const { busy, run } = useSubmit(onFailure);
  const problem = checked ? lengthProblem(fields, name, TASK_NAME) : null;

  const submit = (event: FormEvent) => {
    event.preventDefault();
    setChecked(true);
    if (lengthProblem(fields, name, TASK_NAME) !== null) return;
    void run(() => onAdd(name));
  };

  return (
    <OperationsDialog className="project-dialog" title={`${own('task')}: ${project.name}`} onClose={onClose}>
      {tasks.length > 0 && (
        <ul className="project-task-list">
          {tasks.map((task) => {
            const completed = task.status === 'completed';
            return (
              <li key={task.id}>
                <span>{task.name}</span>
                <span>{completed ? own('completed') : own('open')}</span>
                <button
                  type="button"
                  className="icon-button"
                  aria-label={`${completed ? own('open') : own('completed')}: ${task.name}`}
                  disabled={busy}
                  onClick={() => void run(() => onToggle(task))}
                >
                  {completed ? <Undo2 aria-hidden="true" /> : <Check aria-hidden="true" />}
                </button>
              </li>
            );
          })}
        </ul>
      )}
      <form className="entity-form" noValidate aria-busy={busy} onSubmit={submit}>
        <label>
          <span>{own('taskName')}</span>
          <input
            name="taskName"
            required
            value={name}
            aria-invalid={problem !== null}
            aria-describedby={problem === null ? undefined : `${ids}-task`}
            onChange={(event) => setName(event.target.value)}
          />
          <FieldProblem id={`${ids}-task`} problem={problem} />
        </label>
        <FormActions busy={busy} onClose={onClose} />
      </form>
    </OperationsDialog>
  );
}

interface ManualTimeDialogProps {
  project: ProjectRecord;
  tasks: ProjectTaskRecord[];
  onClose: () => void;
  onSave: (input: Omit<ManualTime, 'companyId' | 'projectId'>) => Promise<void>;
  onFailure: (error: unknown) => void;
}

function ManualTimeDialog({ project, tasks, onClose, onSave, onFailure }: ManualTimeDialogProps) {
  const own = useTexts(PROJECTS_TEXTS);
  const fields = useTexts(FIELD_TEXTS);
  const entryDateText = useEntryDateText();
  const ids = useId();
  const [taskId, setTaskId] = useState('');
  const [start, setStart] = useState(() => localInputTime(new Date(Date.now() - 60 * 60 * 1000)));
  const [minutes, setMinutes] = useState('');
  const [notes, setNotes] = useState('');
  const [billable, setBillable] = useState(true);
  const [checked, setChecked] = useState(false);
  const { busy, run } = useSubmit(onFailure);

  const minutesValue = wholeNumberIn(minutes, 1, 1440);
  const minutesProblem = checked ? wholeNumberProblem(fields, minutes, 1, 1440) : null;
  const startOutcome = manualStart(start, (minutesValue ?? 0) * 60, new Date());
  const startProblem =
    !checked || 'startedAt' in startOutcome
      ? null
      : startOutcome.problem === 'future'
        ? own('futureEnd')
        : startOutcome.problem === 'year'
          ? entryDateText('year')
          : own('startInvalid');

  const submit = (event: FormEvent) => {
    event.preventDefault();
    setChecked(true);
    const outcome = manualStart(start, (minutesValue ?? 0) * 60, new Date());
    if (minutesValue === null || !('startedAt' in outcome)) return;
    void run(() =>
      onSave({
        taskId: taskId === '' ? null : taskId,
        startedAt: outcome.startedAt,
        durationSeconds: minutesValue * 60,
        notes: notes === '' ? null : notes,
        isBillable: billable,
      }),
    );
  };

  return (
    <OperationsDialog className="project-dialog" title={`${own('manual')}: ${project.name}`} onClose={onClose}>
      <form className="entity-form" noValidate aria-busy={busy} onSubmit={submit}>
        <label>
          <span>{own('taskName')}</span>
          <select name="taskId" value={taskId} onChange={(event) => setTaskId(event.target.value)}>
            <option value="">—</option>
            {tasks.map((task) => (
              <option key={task.id} value={task.id}>
                {task.name}
              </option>
            ))}
          </select>
        </label>
        <label>
          <span>{own('startedAt')}</span>
          <input
            name="startedAt"
            type="datetime-local"
            required
            min={`${ENTRY_DATE_MIN}T00:00`}
            max={`${ENTRY_DATE_MAX}T23:59`}
            value={start}
            aria-invalid={startProblem !== null}
            aria-describedby={startProblem === null ? undefined : `${ids}-start`}
            onChange={(event) => setStart(event.target.value)}
          />
          <FieldProblem id={`${ids}-start`} problem={startProblem} />
        </label>
        <label>
          <span>{own('duration')}</span>
          <input
            name="durationMinutes"
            type="number"
            inputMode="numeric"
            required
            min="1"
            max="1440"
            step="1"
            value={minutes}
            aria-invalid={minutesProblem !== null}
            aria-describedby={minutesProblem === null ? undefined : `${ids}-minutes`}
            onChange={(event) => setMinutes(event.target.value)}
          />
          <FieldProblem id={`${ids}-minutes`} problem={minutesProblem} />
        </label>
        <label>
          <span>{own('notes')}</span>
          <textarea name="notes" value={notes} onChange={(event) => setNotes(event.target.value)} />
        </label>
        <label className="checkbox-label">
          <input name="isBillable" type="checkbox" checked={billable} onChange={(event) => setBillable(event.target.checked)} />
          <span>{own('billable')}</span>
        </label>
        <FormActions busy={busy} onClose={onClose} />
      </form>
    </OperationsDialog>
  );
}
