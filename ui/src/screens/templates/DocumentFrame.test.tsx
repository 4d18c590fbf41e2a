import { render, screen } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { DocumentFrame } from './DocumentFrame';
import { renderReceiptTemplate, RECEIPT_TEMPLATES } from './receiptDesigns';
import { sampleReceipt } from './templateSamples';

describe('the document frame', () => {
  it('shows a rendered document in a frame that may run no scripts and open nothing', () => {
    const html = renderReceiptTemplate(RECEIPT_TEMPLATES[0]!, sampleReceipt());
    render(<DocumentFrame html={html} title="Receipt preview" />);
    const frame = screen.getByTitle('Receipt preview');
    expect(frame.tagName).toBe('IFRAME');
    expect(frame.getAttribute('srcdoc')).toBe(html);
    const sandbox = frame.getAttribute('sandbox')?.split(/\s+/) ?? [];
    expect(sandbox).toEqual(['allow-same-origin']);
    for (const permission of ['allow-scripts', 'allow-forms', 'allow-popups', 'allow-top-navigation', 'allow-modals']) {
      expect(sandbox).not.toContain(permission);
    }
    expect(frame.getAttribute('referrerpolicy')).toBe('no-referrer');
  });
});
