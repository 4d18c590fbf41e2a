// The stock records the inventory screen holds are the program's answers as
// the contract gives them: a level's and a movement's quantities are in
// thousandths of a unit.
export type { InventoryLevelRecord as InventoryLevel, InventoryMovementRecord as InventoryMovement } from '../../api/generated/contract';
