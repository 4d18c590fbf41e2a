import { describe, expect, it } from 'vitest';
import type { CreditNoteStatus, PaymentStatus, TaxCalculationType } from '../../api/generated/contract';
import { loadLanguage } from '../../i18n/catalog';
import type { InvoiceTemplateRecord } from '../../api/types';
import {
  combineCreditNoteTemplates,
  CREDIT_NOTE_TEMPLATES,
  creditNoteToTemplateData,
  getEditableCreditNoteTemplateSource,
  renderCreditNoteTemplate,
} from './creditNoteDesigns';
import {
  combineReceiptTemplates,
  getEditableReceiptTemplateSource,
  paymentMethodLabel,
  paymentToReceiptData,
  RECEIPT_TEMPLATES,
  renderReceiptTemplate,
} from './receiptDesigns';
import { sampleCreditNote, sampleReceipt } from './templateSamples';
import { creditNoteDetail, parsePage, paymentDetail, textOf } from './testing';

function stored(documentType: 'receipt' | 'credit_note', name: string, html = '<p>x</p>', css = ''): InvoiceTemplateRecord {
  return {
    id: `stored-${name}`,
    companyId: 'company-1',
    documentType,
    name,
    description: null,
    htmlContent: html,
    cssContent: css,
    revision: 1,
    updatedAt: '2026-01-01 00:00:00',
  };
}

const texts = (page: Document, selector: string) =>
  Array.from(page.querySelectorAll(selector)).map((node) => (node.textContent ?? '').trim());

const LONG = 'Pembangunan'.repeat(30);

describe('the receipt catalogue', () => {
  it('lists ten designs with receipt:classic first and puts stored ones among them by name', () => {
    expect(RECEIPT_TEMPLATES.map((design) => design.id)).toEqual([
      'receipt:classic',
      'receipt:modern',
      'receipt:minimal',
      'receipt:professional',
      'receipt:corporate',
      'receipt:elegant',
      'receipt:bold',
      'receipt:compact',
      'receipt:retail',
      'receipt:letterhead',
    ]);
    const list = combineReceiptTemplates([stored('receipt', 'Minimal Receipt'), { ...stored('receipt', 'Aardvark'), description: 'Ours' }]);
    expect(list.map((design) => design.name).slice(0, 3)).toEqual(['Aardvark', 'Bold Receipt', 'Classic Receipt']);
    expect(list[0]).toMatchObject({ description: 'Ours', variant: 'classic', accent: '#26364a', soft: '#eef2f6', font: 'Arial,sans-serif' });
    const namesake = list.findIndex((design) => design.name === 'Minimal Receipt');
    expect(list[namesake + 1]).toMatchObject({ id: 'stored-Minimal Receipt', description: 'Customized receipt template.' });
  });

  it('maps a payment with its labels, method and money in the page’s language', () => {
    const data = paymentToReceiptData(paymentDetail(), 'en', { logoDataUrl: 'data:image/png;base64,AAAA' });
    expect(data).toMatchObject({
      number: 'REC-2026-00007',
      method: 'Bank transfer',
      reference: 'PAY-1042',
      status: 'Posted',
      amount: 'MYR 530.00',
      unallocated: 'MYR 100.00',
      companyLogo: 'data:image/png;base64,AAAA',
      allocations: [
        { invoiceNumber: 'INV-2026-00042', amount: 'MYR 300.00' },
        { invoiceNumber: 'INV-2026-00043', amount: 'MYR 130.00' },
      ],
    });
    expect(data.labels.title).toBe('Payment Receipt');
    expect(paymentToReceiptData(paymentDetail(), 'ms-MY').labels.title).toBe('Resit Bayaran');
    expect(paymentToReceiptData(paymentDetail(), 'zh-CN').labels.amountReceived).toBe('收款金额');
    expect(paymentToReceiptData(paymentDetail(), 'fr-FR').labels.title).toBe('Payment Receipt');
    const bare = paymentToReceiptData(
      paymentDetail({ reference: null, notes: null, customerAddress: null, companyTaxNumber: null, currencyCode: 'JPY', amountMinor: 5000, unallocatedMinor: 0 }),
      'en',
      { logoDataUrl: '  ' },
    );
    expect(bare).toMatchObject({ reference: '—', notes: '', customerAddress: '', companyTaxNumber: '', amount: 'JPY 5,000', companyLogo: '' });
    expect(paymentToReceiptData(paymentDetail({ currencyCode: 'BHD', amountMinor: 1234 }), 'en').amount).toBe('BHD 1.234');
  });

  // A status reads as the screens show it, in the printed language; one outside the list as stored, with spaces.
  it.each([
    ['posted', 'en', 'Posted'],
    ['posted', 'zh-CN', '已入账'],
    ['reversed', 'ms-MY', 'Diterbalikkan'],
    ['partially_applied', 'zh-CN', '部分抵用'],
    ['on_hold', 'zh-CN', 'on hold'],
  ])('the receipt and credit-note status %s in %s reads %s', async (status, language, label) => {
    await loadLanguage(language);
    expect(paymentToReceiptData(paymentDetail({ status: status as PaymentStatus }), language).status).toBe(label);
    expect(creditNoteToTemplateData(creditNoteDetail({ status: status as CreditNoteStatus }), language).status).toBe(label);
  });

  it.each([
    ['cash', 'en', 'Cash'],
    ['card', 'zh-CN', '信用卡／借记卡'],
    ['e_wallet', 'ms-MY', 'E-dompet'],
    ['paypal', 'zh-CN', 'PayPal'],
    ['crypto_coin', 'en', 'crypto coin'],
    ['crypto_coin', 'zh-CN', 'crypto coin'],
    ['toString', 'en', 'toString'],
  ])('the method %s in %s reads %s', (method, language, label) => {
    expect(paymentMethodLabel(method, language)).toBe(label);
  });

  for (const design of RECEIPT_TEMPLATES) {
    it(`${design.id} prints every part of a receipt, and of one with nothing optional`, () => {
      const data = paymentToReceiptData(paymentDetail({ customerName: `Kedai ${LONG}`, notes: '多谢惠顾。' }), 'zh-CN');
      const page = parsePage(renderReceiptTemplate(design, data));
      expect(page.title).toBe('收款收据 REC-2026-00007');
      expect(page.querySelector('main')?.className).toBe(`sheet receipt ${design.variant}`);
      expect(page.querySelector('main')?.getAttribute('data-receipt-template')).toBe(design.id);
      expect(textOf(page, '.sheet-title')).toBe('收款收据');
      expect(textOf(page, '.sheet-number')).toBe('REC-2026-00007');
      expect(textOf(page, '.receipt-amount-value')).toBe('MYR 530.00');
      expect(textOf(page, '.sheet-party')).toBe(`Kedai ${LONG}`);
      expect(texts(page, '.sheet-facts dd')).toEqual(['2026-04-02', '银行转账', 'PAY-1042']);
      expect(texts(page, '.receipt-allocations tbody td')).toEqual(['INV-2026-00042', 'MYR 300.00', 'INV-2026-00043', 'MYR 130.00']);
      expect(textOf(page, '.receipt-unallocated strong')).toBe('MYR 100.00');
      expect(textOf(page, '.sheet-notes p')).toBe('多谢惠顾。');
      expect(texts(page, '.sheet-tax')).toEqual(['税号: TAX-12345', '税号: C258790310']);

      const bare = parsePage(
        renderReceiptTemplate(
          design,
          paymentToReceiptData(
            paymentDetail({
              allocations: [],
              notes: null,
              reference: null,
              companyAddress: null,
              companyTaxNumber: null,
              customerAddress: null,
              customerTaxNumber: null,
              currencyCode: 'KWD',
              amountMinor: 1005,
              unallocatedMinor: 1005,
            }),
            'en',
          ),
        ),
      );
      expect(texts(bare, '.receipt-allocations tbody td')).toEqual(['This payment has not been allocated to an invoice.']);
      expect(bare.querySelector('.receipt-allocations td.empty')?.getAttribute('colspan')).toBe('2');
      expect(bare.querySelector('.sheet-notes')).toBeNull();
      expect(bare.querySelector('.sheet-tax')).toBeNull();
      expect(textOf(bare, '.receipt-amount-value')).toBe('KWD 1.005');
      expect(texts(bare, '.sheet-facts dd')[2]).toBe('—');
    });
  }

  it('escapes the apostrophe and every markup character of the data', () => {
    const html = renderReceiptTemplate(RECEIPT_TEMPLATES[0]!, paymentToReceiptData(paymentDetail({ customerName: `O'Brien <b>&</b>` }), 'en'));
    expect(html).toContain('O&#039;Brien &lt;b&gt;&amp;&lt;/b&gt;');
    expect(textOf(parsePage(html), '.sheet-party')).toBe(`O'Brien <b>&</b>`);
  });

  it('fills a stored template, standing in a no-allocations row where its marked row stood', () => {
    const html =
      '<h1>{{receipt.number}}</h1><img src="{{company.logo}}"><p id="m">{{ receipt.method }} / {{unknown}}</p>' +
      '<table><tbody><tr data-tallowen="allocation-template"><td>{{allocation.invoiceNumber}}</td><td>{{allocation.amount}}</td></tr></tbody></table>';
    const design = combineReceiptTemplates([stored('receipt', 'Mine', html, 'h1{color:#26364a}')]).find((entry) => entry.custom)!;
    const page = parsePage(renderReceiptTemplate(design, paymentToReceiptData(paymentDetail(), 'ms-MY')));
    expect(textOf(page, 'h1')).toBe('REC-2026-00007');
    expect(textOf(page, '#m')).toBe('Pindahan bank /');
    // The company has no logo: the template's logo picture is left out.
    expect(page.querySelector('img')).toBeNull();
    expect(texts(page, 'tbody td')).toEqual(['INV-2026-00042', 'MYR 300.00', 'INV-2026-00043', 'MYR 130.00']);
    expect(page.querySelector('tbody tr')?.hasAttribute('data-tallowen')).toBe(false);
    expect(page.querySelectorAll('style')).toHaveLength(1);
    expect(page.querySelector('.tallowen-standard-details')).toBeNull();

    const empty = parsePage(renderReceiptTemplate(design, paymentToReceiptData(paymentDetail({ allocations: [] }), 'ms-MY')));
    const cell = empty.querySelector('tbody tr td');
    expect(cell?.className).toBe('empty');
    expect(cell?.getAttribute('colspan')).toBe('2');
    expect(cell?.textContent).toBe('Bayaran ini belum diagihkan kepada invois.');
  });

  it('makes an editable source whose first row repeats and that renders like the design', () => {
    const source = getEditableReceiptTemplateSource(RECEIPT_TEMPLATES[1]!);
    expect(source.name).toBe('Modern Receipt');
    expect(source.description).toBe('Contemporary split header with a bright payment accent.');
    expect(source.css).toContain('.receipt-amount');
    const body = parsePage(source.html);
    expect(body.querySelector('tbody tr')?.getAttribute('data-tallowen')).toBe('allocation-template');
    expect(textOf(body, '.sheet-number')).toBe('{{receipt.number}}');
    expect(body.querySelector('.sheet-logo')?.getAttribute('src')).toBe('{{company.logo}}');

    const design = combineReceiptTemplates([stored('receipt', 'Copy', source.html, source.css)]).find((entry) => entry.custom)!;
    const page = parsePage(renderReceiptTemplate(design, paymentToReceiptData(paymentDetail(), 'en')));
    expect(textOf(page, '.sheet-number')).toBe('REC-2026-00007');
    expect(texts(page, '.receipt-allocations tbody td')).toEqual(['INV-2026-00042', 'MYR 300.00', 'INV-2026-00043', 'MYR 130.00']);
    expect(textOf(page, '.sheet-title')).toBe('PAYMENT RECEIPT');
    expect(getEditableReceiptTemplateSource(design)).toMatchObject({ name: 'Copy', description: '', html: source.html });
  });

  it('renders the sample receipt', () => {
    const page = parsePage(renderReceiptTemplate(RECEIPT_TEMPLATES[0]!, sampleReceipt()));
    expect(textOf(page, '.sheet-number')).toBe('REC-2026-00001');
    expect(textOf(page, '.receipt-amount-value')).toBe('RM 530.00');
  });
});

describe('the credit-note catalogue', () => {
  it('lists ten designs with credit:classic first and puts stored ones among them by name', () => {
    expect(CREDIT_NOTE_TEMPLATES.map((design) => design.id)).toEqual([
      'credit:classic',
      'credit:modern',
      'credit:minimal',
      'credit:professional',
      'credit:corporate',
      'credit:elegant',
      'credit:bold',
      'credit:compact',
      'credit:detailed',
      'credit:tax',
    ]);
    const list = combineCreditNoteTemplates([stored('credit_note', 'Compact Credit')]);
    const namesake = list.findIndex((design) => design.name === 'Compact Credit');
    expect(list[namesake]?.custom).toBeUndefined();
    expect(list[namesake + 1]).toMatchObject({ description: 'Customized credit-note template.', variant: 'classic' });
  });

  it('maps a credit note with its labels, quantities, taxes and money', () => {
    const data = creditNoteToTemplateData(creditNoteDetail(), 'en');
    expect(data).toMatchObject({
      number: 'CN-2026-00003',
      status: 'Partially applied',
      sourceInvoice: 'INV-2026-00042',
      currency: 'MYR',
      subtotal: 'MYR 100.00',
      tax: 'MYR 6.00',
      total: 'MYR 106.00',
      applied: 'MYR 50.00',
      refunded: 'MYR 10.00',
      available: 'MYR 46.00',
      lines: [
        {
          description: 'Service adjustment',
          quantity: '1.5',
          unit: 'service',
          unitPrice: 'MYR 100.00',
          discount: 'MYR 0.00',
          tax: 'SST 6% · MYR 6.00',
          total: 'MYR 100.00',
        },
      ],
    });
    const draft = creditNoteToTemplateData(
      creditNoteDetail({
        creditNoteNumber: null,
        invoiceNumber: null,
        reason: null,
        status: 'draft',
        lines: [{ ...creditNoteDetail().lines[0]!, unit: null, taxName: null, quantityScaled: 1234567, taxMinor: 0 }],
      }),
      'zh-CN',
    );
    expect(draft).toMatchObject({ number: 'DRAFT', sourceInvoice: '—', reason: '—' });
    expect(draft.lines[0]).toMatchObject({ unit: '—', tax: 'MYR 0.00', quantity: '1,234.567' });
    expect(draft.labels.available).toBe('可用余额');
    expect(creditNoteToTemplateData(creditNoteDetail(), 'ms-MY').labels.title).toBe('Nota Kredit');
  });

  it('prints each line as its quantity, price and own discount make, and totals that read down to the total', () => {
    const base = creditNoteDetail().lines[0]!;
    // Line: subtotal, its discount, tax, tax type; printed amount.
    const cases: [number, number, number, string, string][] = [
      [10000, 0, 600, 'exclusive', 'MYR 100.00'],
      [10000, 1000, 540, 'exclusive', 'MYR 90.00'],
      [5300, 0, 300, 'inclusive', 'MYR 53.00'],
      [8000, 800, 424, 'inclusive', 'MYR 72.00'],
    ];
    const lines = cases.map(([subtotalMinor, discountMinor, taxMinor, taxCalculationType], index) => ({
      ...base,
      id: `l${index}`,
      subtotalMinor,
      discountMinor,
      taxMinor,
      taxCalculationType: taxCalculationType as TaxCalculationType,
      taxableMinor: subtotalMinor - discountMinor - (taxCalculationType === 'inclusive' ? taxMinor : 0),
      totalMinor: subtotalMinor - discountMinor + (taxCalculationType === 'inclusive' ? 0 : taxMinor),
    }));
    const totalMinor = lines.reduce((sum, line) => sum + line.totalMinor, 0);
    const data = creditNoteToTemplateData(creditNoteDetail({ lines, subtotalMinor: 23300, taxMinor: 1864, totalMinor }), 'en');
    expect(data.lines.map((line) => line.total)).toEqual(cases.map((row) => row[4]));
    // 100 + 90 + 53 + 72 = 315; the added taxes 6.00 + 5.40; the total 326.40.
    expect([data.subtotal, data.tax, data.total]).toEqual(['MYR 315.00', 'MYR 11.40', 'MYR 326.40']);
  });

  for (const design of CREDIT_NOTE_TEMPLATES) {
    it(`${design.id} prints every part of a credit note, many lines and one with nothing optional`, () => {
      const line = creditNoteDetail().lines[0]!;
      const lines = Array.from({ length: 25 }, (_unused, index) => ({ ...line, id: `l${index}`, description: `调整项目 ${index + 1} ${LONG}` }));
      const data = creditNoteToTemplateData(creditNoteDetail({ lines, currencyCode: 'JPY', totalMinor: 10600 }), 'en');
      const page = parsePage(renderCreditNoteTemplate(design, data));
      expect(page.title).toBe('Credit Note CN-2026-00003');
      expect(page.querySelector('main')?.className).toBe(`sheet credit ${design.variant}`);
      expect(page.querySelector('main')?.getAttribute('data-credit-template')).toBe(design.id);
      expect(textOf(page, '.sheet-number')).toBe('CN-2026-00003');
      expect(textOf(page, '.credit-status')).toBe('Partially applied');
      expect(texts(page, '.sheet-facts dd')).toEqual(['2026-04-05', 'INV-2026-00042', 'JPY']);
      expect(texts(page, '.credit-lines th')).toEqual(['Description', 'Quantity', 'Unit', 'Unit price', 'Discount', 'Tax', 'Amount']);
      const rows = page.querySelectorAll('.credit-lines tbody tr');
      expect(rows).toHaveLength(25);
      expect(Array.from(rows[24]!.children).map((cell) => cell.textContent)).toEqual([
        `调整项目 25 ${LONG}`,
        '1.5',
        'service',
        'JPY 10,000',
        'JPY 0',
        'SST 6% · JPY 600',
        'JPY 10,000',
      ]);
      expect(texts(page, '.credit-totals span')).toEqual([
        'Subtotal', 'JPY 250,000', 'Tax', 'JPY 15,000', 'Total credit', 'JPY 10,600', 'Applied', 'JPY 5,000', 'Refunded', 'JPY 1,000',
        'Available credit', 'JPY 4,600',
      ]);
      expect(textOf(page, '.sheet-footer span')).toBe('This credit note adjusts invoice INV-2026-00042');

      const bare = parsePage(
        renderCreditNoteTemplate(
          design,
          creditNoteToTemplateData(
            creditNoteDetail({ creditNoteNumber: null, invoiceNumber: null, reason: null, notes: null, companyAddress: null, companyTaxNumber: null, customerAddress: null, customerTaxNumber: null, lines: [] }),
            'en',
          ),
        ),
      );
      expect(textOf(bare, '.sheet-number')).toBe('DRAFT');
      expect(texts(bare, '.sheet-facts dd')[1]).toBe('—');
      expect(textOf(bare, '.credit-reason span')).toBe('—');
      expect(bare.querySelectorAll('.credit-lines tbody tr')).toHaveLength(0);
      expect(bare.querySelector('.sheet-notes')).toBeNull();
      expect(bare.querySelector('.sheet-tax')).toBeNull();
    });
  }

  it('escapes the apostrophe in a customer name', () => {
    const html = renderCreditNoteTemplate(CREDIT_NOTE_TEMPLATES[0]!, creditNoteToTemplateData(creditNoteDetail({ customerName: "Lee's Kitchen" }), 'en'));
    expect(html).toContain('Lee&#039;s Kitchen');
  });

  it('fills a stored template’s line rows and drops the row when there are no lines', () => {
    const html =
      '<h1>{{credit.number}} {{credit.available}}</h1><table><tbody><tr data-tallowen="credit-line-template"><td>{{line.description}}</td>' +
      '<td>{{line.quantity}}</td><td>{{line.unit}}</td><td>{{line.tax}}</td><td>{{line.total}}</td></tr></tbody></table><p>{{customer.name}}</p>';
    const design = combineCreditNoteTemplates([stored('credit_note', 'Mine', html)]).find((entry) => entry.custom)!;
    const page = parsePage(renderCreditNoteTemplate(design, creditNoteToTemplateData(creditNoteDetail({ customerName: '{{credit.total}}' }), 'en')));
    expect(textOf(page, 'h1')).toBe('CN-2026-00003 MYR 46.00');
    expect(texts(page, 'tbody td')).toEqual(['Service adjustment', '1.5', 'service', 'SST 6% · MYR 6.00', 'MYR 100.00']);
    expect(textOf(page, 'p')).toBe('{{credit.total}}');
    const empty = parsePage(renderCreditNoteTemplate(design, creditNoteToTemplateData(creditNoteDetail({ lines: [] }), 'en')));
    expect(empty.querySelectorAll('tbody tr')).toHaveLength(0);
  });

  it('makes an editable source that renders like the design', () => {
    const source = getEditableCreditNoteTemplateSource(CREDIT_NOTE_TEMPLATES[9]!);
    expect(source.name).toBe('Tax Credit');
    expect(parsePage(source.html).querySelector('tbody tr')?.getAttribute('data-tallowen')).toBe('credit-line-template');
    const design = combineCreditNoteTemplates([stored('credit_note', 'Copy', source.html, source.css)]).find((entry) => entry.custom)!;
    const page = parsePage(renderCreditNoteTemplate(design, creditNoteToTemplateData(creditNoteDetail(), 'en')));
    expect(textOf(page, '.sheet-number')).toBe('CN-2026-00003');
    expect(texts(page, '.credit-lines tbody td')[0]).toBe('Service adjustment');
    expect(textOf(page, '.sheet-footer span')).toBe('This credit note adjusts invoice INV-2026-00042');
  });

  it('renders the sample credit note', () => {
    const page = parsePage(renderCreditNoteTemplate(CREDIT_NOTE_TEMPLATES[0]!, sampleCreditNote()));
    expect(textOf(page, '.sheet-number')).toBe('CN-2026-00001');
    expect(texts(page, '.credit-lines tbody td')[5]).toBe('SST 6% · RM 6.00');
  });
});

describe('the tax-number lines of receipts and credit notes', () => {
  const receipt = (taxNumber: string | null) => paymentToReceiptData(paymentDetail({ customerTaxNumber: taxNumber, companyTaxNumber: taxNumber }), 'en');
  const credit = (taxNumber: string | null) =>
    creditNoteToTemplateData(creditNoteDetail({ customerTaxNumber: taxNumber, companyTaxNumber: taxNumber }), 'en');
  const sheets: [string, (taxNumber: string | null) => string][] = [
    ...RECEIPT_TEMPLATES.map((design): [string, (taxNumber: string | null) => string] => [design.id, (number) => renderReceiptTemplate(design, receipt(number))]),
    ...RECEIPT_TEMPLATES.map((design): [string, (taxNumber: string | null) => string] => {
      const source = getEditableReceiptTemplateSource(design);
      const copy = combineReceiptTemplates([stored('receipt', 'Copy', source.html, source.css)]).find((entry) => entry.custom)!;
      return [`${design.id} customized`, (number) => renderReceiptTemplate(copy, receipt(number))];
    }),
    ...CREDIT_NOTE_TEMPLATES.map((design): [string, (taxNumber: string | null) => string] => [design.id, (number) => renderCreditNoteTemplate(design, credit(number))]),
    ...CREDIT_NOTE_TEMPLATES.map((design): [string, (taxNumber: string | null) => string] => {
      const source = getEditableCreditNoteTemplateSource(design);
      const copy = combineCreditNoteTemplates([stored('credit_note', 'Copy', source.html, source.css)]).find((entry) => entry.custom)!;
      return [`${design.id} customized`, (number) => renderCreditNoteTemplate(copy, credit(number))];
    }),
  ];

  it.each(sheets)('%s prints a tax-number line only with a number', (_name, render) => {
    for (const blank of [null, '', '   ']) expect(texts(parsePage(render(blank)), '.sheet-tax'), String(blank)).toEqual([]);
    expect(texts(parsePage(render('C258790310')), '.sheet-tax')).toEqual(['Tax number: C258790310', 'Tax number: C258790310']);
  });
});
