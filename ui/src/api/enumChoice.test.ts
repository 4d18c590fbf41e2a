import { describe, expect, it } from 'vitest';
import { enumChoice } from './enumChoice';

describe('enumChoice', () => {
  it.each([
    ['PaymentStatus', 'posted', 'posted'],
    ['PaymentStatus', 'reversed', 'reversed'],
    ['PaymentStatus', '', null],
    ['PaymentStatus', 'Posted', null],
    ['PaymentStatus', ' posted', null],
    ['ProductType', 'non_stock', 'non_stock'],
    ['ProductType', 'product', null],
    ['CustomerType', 'individual', 'individual'],
    ['CustomerType', 'toString', null],
  ] as const)('reads %s %j as %j', (name, text, expected) => {
    expect(enumChoice(name, text)).toBe(expected);
  });
});
