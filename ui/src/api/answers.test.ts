import { describe, expect, it } from 'vitest';
import { readAnswer, UnreadableAnswer } from './answers';
import type { CommandName } from './generated/contract';

const allocation = { id: 'a1', invoiceId: 'i1', invoiceNumber: 'INV-1', amountMinor: 500, createdAt: '2026-01-02T00:00:00Z' };
const listRecord = {
  id: 'p1',
  paymentNumber: 'PAY-1',
  paymentDate: '2026-01-02',
  customerName: 'Ada',
  method: 'cash',
  amountMinor: 1000,
  allocatedMinor: 500,
  unallocatedMinor: 500,
  currencyCode: 'EUR',
  reference: null,
  status: 'posted',
  revision: 1,
  updatedAt: '2026-01-02T00:00:00Z',
  isArchived: false,
};
const page = { items: [listRecord], total: 1, limit: 20, offset: 0 };
const with_ = (base: object, path: (string | number)[], value: unknown): unknown => {
  const copy = structuredClone(base) as Record<string | number, unknown>;
  let target = copy;
  for (const key of path.slice(0, -1)) target = target[key] as Record<string | number, unknown>;
  const last = path[path.length - 1] as string | number;
  if (value === undefined) delete target[last];
  else target[last] = value;
  return copy;
};

describe('readAnswer', () => {
  const good: [CommandName, unknown][] = [
    ['payment_list', page],
    ['payment_list', { ...page, items: [] }],
    ['payment_list', with_(page, ['items', 0, 'reference'], 'Bank 7')],
    ['payment_archive', 3],
    ['customer_archive', null],
    ['document_number_preview', { kind: 'invoice', value: 'INV-00001' }],
    ['payment_open_invoices', []],
    // Keys beyond the contract are left alone.
    ['payment_list', { ...page, extra: true }],
  ];
  it.each(good)('accepts a good answer of %s', (command, value) => {
    expect(readAnswer(command, value)).toBe(value);
  });

  const bad: [CommandName, unknown, string][] = [
    ['payment_list', with_(page, ['items', 0, 'amountMinor'], undefined), '$.items[0].amountMinor: missing'],
    ['payment_list', with_(page, ['items', 0, 'amountMinor'], '1000'), '$.items[0].amountMinor: expected an integer, found text'],
    ['payment_list', with_(page, ['items', 0, 'amountMinor'], 10.5), '$.items[0].amountMinor: expected an integer, found a fraction'],
    ['payment_list', with_(page, ['items', 0, 'customerName'], null), '$.items[0].customerName: expected text, found null'],
    ['payment_list', with_(page, ['items', 0, 'isArchived'], 0), '$.items[0].isArchived: expected true or false, found an integer'],
    ['payment_list', with_(page, ['items', 0, 'reference'], undefined), '$.items[0].reference: missing'],
    ['payment_list', with_(page, ['items'], {}), '$.items: expected a list, found an object'],
    ['payment_list', null, '$: expected a PagePaymentListRecord record, found null'],
    ['payment_archive', null, '$: expected an integer, found null'],
    ['customer_archive', {}, '$: expected null, found an object'],
    ['document_number_preview', { kind: 'receipt', value: 'R-1' }, "$.kind: expected one of 'quote', 'invoice', found text"],
    ['payment_open_invoices', [{}], '$[0].id: missing'],
    ['payment_get', { ...listRecord, allocations: [allocation] }, '$.companyId: missing'],
  ];
  it.each(bad)('refuses a bad answer of %s, naming the path', (command, value, where) => {
    let caught: unknown;
    try {
      readAnswer(command, value);
    } catch (error) {
      caught = error;
    }
    expect(caught).toBeInstanceOf(UnreadableAnswer);
    expect((caught as UnreadableAnswer).command).toBe(command);
    expect((caught as Error).message).toBe(`The answer of ${command} is unreadable at ${where}`);
  });
});

describe('the closed lists of an answer', () => {
  const template = {
    id: 't1',
    companyId: 'c1',
    documentType: 'receipt',
    name: 'Receipt',
    description: null,
    htmlContent: '<p></p>',
    cssContent: '',
    revision: 1,
    updatedAt: '2026-01-02T00:00:00Z',
  };
  it('accepts each text the contract lists', () => {
    for (const documentType of ['quote', 'invoice', 'receipt', 'credit_note'])
      expect(readAnswer('invoice_template_list', [{ ...template, documentType }])).toHaveLength(1);
  });

  it.each([
    ['a template type', 'delivery_note'],
    ['an empty template type', ''],
    ['a template type in another case', 'Invoice'],
  ])('refuses %s it does not list, naming the field', (_name, documentType) => {
    const read = () => readAnswer('invoice_template_list', [{ ...template, documentType }]);
    expect(read).toThrow(UnreadableAnswer);
    expect(read).toThrow("The answer of invoice_template_list is unreadable at $[0].documentType: expected one of 'invoice', 'quote', 'credit_note', 'receipt', found text");
  });
});

describe('an answer that depends on the action its arguments name', () => {
  const report = { applied: 0, archived: 0, deleted: 0, notReady: 0, published: 1, skipped: 0 };
  const sync = { input: { companyId: 'c1', action: 'sync', automatic: true } };

  it.each([
    ['a run’s report', report],
    ['an idle run', { idle: true }],
  ])('reads the answer of the action named: %s', (_name, value) => {
    expect(readAnswer('product_workspace', value, sync)).toBe(value);
  });

  it.each([
    ['one of two records that fits neither, named where the closer one failed', { ...report, notReady: undefined }, sync, '$.notReady'],
    ['an answer of another action', { count: 1 }, { input: { companyId: 'c1', action: 'status' } }, '$.businessId'],
    ['no arguments to name the action', report, undefined, '$'],
    ['an action the contract does not have', report, { input: { companyId: 'c1', action: 'Sync' } }, '$'],
  ])('refuses %s', (_name, value, args, path) => {
    // As the program's text would carry it: a member without a value is left out.
    const answered: unknown = JSON.parse(JSON.stringify(value));
    expect(() => readAnswer('product_workspace', answered, args)).toThrow(expect.objectContaining({ name: 'UnreadableAnswer', path }));
  });
});
