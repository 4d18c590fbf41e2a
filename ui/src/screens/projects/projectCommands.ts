// The projects screen's commands, answering the records the screen holds.
// Argument objects are built by the operations client; answers are read here.
import { operationsApi } from '../../api/operations';
export { listCustomerChoices, type CustomerChoice } from '../common/customerChoices';

export interface ProjectRecord {
  id: string;
  customerId: string | null;
  customerName: string | null;
  name: string;
  status: string;
  hourlyRateMinor: number | null;
  currencyCode: string | null;
  revision: number;
  unbilledSeconds: number;
  unbilledExpenseMinor: number;
  unbilledExpenseCount: number;
  runningEntryId: string | null;
}

export interface TimeEntryRecord {
  id: string;
  projectId: string;
  projectName: string;
  taskId: string | null;
  taskName: string | null;
  startedAt: string;
  endedAt: string | null;
  durationSeconds: number | null;
  notes: string | null;
  isBillable: boolean;
}

export interface ProjectTaskRecord {
  id: string;
  projectId: string;
  name: string;
  status: string;
}


type Row = Record<string, unknown>;
const rows = (value: unknown): Row[] => (Array.isArray(value) ? (value.filter((row) => row !== null && typeof row === 'object') as Row[]) : []);
const text = (value: unknown): string => (typeof value === 'string' ? value : '');
const optionalText = (value: unknown): string | null => (typeof value === 'string' ? value : null);
const whole = (value: unknown): number => (typeof value === 'number' && Number.isSafeInteger(value) ? value : 0);
const optionalWhole = (value: unknown): number | null => (typeof value === 'number' && Number.isSafeInteger(value) ? value : null);

function readProject(row: Row): ProjectRecord {
  return {
    id: text(row.id),
    customerId: optionalText(row.customerId),
    customerName: optionalText(row.customerName),
    name: text(row.name),
    status: text(row.status),
    hourlyRateMinor: optionalWhole(row.hourlyRateMinor),
    currencyCode: optionalText(row.currencyCode),
    revision: whole(row.revision),
    unbilledSeconds: whole(row.unbilledSeconds),
    unbilledExpenseMinor: whole(row.unbilledExpenseMinor),
    unbilledExpenseCount: whole(row.unbilledExpenseCount),
    runningEntryId: optionalText(row.runningEntryId),
  };
}

function readEntry(row: Row): TimeEntryRecord {
  return {
    id: text(row.id),
    projectId: text(row.projectId),
    projectName: text(row.projectName),
    taskId: optionalText(row.taskId),
    taskName: optionalText(row.taskName),
    startedAt: text(row.startedAt),
    endedAt: optionalText(row.endedAt),
    durationSeconds: optionalWhole(row.durationSeconds),
    notes: optionalText(row.notes),
    isBillable: row.isBillable === true,
  };
}

function readTask(row: Row): ProjectTaskRecord {
  return { id: text(row.id), projectId: text(row.projectId), name: text(row.name), status: text(row.status) };
}

export async function listProjects(companyId: string, archived: boolean): Promise<ProjectRecord[]> {
  return rows(await operationsApi.listProjects(companyId, archived)).map(readProject);
}

export async function listTimeEntries(companyId: string): Promise<TimeEntryRecord[]> {
  return rows(await operationsApi.listTimeEntries(companyId)).map(readEntry);
}

export async function listProjectTasks(companyId: string, projectId: string): Promise<ProjectTaskRecord[]> {
  return rows(await operationsApi.listProjectTasks(companyId, projectId)).map(readTask);
}


export interface ProjectSave {
  companyId: string;
  /** Absent for a new project: no id and no revision are sent. */
  id?: string;
  revision?: number;
  customerId: string | null;
  name: string;
  status: string;
  hourlyRateMinor: number | null;
  currencyCode: string;
}

export async function saveProject(input: ProjectSave): Promise<void> {
  const { id, revision, ...rest } = input;
  await operationsApi.saveProject(id === undefined ? rest : { ...rest, id, revision });
}

export async function startTimer(companyId: string, project: ProjectRecord): Promise<void> {
  await operationsApi.startTimer({ companyId, projectId: project.id, taskId: null, notes: `${project.name} timer`, isBillable: true });
}

export async function stopTimer(companyId: string, entryId: string): Promise<void> {
  await operationsApi.stopTimer(companyId, entryId);
}

/** The new draft's id. */
export async function createProjectInvoice(companyId: string, projectId: string, issueDate: string, dueDate: string): Promise<string> {
  return text(await operationsApi.createProjectInvoice(companyId, projectId, issueDate, dueDate));
}

export async function setProjectArchived(companyId: string, project: ProjectRecord, archived: boolean): Promise<void> {
  await operationsApi.setProjectArchived(companyId, project.id, project.revision, archived);
}

export async function saveProjectTask(input: { companyId: string; projectId: string; id?: string; name: string; status: string }): Promise<void> {
  await operationsApi.saveProjectTask({ ...input });
}

export interface ManualTime {
  companyId: string;
  projectId: string;
  taskId: string | null;
  startedAt: string;
  durationSeconds: number;
  notes: string | null;
  isBillable: boolean;
}

export async function addTimeEntry(input: ManualTime): Promise<void> {
  await operationsApi.addTimeEntry({ ...input });
}
