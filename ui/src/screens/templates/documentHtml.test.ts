import { describe, expect, it } from 'vitest';
import type { InvoiceTemplateRecord } from '../../api/types';
import { combineCreditNoteTemplates, creditNoteToTemplateData, renderCreditNoteTemplate } from './creditNoteDesigns';
import {
  cleanStyleAttribute,
  cleanStyleSheet,
  DOCUMENT_SECURITY_POLICY,
  safeImageSource,
  safeLinkAddress,
  sanitizeDocumentHtml,
} from './documentHtml';
import { combineReceiptTemplates, paymentToReceiptData, renderReceiptTemplate } from './receiptDesigns';
import { documentToTemplateData, getBuiltInInvoiceTemplates, renderInvoiceTemplate, type TemplateEntry } from './salesCatalog';
import { creditNoteDetail, parsePage, paymentDetail, salesDocument } from './testing';

function record(documentType: InvoiceTemplateRecord['documentType'], html: string, css = ''): InvoiceTemplateRecord {
  return {
    id: `stored-${documentType}`,
    companyId: 'company-1',
    documentType,
    name: 'Stored',
    description: null,
    htmlContent: html,
    cssContent: css,
    revision: 1,
    updatedAt: '2026-01-01 00:00:00',
  };
}

const storedInvoice = (html: string, css = ''): TemplateEntry => ({
  id: 'stored-invoice',
  name: 'Stored',
  collection: 'Custom',
  custom: record('invoice', html, css),
});

/** CSS with its escapes written out ("\\75 rl(" is "url("). */
const unescaped = (css: string) =>
  css.replace(/\\([0-9a-f]{1,6})\s?/gi, (_match, hex: string) => String.fromCodePoint(Number.parseInt(hex, 16))).toLowerCase();

/** Every way a rendered page could run code, leave its box or load from another host. */
function dangers(page: Document): string[] {
  const found: string[] = [];
  for (const element of Array.from(page.querySelectorAll('*'))) {
    const name = element.nodeName.toLowerCase();
    if (['script', 'iframe', 'frame', 'frameset', 'object', 'embed', 'base', 'link', 'form', 'input', 'button', 'video', 'audio', 'math'].includes(name)) {
      found.push(`<${name}>`);
    }
    if (name === 'meta' && element.getAttribute('http-equiv')?.toLowerCase() === 'refresh') found.push('refresh');
    if (name === 'svg' && element.getAttribute('aria-label') !== 'Invoice verification QR') found.push('<svg>');
    for (const attribute of Array.from(element.attributes)) {
      const value = attribute.value.trim().toLowerCase();
      if (attribute.name.startsWith('on')) found.push(`${name}[${attribute.name}]`);
      if (['srcset', 'background', 'poster', 'formaction', 'action'].includes(attribute.name)) found.push(`${name}[${attribute.name}]`);
      if (attribute.name === 'href' && !/^(https?:|mailto:)/.test(value)) found.push(`${name}[href=${value}]`);
      if (attribute.name === 'src' && !(value.startsWith('data:image/') || /^\/[^/]/.test(value))) found.push(`${name}[src=${value}]`);
      if (attribute.name === 'style' && /url\(\s*['"]?\s*(?!data:)/.test(unescaped(value))) found.push(`${name}[style]`);
    }
  }
  for (const style of Array.from(page.querySelectorAll('style'))) {
    const css = unescaped(style.textContent ?? '');
    if (/@import|url\(\s*['"]?\s*(?!data:)|image-set\(|expression\(|javascript:/.test(css)) found.push(`<style>${css.slice(0, 80)}`);
  }
  return found;
}

function expectPolicyFirst(page: Document): void {
  const first = page.head.firstElementChild;
  expect(first?.getAttribute('http-equiv')).toBe('Content-Security-Policy');
  expect(first?.getAttribute('content')).toBe(DOCUMENT_SECURITY_POLICY);
}

// Markup that the back end's blocklist lets through, and that must still do nothing.
const BYPASSES: [string, string][] = [
  ['another event attribute', '<img src="/logo.png" onmouseover="steal()"><p ONPOINTERENTER=steal()>x</p>'],
  ['an event attribute without a space before it', '<svg/onload=steal()><circle r="4"/></svg><img/src="/x"/onerror=steal()>'],
  ['a toggle event', '<details open ontoggle=steal()><summary>s</summary></details>'],
  ['a refresh', '<meta http-equiv="refresh" content="0;url=https://evil.example/">'],
  ['a base address', '<base href="https://evil.example/"><a href="page">relative</a>'],
  ['a script address written with entities', '<a href="jav&#x61;script:steal()">a</a><a href="java&#x09;script:steal()">b</a>'],
  ['a data address link', '<a href="data:text/html;base64,PHNjcmlwdD4=">c</a>'],
  ['a picture from another host', '<img src="https://evil.example/pixel.png"><img srcset="https://evil.example/a.png 1x" src="/logo.png">'],
  ['a table background', '<table background="https://evil.example/t.png"><tr><td>t</td></tr></table>'],
  ['a style sheet link', '<link rel="stylesheet" href="https://evil.example/x.css">'],
  ['an import inside the HTML', '<style>@import url(https://evil.example/x.css); .a{color:red}</style><p class="a">x</p>'],
  ['a quoted remote address in a style attribute', `<div style="background:url('https://evil.example/x.png');color:red">x</div>`],
  ['a spaced remote address in a style element', '<style>.a{background-image:url( "https://evil.example/x.png" )}</style>'],
  ['an escaped address function', '<style>.a{background:\\75 rl(https://evil.example/x.png)}</style>'],
  ['a picture set', '<style>.a{background-image:image-set("https://evil.example/x.png" 1x)}</style>'],
  ['controls and frames', '<frameset><frame src="https://evil.example/"></frameset><button formaction="https://evil.example/">b</button><input autofocus onfocus=steal()>'],
  ['media', '<video poster="https://evil.example/p.png" src="https://evil.example/v.mp4"></video><audio src="https://evil.example/a.mp3"></audio>'],
  ['parser confusion', '<math><mtext><table><mglyph><style><img src=x onerror=steal()></style></mglyph></table></mtext></math><noscript><p title="</noscript><img src=x onerror=steal()>">n</p></noscript>'],
];

describe('stored templates that pass the back end’s checks', () => {
  it.each(BYPASSES)('%s is rendered inert', (_what, html) => {
    const page = parsePage(renderInvoiceTemplate(storedInvoice(html), documentToTemplateData(salesDocument())));
    expect(dangers(page)).toEqual([]);
    expectPolicyFirst(page);
    expect(page.querySelectorAll('head meta')).toHaveLength(3);
  });

  it.each([
    ['a quoted remote address', 'body{background:url("https://evil.example/x.png")}'],
    ['a remote address after a space', 'body{background:url( https://evil.example/x.png)}'],
    ['an escaped address function', 'body{background:\\75 rl(https://evil.example/x.png)}'],
    ['a remote font', "@font-face{font-family:Evil;src:url('https://evil.example/f.woff2')}"],
    ['a picture set', 'body{background-image:-webkit-image-set("https://evil.example/x.png" 1x)}'],
  ])('stored CSS with %s loads nothing', (_what, css) => {
    for (const page of [
      parsePage(renderInvoiceTemplate(storedInvoice('<p>x</p>', css), documentToTemplateData(salesDocument()))),
      parsePage(renderReceiptTemplate(combineReceiptTemplates([record('receipt', '<p>x</p>', css)])[0]!, paymentToReceiptData(paymentDetail(), 'en'))),
    ]) {
      expect(dangers(page)).toEqual([]);
    }
  });

  it('keeps what loads nothing: classes, markers, inline data pictures and plain rules', () => {
    const html =
      '<section class="sheet" id="top" data-tallowen-optional="company.address"><img data-tallowen="logo" src="{{company.logo}}">' +
      '<table><tr><td colspan="2" style="padding: 4px; background: url(data:image/png;base64,AAAA)">x</td></tr></table></section>';
    const kept = parsePage(sanitizeDocumentHtml(html));
    expect(kept.querySelector('section')?.getAttribute('data-tallowen-optional')).toBe('company.address');
    expect(kept.querySelector('img')?.getAttribute('src')).toBe('{{company.logo}}');
    expect(kept.querySelector('td')?.getAttribute('style')).toContain('padding: 4px');
    expect(kept.querySelector('td')?.getAttribute('style')).toContain('data:image/png;base64,AAAA');
    const css = cleanStyleSheet('.sheet{color:#123456;padding:4px} @media print{.sheet{padding:0}} @page{margin:0}');
    expect(css).toContain('.sheet');
    expect(css).toContain('@media print');
    expect(css).toContain('@page');
  });
});

describe('addresses from user data', () => {
  it.each([
    ['https://studio.example.com', 'https://studio.example.com'],
    ['  http://studio.example.com/a?b  ', 'http://studio.example.com/a?b'],
    ['mailto:billing@studio.example.com', 'mailto:billing@studio.example.com'],
    ['tel:+6035550100', null],
    ['javascript:alert(1)', null],
    ['JAVASCRIPT:alert(1)', null],
    ['data:text/html,x', null],
    ['//evil.example/', null],
    ['studio.example.com', null],
    ['https://a.example/\nx', null],
  ])('a link to %j carries %j', (address, kept) => {
    expect(safeLinkAddress(address)).toBe(kept);
  });

  it.each([
    ['/logo.png', '/logo.png'],
    ['data:image/png;base64,iVBORw0KGgo=', 'data:image/png;base64,iVBORw0KGgo='],
    ['data:image/svg+xml;base64,PHN2Zz4=', null],
    ['https://evil.example/x.png', null],
    ['//evil.example/x.png', null],
    ['javascript:alert(1)', null],
  ])('a picture of %j shows %j', (address, kept) => {
    expect(safeImageSource(address)).toBe(kept);
  });

  it('makes a link of a website or e-mail only for http, https and mailto; any other scheme prints as text', () => {
    const html =
      '<a id="site" href="{{company.website}}">{{company.website}}</a><a id="mail" href="mailto:{{company.email}}">{{company.email}}</a>' +
      '<a id="phone" href="tel:{{company.phone}}">{{company.phone}}</a>';
    const render = (website: string) =>
      parsePage(renderInvoiceTemplate(storedInvoice(html), documentToTemplateData(salesDocument({ companyWebsite: website }))));
    const good = render('https://studio.example.com');
    expect(good.getElementById('site')?.getAttribute('href')).toBe('https://studio.example.com');
    expect(good.getElementById('mail')?.getAttribute('href')).toBe('mailto:billing@studio.example.com');
    expect(good.getElementById('phone')).toBeNull();
    expect(good.body.textContent).toContain('+60 3-5550 0100');
    for (const website of ['javascript:alert(1)', 'data:text/html,x', 'vbscript:x', 'studio.example.com']) {
      const page = render(website);
      expect(page.getElementById('site'), website).toBeNull();
      expect(page.body.textContent, website).toContain(website);
    }
  });

  it('shows the company’s formatted texts through the user HTML sanitiser', () => {
    const page = parsePage(
      renderInvoiceTemplate(
        getBuiltInInvoiceTemplates()[0]!,
        documentToTemplateData(salesDocument({
            companyBankDetailsHtml:
              '<p onclick="steal()" style="position:fixed;color:red">Bank <a href="javascript:steal()">link</a><img src="https://evil.example/p.png"></p><script>steal()</script>',
          })),
      ),
    );
    expect(dangers(page)).toEqual([]);
    const panel = Array.from(page.querySelectorAll('.tallowen-company-panel')).find((node) => node.textContent?.includes('Bank / payment'));
    expect(panel?.querySelector('.tallowen-company-fragment')?.innerHTML).toBe('<p style="color: red">Bank link</p>');
  });

  it('keeps only style declarations that load nothing', () => {
    expect(cleanStyleAttribute('color: red; background-image: url("https://evil.example/x.png")')).toBe('color: red');
    expect(cleanStyleAttribute('color: red} body{display:none')).toBe('color: red');
    expect(cleanStyleAttribute('')).toBe('');
  });
});

describe('every rendered document', () => {
  it('carries the policy that loads nothing from other hosts and runs no code', () => {
    expect(DOCUMENT_SECURITY_POLICY).toContain("default-src 'none'");
    expect(DOCUMENT_SECURITY_POLICY).not.toMatch(/script-src|unsafe-eval|https?:/);
    const pages = [
      renderInvoiceTemplate(getBuiltInInvoiceTemplates()[0]!, documentToTemplateData(salesDocument())),
      renderInvoiceTemplate(storedInvoice('<p>x</p>'), documentToTemplateData(salesDocument())),
      renderReceiptTemplate(combineReceiptTemplates([])[0]!, paymentToReceiptData(paymentDetail(), 'en')),
      renderReceiptTemplate(combineReceiptTemplates([record('receipt', '<p>x</p>')]).find((d) => d.custom)!, paymentToReceiptData(paymentDetail(), 'en')),
      renderCreditNoteTemplate(combineCreditNoteTemplates([])[0]!, creditNoteToTemplateData(creditNoteDetail(), 'en')),
      renderCreditNoteTemplate(
        combineCreditNoteTemplates([record('credit_note', '<p>x</p>')]).find((d) => d.custom)!,
        creditNoteToTemplateData(creditNoteDetail(), 'en'),
      ),
    ];
    for (const html of pages) {
      expect(html.startsWith('<!doctype html>')).toBe(true);
      const page = parsePage(html);
      expectPolicyFirst(page);
      expect(dangers(page)).toEqual([]);
    }
  });
});
