import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { answer, setDesktopRuntime } from '../../test/runtime';
import {
  NO_FOLDER_MESSAGE,
  batchFolderName,
  batchTimestamp,
  choosePdfFolder,
  exportPdf,
  makeBatchFolder,
  printPdf,
  sharePdf,
  writePdfIntoFolder,
} from './pdfDelivery';
import type { PdfFile } from './pdfPaging';
import { catchDownloads } from './testing';

const ARTIFACT: PdfFile = { fileName: 'INV-1.pdf', mediaType: 'application/pdf', dataBase64: btoa('%PDF-1.4 x'), pageCount: 1 };

type Route = (body: BodyInit | null | undefined, headers: Record<string, string>) => Response;

/** The program's bridge: answers by command; records each call's command, headers and body. */
function bridge(routes: Record<string, Route>) {
  const calls: { command: string; headers: Record<string, string>; body: unknown }[] = [];
  vi.stubGlobal(
    'fetch',
    vi.fn(async (url: string, init: RequestInit) => {
      const command = decodeURIComponent(url.slice('/ipc/'.length));
      const headers = init.headers as Record<string, string>;
      const body = headers['Content-Type'] === 'application/json' ? JSON.parse(String(init.body)) : init.body;
      calls.push({ command, headers, body });
      const route = routes[command];
      return route ? route(init.body, headers) : answer(400, `Command ${command} not found`, 'text/plain');
    }),
  );
  return calls;
}

const json = (value: unknown): Route => () => answer(200, JSON.stringify(value), 'application/json');
const noDialogs: Route = () => answer(400, 'plugin dialog not found', 'text/plain');
const join: Route = (body) => answer(200, JSON.stringify((JSON.parse(String(body)) as { paths: string[] }).paths.join('/')), 'application/json');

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

describe('batch folder names', () => {
  it('stamps the UTC time to the millisecond', () => {
    const now = new Date(Date.UTC(2026, 0, 5, 7, 8, 9, 42));
    expect(batchTimestamp(now)).toBe('20260105-070809-042');
    expect(batchFolderName('invoice', now)).toBe('Tallowen-Invoices-20260105-070809-042');
    expect(batchFolderName('quote', now)).toBe('Tallowen-Quotes-20260105-070809-042');
  });

  it('makes the batch folder with its parents inside the chosen one', async () => {
    const calls = bridge({ 'plugin:path|join': join, 'plugin:fs|mkdir': json(null) });
    const path = await makeBatchFolder('/home/a/PDFs', 'quote', new Date(Date.UTC(2026, 11, 16, 13, 0, 0, 5)));
    expect(path).toBe('/home/a/PDFs/Tallowen-Quotes-20261216-130000-005');
    expect(calls.at(-1)).toMatchObject({ command: 'plugin:fs|mkdir', body: { path, options: { recursive: true } } });
  });
});

describe('export', () => {
  it('asks the save dialog, then writes the bytes to the chosen path', async () => {
    const calls = bridge({ 'plugin:dialog|save': json('/home/a/INV 1.pdf'), 'plugin:fs|write_file': json(null) });
    expect(await exportPdf(ARTIFACT)).toBe(true);
    expect(calls[0]?.body).toEqual({
      options: { title: 'Export PDF', defaultPath: 'INV-1.pdf', filters: [{ name: 'PDF document', extensions: ['pdf'] }] },
    });
    expect(calls[1]?.headers).toMatchObject({ 'Content-Type': 'application/octet-stream', path: '%2Fhome%2Fa%2FINV%201.pdf' });
    expect(new TextDecoder().decode(calls[1]?.body as Uint8Array)).toBe('%PDF-1.4 x');
  });

  it('a cancelled dialog writes nothing and answers no', async () => {
    const calls = bridge({ 'plugin:dialog|save': json(null) });
    expect(await exportPdf(ARTIFACT)).toBe(false);
    expect(calls.map((call) => call.command)).toEqual(['plugin:dialog|save']);
    expect(downloads).toEqual([]);
  });

  it.each([
    ['without file dialogs', true],
    ['in a plain browser', false],
  ])('downloads the file %s', async (_name, desktop) => {
    setDesktopRuntime(desktop);
    bridge({ 'plugin:dialog|save': noDialogs });
    expect(await exportPdf(ARTIFACT)).toBe(true);
    expect(downloads).toEqual(['INV-1.pdf']);
  });

  it('passes a failed write up as the program said it', async () => {
    bridge({ 'plugin:dialog|save': json('/x.pdf'), 'plugin:fs|write_file': () => answer(400, 'forbidden path: /x.pdf', 'text/plain') });
    await expect(exportPdf(ARTIFACT)).rejects.toBe('forbidden path: /x.pdf');
  });

  it('shares by exporting where the system cannot share files', async () => {
    bridge({ 'plugin:dialog|save': json(null) });
    expect(await sharePdf(ARTIFACT)).toBe('cancelled');
    bridge({ 'plugin:dialog|save': json('/a.pdf'), 'plugin:fs|write_file': json(null) });
    expect(await sharePdf(ARTIFACT)).toBe('exported');
  });
});

describe('print', () => {
  it('writes the file into the cache folder "generated" and opens it', async () => {
    const calls = bridge({
      'plugin:path|resolve_directory': json('/cache/app/generated'),
      'plugin:fs|mkdir': json(null),
      'plugin:path|join': join,
      'plugin:fs|write_file': json(null),
      'plugin:opener|open_path': json(null),
    });
    expect(await printPdf(ARTIFACT, 'linux')).toBe('opened');
    expect(calls.map((call) => call.command)).toEqual([
      'plugin:path|resolve_directory',
      'plugin:fs|mkdir',
      'plugin:path|join',
      'plugin:fs|write_file',
      'plugin:opener|open_path',
    ]);
    expect(calls[0]?.body).toEqual({ directory: 16, path: 'generated' });
    expect(calls[4]?.body).toEqual({ path: '/cache/app/generated/INV-1.pdf' });
  });

  it('shares on a phone', async () => {
    bridge({ 'plugin:dialog|save': json('/a.pdf'), 'plugin:fs|write_file': json(null) });
    expect(await printPdf(ARTIFACT, 'android')).toBe('exported');
  });
});

describe('folders', () => {
  it.each([
    ['a chosen folder', json('/home/a'), { kind: 'folder', path: '/home/a' }],
    ['a closed dialog', json(null), { kind: 'cancelled' }],
    ['no dialogs', noDialogs, { kind: 'downloads' }],
  ])('%s', async (_name, route, expected) => {
    const calls = bridge({ 'plugin:dialog|open': route });
    expect(await choosePdfFolder()).toEqual(expected);
    expect(calls[0]?.body).toEqual({ options: { title: 'Choose a folder for the PDF files', directory: true, multiple: false } });
  });

  it('writes into the folder under the file name, and refuses without a folder', async () => {
    const calls = bridge({ 'plugin:path|join': join, 'plugin:fs|write_file': json(null) });
    await writePdfIntoFolder({ kind: 'folder', path: '/out' }, ARTIFACT);
    expect(calls.at(-1)?.headers.path).toBe(encodeURIComponent('/out/INV-1.pdf'));
    await expect(writePdfIntoFolder({ kind: 'cancelled' }, ARTIFACT)).rejects.toThrow(NO_FOLDER_MESSAGE);
    await writePdfIntoFolder({ kind: 'downloads' }, ARTIFACT);
    expect(downloads).toEqual(['INV-1.pdf']);
  });
});
