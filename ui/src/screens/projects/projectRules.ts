// What the project cards decide from a project record.
import type { ProjectRecord } from './projectCommands';

/** The statuses a project dialog offers, in its order. */
export const WORKING_STATUSES = ['planned', 'active', 'paused', 'completed'] as const;

const STATUS_LABELS = {
  planned: 'planned',
  active: 'active',
  paused: 'paused',
  completed: 'completed',
  archived: 'archivedStatus',
} as const;

/** The page's text key of a status, or null for a status without a label (shown as stored). */
export function statusLabelKey(status: string): (typeof STATUS_LABELS)[keyof typeof STATUS_LABELS] | null {
  return Object.hasOwn(STATUS_LABELS, status) ? STATUS_LABELS[status as keyof typeof STATUS_LABELS] : null;
}

/**
 * Whether "Create invoice draft" can run: something unbilled, no running
 * timer, a customer, and an hourly rate when there is unbilled time.
 */
export function canCreateInvoice(project: ProjectRecord): boolean {
  if (project.unbilledSeconds <= 0 && project.unbilledExpenseCount <= 0) return false;
  if (project.runningEntryId !== null || project.customerId === null) return false;
  return !(project.unbilledSeconds > 0 && project.hourlyRateMinor === null);
}
