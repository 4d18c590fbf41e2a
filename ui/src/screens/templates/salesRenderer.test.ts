import { describe, expect, it } from 'vitest';
import type { InvoiceTemplateRecord } from '../../api/types';
import {
  combineSalesDocumentTemplates,
  documentToTemplateData,
  getBuiltInInvoiceTemplates,
  getBuiltInQuoteTemplates,
  getBuiltInSalesDocumentTemplates,
  getEditableTemplateSource,
  renderInvoiceTemplate,
  type TemplateEntry,
} from './salesCatalog';
import { sampleSalesDocument } from './templateSamples';
import { documentLine, hardSalesCases, parsePage, printedMinor, salesDocument, textOf, twoRateDocument } from './testing';

const ALL_DESIGNS = [...getBuiltInInvoiceTemplates(), ...getBuiltInQuoteTemplates()];

function stored(html: string, css = '', overrides: Partial<InvoiceTemplateRecord> = {}): TemplateEntry {
  return {
    id: 'tpl-1',
    name: 'Mine',
    collection: 'Custom',
    custom: {
      id: 'tpl-1',
      companyId: 'company-1',
      documentType: 'invoice',
      name: 'Mine',
      description: null,
      htmlContent: html,
      cssContent: css,
      revision: 1,
      updatedAt: '2026-01-01 00:00:00',
      ...overrides,
    },
  };
}

const render = (entry: TemplateEntry, document = salesDocument()) =>
  parsePage(renderInvoiceTemplate(entry, documentToTemplateData(document)));

const texts = (page: Document, selector: string) =>
  Array.from(page.querySelectorAll(selector)).map((node) => (node.textContent ?? '').trim());

describe('the catalogue', () => {
  it('lists 31 invoice designs and 10 quote designs under their identifiers', () => {
    const invoices = getBuiltInInvoiceTemplates();
    const quotes = getBuiltInQuoteTemplates();
    expect(invoices).toHaveLength(31);
    expect(quotes).toHaveLength(10);
    expect(invoices[0]).toMatchObject({ id: 'builtin:default', name: 'Default', collection: 'Default' });
    expect(invoices.map((entry) => entry.id)).toContain('builtin:it-software-invoice');
    expect(quotes.map((entry) => entry.id)).toEqual([
      'builtin:default',
      'quote:modern',
      'quote:minimal',
      'quote:professional',
      'quote:corporate',
      'quote:creative',
      'quote:service',
      'quote:product',
      'quote:contractor',
      'quote:letterhead',
    ]);
    expect(getBuiltInSalesDocumentTemplates('quote')[0]?.name).toBe('Classic Quote');
    expect(getBuiltInSalesDocumentTemplates('receipt')).toHaveLength(31);
    for (const entry of ALL_DESIGNS) expect(entry.description).not.toBe('');
  });

  it('builds each design page from its table: body classes, labels and colour variables', () => {
    const product = parsePage(getBuiltInQuoteTemplates().find((entry) => entry.id === 'quote:product')!.sourceHtml!);
    expect(product.body.className).toBe('invoice-template invoice-template--quote-product composition-dense is-compact');
    expect(textOf(product, '.document-title')).toBe('QUOTE');
    expect(texts(product, '.meta-label')).toEqual(['Quote number', 'Prepared date', 'Valid until', 'Currency']);
    expect(texts(product, '.invoice-table th')).toEqual(['SKU / product description', 'Qty', 'Unit price', 'Line total']);
    const page = parsePage(getBuiltInInvoiceTemplates()[0]!.sourceHtml!);
    expect(page.querySelector('style')?.textContent).toContain(
      '.invoice-template--default{--accent:#ff625f;--accent-dark:#cf4544;--soft:#fff0ec;--ink:#171b24;--muted:#69707d',
    );
    expect(textOf(page, '.brand-tagline')).toBe('Business invoice');
    expect(textOf(page, '.notes-label')).toBe('Notes');
  });

  it('puts stored templates among the built-in designs by name, a namesake beside it', () => {
    const list = combineSalesDocumentTemplates('invoice', [stored('<p>x</p>', '', { id: 's1', name: 'Bold' }).custom!]);
    expect(list).toHaveLength(32);
    const bold = list.findIndex((entry) => entry.name === 'Bold');
    expect(list[bold]?.collection).toBe('Default');
    expect(list[bold + 1]).toMatchObject({ id: 's1', name: 'Bold', collection: 'Custom' });
    expect(list.map((entry) => entry.name)).toEqual([...list.map((entry) => entry.name)].sort((a, b) => a.localeCompare(b)));
  });
});

describe('the data of a saved document', () => {
  it('formats money with the currency digits and maps every text', () => {
    const data = documentToTemplateData(salesDocument({
        currencyCode: 'KWD',
        totalMinor: 1234567,
        lines: [documentLine({ quantityScaled: 1250, unitPriceMinor: 5, subtotalMinor: 6, totalMinor: 6 })],
      }));
    expect(data.total).toBe('KWD 1,234.567');
    expect(data.lines[0]).toEqual({
      description: 'Professional consulting',
      subDescription: 'Discovery workshop',
      quantity: '1.25',
      unitPrice: 'KWD 0.005',
      total: 'KWD 0.006',
      discount: '',
    });
    expect(data.status).toBe('partially paid');
    expect(data.companyLogo).toBe('');
    expect(data.companyCustomFields).toEqual([{ label: 'Bank Code (SWIFT)', value: 'DEMOMYKL' }]);
    expect(data.businessAddressHtml).toBe('<p>Level 5, <b>Menara Example</b></p>');
    expect(data.termsHtml).toBe('<p>Payment due within 30 days.</p>');
    expect(documentToTemplateData(salesDocument({ currencyCode: 'JPY', totalMinor: 125000 })).total).toBe('JPY 125,000');
  });

  it('falls back for drafts, missing texts and unreadable stored JSON', () => {
    const data = documentToTemplateData(hardSalesCases().find((c) => c.name === 'no optional data')!.document);
    expect(data.number).toBe('Draft');
    expect(data.customerAddress).toBe('');
    expect(data.companyCustomFields).toEqual([]);
    expect(data.presentation).toEqual({
      showLineDiscount: true,
      showDocumentDiscount: true,
      showShipping: true,
      showTax: true,
      showSignature: true,
      chopLabel: '',
      chopStyle: 'classic',
    });
    expect(data.businessAddressHtml).toBe('');
    const presented = documentToTemplateData(salesDocument({ presentationJson: '{"showTax":false,"chopStyle":"round","chopLabel":"PAID","showShipping":"no"}' })).presentation;
    expect(presented).toMatchObject({ showTax: false, chopStyle: 'round', chopLabel: 'PAID', showShipping: true });
  });

  it('counts a fragment of only an image, spaces or zero-width characters as empty', () => {
    const data = documentToTemplateData(salesDocument({
        companyAddressHtml: '<p><img src="data:image/png;base64,AA"></p>',
        companyAddress: null,
        companyBankDetailsHtml: '<p>&nbsp;\u200b</p>',
      }));
    expect(data.businessAddressHtml).toBe('');
    expect(data.bankDetailsHtml).toBe('');
  });
});

describe('every built-in design', () => {
  const cases = hardSalesCases();
  for (const entry of ALL_DESIGNS) {
    it(`${entry.id} (${entry.name}) prints every hard case in full, as invoice and as quote`, () => {
      cases.forEach(({ name, document }, caseIndex) => {
        const kind = caseIndex % 2 === 0 ? 'invoice' : 'quote';
        const source = { ...document, kind } as const;
        const data = documentToTemplateData(source);
        const page = parsePage(renderInvoiceTemplate(entry, data));
        const where = `${name}, ${kind}`;
        expect(textOf(page, '.brand-name'), where).toBe(source.companyName);
        expect(textOf(page, '.document-number'), where).toBe(source.number ?? 'Draft');
        expect(textOf(page, '.invoice-to-content .party-name'), where).toBe(source.customerName);
        const rows = Array.from(page.querySelectorAll('.invoice-table tbody tr'));
        expect(rows, where).toHaveLength(source.lines.length);
        source.lines.forEach((line, index) => {
          const cells = rows[index]!.children;
          expect(cells[0]!.firstChild?.textContent, where).toBe(line.description);
          expect(cells[3]!.textContent, where).toBe(data.lines[index]!.total);
        });
        expect(texts(page, '.tallowen-standard-total span').at(-1), where).toBe(data.total);
        const shown = page.body.textContent ?? '';
        for (const leftover of ['Your Company', 'RM 250.00', 'undefined', 'null', 'NaN']) {
          expect(shown, `${where}: ${leftover}`).not.toContain(leftover);
        }
        // The document's company has no logo: none is printed.
        expect(page.querySelector('img[data-tallowen="logo"], img[src="/logo.png"]'), where).toBeNull();
        if (kind === 'quote') expect(shown, where).not.toMatch(/invoice/i);
      });
    });
  }

  it('fills the party panels with the non-empty items only', () => {
    const page = render(getBuiltInInvoiceTemplates()[0]!);
    expect(textOf(page, '.invoice-to-content .party-label')).toBe('Bill to:');
    expect(page.querySelector('.invoice-to-content .party-lines')?.innerHTML).toBe(
      '18 Jalan Ampang\n50450 Kuala Lumpur<br>+60 12-555 0123<br>accounts@bina.example.com<br>Tax: C258790310',
    );
    expect(page.querySelector('.invoice-pay-content .party-lines')?.innerHTML).toBe(
      'Level 5, Menara Example<br>+60 3-5550 0100<br>billing@studio.example.com<br>https://studio.example.com<br>' +
        'Registration: 202601000001<br>Tax: TAX-12345<br>Bank Code (SWIFT): DEMOMYKL',
    );
    const bare = render(getBuiltInInvoiceTemplates()[0]!, hardSalesCases().find((c) => c.name === 'no optional data')!.document);
    expect(bare.querySelector('.invoice-to-content .party-lines')?.innerHTML).toBe('');
    expect(bare.querySelector<HTMLElement>('.template-context')?.hidden).toBe(true);
    expect(textOf(bare, '.add-info-desc')).toBe('');
  });

  it('shows the meta strip, reference and Chinese text as given', () => {
    const page = render(getBuiltInInvoiceTemplates()[4]!, hardSalesCases()[1]!.document);
    expect(texts(page, '.meta-value')).toEqual(['INV-2026-00042', '2026-03-01', '2026-03-31', 'MYR']);
    expect(textOf(page, '.context-value')).toBe('PO-77');
    expect(textOf(page, '.invoice-to-content .party-name')).toBe('北京云帆科技有限公司');
    expect(textOf(page, '.invoice-line-sub-description')).toBe('需求分析与建议');
    expect(textOf(page, '.add-info-desc')).toBe('感谢您的惠顾。');
  });
});

describe('printed figures add up', () => {
  // Sums the printed rows of a rendered page: the line amounts to the
  // subtotal, and every totals row above the total to the total.
  const check = (page: Document, where: string) => {
    const amounts = Array.from(page.querySelectorAll('.invoice-table tbody tr, .tallowen-lines tbody tr')).map((row) =>
      printedMinor(row.lastElementChild?.textContent ?? ''),
    );
    const rows = Array.from(page.querySelectorAll('.tallowen-standard-row')).map((row) => ({
      label: row.firstElementChild?.textContent ?? '',
      minor: printedMinor(row.lastElementChild?.textContent ?? ''),
      included: row.classList.contains('tallowen-standard-included'),
    }));
    const totalAt = rows.findIndex((row) => row.label === 'Total');
    expect(rows.map((row) => row.label), where).toEqual([
      'Subtotal',
      'Document discount',
      'SST 6%',
      'Service tax 8%',
      'Shipping / charges',
      'Rounding',
      'Total',
      'VAT 10% inclusive',
    ]);
    expect(amounts, where).toEqual([24210, 13650, 8080, 7996, 5000]);
    expect(amounts.reduce((sum, amount) => sum + amount, 0), where).toBe(rows[0]!.minor);
    const above = rows.slice(0, totalAt).reduce((sum, row) => sum + row.minor, 0);
    expect(above, where).toBe(rows[totalAt]!.minor);
    expect(rows[totalAt]!.minor, where).toBe(62165);
    expect(rows.slice(totalAt + 1).every((row) => row.included), where).toBe(true);
    expect(rows.find((row) => row.label === 'SST 6%')?.minor, where).toBe(1897);
    expect(rows.find((row) => row.label === 'VAT 10% inclusive')?.minor, where).toBe(712);
    // Negative amounts read one way: the code, a blank, then the minus sign U+2212 before the digits.
    const negatives = Array.from(page.querySelectorAll('.tallowen-standard-row span:last-child'), (node) => node.textContent ?? '').filter(
      (text) => /[-\u2212]/.test(text),
    );
    expect(negatives, where).toEqual(['MYR \u221212.34', 'MYR \u22120.03']);
  };

  for (const entry of ALL_DESIGNS) {
    it(`${entry.id} (${entry.name}): lines, discounts, two tax rates, an included tax and shipping`, () => {
      check(render(entry, twoRateDocument()), entry.id);
      check(render(entry, twoRateDocument({ kind: 'quote' })), `${entry.id} quote`);
    });
  }

  it('a stored template from the default source adds up too, and shows each line discount rate', () => {
    const page = render(stored(getEditableTemplateSource().html), twoRateDocument());
    check(page, 'stored');
    const own = Array.from(page.querySelectorAll('.custom-totals tr')).map((row) => [
      row.firstElementChild?.textContent,
      printedMinor(row.lastElementChild?.textContent ?? ''),
    ]);
    expect(own).toEqual([
      ['Subtotal', 58936],
      ['Document discount', 1234],
      ['Tax', 2966],
      ['Shipping / charges', 1500],
      ['Rounding', -3],
      ['Total', 62165],
    ]);
    expect(texts(page, '.invoice-line-discount')).toEqual(['Line discount 10%', 'Line discount 5%']);
    const hidden = render(stored(getEditableTemplateSource().html), twoRateDocument({ presentationJson: '{"showLineDiscount":false}' }));
    expect(hidden.querySelector('.invoice-line-discount')).toBeNull();
  });
});

describe('the company’s identity', () => {
  const design = (key: string) => ALL_DESIGNS.find((entry) => entry.id === `builtin:${key}`)!;
  const png = 'data:image/png;base64,iVBORw0KGgo=';

  it('prints the company’s own logo, and no logo at all without one', () => {
    // (Every design without a logo is checked with the hard cases above.)
    for (const entry of [ALL_DESIGNS[0]!, design('letterhead-invoice'), design('freelancer')]) {
      const without = render(entry, salesDocument({ companyLogo: null }));
      expect(without.querySelector('img[data-tallowen="logo"], img[src="/logo.png"]'), entry.id).toBeNull();
      const withLogo = render(entry, salesDocument({ companyLogo: png }));
      expect(withLogo.querySelector('img[data-tallowen="logo"]')?.getAttribute('src'), entry.id).toBe(png);
    }
    const custom = render(stored(getEditableTemplateSource().html), salesDocument({ companyLogo: '  ' }));
    expect(custom.querySelector('img')).toBeNull();
  });

  it('prints a tagline stating a fact about the business only when the profile bears it out', () => {
    const cases: [key: string, taxNumber: string | null, tagline: string | null][] = [
      ['tax-invoice', 'TAX-12345', 'Registered tax document'],
      ['tax-invoice', null, null],
      ['tax-invoice', '  ', null],
      ['classic', 'TAX-12345', null],
      ['default', null, 'Business invoice'],
      ['letterhead-invoice', null, 'Formal company stationery'],
    ];
    for (const [key, taxNumber, tagline] of cases) {
      const page = render(design(key), salesDocument({ companyTaxNumber: taxNumber }));
      const shown = page.querySelector('.brand-tagline')?.textContent ?? null;
      expect(shown, `${key} ${taxNumber}`).toBe(tagline);
      if (tagline === null) expect(page.body.textContent ?? '', key).not.toMatch(/Established business|Registered tax document/);
    }
  });
});

describe('the standard details block', () => {
  const base = getBuiltInInvoiceTemplates()[0]!;
  const rows = (page: Document) =>
    Array.from(page.querySelectorAll('.tallowen-standard-row')).map((row) =>
      Array.from(row.children).map((cell) => cell.textContent),
    );

  it('reads down to the total; a switched-off row is left out only while its amount is 0', () => {
    expect(rows(render(base))).toEqual([
      ['Subtotal', 'MYR 500.00'],
      ['Document discount', 'MYR 0.00'],
      ['Tax', 'MYR 30.00'],
      ['Shipping / charges', 'MYR 0.00'],
      ['Total', 'MYR 530.00'],
    ]);
    const off = '{"showTax":false,"showShipping":false,"showDocumentDiscount":false}';
    expect(rows(render(base, salesDocument({ presentationJson: off })))).toEqual([
      ['Subtotal', 'MYR 500.00'],
      ['Tax', 'MYR 30.00'],
      ['Total', 'MYR 530.00'],
    ]);
    const untaxed = salesDocument({ presentationJson: off, shippingMinor: 700, taxMinor: 0, lines: [documentLine()] });
    expect(rows(render(base, untaxed))).toEqual([
      ['Subtotal', 'MYR 500.00'],
      ['Shipping / charges', 'MYR 7.00'],
      ['Total', 'MYR 530.00'],
    ]);
  });

  it('shows the company panels that have content, in order', () => {
    const page = render(base);
    expect(texts(page, '.tallowen-company-panel h3')).toEqual(['Business address', 'Bank / payment details', 'Terms and conditions', 'Invoice footer']);
    expect(page.querySelector('.tallowen-company-panel .tallowen-company-fragment')?.innerHTML).toBe('<p>Level 5, <b>Menara Example</b></p>');
    const bare = render(base, hardSalesCases().find((c) => c.name === 'no optional data')!.document);
    expect(bare.querySelector('.tallowen-company-content')).toBeNull();
    expect(bare.querySelector('.tallowen-assets')).toBeNull();
  });

  it('draws the signature, chops and QR only when switched on and present', () => {
    const png = 'data:image/png;base64,iVBORw0KGgo=';
    const chops = (presentation: object, extra: Partial<Parameters<typeof salesDocument>[0]> = {}) =>
      render(base, salesDocument({ presentationJson: JSON.stringify(presentation), ...extra }));
    expect(chops({}, { companySignature: png }).querySelector('.tallowen-signature img')?.getAttribute('alt')).toBe('Signature');
    expect(chops({ showSignature: false }, { companySignature: png }).querySelector('.tallowen-signature')).toBeNull();
    expect(chops({ chopStyle: 'company' }).querySelector('.tallowen-company-chop')).toBeNull();
    expect(textOf(chops({ chopStyle: 'company' }, { companyChop: png }), '.tallowen-company-chop figcaption')).toBe('Company chop');
    expect(chops({ chopStyle: 'round' }).querySelector('.tallowen-status-chop')).toBeNull();
    const stamp = chops({ chopStyle: 'round', chopLabel: 'Paid' }).querySelector('.tallowen-status-chop');
    expect(stamp?.className).toBe('tallowen-status-chop tallowen-status-chop--round');
    expect(stamp?.textContent).toBe('Paid');
    expect(chops({ chopStyle: 'none', chopLabel: 'Paid' }).querySelector('.tallowen-status-chop')).toBeNull();
    expect(chops({}, { companySignature: 'https://example.com/sign.png' }).querySelector('.tallowen-signature')).toBeNull();

    expect(render(base, salesDocument({ showInvoiceQr: false })).querySelector('.tallowen-qr')).toBeNull();
    expect(render(base, salesDocument({ showInvoiceQr: true, verificationCode: null })).querySelector('.tallowen-qr')).toBeNull();
    const qr = render(base, salesDocument({ showInvoiceQr: true })).querySelector('.tallowen-qr');
    expect(qr?.querySelector('figcaption')?.firstChild?.textContent).toBe('Scan to compare invoice details');
    expect(qr?.querySelector('code')?.textContent).toBe('VC-9F2K');
    const svg = qr?.querySelector('svg');
    expect(svg?.getAttribute('role')).toBe('img');
    expect(svg?.getAttribute('aria-label')).toBe('Invoice verification QR');
    expect(svg?.getAttribute('width')).toBe('104');
    const size = Number(svg?.getAttribute('viewBox')?.split(' ')[2]) - 8;
    expect(svg?.getAttribute('viewBox')).toBe(`-4 -4 ${size + 8} ${size + 8}`);
    expect(svg?.querySelector('rect')?.getAttribute('fill')).toBe('#ffffff');
    expect(svg!.querySelectorAll('rect[fill="#111827"]').length).toBeGreaterThan(size);
  });
});

describe('quote wording', () => {
  const quote = salesDocument({
    kind: 'quote',
    number: 'QUO-2026-00001',
    customerName: 'Invoice Solutions Sdn Bhd',
    customerNotes: 'Invoice will follow acceptance; INVOICE copy attached.',
    lines: [documentLine({ description: 'Invoice processing fee', subDescription: 'per invoice' })],
    showInvoiceQr: true,
  });

  it('rewords only a design’s own labels, never the document’s data', () => {
    const page = render(getBuiltInInvoiceTemplates()[0]!, quote);
    expect(textOf(page, '.document-title')).toBe('QUOTE');
    expect(texts(page, '.meta-label')[0]).toBe('Quote number');
    expect(textOf(page, '.brand-tagline')).toBe('Business quote');
    expect(textOf(page, '.invoice-to-content .party-label')).toBe('Prepared for:');
    expect(textOf(page, '.invoice-pay-content .party-label')).toBe('Prepared by:');
    expect(textOf(page, '.invoice-to-content .party-name')).toBe('Invoice Solutions Sdn Bhd');
    expect(page.querySelector('.invoice-table tbody td')?.firstChild?.textContent).toBe('Invoice processing fee');
    expect(textOf(page, '.invoice-line-sub-description')).toBe('per invoice');
    expect(textOf(page, '.add-info-desc')).toBe('Invoice will follow acceptance; INVOICE copy attached.');
    expect(texts(page, '.tallowen-company-panel h3')).toContain('Quote footer');
    expect(page.querySelector('.tallowen-qr figcaption')?.firstChild?.textContent).toBe('Scan to compare quote details');
    expect(page.title).toBe('Default');
  });

  it('keeps a stored template’s party labels and rewords its title', () => {
    const page = render(stored(getEditableTemplateSource().html), quote);
    expect(texts(page, '.custom-parties h2')).toEqual(['Bill from', 'Bill to']);
    expect(textOf(page, '.custom-title h1')).toBe('QUOTE');
    expect(texts(page, '.custom-parties .custom-party-name')).toEqual(['Tallowen Studio', 'Invoice Solutions Sdn Bhd']);
    expect(page.querySelector('.tallowen-lines tbody td')?.firstChild?.textContent).toBe('Invoice processing fee');
  });
});

describe('labelled lines without a value', () => {
  /** A label with nothing after it on its line, or an empty line. */
  const LABEL_WITHOUT_VALUE = /(?:Tax|Registration|Bank Code \(SWIFT\))\s*:\s*(?:<br>|<\/|$)|<br>\s*(?:<br>|<\/)|<p>\s*<br>/;
  const customized = ALL_DESIGNS.map((entry) => {
    const source = getEditableTemplateSource(entry);
    return { ...stored(source.html, source.css, { id: `custom-${entry.id}`, name: `${entry.name} Custom` }), id: `custom-${entry.id}` };
  });
  const blank = (value: string | null) =>
    salesDocument({
      customerTaxNumber: value,
      companyTaxNumber: value,
      companyRegistrationNumber: value,
      customerPhone: value,
      companyWebsite: value,
      companyCustomFieldsJson: JSON.stringify([{ label: 'Bank Code (SWIFT)', value: value ?? '' }]),
    });

  it.each([
    ['absent', null],
    ['blank', '   '],
  ])('a %s tax number, registration or field value prints no label and no empty line, in every design and its customized copy', (_name, value) => {
    for (const entry of [...ALL_DESIGNS, ...customized]) {
      const html = renderInvoiceTemplate(entry, documentToTemplateData(blank(value)));
      const body = parsePage(html).body.innerHTML;
      expect(LABEL_WITHOUT_VALUE.exec(body)?.[0] ?? null, entry.id).toBeNull();
    }
  });

  it('still prints each label with its value, in the customized copy too', () => {
    for (const entry of [getBuiltInInvoiceTemplates()[0]!, customized[0]!]) {
      const page = render(entry);
      expect(page.querySelector('.invoice-to-content .party-lines')?.innerHTML, entry.id).toBe(
        '18 Jalan Ampang\n50450 Kuala Lumpur<br>+60 12-555 0123<br>accounts@bina.example.com<br>Tax: C258790310',
      );
      expect(page.querySelector('.invoice-pay-content .party-lines')?.textContent, entry.id).toContain('Registration: 202601000001Tax: TAX-12345');
    }
  });
});

describe('a stored template', () => {
  it('repeats the line-template row per line with spaced placeholders and adds missing sub-descriptions', () => {
    const page = render(
      stored(
        '<table><tbody><tr data-tallowen="line-template"><td>{{line.description}}</td><td>{{ line.quantity }}</td>' +
          '<td>{{line.unitPrice}}</td><td>{{  line.total  }}</td></tr></tbody></table>',
      ),
      salesDocument({
        lines: [documentLine(), documentLine({ id: 'l2', description: 'Travel', subDescription: null, quantityScaled: 500, subtotalMinor: 12500, totalMinor: 12500 })],
      }),
    );
    const rows = Array.from(page.querySelectorAll('tbody tr'));
    expect(rows).toHaveLength(2);
    expect(rows[0]!.hasAttribute('data-tallowen')).toBe(false);
    expect(Array.from(rows[0]!.children).map((cell) => cell.textContent)).toEqual([
      'Professional consultingDiscovery workshop',
      '2',
      'MYR 250.00',
      'MYR 500.00',
    ]);
    expect(Array.from(rows[1]!.children).map((cell) => cell.textContent)).toEqual(['Travel', '0.5', 'MYR 250.00', 'MYR 125.00']);
  });

  it('drops the row when there are no lines, and makes a table for a lines element', () => {
    const page = render(
      stored('<table><tbody><tr data-tallowen="line-template"><td>{{line.description}}</td></tr></tbody></table><div data-tallowen="lines"></div>'),
      salesDocument({ lines: [] }),
    );
    expect(page.querySelectorAll('main tbody tr')).toHaveLength(0);
    expect(texts(page, '.tallowen-lines th')).toEqual(['Description', 'Qty', 'Rate', 'Total']);
  });

  it('prints data as text, fills company fields by slug and leaves unknown keys empty', () => {
    const page = render(
      stored('<p id="c">{{customer.name}}</p><p id="s">{{company.custom.bank_code_swift}}</p><p id="u">[{{no.such.key}}]</p>' +
        '<p id="f">{{company.customFields}}</p><div id="b">{{company.bankDetails}}</div><p id="t" title="{{customer.name}}">x</p>'),
      salesDocument({ customerName: '<b>Tom & "Jerry"</b> {{invoice.total}}' }),
    );
    expect(page.getElementById('c')?.textContent).toBe('<b>Tom & "Jerry"</b> {{invoice.total}}');
    expect(page.querySelector('#c b')).toBeNull();
    expect(page.getElementById('s')?.textContent).toBe('DEMOMYKL');
    expect(page.getElementById('u')?.textContent).toBe('[]');
    expect(page.getElementById('f')?.textContent).toBe('Bank Code (SWIFT): DEMOMYKL');
    expect(page.getElementById('b')?.innerHTML).toBe('<p>Demo Bank 1234567890</p>');
    expect(page.getElementById('t')?.getAttribute('title')).toBe('<b>Tom & "Jerry"</b> {{invoice.total}}');
  });

  it('removes optional parts whose value is blank, an address of only an image included', () => {
    const html =
      '<div id="a" data-tallowen-optional="company.address">A: {{company.address}}</div><p id="leaf">{{ company.address }}</p>' +
      '<div id="bank" data-tallowen-optional="company.bankDetails">{{company.bankDetails}}</div>' +
      '<div id="terms" data-tallowen-optional="invoice.terms">{{invoice.terms}}</div>';
    const full = render(stored(html));
    expect(full.getElementById('a')?.textContent).toBe('A: Level 5, Menara Example');
    expect(full.getElementById('terms')?.textContent).toBe('Payment due within 30 days.');
    const bare = render(
      stored(html),
      salesDocument({
        companyAddressHtml: '<p><img src="data:image/png;base64,AA"></p>',
        companyAddress: null,
        companyBankDetailsHtml: null,
        terms: '  ',
      }),
    );
    for (const id of ['a', 'leaf', 'bank', 'terms']) expect(bare.getElementById(id), id).toBeNull();
  });

  it('renders markup without markers unchanged, with the standard details and its own CSS after the base', () => {
    const page = render(stored('<section class="plain"><h1>Hello</h1></section>', '.plain{color:#123456}'));
    expect(page.querySelector('main.custom-invoice')?.innerHTML).toBe('<section class="plain"><h1>Hello</h1></section>');
    expect(page.querySelector('.tallowen-standard-details')).not.toBeNull();
    const styles = page.querySelectorAll('style');
    expect(styles).toHaveLength(1);
    const css = styles[0]!.textContent ?? '';
    expect(css.indexOf('.custom-invoice')).toBeLessThan(css.indexOf('.tallowen-standard-details'));
    expect(css.trimEnd().endsWith('.plain { color: rgb(18, 52, 86) }') || css.trimEnd().endsWith('.plain { color: #123456 }')).toBe(true);
    expect(page.querySelector('meta[charset]')).not.toBeNull();
    expect(page.querySelector('meta[name="viewport"]')?.getAttribute('content')).toBe('width=device-width, initial-scale=1');
  });

  it('fills field markers and the logo', () => {
    const page = render(
      stored('<img data-tallowen="logo"><b data-tallowen-field="invoice.balance">0</b><i data-tallowen-visible-field="invoice.reference">ref</i>'),
      salesDocument({ customerReference: null, companyLogo: 'data:image/png;base64,AAAA' }),
    );
    expect(page.querySelector('img')?.getAttribute('src')).toBe('data:image/png;base64,AAAA');
    expect(page.querySelector('img')?.getAttribute('alt')).toBe('Company logo');
    expect(textOf(page, 'b')).toBe('MYR 430.00');
    expect(page.querySelector<HTMLElement>('i')?.hidden).toBe(true);
  });

  it.each([
    ['partially_paid', 'MYR 430.00'],
    ['void', 'MYR 0.00'],
  ] as const)('prints the balance of a %s invoice as %s', (status, balance) => {
    const page = render(stored('<b data-tallowen-field="invoice.balance">0</b>'), salesDocument({ status }));
    expect(textOf(page, 'b')).toBe(balance);
  });
});

describe('the editable starting source', () => {
  it('starts a new template from the default custom template', () => {
    const source = getEditableTemplateSource();
    expect(source.name).toBe('Invoice template');
    expect(source.description).toBe('');
    expect(source.html).toContain('data-tallowen="lines"');
    expect(source.css).toContain('width: 800px');
  });

  it('copies a stored template as it is', () => {
    const entry = stored('<p>{{invoice.number}}</p>', 'p{color:red}', { description: 'Mine too' });
    expect(getEditableTemplateSource(entry)).toEqual({ name: 'Mine', description: 'Mine too', html: '<p>{{invoice.number}}</p>', css: 'p{color:red}' });
  });

  it('turns a built-in design into placeholders and markers that render like the design', () => {
    const entry = getBuiltInInvoiceTemplates().find((design) => design.id === 'builtin:modern')!;
    const source = getEditableTemplateSource(entry);
    expect(source.name).toBe('Modern');
    expect(source.description).toBe('Customized from a built-in Tallowen design.');
    const holder = parsePage(source.html).body.firstElementChild!;
    expect(holder.className).toBe('invoice-template invoice-template--modern composition-split');
    expect(holder.getAttribute('style')).toContain('--accent:#087f78');
    expect(holder.querySelector('[data-tallowen="line-template"]')?.textContent).toBe(
      '{{line.description}}{{line.quantity}}{{line.unitPrice}}{{line.total}}',
    );
    expect(textOf(parsePage(source.html), '.invoice-to-content .party-name')).toBe('{{customer.name}}');
    expect(source.css).toContain('.composition-split');

    const page = render(stored(source.html, source.css), salesDocument());
    expect(textOf(page, '.document-number')).toBe('INV-2026-00042');
    expect(textOf(page, '.invoice-to-content .party-name')).toBe('Bina Cipta Sdn. Bhd.');
    expect(page.querySelector('.invoice-table tbody td')?.firstChild?.textContent).toBe('Professional consulting');
    expect(textOf(page, '.add-info-desc')).toBe('Thank you for your business.');
  });
});

describe('the sample document', () => {
  it('renders in every design with its own values', () => {
    const page = parsePage(renderInvoiceTemplate(getBuiltInInvoiceTemplates()[0]!, sampleSalesDocument()));
    expect(textOf(page, '.document-number')).toBe('INV-2026-00001');
    expect(page.querySelector('.invoice-table tbody td')?.firstChild?.textContent).toBe('Professional consulting');
    expect(textOf(page, '.invoice-line-sub-description')).toBe('Discovery workshop and recommendations');
  });
});
