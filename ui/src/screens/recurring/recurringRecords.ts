// The records of the recurring and reminders screen are the program's answers
// as the contract gives them, read strictly by the command client. The page's
// own views of them: the choices its dialogs offer, drawn from the contact,
// catalogue and item answers, and the invoice template a profile stores as
// JSON text.
import type {
  CatalogItemRecord,
  CatalogLookups,
  ItemPage,
  RecurringFrequency,
  RecurringTemplate,
  SaveDocumentLineInput,
} from '../../api/generated/contract';
import { enumTexts } from '../../api/generated/contract';

export { customerChoices, type CustomerChoice } from '../common/customerChoices';
export type {
  RecurringProfileRecord as RecurringProfile,
  RecurringRunRecord as RecurringRun,
  ReminderHistoryRecord as ReminderHistoryEntry,
  ReminderRuleRecord as ReminderRule,
} from '../../api/generated/contract';

type Raw = Record<string, unknown>;

const isRaw = (value: unknown): value is Raw => typeof value === 'object' && value !== null && !Array.isArray(value);
const text = (value: unknown): string => (typeof value === 'string' ? value : '');
const optionalText = (value: unknown): string | null => (typeof value === 'string' ? value : null);
const whole = (value: unknown): number => (typeof value === 'number' && Number.isSafeInteger(value) ? value : 0);

export type { RecurringFrequency };
/** The frequencies a profile may run at, in the program's order. */
export const frequencies: readonly RecurringFrequency[] = enumTexts.RecurringFrequency;

/** The first live default tax of the catalogue, else null. */
export function defaultTaxId(catalog: CatalogLookups): string | null {
  return catalog.taxes.find((tax) => tax.isDefault && !tax.isArchived)?.id ?? null;
}

export interface TaxChoice {
  id: string;
  name: string;
}

/** The live taxes of the catalogue, for the line tax choice. */
export function taxChoices(catalog: CatalogLookups): TaxChoice[] {
  return catalog.taxes.filter((tax) => !tax.isArchived).map(({ id, name }) => ({ id, name }));
}

/** One line of a stored template, every key the back end stores kept as it came. */
export type TemplateLine = SaveDocumentLineInput;

/**
 * The invoice a profile generates, as the profile form reads it from the
 * stored JSON and writes it back: every member present (null for none).
 */
export type RecurringTemplateForm = Required<RecurringTemplate>;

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
export function parseTemplate(templateJson: string): RecurringTemplateForm | null {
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

const itemChoice = (item: CatalogItemRecord): ItemChoice => ({
  id: item.id,
  name: item.name,
  description: item.description,
  sellingPriceMinor: item.sellingPriceMinor,
  currencyCode: item.currencyCode,
  defaultTaxId: item.defaultTaxId,
  unit: item.unitSymbol ?? item.unitName,
});

/** The items of an item-list page as choices. */
export function itemChoices(page: ItemPage): ItemChoice[] {
  return page.items.map(itemChoice);
}
