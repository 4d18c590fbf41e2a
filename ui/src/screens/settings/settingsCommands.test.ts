import { beforeEach, describe, expect, it, vi } from 'vitest';
import { readAnswer, UnreadableAnswer } from '../../api/answers';
import { companyProfile, taxRecord } from '../../test/records';
import { loadCompanyProfile, loadTaxes } from './settingsCommands';

const client = vi.hoisted(() => ({ getCompanyProfile: vi.fn(), getCatalog: vi.fn() }));
vi.mock('../../api/client', () => client);

const lookups = (taxes: ReturnType<typeof taxRecord>[]) => ({ units: [], categories: [], taxes });

beforeEach(() => vi.clearAllMocks());

describe('the settings answers as the screen holds them', () => {
  it('takes a stored profile and its taxes as they are', async () => {
    const stored = companyProfile({ templateContentScope: 'all_templates', defaultChopStyle: 'round', defaultDocumentDiscountType: 'fixed' });
    client.getCompanyProfile.mockResolvedValue(stored);
    await expect(loadCompanyProfile('c1')).resolves.toEqual(stored);
    client.getCatalog.mockResolvedValue(lookups([taxRecord({ calculationType: 'inclusive', taxCategory: 'zero_rated', isDefault: true })]));
    await expect(loadTaxes('c1')).resolves.toEqual([
      taxRecord({ id: 'sst', name: 'SST', rateBasisPoints: 600, calculationType: 'inclusive', taxCategory: 'zero_rated', isDefault: true }),
    ]);
  });

  it.each([
    ['a content scope', { templateContentScope: 'company' }, '$.templateContentScope'],
    ['a discount type', { defaultDocumentDiscountType: 'percent' }, '$.defaultDocumentDiscountType'],
    ['a chop style', { defaultChopStyle: '' }, '$.defaultChopStyle'],
  ])('the command client refuses a profile with %s the program does not list, instead of a default', (_name, changes, where) => {
    const read = () => readAnswer('company_profile_get', { ...companyProfile(), ...changes });
    expect(read).toThrow(UnreadableAnswer);
    expect(read).toThrow(`The answer of company_profile_get is unreadable at ${where}`);
  });

  it.each([
    ['a calculation type', { calculationType: 'compound' }, '$.taxes[0].calculationType'],
    ['a category', { taxCategory: 'reduced' }, '$.taxes[0].taxCategory'],
  ])('the command client refuses a tax with %s the program does not list, instead of a default', (_name, changes, where) => {
    const read = () => readAnswer('catalog_get', { units: [], categories: [], taxes: [{ ...taxRecord(), ...changes }] });
    expect(read).toThrow(UnreadableAnswer);
    expect(read).toThrow(`The answer of catalog_get is unreadable at ${where}`);
  });
});
