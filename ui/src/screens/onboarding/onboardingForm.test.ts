import { describe, expect, it } from 'vitest';
import { buildCreateCompanyInput, INITIAL_ONBOARDING_VALUES, type OnboardingValues } from './onboardingForm';

const values = (changes: Partial<OnboardingValues> = {}): OnboardingValues => ({
  ...INITIAL_ONBOARDING_VALUES,
  name: '  Acme Trading  ',
  ...changes,
});

describe('the company that first-time setup creates', () => {
  it('sends the defaults, the trimmed name and the interface locale, leaving out blank optional texts', () => {
    expect(buildCreateCompanyInput(values({ registrationNumber: '   ', email: '' }), 'zh-CN')).toEqual({
      ok: true,
      input: {
        name: 'Acme Trading',
        currencyCode: 'MYR',
        locale: 'zh-CN',
        defaultInvoiceTemplateId: 'builtin:default',
        defaultQuoteTemplateId: 'builtin:default',
        defaultReceiptTemplateId: 'receipt:classic',
        defaultCreditNoteTemplateId: 'credit:classic',
        defaultShowLineDiscount: true,
        defaultShowDocumentDiscount: true,
        defaultShowShipping: true,
        defaultShowTax: true,
        defaultRoundingMinor: 0,
      },
    });
  });

  it('sends the logo, registration number and e-mail when given', () => {
    const result = buildCreateCompanyInput(
      values({ logoDataUrl: 'data:image/png;base64,AAAA', registrationNumber: ' 2020-01 ', email: ' a@b.example ' }),
      'en-MY',
    );
    expect(result.ok && result.input).toMatchObject({
      logoDataUrl: 'data:image/png;base64,AAAA',
      registrationNumber: '2020-01',
      email: 'a@b.example',
    });
  });

  it.each([
    ['0.05', 5],
    ['-0.5', -50],
    [' 1.2 ', 120],
    ['10', 1000],
    ['1.234', 'invalidRounding'],
    ['0,05', 'invalidRounding'],
    ['', 'invalidRounding'],
    ['abc', 'invalidRounding'],
  ])('rounding "%s" gives %s', (rounding, expected) => {
    const result = buildCreateCompanyInput(values({ rounding }), 'en-MY');
    if (typeof expected === 'number') expect(result.ok && result.input.defaultRoundingMinor).toBe(expected);
    else expect(result).toEqual({ ok: false, problem: expected });
  });

  it.each([
    ['8', 'SST', 'exclusive', { name: 'SST', rateBasisPoints: 800, calculationType: 'exclusive' }],
    ['8.25', ' VAT ', 'inclusive', { name: 'VAT', rateBasisPoints: 825, calculationType: 'inclusive' }],
    ['1000', 'GST', 'exclusive', { name: 'GST', rateBasisPoints: 100_000, calculationType: 'exclusive' }],
    ['1000.01', 'GST', 'exclusive', 'invalidTax'],
    ['-1', 'GST', 'exclusive', 'invalidTax'],
    ['', 'GST', 'exclusive', 'invalidTax'],
    ['6', '  ', 'exclusive', 'invalidTax'],
  ] as const)('a custom tax of rate "%s" named "%s" (%s) gives %j', (taxRate, taxName, taxCalculation, expected) => {
    const result = buildCreateCompanyInput(values({ taxMode: 'custom', taxRate, taxName, taxCalculation }), 'en-MY');
    if (typeof expected === 'string') expect(result).toEqual({ ok: false, problem: expected });
    else expect(result.ok && result.input.defaultTax).toEqual(expected);
  });

  it('sends no tax when the tax box is off, even with a custom tax typed before, nor with "No Tax"', () => {
    for (const changes of [
      { showTax: false, taxMode: 'custom', taxRate: '6', taxName: 'SST' },
      { showTax: false, taxMode: 'custom', taxRate: 'not a rate', taxName: '' },
      { showTax: true, taxMode: 'none', taxRate: '6' },
    ] as const) {
      const result = buildCreateCompanyInput(values(changes), 'en-MY');
      expect(result.ok).toBe(true);
      expect(result.ok && 'defaultTax' in result.input).toBe(false);
      expect(result.ok && result.input.defaultShowTax).toBe(changes.showTax);
    }
  });
});
