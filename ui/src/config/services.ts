// The page's copy of the service configuration. It is read from the same
// services.json that the back end compiles in, resolved and checked once while
// the script loads; a faulty file stops the page before anything renders.
import servicesJson from '../../../config/services.json';

export interface HelpLinks {
  whatsapp: string;
  userGuide: string;
  feedback: string;
}

export type HelpLocale = 'en-US' | 'zh-CN' | 'ms-MY';

export interface ServiceConfigCopy {
  websiteBaseUrl: string;
  api: { updateCheck: string };
  pages: { support: string; download: string };
  help: Record<HelpLocale, HelpLinks>;
}

export interface ResolvedServices {
  api: { updateCheck: string };
  pages: { support: string; download: string };
  help: Record<HelpLocale, HelpLinks>;
}

const HELP_LOCALES: readonly HelpLocale[] = ['en-US', 'zh-CN', 'ms-MY'];

export const SERVICE_CONFIG: ServiceConfigCopy = {
  websiteBaseUrl: servicesJson.websiteBaseUrl,
  api: { updateCheck: servicesJson.api.updateCheck },
  pages: { support: servicesJson.pages.support, download: servicesJson.pages.download },
  help: {
    'en-US': { ...servicesJson.help['en-US'] },
    'zh-CN': { ...servicesJson.help['zh-CN'] },
    'ms-MY': { ...servicesJson.help['ms-MY'] },
  },
};

const LOOPBACK_HOSTS = new Set(['localhost', '127.0.0.1', '[::1]']);

function hasForbiddenCharacter(text: string): boolean {
  if (/\s/u.test(text) || text.includes('\\') || text.includes('#')) return true;
  for (let i = 0; i < text.length; i += 1) {
    const code = text.charCodeAt(i);
    if (code < 32 || code === 127) return true;
  }
  return false;
}

/** Parses an absolute service URL; throws when it is not acceptable. */
export function parseServiceUrl(text: string, allowLoopback = false): URL {
  if (hasForbiddenCharacter(text)) {
    throw new Error('services.json: URLs must not contain whitespace, controls, backslashes or fragments.');
  }
  const url = new URL(text);
  const loopback = LOOPBACK_HOSTS.has(url.hostname);
  const schemeAllowed = url.protocol === 'https:' || (allowLoopback && loopback && url.protocol === 'http:');
  if (!schemeAllowed || url.username !== '' || url.password !== '') {
    throw new Error('services.json: use HTTPS URLs without credentials (HTTP loopback is debug-only).');
  }
  return url;
}

/** A new object with the same keys in the same order, each value mapped. */
export function mapValues<T extends object, R>(
  source: T,
  map: (value: T[keyof T], key: keyof T) => R,
): { [K in keyof T]: R } {
  const result = {} as { [K in keyof T]: R };
  for (const key of Object.keys(source) as (keyof T)[]) {
    result[key] = map(source[key], key);
  }
  return result;
}

/** Resolves every destination of the copy to an absolute URL in normal form. */
export function resolveServiceConfig(config: ServiceConfigCopy, allowLoopback = false): ResolvedServices {
  const base = parseServiceUrl(config.websiteBaseUrl, allowLoopback);
  if (base.pathname !== '/' || config.websiteBaseUrl.includes('?')) {
    throw new Error('services.json: websiteBaseUrl must be an origin without a path or query.');
  }
  const resolve = (destination: string): string => {
    let absolute: string;
    if (destination.startsWith('/') && !destination.startsWith('//')) {
      absolute = base.origin + destination;
    } else if (destination.startsWith('https://') || destination.startsWith('http://')) {
      absolute = destination;
    } else {
      throw new Error('services.json: destinations must be /root-relative paths or absolute HTTPS URLs.');
    }
    return parseServiceUrl(absolute, allowLoopback).href;
  };
  const api = mapValues(config.api, (value) => {
    if (value.includes('?')) throw new Error('services.json: API destinations must not contain query parameters.');
    return resolve(value);
  });
  const pages = mapValues(config.pages, resolve);
  const help = {} as Record<HelpLocale, HelpLinks>;
  for (const locale of HELP_LOCALES) {
    help[locale] = mapValues(config.help[locale], resolve);
  }
  return { api, pages, help };
}

export const RESOLVED_SERVICES: ResolvedServices = resolveServiceConfig(SERVICE_CONFIG);
