// The inventory screen's commands, answering the records the screen holds,
// each answer read strictly against the contract by the operations client.
import type { AdjustInventoryInput, ConfigureInventoryInput } from '../../api/generated/contract';
import { operationsApi } from '../../api/operations';
import type { InventoryLevel, InventoryMovement } from './inventoryRecords';

export type InventoryConfiguration = ConfigureInventoryInput;

/** The signed change in thousandths and the reason, as typed. */
export type InventoryAdjustment = AdjustInventoryInput;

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
