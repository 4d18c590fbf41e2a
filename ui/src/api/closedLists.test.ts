import { describe, expect, it } from 'vitest';
import {
  catalogItem,
  creditNote,
  creditNoteLine,
  creditNoteListRecord,
  documentListRecord,
  inventoryMovement,
  pageOf,
  payment,
  recurringProfile,
  refundRecord,
  reminderHistory,
  taxRecord,
} from '../test/records';
import { readAnswer, UnreadableAnswer } from './answers';
import { enumTexts, type CommandName } from './generated/contract';

// Each closed list of an answer: the command, the answer holding `text` at
// the field, the field's path in the answer and the contract's list.
type Case = readonly [CommandName, (text: string) => unknown, string, keyof typeof enumTexts];
const cases: readonly Case[] = [
  ['document_list', (text) => pageOf([{ ...documentListRecord(), status: text }]), '$.items[0].status', 'DocumentStatus'],
  ['payment_get', (text) => ({ ...payment(), status: text }), '$.status', 'PaymentStatus'],
  ['credit_note_list', (text) => pageOf([{ ...creditNoteListRecord(), status: text }]), '$.items[0].status', 'CreditNoteStatus'],
  ['credit_note_get', (text) => ({ ...creditNote(), status: text }), '$.status', 'CreditNoteStatus'],
  ['credit_note_get', (text) => ({ ...creditNote(), refunds: [{ ...refundRecord(), status: text }] }), '$.refunds[0].status', 'RefundStatus'],
  ['credit_note_get', (text) => ({ ...creditNote(), lines: [{ ...creditNoteLine(), taxCalculationType: text }] }), '$.lines[0].taxCalculationType', 'TaxCalculationType'],
  ['recurring_profile_list', (text) => [{ ...recurringProfile(), frequency: text }], '$[0].frequency', 'RecurringFrequency'],
  ['recurring_profile_list', (text) => [{ ...recurringProfile(), status: text }], '$[0].status', 'RecurringStatus'],
  ['reminder_history_list', (text) => [{ ...reminderHistory(), status: text }], '$[0].status', 'ReminderStatus'],
  ['reminder_history_list', (text) => [{ ...reminderHistory(), deliveryType: text }], '$[0].deliveryType', 'ReminderDeliveryType'],
  ['backup_settings_get', (text) => ({ frequency: text, retentionCount: 7, lastBackupAt: null }), '$.frequency', 'BackupFrequency'],
  ['catalog_get', (text) => ({ units: [], categories: [], taxes: [{ ...taxRecord(), taxCategory: text }] }), '$.taxes[0].taxCategory', 'TaxCategory'],
  ['item_list', (text) => ({ ...pageOf([{ ...catalogItem(), itemType: text }]), variantMatch: null }), '$.items[0].itemType', 'ItemType'],
  ['item_list', (text) => ({ ...pageOf([{ ...catalogItem(), productType: text }]), variantMatch: null }), '$.items[0].productType', 'ProductType'],
  ['inventory_history', (text) => [{ ...inventoryMovement(), movementType: text }], '$[0].movementType', 'MovementType'],
];

describe('the closed lists of the answers', () => {
  it.each(cases)('%s takes each text the contract lists at %s', (command, answer, _path, list) => {
    for (const text of enumTexts[list]) expect(() => readAnswer(command, answer(text))).not.toThrow();
  });

  it.each(cases.flatMap(([command, answer, path, list]) => ['unknown', '', enumTexts[list][0].toUpperCase()].map((text) => [command, answer, path, list, text] as const)))(
    '%s refuses at %s a text outside the list',
    (command, answer, path, list, text) => {
      const reading = () => readAnswer(command, answer(text));
      expect(reading).toThrow(UnreadableAnswer);
      expect(reading).toThrow(
        `The answer of ${command} is unreadable at ${path}: expected one of ${enumTexts[list].map((t) => `'${t}'`).join(', ')}, found text`,
      );
    },
  );
});
