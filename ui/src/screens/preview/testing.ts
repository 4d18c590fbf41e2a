// Test helpers of the PDF screens.
import { vi } from 'vitest';

/** Catches browser downloads: object addresses are "blob:test" and each download's file name is kept. */
export function catchDownloads(): string[] {
  const downloads: string[] = [];
  vi.stubGlobal('URL', Object.assign(URL, { createObjectURL: vi.fn(() => 'blob:test'), revokeObjectURL: vi.fn() }));
  vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
    downloads.push(this.download);
  });
  return downloads;
}
