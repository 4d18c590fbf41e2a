// The records of the recurring and reminders screen, read from the commands'
// answers into complete records (absent texts as null, absent numbers 0), so
// the screen never meets a half-filled answer.

type Raw = Record<string, unknown>;

const isRaw = (value: unknown): value is Raw => typeof value === 'object' && value !== null && !Array.isArray(value);
const text = (value: unknown): string => (typeof value === 'string' ? value : '');
const optionalText = (value: unknown): string | null => (typeof value === 'string' ? value : null);
const whole = (value: unknown): number => (typeof value === 'number' && Number.isSafeInteger(value) ? value : 0);
const listOf = <T>(answer: unknown, read: (entry: Raw) => T): T[] =>
  Array.isArray(answer) ? answer.filter(isRaw).filter((entry) => typeof entry.id === 'string').map(read) : [];

export const FREQUENCIES = ['weekly', 'monthly', 'quarterly', 'yearly', 'custom'] as const;
export type Frequency = (typeof FREQUENCIES)[number];
export const isFrequency = (value: string): value is Frequency => (FREQUENCIES as readonly string[]).includes(value);

export interface RecurringProfile {
  id: string;
  customerId: string;
  customerName: string;
  name: string;
  frequency: string;
  intervalValue: number;
  startDate: string;
  endDate: string | null;
  nextRunDate: string;
  lastRunDate: string | null;
  status: string;
  autoIssue: boolean;
  revision: number;
  templateJson: string;
  runCount: number;
  isArchived: boolean;
}

export interface RecurringRun {
  id: string;
  profileId: string;
  profileName: string;
  scheduledDate: string;
  invoiceNumber: string | null;
  status: string;
}

export interface ReminderRule {
  id: string;
  name: string;
  offsetDays: number;
  isActive: boolean;
  messageTemplate: string;
  revision: number;
  isArchived: boolean;
}

export interface ReminderHistoryEntry {
  id: string;
  invoiceNumber: string;
  customerName: string;
  scheduledDate: string;
  status: string;
  messageSnapshot: string | null;
}

export interface CustomerChoice {
  id: string;
  name: string;
}

export const readProfiles = (answer: unknown): RecurringProfile[] =>
  listOf(answer, (entry) => ({
    id: entry.id as string,
    customerId: text(entry.customerId),
    customerName: text(entry.customerName),
    name: text(entry.name),
    frequency: text(entry.frequency),
    intervalValue: whole(entry.intervalValue),
    startDate: text(entry.startDate),
    endDate: optionalText(entry.endDate),
    nextRunDate: text(entry.nextRunDate),
    lastRunDate: optionalText(entry.lastRunDate),
    status: text(entry.status),
    autoIssue: entry.autoIssue === true,
    revision: whole(entry.revision),
    templateJson: text(entry.templateJson),
    runCount: whole(entry.runCount),
    isArchived: entry.isArchived === true,
  }));

export const readRuns = (answer: unknown): RecurringRun[] =>
  listOf(answer, (entry) => ({
    id: entry.id as string,
    profileId: text(entry.profileId),
    profileName: text(entry.profileName),
    scheduledDate: text(entry.scheduledDate),
    invoiceNumber: optionalText(entry.invoiceNumber),
    status: text(entry.status),
  }));

export const readRules = (answer: unknown): ReminderRule[] =>
  listOf(answer, (entry) => ({
    id: entry.id as string,
    name: text(entry.name),
    offsetDays: whole(entry.offsetDays),
    isActive: entry.isActive === true,
    messageTemplate: text(entry.messageTemplate),
    revision: whole(entry.revision),
    isArchived: entry.isArchived === true,
  }));

export const readHistory = (answer: unknown): ReminderHistoryEntry[] =>
  listOf(answer, (entry) => ({
    id: entry.id as string,
    invoiceNumber: text(entry.invoiceNumber),
    customerName: text(entry.customerName),
    scheduledDate: text(entry.scheduledDate),
    status: text(entry.status),
    messageSnapshot: optionalText(entry.messageSnapshot),
  }));

/** The name a customer is chosen by: the trimmed display name, else first and last name. */
export function customerChoiceName(entry: Raw): string {
  const display = text(entry.displayName).trim();
  if (display !== '') return display;
  return [text(entry.firstName).trim(), text(entry.lastName).trim()].filter((part) => part !== '').join(' ');
}

/** The `items` of a customer list answer as choices. */
export function readCustomerChoices(answer: unknown): CustomerChoice[] {
  const items = isRaw(answer) ? answer.items : undefined;
  return listOf(items, (entry) => ({ id: entry.id as string, name: customerChoiceName(entry) }));
}

/** The first live default tax of a catalogue answer, else null. */
export function defaultTaxId(catalog: unknown): string | null {
  const taxes = isRaw(catalog) && Array.isArray(catalog.taxes) ? catalog.taxes.filter(isRaw) : [];
  const found = taxes.find((tax) => tax.isDefault === true && tax.isArchived !== true && typeof tax.id === 'string');
  return found === undefined ? null : (found.id as string);
}

export interface TaxChoice {
  id: string;
  name: string;
}

/** The live taxes of a catalogue answer, for the line tax choice. */
export function readTaxChoices(catalog: unknown): TaxChoice[] {
  const taxes = isRaw(catalog) && Array.isArray(catalog.taxes) ? catalog.taxes : [];
  return listOf(
    taxes.filter((tax) => isRaw(tax) && tax.isArchived !== true),
    (entry) => ({ id: entry.id as string, name: text(entry.name) }),
  );
}

/** One line of a stored template, every key the back end stores kept as it came. */
export interface TemplateLine {
  id?: string | null;
  itemId: string | null;
  description: string;
  subDescription?: string | null;
  unit?: string | null;
  quantityScaled: number;
  quantityScale: number;
  unitPriceMinor: number;
  discountBasisPoints: number;
  taxId: string | null;
}

/** The invoice a profile generates, as stored with it. */
export interface RecurringTemplate {
  currencyCode: string;
  dueDays: number;
  customerReference: string | null;
  customerNotes: string | null;
  internalNotes: string | null;
  terms: string | null;
  lines: TemplateLine[];
}

function readLine(entry: Raw): TemplateLine {
  const line: TemplateLine = {
    itemId: optionalText(entry.itemId),
    description: text(entry.description),
    quantityScaled: whole(entry.quantityScaled),
    quantityScale: whole(entry.quantityScale),
    unitPriceMinor: whole(entry.unitPriceMinor),
    discountBasisPoints: whole(entry.discountBasisPoints),
    taxId: optionalText(entry.taxId),
  };
  if (typeof entry.subDescription === 'string') line.subDescription = entry.subDescription;
  if (typeof entry.unit === 'string') line.unit = entry.unit;
  return line;
}

/**
 * A profile's stored template, or null when it is not valid: it must parse
 * as JSON and hold a non-empty `lines` list.
 */
export function parseTemplate(templateJson: string): RecurringTemplate | null {
  let parsed: unknown;
  try {
    parsed = JSON.parse(templateJson);
  } catch {
    return null;
  }
  if (!isRaw(parsed) || !Array.isArray(parsed.lines) || parsed.lines.length === 0) return null;
  const lines = parsed.lines.filter(isRaw);
  if (lines.length !== parsed.lines.length) return null;
  return {
    currencyCode: text(parsed.currencyCode),
    dueDays: whole(parsed.dueDays),
    customerReference: optionalText(parsed.customerReference),
    customerNotes: optionalText(parsed.customerNotes),
    internalNotes: optionalText(parsed.internalNotes),
    terms: optionalText(parsed.terms),
    lines: lines.map(readLine),
  };
}

/** A catalogue item a template line can be filled from. */
export interface ItemChoice {
  id: string;
  name: string;
  description: string | null;
  sellingPriceMinor: number;
  currencyCode: string;
  defaultTaxId: string | null;
  unit: string | null;
}

/** The `items` of an item list answer as choices. */
export function readItemChoices(answer: unknown): ItemChoice[] {
  const items = isRaw(answer) ? answer.items : undefined;
  return listOf(items, (entry) => ({
    id: entry.id as string,
    name: text(entry.name),
    description: optionalText(entry.description),
    sellingPriceMinor: whole(entry.sellingPriceMinor),
    currencyCode: text(entry.currencyCode),
    defaultTaxId: optionalText(entry.defaultTaxId),
    unit: optionalText(entry.unitSymbol) ?? optionalText(entry.unitName),
  }));
}
