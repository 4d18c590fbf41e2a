// The expenses screen's commands, answering the records the screen holds.
// Argument objects are built by the operations client; answers are read here.
import { readAnswer } from '../../api/answers';
import { operationsApi } from '../../api/operations';
import type { ExportedFile } from '../common/exportedFile';

export { listCustomerChoices, type CustomerChoice } from '../common/customerChoices';

export const EXPENSE_PAGE_SIZE = 25;

export interface AttachmentRecord {
  id: string;
  fileName: string;
}

export interface ExpenseRecord {
  id: string;
  vendorId: string | null;
  vendorName: string | null;
  categoryId: string | null;
  categoryName: string | null;
  customerId: string | null;
  projectId: string | null;
  expenseDate: string;
  description: string;
  amountMinor: number;
  taxMinor: number;
  currencyCode: string;
  paymentMethod: string | null;
  isBillable: boolean;
  revision: number;
  attachments: AttachmentRecord[];
}

export interface ExpensePage {
  items: ExpenseRecord[];
  total: number;
  totalMinor: number;
}

export interface Lookup {
  id: string;
  name: string;
}

export interface ExpenseLookups {
  vendors: Lookup[];
  categories: Lookup[];
}

export interface ProjectChoice {
  id: string;
  name: string;
}

type Row = Record<string, unknown>;
const record = (value: unknown): Row => (value !== null && typeof value === 'object' ? (value as Row) : {});
const rows = (value: unknown): Row[] => (Array.isArray(value) ? value.map(record) : []);
const text = (value: unknown): string => (typeof value === 'string' ? value : '');
const optionalText = (value: unknown): string | null => (typeof value === 'string' ? value : null);
const whole = (value: unknown): number => (typeof value === 'number' && Number.isSafeInteger(value) ? value : 0);

function readExpense(row: Row): ExpenseRecord {
  return {
    id: text(row.id),
    vendorId: optionalText(row.vendorId),
    vendorName: optionalText(row.vendorName),
    categoryId: optionalText(row.categoryId),
    categoryName: optionalText(row.categoryName),
    customerId: optionalText(row.customerId),
    projectId: optionalText(row.projectId),
    expenseDate: text(row.expenseDate),
    description: text(row.description),
    amountMinor: whole(row.amountMinor),
    taxMinor: whole(row.taxMinor),
    currencyCode: text(row.currencyCode),
    paymentMethod: optionalText(row.paymentMethod),
    isBillable: row.isBillable === true,
    revision: whole(row.revision),
    attachments: rows(row.attachments).map((attachment) => ({ id: text(attachment.id), fileName: text(attachment.fileName) })),
  };
}

const readLookups = (value: unknown): Lookup[] => rows(value).map((row) => ({ id: text(row.id), name: text(row.name) }));

/** One page of 25: the search is sent as typed. */
export async function listExpenses(companyId: string, search: string, offset: number): Promise<ExpensePage> {
  const answer = record(await operationsApi.listExpenses({ companyId, search, limit: EXPENSE_PAGE_SIZE, offset }));
  return { items: rows(answer.items).map(readExpense), total: whole(answer.total), totalMinor: whole(answer.totalMinor) };
}

export async function getExpenseLookups(companyId: string): Promise<ExpenseLookups> {
  const answer = record(await operationsApi.getExpenseLookups(companyId));
  return { vendors: readLookups(answer.vendors), categories: readLookups(answer.categories) };
}

/** The company's projects that are not archived, in the list's order. */
export async function listProjectChoices(companyId: string): Promise<ProjectChoice[]> {
  return rows(await operationsApi.listProjects(companyId, false)).map((row) => ({ id: text(row.id), name: text(row.name) }));
}

export interface ExpenseSave {
  companyId: string;
  id: string;
  revision: number;
  vendorId: string | null;
  categoryId: string | null;
  customerId: string | null;
  projectId: string | null;
  expenseDate: string;
  description: string;
  amountMinor: number;
  taxMinor: number;
  currencyCode: string;
  paymentMethod: string;
  isBillable: boolean;
}

/** Creates the expense when its id is empty, else updates it at its revision; answers the stored expense. */
export async function saveExpense(input: ExpenseSave): Promise<ExpenseRecord> {
  return readExpense(record(await operationsApi.saveExpense({ ...input })));
}

export interface Receipt {
  fileName: string;
  contentType: string;
  bytesBase64: string;
}

export async function addReceipt(companyId: string, expenseId: string, receipt: Receipt): Promise<void> {
  await operationsApi.addAttachment({ companyId, entityType: 'expense', entityId: expenseId, ...receipt });
}

export async function archiveExpense(companyId: string, expense: ExpenseRecord): Promise<void> {
  await operationsApi.archiveExpense(companyId, expense.id, expense.revision);
}

export async function exportReceipt(companyId: string, attachmentId: string): Promise<ExportedFile> {
  return readAnswer('attachment_export', await operationsApi.exportAttachment(companyId, attachmentId));
}

export async function saveLookup(kind: 'vendor' | 'category', companyId: string, name: string): Promise<void> {
  await operationsApi.saveExpenseLookup(kind, { companyId, name });
}
