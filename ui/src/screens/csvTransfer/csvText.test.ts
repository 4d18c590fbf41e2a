import { describe, expect, it } from 'vitest';
import { BYTE_ORDER_MARK, labelFromKey, rewriteHeader, templateText, undefinedVariableKeys } from './csvText';

describe('undefined variable keys', () => {
  it('takes each key once, in order, without a trailing full stop', () => {
    const rows = [
      { errors: ['Unknown Variable: tier', 'email must be valid', 'Unknown Variable: since.'] },
      { errors: ['Unknown Variable: tier'] },
      { errors: [] },
    ];
    expect(undefinedVariableKeys(rows)).toEqual(['tier', 'since']);
  });
});

describe('labels of created variables', () => {
  it.each([
    ['customer_tier', 'Customer Tier'],
    ['vip', 'Vip'],
    ['a__b', 'A  B'],
  ])('%s gives %s', (key, label) => expect(labelFromKey(key)).toBe(label));
});

describe('the header rewrite', () => {
  const choices = { tier: 'reject', old: 'map:segment', fresh: 'create' };
  it.each([
    ['comma, LF', 'first_name,custom.tier,custom.old\nAnn,Gold,x\n', '"first_name","ignored.tier","custom.segment"\nAnn,Gold,x\n'],
    ['tab, CRLF', 'first_name\tcustom.fresh\r\nAnn\tz\r\n', '"first_name"\t"custom.fresh"\r\nAnn\tz\r\n'],
    ['a tab anywhere makes it tab-separated', 'a,b\tcustom.tier\n1\n', '"a,b"\t"ignored.tier"\n1\n'],
    ['mark dropped, quotes kept', `${BYTE_ORDER_MARK}"say ""hi""",custom.tier`, '"say ""hi""","ignored.tier"'],
    ['capitals are not recognised', 'Custom.tier,CUSTOM.old\n', '"Custom.tier","CUSTOM.old"\n'],
    ['cells not trimmed', ' custom.tier ,custom.tier\n', '" custom.tier ","ignored.tier"\n'],
  ])('%s', (_name, text, rewritten) => {
    expect(rewriteHeader(text, choices)).toBe(BYTE_ORDER_MARK + rewritten);
  });
});

describe('the template', () => {
  it('quotes every cell, ends rows with CRLF and adds a column per variable', () => {
    const text = templateText(['tier']);
    expect(text.startsWith(BYTE_ORDER_MARK)).toBe(true);
    const [header = '', example = '', rest] = text.slice(1).split('\r\n');
    expect(header.split(',')).toHaveLength(22);
    expect(header.startsWith('"customer_type","first_name"')).toBe(true);
    expect(header.endsWith('"notes","custom.tier"')).toBe(true);
    expect(example).toContain('"+60123456789","12 Jalan Example","50450","Malaysia","MY","Example Sdn. Bhd."');
    expect(example.endsWith('"30","Example contact",""')).toBe(true);
    expect(rest).toBe('');
  });
});
