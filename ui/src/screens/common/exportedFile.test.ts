import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { answer, setDesktopRuntime } from '../../test/runtime';
import { catchDownloads } from '../preview/testing';
import { extensionOf, saveExportedFile, type DownloadableFile, type ExportedFile } from './exportedFile';

const DOWNLOAD: DownloadableFile = {
  fileName: 'tallowen-backup-20260303-101500.tallowen',
  mediaType: 'application/vnd.tallowen.backup',
  sizeBytes: 3_000_000_000,
  sha256: 'ab'.repeat(32),
  downloadId: '0123456789abcdef0123456789abcdef',
};
const FILE: ExportedFile = { fileName: 'tallowen-backup-20260303-101500.tallowen', mediaType: 'application/vnd.tallowen.backup', bytesBase64: btoa('{"a":1}'), sizeBytes: 7 };

/** The program's bridge answering the save dialog with `chosen` (or "no dialogs"); records the calls. */
function bridge(chosen: string | null | 'no dialogs') {
  const calls: { command: string; headers: Record<string, string>; body: unknown }[] = [];
  vi.stubGlobal(
    'fetch',
    vi.fn(async (url: string, init: RequestInit) => {
      const command = decodeURIComponent(url.slice('/ipc/'.length));
      const headers = init.headers as Record<string, string>;
      calls.push({ command, headers, body: headers['Content-Type'] === 'application/json' ? JSON.parse(String(init.body)) : init.body });
      if (command === 'plugin:dialog|save')
        return chosen === 'no dialogs' ? answer(400, 'plugin dialog not found', 'text/plain') : answer(200, JSON.stringify(chosen), 'application/json');
      return answer(200, 'null', 'application/json');
    }),
  );
  return calls;
}

let downloads: string[];
beforeEach(() => {
  setDesktopRuntime(true);
  downloads = catchDownloads();
});

afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  setDesktopRuntime(false);
});

describe('saving an exported file', () => {
  it('asks "Save file" with a filter for its extension and writes the decoded bytes to the chosen path', async () => {
    const calls = bridge('/home/a/copy.tallowen');
    expect(await saveExportedFile(FILE)).toBe(true);
    expect(calls[0]?.body).toEqual({
      options: { title: 'Save file', defaultPath: FILE.fileName, filters: [{ name: 'Tallowen file', extensions: ['tallowen'] }] },
    });
    expect(calls[1]).toMatchObject({ command: 'plugin:fs|write_file', headers: { path: '%2Fhome%2Fa%2Fcopy.tallowen' } });
    expect(new TextDecoder().decode(calls[1]?.body as Uint8Array)).toBe('{"a":1}');
  });

  it('answers false and writes nothing when the dialog is cancelled', async () => {
    const calls = bridge(null);
    expect(await saveExportedFile(FILE)).toBe(false);
    expect(calls.map((call) => call.command)).toEqual(['plugin:dialog|save']);
    expect(downloads).toEqual([]);
  });

  it('downloads the file under its name where there are no dialogs', async () => {
    bridge('no dialogs');
    expect(await saveExportedFile(FILE)).toBe(true);
    expect(downloads).toEqual([FILE.fileName]);
  });

  it('has the program write a file it keeps to the chosen path, or the browser download it from the program', async () => {
    const calls = bridge('/home/a/copy.tallowen');
    expect(await saveExportedFile(DOWNLOAD)).toBe(true);
    expect(calls[1]).toMatchObject({
      command: 'plugin:fs|write_file',
      headers: { 'Content-Type': 'application/json' },
      body: { path: '/home/a/copy.tallowen', download: DOWNLOAD.downloadId },
    });

    bridge('no dialogs');
    const addresses: string[] = [];
    vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
      addresses.push(`${this.getAttribute('href')} as ${this.download}`);
    });
    expect(await saveExportedFile(DOWNLOAD)).toBe(true);
    expect(addresses).toEqual([`/download/${DOWNLOAD.downloadId} as ${DOWNLOAD.fileName}`]);
  });

  it.each([
    ['a.tallowen', 'tallowen'],
    ['report.tar.gz', 'gz'],
    ['noextension', ''],
    ['.hidden', ''],
    ['trailing.', ''],
  ])('takes the extension of %s', (name, extension) => {
    expect(extensionOf(name)).toBe(extension);
  });
});
