// What the project cards decide from a project record.
import { enumTexts, type ProjectStatus } from '../../api/generated/contract';
import type { ProjectRecord } from './projectCommands';

/** The notes a timer started on a card is stored with: the project's name and " timer". */
export const timerNotes = (projectName: string) => `${projectName} timer`;

/**
 * Whether an entry's notes are those its timer was started with (the entry's
 * project then had the name it has now); the screen then shows them in the
 * user's language, and any other notes as written.
 */
export const isTimerNote = (entry: { projectName: string; notes: string | null }) => entry.notes !== null && entry.notes === timerNotes(entry.projectName);

/** The statuses a project dialog offers, in the program's order: all but "archived", which archiving sets. */
export const WORKING_STATUSES: readonly ProjectStatus[] = enumTexts.ProjectStatus.filter((status) => status !== 'archived');

const STATUS_LABELS: Readonly<Record<ProjectStatus, 'planned' | 'active' | 'paused' | 'completed' | 'archivedStatus'>> = {
  planned: 'planned',
  active: 'active',
  paused: 'paused',
  completed: 'completed',
  archived: 'archivedStatus',
};

/** The page's text key of a status. */
export const statusLabelKey = (status: ProjectStatus) => STATUS_LABELS[status];

/**
 * Whether "Create invoice draft" can run: something unbilled, no running
 * timer, a customer, and an hourly rate when there is unbilled time.
 */
export function canCreateInvoice(project: ProjectRecord): boolean {
  if (project.unbilledSeconds <= 0 && project.unbilledExpenseCount <= 0) return false;
  if (project.runningEntryId !== null || project.customerId === null) return false;
  return !(project.unbilledSeconds > 0 && project.hourlyRateMinor === null);
}
