// Runs in Chromium, served by Vite from the page's own sources (designs.html):
// renders every built-in design with the hard cases (long texts, Chinese
// texts, currencies without and with three decimals, many lines, nothing
// optional) and checks each page's layout in an A4-wide frame: nothing wider
// than the page, no text over other text, no text cut off by a box.
import { combineCreditNoteTemplates, creditNoteToTemplateData, renderCreditNoteTemplate } from '../src/screens/templates/creditNoteDesigns';
import { combineReceiptTemplates, paymentToReceiptData, renderReceiptTemplate } from '../src/screens/templates/receiptDesigns';
import {
  documentToTemplateData,
  getBuiltInInvoiceTemplates,
  getBuiltInQuoteTemplates,
  getEditableTemplateSource,
  renderInvoiceTemplate,
} from '../src/screens/templates/salesCatalog';
import { creditNoteDetail, hardSalesCases, paymentDetail, printedMinor, twoRateDocument } from '../src/screens/templates/testing';

const PNG = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==';
const LONG = 'Pembangunan'.repeat(12);

interface Case {
  name: string;
  html: string;
  /** The printed rows must add up: the line amounts to the subtotal, the rows above the total to it. */
  sums?: boolean;
}

function salesCases(): Case[] {
  const cases: Case[] = [];
  const hard = hardSalesCases();
  const designs = [...getBuiltInInvoiceTemplates(), ...getBuiltInQuoteTemplates()];
  for (const entry of designs) {
    hard.forEach(({ name, document }, index) => {
      const kind = index % 2 === 0 ? 'invoice' : 'quote';
      const extras =
        name === 'long texts'
          ? {
              showInvoiceQr: true,
              companySignature: PNG,
              presentationJson: JSON.stringify({ chopStyle: 'bold', chopLabel: `Paid ${LONG}` }),
              lineDiscountMinor: 100,
            }
          : {};
      const data = documentToTemplateData({ ...document, ...extras, kind });
      cases.push({ name: `${entry.id} ${name} ${kind}`, html: renderInvoiceTemplate(entry, data) });
    });
  }
  for (const entry of designs) {
    for (const kind of ['invoice', 'quote'] as const) {
      const data = documentToTemplateData(twoRateDocument({ kind }));
      cases.push({ name: `${entry.id} two tax rates ${kind}`, html: renderInvoiceTemplate(entry, data), sums: true });
    }
  }
  const custom = getEditableTemplateSource();
  cases.push({
    name: 'default custom template, long texts',
    html: renderInvoiceTemplate(
      {
        id: 'custom',
        name: 'Custom',
        collection: 'Custom',
        custom: {
          id: 'custom',
          companyId: 'c',
          documentType: 'invoice',
          name: 'Custom',
          description: null,
          htmlContent: custom.html,
          cssContent: custom.css,
          revision: 1,
          updatedAt: '',
        },
      },
      documentToTemplateData(hard[0]!.document),
    ),
  });
  return cases;
}

function familyCases(): Case[] {
  const cases: Case[] = [];
  const many = Array.from({ length: 25 }, (_unused, index) => ({
    ...creditNoteDetail().lines[0]!,
    id: `l${index}`,
    description: `调整项目 ${index + 1} ${LONG}`,
  }));
  for (const design of combineReceiptTemplates([])) {
    const full = paymentDetail({
      customerName: `Kedai ${LONG}`,
      companyName: `Syarikat ${LONG}`,
      notes: '多谢惠顾。'.repeat(40),
      allocations: Array.from({ length: 25 }, (_unused, index) => ({
        id: `a${index}`,
        invoiceId: `i${index}`,
        invoiceNumber: `INV-${LONG}-${index}`,
        amountMinor: 123456789,
        createdAt: '',
      })),
      currencyCode: 'KWD',
      amountMinor: 987654321,
    });
    const bare = paymentDetail({
      allocations: [],
      notes: null,
      reference: null,
      companyAddress: null,
      companyTaxNumber: null,
      customerAddress: null,
      customerTaxNumber: null,
      currencyCode: 'JPY',
    });
    cases.push({ name: `${design.id} full`, html: renderReceiptTemplate(design, paymentToReceiptData(full, 'zh-CN')) });
    cases.push({ name: `${design.id} bare`, html: renderReceiptTemplate(design, paymentToReceiptData(bare, 'ms-MY')) });
  }
  for (const design of combineCreditNoteTemplates([])) {
    const full = creditNoteDetail({
      lines: many,
      currencyCode: 'KWD',
      customerName: `Kedai ${LONG}`,
      reason: `Sebab ${LONG}`,
      notes: 'Nota '.repeat(80),
      totalMinor: 987654321,
    });
    const bare = creditNoteDetail({
      creditNoteNumber: null,
      invoiceNumber: null,
      reason: null,
      notes: null,
      companyAddress: null,
      companyTaxNumber: null,
      customerAddress: null,
      customerTaxNumber: null,
      lines: [],
      currencyCode: 'JPY',
    });
    cases.push({ name: `${design.id} full`, html: renderCreditNoteTemplate(design, creditNoteToTemplateData(full, 'en')) });
    cases.push({ name: `${design.id} bare`, html: renderCreditNoteTemplate(design, creditNoteToTemplateData(bare, 'zh-CN')) });
  }
  return cases;
}

interface Box {
  node: Text;
  rect: DOMRect;
}

function area(first: DOMRect, second: DOMRect): number {
  const width = Math.min(first.right, second.right) - Math.max(first.left, second.left);
  const height = Math.min(first.bottom, second.bottom) - Math.max(first.top, second.top);
  return width > 0 && height > 0 ? width * height : 0;
}

function describe(node: Node): string {
  const parent = node.parentElement;
  return `${parent?.nodeName.toLowerCase() ?? '?'}.${parent?.className ?? ''} "${(node.textContent ?? '').trim().slice(0, 30)}"`;
}

/** The layout faults of one rendered page. */
function layoutFaults(doc: Document): string[] {
  const view = doc.defaultView!;
  const faults: string[] = [];
  const root = doc.documentElement;
  if (root.scrollWidth > root.clientWidth + 1) faults.push(`wider than the page: ${root.scrollWidth} > ${root.clientWidth}`);
  const walker = doc.createTreeWalker(doc.body, NodeFilter.SHOW_TEXT);
  const boxes: Box[] = [];
  for (let node = walker.nextNode() as Text | null; node !== null; node = walker.nextNode() as Text | null) {
    if (node.data.trim() === '' || node.parentElement?.closest('style, title') !== null) continue;
    const range = doc.createRange();
    range.selectNodeContents(node);
    for (const rect of Array.from(range.getClientRects())) {
      if (rect.width < 0.5 || rect.height < 0.5) continue;
      boxes.push({ node, rect });
      if (rect.left < -1 || rect.right > root.clientWidth + 1) faults.push(`outside the page: ${describe(node)}`);
      for (let element = node.parentElement; element !== null && element !== doc.body; element = element.parentElement) {
        const style = view.getComputedStyle(element);
        if (style.overflowX === 'visible' && style.overflowY === 'visible') continue;
        const bounds = element.getBoundingClientRect();
        if (rect.left < bounds.left - 1 || rect.right > bounds.right + 1 || rect.top < bounds.top - 1 || rect.bottom > bounds.bottom + 1) {
          faults.push(`cut off by ${element.className}: ${describe(node)}`);
        }
      }
    }
  }
  boxes.sort((first, second) => first.rect.top - second.rect.top);
  for (let index = 0; index < boxes.length; index += 1) {
    const box = boxes[index]!;
    for (let other = index + 1; other < boxes.length && boxes[other]!.rect.top < box.rect.bottom; other += 1) {
      const next = boxes[other]!;
      if (next.node === box.node) continue;
      const shared = area(box.rect, next.rect);
      if (shared > 4) faults.push(`text over text: ${describe(box.node)} and ${describe(next.node)}`);
    }
  }
  return faults;
}

/** What does not add up among the rows as the page shows them (hidden rows do not count). */
function sumFaults(doc: Document): string[] {
  const shown = (element: Element) => (element as HTMLElement).offsetParent !== null;
  const amountOf = (row: Element) => printedMinor((row.lastElementChild as HTMLElement | null)?.innerText ?? '');
  const lines = Array.from(doc.querySelectorAll('.invoice-table tbody tr, .tallowen-lines tbody tr')).filter(shown).map(amountOf);
  const rows = Array.from(doc.querySelectorAll('.tallowen-standard-row')).filter(shown);
  const totalAt = rows.findIndex((row) => row.classList.contains('tallowen-standard-total'));
  if (lines.length === 0 || totalAt < 1) return ['no line amounts or no total shown'];
  const faults: string[] = [];
  const lineSum = lines.reduce((sum, amount) => sum + amount, 0);
  const subtotal = amountOf(rows[0]!);
  if (lineSum !== subtotal) faults.push(`line amounts come to ${lineSum}, the subtotal reads ${subtotal}`);
  const above = rows.slice(0, totalAt).reduce((sum, row) => sum + amountOf(row), 0);
  const total = amountOf(rows[totalAt]!);
  if (above !== total) faults.push(`rows above the total come to ${above}, the total reads ${total}`);
  return faults;
}

async function check(item: Case, frame: HTMLIFrameElement): Promise<string[]> {
  await new Promise<void>((resolve) => {
    frame.onload = () => resolve();
    frame.srcdoc = item.html;
  });
  const doc = frame.contentDocument!;
  await doc.fonts.ready;
  const faults = [...layoutFaults(doc), ...(item.sums === true ? sumFaults(doc) : [])];
  return faults.map((fault) => `${item.name}: ${fault}`);
}

declare global {
  interface Window {
    runDesignChecks: () => Promise<{ pages: number; faults: string[] }>;
  }
}

window.runDesignChecks = async () => {
  const frame = document.createElement('iframe');
  frame.style.cssText = 'width:794px;height:1123px;border:0';
  document.body.append(frame);
  const faults: string[] = [];
  const cases = [...salesCases(), ...familyCases()];
  for (const item of cases) faults.push(...(await check(item, frame)));
  return { pages: cases.length, faults };
};
