// The page of a built-in quote or invoice design: the base page CSS, the
// design's colour variables, the CSS of its composition and of its line
// table, and a body of sample content with the markers the renderer fills.
// Selectors start from the page's classes, not from `body`, so that the
// editor's copy of a design (its body wrapped in a div) keeps its look.
import { escapeHtml, SECURITY_POLICY_META } from './documentHtml';
import { FONT_STACKS, textOn, type SalesDesign, type SalesLayout, type TableStyle } from './salesDesigns';

const BASE_CSS = `
*,*::before,*::after{box-sizing:border-box}
html,body{margin:0;padding:0;background:#fff}
.invoice-template{margin:0;background:#fff;color:var(--ink);font-family:var(--font);font-size:12px;line-height:1.45;-webkit-print-color-adjust:exact;print-color-adjust:exact;overflow-wrap:anywhere;word-break:normal}
.invoice-template img{max-width:100%}
.invoice-container{width:100%;max-width:900px;margin:0 auto}
.template-page{position:relative;min-height:700px;padding:42px;background:#fff}
.template-header{display:grid;grid-template-columns:minmax(0,1.4fr) minmax(0,1fr);gap:24px;align-items:start}
.brand{min-width:0}
.brand-logo{display:block;max-width:160px;max-height:64px;object-fit:contain;margin-bottom:10px}
.brand-tagline{font-size:10px;letter-spacing:.12em;text-transform:uppercase;color:var(--muted)}
.brand-name{margin:2px 0 2px;font-family:var(--title-font);font-size:20px;font-weight:700;line-height:1.2}
.brand-subtitle{color:var(--muted)}
.identity{min-width:0;text-align:right}
.document-title{font-family:var(--title-font);font-size:28px;font-weight:800;line-height:1.1;letter-spacing:.04em;color:var(--accent-dark)}
.document-number{margin-top:6px;font-size:14px;font-weight:700}
.document-status{display:inline-block;max-width:100%;margin-top:6px;padding:2px 10px;border-radius:999px;background:var(--soft);color:var(--accent-dark);font-size:11px;font-weight:700;text-transform:capitalize}
.meta-strip{display:grid;grid-template-columns:repeat(4,minmax(0,1fr));margin-top:24px;background:var(--soft)}
.meta-strip .invo-head-wrap{min-width:0;padding:10px 12px}
.meta-label{display:block;font-size:10px;letter-spacing:.08em;text-transform:uppercase;color:var(--muted)}
.meta-value{display:block;font-weight:700}
.parties{display:grid;grid-template-columns:repeat(2,minmax(0,1fr));gap:16px;margin-top:20px}
.party{min-width:0;padding:14px 16px;background:var(--soft)}
.party-label{margin:0 0 4px;font-size:10px;letter-spacing:.08em;text-transform:uppercase;color:var(--muted)}
.party-name{margin:0 0 4px;font-family:var(--title-font);font-size:15px;line-height:1.3}
.party-lines{margin:0;color:var(--ink)}
.template-context{margin-top:16px;padding:8px 12px;border-left:3px solid var(--accent)}
.context-label{color:var(--muted);margin-right:6px}
.context-value{font-weight:700}
.invoice-table{width:100%;margin-top:20px;border-collapse:collapse;table-layout:fixed}
.invoice-table th,.invoice-table td{padding:8px 10px;text-align:right;vertical-align:top}
.invoice-table th:first-child,.invoice-table td:first-child{width:55%;text-align:left}
.invoice-table th{font-size:10px;letter-spacing:.06em;text-transform:uppercase}
.invoice-table thead{display:table-header-group}
.invoice-table tr{break-inside:avoid;page-break-inside:avoid}
.invoice-line-sub-description{display:block;margin-top:2px;color:var(--muted);font-size:.9em}
.notes{margin-top:24px;padding-top:14px;border-top:1px solid #e3e6ec;break-inside:avoid}
.notes-label{margin:0 0 4px;font-size:10px;letter-spacing:.08em;text-transform:uppercase;color:var(--muted)}
.add-info-desc{margin:0;white-space:pre-line}
.is-compact .template-page{min-height:0}
.is-compact .invoice-table th,.is-compact .invoice-table td{padding:5px 7px}
[hidden]{display:none!important}
@media (max-width:600px){.template-page{padding:20px}.template-header,.parties{grid-template-columns:minmax(0,1fr)}.identity{text-align:left}.meta-strip{grid-template-columns:repeat(2,minmax(0,1fr))}}
@page{margin:0}
`;

const LAYOUT_CSS: Record<SalesLayout, string> = {
  standard: `
.composition-standard .template-header{padding-top:18px;border-top:6px solid var(--accent)}
.composition-standard .party{border-left:4px solid var(--accent)}`,
  classic: `
.composition-classic .template-page{border:1px solid #c9ced6;margin-top:12px;margin-bottom:12px}
.composition-classic .template-header{padding-bottom:16px;border-bottom:3px double var(--accent-dark)}
.composition-classic .party{background:#fff;border:1px solid #c9ced6}
.composition-classic .document-title{letter-spacing:.24em}`,
  split: `
.composition-split .template-header{grid-template-columns:minmax(0,1fr) minmax(0,1fr);gap:0;margin:-42px -42px 0}
.composition-split .brand{padding:42px 24px 24px 42px}
.composition-split .identity{padding:42px 42px 24px 24px;background:var(--accent);color:var(--on-accent)}
.composition-split .identity .document-title{color:inherit}
.composition-split .identity .document-status{background:rgba(255,255,255,.85);color:var(--accent-dark)}`,
  airy: `
.composition-airy .template-page{padding:64px}
.composition-airy .document-title{font-size:42px;font-weight:300;letter-spacing:.02em;color:var(--ink)}
.composition-airy .brand-tagline,.composition-airy .brand-subtitle{display:none}
.composition-airy .meta-strip{background:none;border-top:1px solid #e3e6ec;border-bottom:1px solid #e3e6ec}
.composition-airy .party{padding:0;background:none}
@media (max-width:600px){.composition-airy .template-page{padding:24px}}`,
  formal: `
.composition-formal .template-header{margin:-42px -42px 0;padding:30px 42px;background:var(--accent-dark);color:#fff}
.composition-formal .template-header .brand-tagline,.composition-formal .template-header .brand-subtitle{color:rgba(255,255,255,.82)}
.composition-formal .document-title{color:#fff}
.composition-formal .document-status{background:rgba(255,255,255,.16);color:#fff}
.composition-formal .meta-strip{background:#fff;border:1px solid var(--accent-dark)}
.composition-formal .meta-strip .invo-head-wrap+.invo-head-wrap{border-left:1px solid var(--accent-dark)}`,
  band: `
.composition-band .template-header{margin:-42px -42px 0;padding:30px 42px;background:var(--accent);color:var(--on-accent)}
.composition-band .template-header .brand-tagline,.composition-band .template-header .brand-subtitle{color:inherit;opacity:.85}
.composition-band .document-title{color:inherit}
.composition-band .document-status{background:rgba(255,255,255,.85);color:var(--accent-dark)}
.composition-band .meta-strip{margin:0 -42px;padding:0 30px;background:var(--accent-dark);color:#fff}
.composition-band .meta-label{color:rgba(255,255,255,.78)}`,
  editorial: `
.composition-editorial .template-header{grid-template-columns:minmax(0,1fr);text-align:center}
.composition-editorial .identity{text-align:center}
.composition-editorial .brand-logo{margin-left:auto;margin-right:auto}
.composition-editorial .document-title{font-weight:400;letter-spacing:.18em}
.composition-editorial .meta-strip{background:none;border-top:1px solid var(--accent);border-bottom:1px solid var(--accent)}`,
  bold: `
.composition-bold .template-header{margin:-42px -42px 0;padding:30px 42px;background:var(--ink);color:#fff}
.composition-bold .template-header .brand-tagline,.composition-bold .template-header .brand-subtitle{color:rgba(255,255,255,.78)}
.composition-bold .document-title{font-size:40px;font-weight:900;color:#fff}
.composition-bold .document-number{display:inline-block;max-width:100%;padding:3px 10px;background:var(--accent);color:var(--on-accent)}
.composition-bold .document-status{background:rgba(255,255,255,.16);color:#fff}`,
  compact: `
.composition-compact .template-page{padding:26px}
.composition-compact .brand-logo{max-height:36px;max-width:110px}
.composition-compact .document-title{font-size:22px}
.composition-compact .meta-strip,.composition-compact .parties{margin-top:12px}
.composition-compact .invoice-table{margin-top:12px;font-size:10px}`,
  dense: `
.composition-dense .meta-strip{background:none;border:1px solid #c9ced6}
.composition-dense .meta-strip .invo-head-wrap+.invo-head-wrap{border-left:1px solid #c9ced6}
.composition-dense .parties{gap:0;border:1px solid #c9ced6}
.composition-dense .party{background:none}
.composition-dense .party+.party{border-left:1px solid #c9ced6}
.composition-dense .invoice-table{font-size:10px}`,
  plain: `
.composition-plain .brand-tagline{display:none}
.composition-plain .template-header{padding-bottom:14px;border-bottom:2px solid var(--ink)}
.composition-plain .meta-strip,.composition-plain .party{background:none}
.composition-plain .party{padding:0}`,
  asymmetric: `
.composition-asymmetric .template-header{position:relative;overflow:hidden;padding:26px 28px;border-radius:22px;background:var(--soft)}
.composition-asymmetric .template-header::after{content:"";position:absolute;top:-46px;right:-46px;width:130px;height:130px;border-radius:50%;background:var(--accent);opacity:.9}
.composition-asymmetric .identity{position:relative;z-index:1;padding-right:40px}
.composition-asymmetric .party{border-radius:14px}`,
  sidebar: `
.composition-sidebar .template-page{display:grid;grid-template-columns:180px minmax(0,1fr);grid-template-rows:repeat(12,auto) minmax(0,1fr);column-gap:40px;padding:0 42px 0 0}
.composition-sidebar .template-page>*{grid-column:2}
.composition-sidebar .template-page>.template-header{grid-column:1;grid-row:1/14;display:block;padding:42px 18px;background:var(--accent-dark);color:#fff}
.composition-sidebar .template-page>.meta-strip{margin-top:42px}
.composition-sidebar .template-page>:last-child{margin-bottom:42px}
.composition-sidebar .template-header .brand-tagline,.composition-sidebar .template-header .brand-subtitle{color:rgba(255,255,255,.8)}
.composition-sidebar .identity{margin-top:28px;text-align:left}
.composition-sidebar .document-title{font-size:20px;color:#fff}
.composition-sidebar .document-status{background:rgba(255,255,255,.16);color:#fff}
.composition-sidebar .meta-strip{grid-template-columns:repeat(2,minmax(0,1fr))}
@media (max-width:600px){.composition-sidebar .template-page{display:block;padding:20px}.composition-sidebar .template-page>.template-header{margin:-20px -20px 16px;padding:20px}.composition-sidebar .template-page>.meta-strip{margin-top:16px}}`,
  receipt: `
.composition-receipt .invoice-container{max-width:650px}
.composition-receipt .template-header{grid-template-columns:minmax(0,1fr);text-align:center;padding-bottom:14px;border-bottom:1px dashed var(--ink)}
.composition-receipt .identity{text-align:center}
.composition-receipt .brand-logo{margin-left:auto;margin-right:auto}
.composition-receipt .meta-strip{grid-template-columns:repeat(2,minmax(0,1fr));background:none;border-bottom:1px dashed var(--ink)}
.composition-receipt .party{background:none;padding:0}
.composition-receipt .notes{border-top:1px dashed var(--ink)}`,
  technical: `
.composition-technical .template-page{border:2px solid #0f1b2d}
.composition-technical .template-header{margin:-42px -42px 0;padding:26px 42px;background:#0f1b2d;color:#fff}
.composition-technical .template-header .brand-tagline,.composition-technical .template-header .brand-subtitle{color:#b8c4d6}
.composition-technical .document-title{color:#fff}
.composition-technical .document-number{color:var(--soft)}
.composition-technical .document-status{background:var(--accent);color:var(--on-accent)}
.composition-technical .meta-strip{border:1px solid #0f1b2d}`,
  letterhead: `
.composition-letterhead .template-page{border-top:14px solid var(--accent-dark)}
.composition-letterhead .template-header{padding-bottom:18px;border-bottom:1px solid var(--accent)}
.composition-letterhead .brand-logo{max-width:260px;max-height:80px}
.composition-letterhead .brand-name{font-size:24px;letter-spacing:.03em}`,
};

const TABLE_CSS: Record<TableStyle, string> = {
  solid: `
.invoice-table thead th{background:var(--accent-dark);color:#fff}
.invoice-table tbody td{border-bottom:1px solid #e3e6ec}`,
  line: `
.invoice-table thead th{color:var(--accent-dark);border-top:2px solid var(--accent);border-bottom:2px solid var(--accent)}
.invoice-table tbody td{border-bottom:1px solid #e3e6ec}`,
  zebra: `
.invoice-table thead th{background:var(--accent);color:var(--on-accent)}
.invoice-table tbody tr:nth-child(even) td{background:var(--soft)}`,
  boxed: `
.invoice-table th,.invoice-table td{border:1px solid #c9ced6}
.invoice-table thead th{background:var(--accent-dark);color:#fff;border-color:var(--accent-dark)}`,
  dashed: `
.invoice-table thead th{color:var(--ink);border-top:1px dashed var(--ink);border-bottom:1px dashed var(--ink)}
.invoice-table tbody td{border-bottom:1px dashed #9aa1ad}`,
  tinted: `
.invoice-table thead th{background:var(--soft);color:var(--accent-dark);border-bottom:2px solid var(--accent)}
.invoice-table tbody td{border-bottom:1px solid var(--soft)}`,
};

/** The rule that sets a design's colour and font variables. */
export function designVariables(design: SalesDesign): string {
  return [
    `--accent:${design.accent}`,
    `--accent-dark:${design.accentDark}`,
    `--soft:${design.soft}`,
    `--ink:${design.ink}`,
    `--muted:${design.muted}`,
    `--on-accent:${textOn(design.accent)}`,
    `--font:${FONT_STACKS[design.font]}`,
    `--title-font:${FONT_STACKS[design.titleFont]}`,
  ].join(';');
}

/**
 * The tagline: a neutral label as it is; one that states a fact about the
 * business marked with what it needs (printed only when the company has it);
 * one no profile detail bears out left out.
 */
function tagline(design: SalesDesign): string {
  if (design.taglineNeeds === 'unsupported') return '';
  const needs = design.taglineNeeds === undefined ? '' : ` data-tallowen-needs="${escapeHtml(design.taglineNeeds)}"`;
  return `<div class="brand-tagline"${needs}>${escapeHtml(design.tagline)}</div>`;
}

/** The complete sample page of a design, with its markers. */
export function buildSalesDesignPage(design: SalesDesign): string {
  const e = escapeHtml;
  const css = [
    BASE_CSS.trim(),
    `.invoice-template--${design.key}{${designVariables(design)}}`,
    LAYOUT_CSS[design.layout].trim(),
    TABLE_CSS[design.table].trim(),
  ].join('\n');
  const bodyClass = `invoice-template invoice-template--${design.key} composition-${design.layout}${design.compact ? ' is-compact' : ''}`;
  const meta = (label: string, key: string, value: string) =>
    `<div class="invo-head-wrap"><span class="meta-label">${e(label)}</span><span class="meta-value" data-tallowen-field="${key}">${e(value)}</span></div>`;
  return `<!doctype html><html lang="en"><head>${SECURITY_POLICY_META}<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1"><title>${e(design.name)}</title>
<style>${css}</style></head>
<body class="${bodyClass}"><main class="invoice-container template-page">
<header class="template-header"><div class="brand"><img class="brand-logo" data-tallowen="logo" src="/logo.png" alt="Company logo">
${tagline(design)}<div class="brand-name" data-tallowen-field="company.name">Your Company</div>
<div class="brand-subtitle">${e(design.subtitle)}</div></div>
<div class="identity"><div class="document-title">${e(design.documentTitle)}</div>
<div class="document-number" data-tallowen-field="invoice.number">INV-2026-00001</div>
<div class="document-status" data-tallowen-field="invoice.status">Draft</div></div></header>
<section class="meta-strip">${meta(design.numberLabel, 'invoice.number', 'INV-2026-00001')}${meta(design.issueDateLabel, 'invoice.issueDate', '2026-08-24')}${meta(design.dueDateLabel, 'invoice.dueDate', '2026-09-23')}${meta('Currency', 'invoice.currency', 'MYR')}</section>
<section class="parties"><div class="party invoice-pay-content"><p class="party-label">${e(design.fromLabel)}</p><h2 class="party-name">Your Company</h2><p class="party-lines">Kuala Lumpur, Malaysia</p></div>
<div class="party invoice-to-content"><p class="party-label">${e(design.toLabel)}</p><h2 class="party-name">Bina Cipta Sdn. Bhd.</h2><p class="party-lines">Kuala Lumpur, Malaysia</p></div></section>
<section class="template-context" data-tallowen-visible-field="invoice.reference"><span class="context-label">${e(design.referenceLabel)}</span><span class="context-value" data-tallowen-field="invoice.reference">PO-2026-1042</span></section>
<table class="invoice-table"><thead><tr><th>${e(design.descriptionLabel)}</th><th>${e(design.quantityLabel)}</th><th>${e(design.rateLabel)}</th><th>${e(design.amountLabel)}</th></tr></thead>
<tbody><tr><td>Professional consulting</td><td>2</td><td>RM 250.00</td><td>RM 500.00</td></tr></tbody></table>
<section class="notes"><h3 class="notes-label">${e(design.notesLabel)}</h3><p class="add-info-desc">${e(design.sampleNotes)}</p></section>
</main></body></html>`;
}
