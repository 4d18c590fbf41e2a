import { describe, expect, it } from 'vitest';
import { amountProblem, type FieldTranslate } from './fieldRules';

const t: FieldTranslate = (key, params) => `${key} ${JSON.stringify(params ?? {})}`;

describe('amount field rules', () => {
  it.each([
    ['90000000000.00', 'MYR', true, null],
    ['90000000000.01', 'MYR', true, 'amountTooLarge {"max":"90000000000.00"}'],
    ['-90000000001', 'MYR', false, 'amountTooLarge {"max":"90000000000.00"}'],
    ['9000000000001', 'JPY', true, 'amountTooLarge {"max":"9000000000000"}'],
    ['12.345', 'MYR', true, 'amount {"example":"12.50"}'],
    ['-5', 'MYR', true, 'amountNotNegative {"example":"12.50"}'],
  ])('%j in %s (floor at zero %s) has the problem %j', (text, code, floorAtZero, problem) => {
    expect(amountProblem(t, text, code, floorAtZero)).toBe(problem);
  });
});
