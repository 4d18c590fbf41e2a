import { describe, expect, it } from 'vitest';
import { COUNTRY_OPTIONS, LANGUAGE_CHOICES, optionNamed, rankSuggestions, type CodeOption } from './regions';

describe('the country and language lists', () => {
  it('hold every ISO region and language code once, with English names, sorted by name', () => {
    expect(COUNTRY_OPTIONS).toHaveLength(249);
    expect(LANGUAGE_CHOICES).toHaveLength(183);
    expect(new Set(COUNTRY_OPTIONS.map((option) => option.code)).size).toBe(249);
    expect(COUNTRY_OPTIONS.find((option) => option.code === 'MY')?.name).toBe('Malaysia');
    expect(LANGUAGE_CHOICES.find((option) => option.code === 'ms')?.name).toBe('Malay');
    const names = COUNTRY_OPTIONS.map((option) => option.name);
    expect(names).toEqual([...names].sort((left, right) => left.localeCompare(right, 'en')));
  });
});

const OPTIONS: CodeOption[] = [
  { code: 'AM', name: 'Armenia' },
  { code: 'MY', name: 'Malaysia' },
  { code: 'MV', name: 'Maldives' },
  { code: 'SO', name: 'Somalia' },
  { code: 'ML', name: 'Mali' },
];

describe('rankSuggestions', () => {
  it.each([
    ['an empty query keeps the list order', '  ', ['AM', 'MY', 'MV', 'SO', 'ML']],
    ['an exact name first, then names starting with it, then containing it', 'mali', ['ML', 'SO']],
    ['names before codes', 'ma', ['MY', 'MV', 'ML', 'SO']],
    ['an exact code after names, then codes containing it', 'my', ['MY']],
    ['a code only', 'v', ['MV']],
    ['nothing matching', 'zz', []],
  ])('%s', (_, query, codes) => {
    expect(rankSuggestions(OPTIONS, query).map((option) => option.code)).toEqual(codes);
  });

  it('answers at most ten options', () => {
    expect(rankSuggestions(COUNTRY_OPTIONS, '')).toHaveLength(10);
  });
});

describe('optionNamed', () => {
  it.each([
    ['malaysia', 'MY'],
    ['  MALAYSIA ', 'MY'],
    ['Malays', null],
    ['', null],
  ])('%j names %j', (text, code) => {
    expect(optionNamed(COUNTRY_OPTIONS, text)?.code ?? null).toBe(code);
  });
});
