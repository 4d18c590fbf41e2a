// The expenses screen's commands, answering the records the screen holds.
// Arguments and answers are the contract's, read strictly by the operations client.
import type { AddAttachmentInput, ExpenseList, ExpenseLookups, ExpenseRecord, LookupRecord, SaveExpenseInput } from '../../api/generated/contract';
import { operationsApi } from '../../api/operations';
import type { ExportedFile } from '../common/exportedFile';

export { listCustomerChoices, type CustomerChoice } from '../common/customerChoices';

export const EXPENSE_PAGE_SIZE = 25;

/** How long the search waits after the last keystroke before the list is asked for. */
export const EXPENSE_SEARCH_DELAY_MS = 180;

export type {
  AttachmentRecord,
  ExpenseList as ExpensePage,
  ExpenseLookups,
  ExpenseRecord,
  LookupRecord as Lookup,
} from '../../api/generated/contract';

export interface ProjectChoice {
  id: string;
  name: string;
}

/** One page of 25: the search is sent as typed. */
export async function listExpenses(companyId: string, search: string, offset: number): Promise<ExpenseList> {
  return operationsApi.listExpenses({ companyId, search, limit: EXPENSE_PAGE_SIZE, offset });
}

export async function getExpenseLookups(companyId: string): Promise<ExpenseLookups> {
  return operationsApi.getExpenseLookups(companyId);
}

/** The company's projects that are not archived, in the list's order. */
export async function listProjectChoices(companyId: string): Promise<ProjectChoice[]> {
  return (await operationsApi.listProjects(companyId, false)).map((project) => ({ id: project.id, name: project.name }));
}

export type ExpenseSave = SaveExpenseInput;

/** Creates the expense when its id is empty, else updates it at its revision; answers the stored expense. */
export async function saveExpense(input: ExpenseSave): Promise<ExpenseRecord> {
  return operationsApi.saveExpense({ ...input });
}

export type Receipt = Pick<AddAttachmentInput, 'fileName' | 'contentType' | 'bytesBase64'>;

export async function addReceipt(companyId: string, expenseId: string, receipt: Receipt): Promise<void> {
  await operationsApi.addAttachment({ companyId, entityType: 'expense', entityId: expenseId, ...receipt });
}

export async function archiveExpense(companyId: string, expense: ExpenseRecord): Promise<void> {
  await operationsApi.archiveExpense(companyId, expense.id, expense.revision);
}

export async function exportReceipt(companyId: string, attachmentId: string): Promise<ExportedFile> {
  return operationsApi.exportAttachment(companyId, attachmentId);
}

/** Saves a vendor or category and answers it as stored. */
export async function saveLookup(kind: 'vendor' | 'category', companyId: string, name: string): Promise<LookupRecord> {
  return operationsApi.saveExpenseLookup(kind, { companyId, name });
}
