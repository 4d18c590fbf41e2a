import { describe, expect, it } from 'vitest';
import servicesJson from '../../../config/services.json';
import { RESOLVED_SERVICES, SERVICE_CONFIG, mapValues, parseServiceUrl, resolveServiceConfig, type ServiceConfigCopy } from './services';

const help = { whatsapp: 'https://chat.example.net/601', userGuide: '/docs/', feedback: '/contact' };
const fixture: ServiceConfigCopy = {
  websiteBaseUrl: 'https://Example.COM',
  api: { updateCheck: 'https://updates.example.com/v1/check' },
  pages: { support: '/contact', download: '/download' },
  help: { 'en-US': { ...help }, 'zh-CN': { ...help }, 'ms-MY': { ...help } },
};

function withChange(change: (config: ServiceConfigCopy) => void): ServiceConfigCopy {
  const copy = structuredClone(fixture);
  change(copy);
  return copy;
}

const URL_FAULT = 'services.json: URLs must not contain whitespace, controls, backslashes or fragments.';
const HTTPS_FAULT = 'services.json: use HTTPS URLs without credentials (HTTP loopback is debug-only).';
const ORIGIN_FAULT = 'services.json: websiteBaseUrl must be an origin without a path or query.';
const DESTINATION_FAULT = 'services.json: destinations must be /root-relative paths or absolute HTTPS URLs.';
const API_FAULT = 'services.json: API destinations must not contain query parameters.';

describe('resolveServiceConfig', () => {
  it('resolves every destination to an absolute URL in normal form, keys in order', () => {
    const resolved = resolveServiceConfig(fixture);
    expect(resolved).toEqual({
      api: { updateCheck: 'https://updates.example.com/v1/check' },
      pages: { support: 'https://example.com/contact', download: 'https://example.com/download' },
      help: {
        'en-US': { whatsapp: 'https://chat.example.net/601', userGuide: 'https://example.com/docs/', feedback: 'https://example.com/contact' },
        'zh-CN': { whatsapp: 'https://chat.example.net/601', userGuide: 'https://example.com/docs/', feedback: 'https://example.com/contact' },
        'ms-MY': { whatsapp: 'https://chat.example.net/601', userGuide: 'https://example.com/docs/', feedback: 'https://example.com/contact' },
      },
    });
    expect(Object.keys(resolved)).toEqual(['api', 'pages', 'help']);
  });

  it('keeps a port of the website on root-relative destinations', () => {
    const resolved = resolveServiceConfig(withChange((c) => (c.websiteBaseUrl = 'https://example.com:8443/')));
    expect(resolved.pages.download).toBe('https://example.com:8443/download');
  });

  it.each<[string, (config: ServiceConfigCopy) => void, string]>([
    ['a website with a path', (c) => (c.websiteBaseUrl = 'https://example.com/app'), ORIGIN_FAULT],
    ['a website with a query', (c) => (c.websiteBaseUrl = 'https://example.com/?x=1'), ORIGIN_FAULT],
    ['a destination beginning with //', (c) => (c.pages.support = '//example.com/contact'), DESTINATION_FAULT],
    ['a scheme in capitals', (c) => (c.pages.support = 'HTTPS://example.com/contact'), DESTINATION_FAULT],
    ['another scheme', (c) => (c.pages.download = 'ftp://example.com/file'), DESTINATION_FAULT],
    ['an empty destination', (c) => (c.help['zh-CN'].feedback = ''), DESTINATION_FAULT],
    ['plain HTTP', (c) => (c.pages.download = 'http://example.com/download'), HTTPS_FAULT],
    ['a user name', (c) => (c.help['en-US'].whatsapp = 'https://me@chat.example.net/601'), HTTPS_FAULT],
    ['a fragment', (c) => (c.pages.support = '/contact#form'), URL_FAULT],
    ['a space', (c) => (c.help['en-US'].userGuide = '/docs/ guide'), URL_FAULT],
    ['a backslash', (c) => (c.pages.support = '/contact\\x'), URL_FAULT],
    ['a control character', (c) => (c.pages.support = '/contact\u0007'), URL_FAULT],
    ['a # inside a query', (c) => (c.pages.support = '/contact?a=#b'), URL_FAULT],
    ['an update check with a bare ?', (c) => (c.api.updateCheck = 'https://updates.example.com/check?'), API_FAULT],
    ['an update check with a query and a space', (c) => (c.api.updateCheck = 'https://x y/?a'), API_FAULT],
    ['a fault in the last help link', (c) => (c.help['ms-MY'].feedback = 'mailto:x@example.com'), DESTINATION_FAULT],
  ])('refuses %s', (_name, change, message) => {
    expect(() => resolveServiceConfig(withChange(change))).toThrow(message);
  });

  it('accepts queries on pages and help links, and a root-relative update check', () => {
    const resolved = resolveServiceConfig(
      withChange((c) => {
        c.pages.support = '/contact?topic=billing';
        c.api.updateCheck = '/api/update';
      }),
    );
    expect(resolved.pages.support).toBe('https://example.com/contact?topic=billing');
    expect(resolved.api.updateCheck).toBe('https://example.com/api/update');
  });

  it('throws the URL class’s own error for a text that is no URL', () => {
    expect(() => parseServiceUrl('https://')).toThrow(TypeError);
  });

  it('allows HTTP to a loopback host only with the switch', () => {
    expect(parseServiceUrl('http://127.0.0.1:8080/', true).host).toBe('127.0.0.1:8080');
    expect(parseServiceUrl('http://[::1]/', true).hostname).toBe('[::1]');
    expect(() => parseServiceUrl('http://127.0.0.1:8080/')).toThrow(HTTPS_FAULT);
    expect(() => parseServiceUrl('http://example.com/', true)).toThrow(HTTPS_FAULT);
  });

  it('maps values keeping keys and their order', () => {
    expect(Object.entries(mapValues({ b: 1, a: 2 }, (value) => value * 10))).toEqual([
      ['b', 10],
      ['a', 20],
    ]);
  });
});

describe('the shipped configuration', () => {
  it('is the back end’s services.json without the keys only the back end knows', () => {
    const { schemaVersion, additionalUpdateHosts, ...shared } = servicesJson;
    expect(schemaVersion).toBe(1);
    expect(Array.isArray(additionalUpdateHosts)).toBe(true);
    expect(SERVICE_CONFIG).toEqual(shared);
  });

  it('resolves to HTTPS addresses', () => {
    const addresses = [
      ...Object.values(RESOLVED_SERVICES.api),
      ...Object.values(RESOLVED_SERVICES.pages),
      ...Object.values(RESOLVED_SERVICES.help).flatMap((links) => Object.values(links)),
    ];
    expect(addresses).toHaveLength(12);
    for (const address of addresses) expect(address).toMatch(/^https:\/\/[^/]+\//);
  });
});
