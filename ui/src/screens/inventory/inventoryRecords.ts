// The stock records as the inventory screen holds them, read from the
// commands' answers into complete records (absent texts as null, absent
// numbers 0), so the screen never meets a half-filled answer.

/** One stock item with its level, in thousandths of a unit. */
export interface InventoryLevel {
  itemId: string;
  name: string;
  sku: string | null;
  trackInventory: boolean;
  quantityScaled: number;
  quantityScale: number;
  reorderLevelScaled: number;
  isLowStock: boolean;
  costMinor: number | null;
  sellingPriceMinor: number;
  currencyCode: string;
}

/** One stock movement with its item's name. */
export interface InventoryMovement {
  id: string;
  itemId: string;
  itemName: string;
  movementType: string;
  quantityScaled: number;
  quantityScale: number;
  referenceType: string | null;
  referenceId: string | null;
  notes: string | null;
  createdAt: string;
}

type Answer = Record<string, unknown>;

const text = (value: unknown): string => (typeof value === 'string' ? value : '');
const optionalText = (value: unknown): string | null => (typeof value === 'string' ? value : null);
const whole = (value: unknown): number => (typeof value === 'number' && Number.isSafeInteger(value) ? value : 0);
const scale = (value: unknown): number => whole(value) || 1000;
const rows = (value: unknown): Answer[] =>
  Array.isArray(value) ? value.filter((row): row is Answer => typeof row === 'object' && row !== null) : [];

export function readLevels(answer: unknown): InventoryLevel[] {
  return rows(answer).map((row) => ({
    itemId: text(row.itemId),
    name: text(row.name),
    sku: optionalText(row.sku),
    trackInventory: row.trackInventory === true,
    quantityScaled: whole(row.quantityScaled),
    quantityScale: scale(row.quantityScale),
    reorderLevelScaled: whole(row.reorderLevelScaled),
    isLowStock: row.isLowStock === true,
    costMinor: typeof row.costMinor === 'number' ? whole(row.costMinor) : null,
    sellingPriceMinor: whole(row.sellingPriceMinor),
    currencyCode: text(row.currencyCode),
  }));
}

export function readMovement(row: Answer): InventoryMovement {
  return {
    id: text(row.id),
    itemId: text(row.itemId),
    itemName: text(row.itemName),
    movementType: text(row.movementType),
    quantityScaled: whole(row.quantityScaled),
    quantityScale: scale(row.quantityScale),
    referenceType: optionalText(row.referenceType),
    referenceId: optionalText(row.referenceId),
    notes: optionalText(row.notes),
    createdAt: text(row.createdAt),
  };
}

export function readMovements(answer: unknown): InventoryMovement[] {
  return rows(answer).map(readMovement);
}
