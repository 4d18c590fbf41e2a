// The projects screen's commands, answering the records the screen holds.
// Arguments and answers are the contract's, read strictly by the operations client.
import type {
  ManualTimeInput,
  ProjectRecord,
  ProjectTaskRecord,
  SaveProjectInput,
  SaveProjectTaskInput,
  TimeEntryRecord,
} from '../../api/generated/contract';
import { operationsApi } from '../../api/operations';
import { timerNotes } from './projectRules';
export { listCustomerChoices, type CustomerChoice } from '../common/customerChoices';

export type { ProjectRecord, ProjectTaskRecord, TimeEntryRecord } from '../../api/generated/contract';

export async function listProjects(companyId: string, archived: boolean): Promise<ProjectRecord[]> {
  return operationsApi.listProjects(companyId, archived);
}

export async function listTimeEntries(companyId: string): Promise<TimeEntryRecord[]> {
  return operationsApi.listTimeEntries(companyId);
}

export async function listProjectTasks(companyId: string, projectId: string): Promise<ProjectTaskRecord[]> {
  return operationsApi.listProjectTasks(companyId, projectId);
}

/** A project as saved; a new one has no id, and then neither id nor revision is sent. */
export type ProjectSave = SaveProjectInput;

export async function saveProject(input: ProjectSave): Promise<void> {
  const { id, revision, ...rest } = input;
  await operationsApi.saveProject(id === undefined || id === null ? rest : { ...rest, id, revision });
}

export async function startTimer(companyId: string, project: ProjectRecord): Promise<void> {
  await operationsApi.startTimer({ companyId, projectId: project.id, taskId: null, notes: timerNotes(project.name), isBillable: true });
}

export async function stopTimer(companyId: string, entryId: string): Promise<void> {
  await operationsApi.stopTimer(companyId, entryId);
}

/** The new draft's id. */
export async function createProjectInvoice(companyId: string, projectId: string, issueDate: string, dueDate: string): Promise<string> {
  return operationsApi.createProjectInvoice(companyId, projectId, issueDate, dueDate);
}

export async function setProjectArchived(companyId: string, project: ProjectRecord, archived: boolean): Promise<void> {
  await operationsApi.setProjectArchived(companyId, project.id, project.revision, archived);
}

export async function saveProjectTask(input: SaveProjectTaskInput): Promise<void> {
  await operationsApi.saveProjectTask({ ...input });
}

export type ManualTime = ManualTimeInput;

export async function addTimeEntry(input: ManualTime): Promise<void> {
  await operationsApi.addTimeEntry({ ...input });
}
