// The inventory screen's commands, answering the records the screen holds,
// each answer read strictly against the contract by the operations client.
import { operationsApi } from '../../api/operations';
import type { InventoryLevel, InventoryMovement } from './inventoryRecords';

export interface InventoryConfiguration {
  companyId: string;
  itemId: string;
  trackInventory: boolean;
  reorderLevelScaled: number;
}

export interface InventoryAdjustment {
  companyId: string;
  itemId: string;
  /** The signed change in thousandths. */
  quantityScaled: number;
  /** The reason, as typed. */
  notes: string;
}

export async function listInventory(companyId: string): Promise<InventoryLevel[]> {
  return operationsApi.listInventory(companyId);
}

/** The latest movements of every item, newest first. */
export async function listInventoryHistory(companyId: string): Promise<InventoryMovement[]> {
  return operationsApi.listInventoryHistory(companyId);
}

export async function configureInventory(input: InventoryConfiguration): Promise<void> {
  await operationsApi.configureInventory({ ...input });
}

/** Records a manual adjustment and answers the stored movement. */
export async function adjustInventory(input: InventoryAdjustment): Promise<InventoryMovement> {
  return operationsApi.adjustInventory({ ...input });
}
