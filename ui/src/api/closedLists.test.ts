import { describe, expect, it } from 'vitest';
import {
  catalogItem,
  companyProfile,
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
import { newProduct } from '../screens/productEditor/productDocument';
import { readAnswer, UnreadableAnswer } from './answers';
import { enumTexts, type CommandName } from './generated/contract';

// Each closed list of an answer: the command, the answer holding `text` at
// the field, the field's path in the answer, the contract's list and the
// arguments that name the answer's action, if any.
type Case = [CommandName, (text: string) => unknown, string, keyof typeof enumTexts, Record<string, unknown>?];

const workspace = (action: string) => ({ input: { companyId: 'company-1', action } });
const loaded = (edit: (product: ReturnType<typeof newProduct>, text: string) => void) => (text: string) => {
  const product = newProduct('MYR');
  edit(product, text);
  return { product, revision: 1 };
};
const variable = { archived: false, label: 'Origin', required: false, searchable: true, options: [], value: '' };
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
  ['company_profile_get', (text) => ({ ...companyProfile(), defaultChopStyle: text }), '$.defaultChopStyle', 'ChopStyle'],
  ['company_profile_get', (text) => ({ ...companyProfile(), templateContentScope: text }), '$.templateContentScope', 'TemplateContentScope'],
  ['product_workspace', loaded((p, text) => Object.assign(p, { productType: text })), '$.product.productType', 'ProductType', workspace('get')],
  ['product_workspace', loaded((p, text) => Object.assign(p.standard.values, { status: text })), '$.product.standard.values.status', 'ProductStatus', workspace('get')],
  [
    'product_workspace',
    loaded((p, text) => Object.assign(p.standard.values, { dimensionUnit: text })),
    '$.product.standard.values.dimensionUnit',
    'DimensionUnit',
    workspace('get'),
  ],
  ['product_workspace', loaded((p, text) => Object.assign(p.standard, { taxInclusion: text })), '$.product.standard.taxInclusion', 'TaxCalculationType', workspace('get')],
  ['product_workspace', (text) => [{ key: 'origin', variable: { ...variable, variableType: text }, revision: 1 }], '$[0].variable.variableType', 'ProductVariableType', workspace('variables')],
  ['product_workspace', (text) => ({ categories: [], brands: [], taxes: [{ name: 'SST', rateBasisPoints: 800, calculationMode: text }] }), '$.taxes[0].calculationMode', 'TaxCalculationType', workspace('masters')],
  [
    'product_workspace',
    (text) => ({ businessId: null, currentBusinessId: 'company-1', lastSyncAt: null, mode: text, peers: [], supported: true }),
    '$.mode',
    'ProductSyncMode',
    workspace('status'),
  ],
];

describe('the closed lists of the answers', () => {
  it.each<Case>(cases)('%s takes each text the contract lists at %s', (command, answer, _path, list, args) => {
    for (const text of enumTexts[list]) expect(() => readAnswer(command, answer(text), args)).not.toThrow();
  });

  type Refusal = [CommandName, (text: string) => unknown, string, keyof typeof enumTexts, string, Record<string, unknown>?];
  it.each<Refusal>(cases.flatMap(([command, answer, path, list, args]) => ['unknown', '', enumTexts[list][0].toUpperCase()].map((text) => [command, answer, path, list, text, args] satisfies Refusal)))(
    '%s refuses at %s a text outside the list',
    (command, answer, path, list, text, args) => {
      const reading = () => readAnswer(command, answer(text), args);
      expect(reading).toThrow(UnreadableAnswer);
      expect(reading).toThrow(
        `The answer of ${command} is unreadable at ${path}: expected one of ${enumTexts[list].map((t) => `'${t}'`).join(', ')}, found text`,
      );
    },
  );
});
