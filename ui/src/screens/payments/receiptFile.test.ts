import { describe, expect, it } from 'vitest';
import { base64Bytes, receiptFileName } from './receiptFile';

describe('the receipt file', () => {
  it.each([
    ['RCPT-0001.pdf', 'RCPT-0001', 'RCPT-0001.pdf'],
    ['', 'RCPT-0002', 'RCPT-0002.pdf'],
    ['收据 7/8.pdf', 'R', '收据-7-8.pdf'],
    ['../../etc/passwd', 'R', '..-..-etc-passwd.pdf'],
    ['', '', 'receipt.pdf'],
  ])('answered name %j of receipt %j is saved as %j', (answered, number, expected) => {
    expect(receiptFileName(answered, number)).toBe(expected);
  });

  it('reads Base64 into bytes and refuses what is not Base64', () => {
    expect(Array.from(base64Bytes('JVBERi0=') ?? [])).toEqual([37, 80, 68, 70, 45]);
    expect(base64Bytes('%%%')).toBeNull();
  });
});
