// The built-in designs of quotes and invoices: 31 invoice designs and 10
// quote designs, each a page composition, a line-table style, two font
// stacks, an accent colour and its labels.

export type SalesLayout =
  | 'standard'
  | 'classic'
  | 'split'
  | 'airy'
  | 'formal'
  | 'band'
  | 'editorial'
  | 'bold'
  | 'compact'
  | 'dense'
  | 'plain'
  | 'asymmetric'
  | 'sidebar'
  | 'receipt'
  | 'technical'
  | 'letterhead';

export type TableStyle = 'solid' | 'line' | 'zebra' | 'boxed' | 'dashed' | 'tinted';

export const FONT_STACKS = {
  sans: '"Inter","Segoe UI","Noto Sans",Arial,sans-serif',
  serif: 'Georgia,"Times New Roman","Noto Serif",serif',
  display: '"Avenir Next","Trebuchet MS","Segoe UI",sans-serif',
  mono: '"Cascadia Code","SFMono-Regular",Consolas,monospace',
} as const;

export type FontStack = keyof typeof FONT_STACKS;

export type TaglineNeed = 'company.taxNumber' | 'unsupported';

/** The taglines that state a fact about the business, and what each needs. */
const TAGLINE_NEEDS: Readonly<Record<string, TaglineNeed>> = {
  'tax-invoice': 'company.taxNumber',
  classic: 'unsupported',
};

/** One built-in design of a quote or invoice. */
export interface SalesDesign {
  key: string;
  /** The identifier in every list ("builtin:default", "quote:modern" ...). */
  id: string;
  name: string;
  description: string;
  accent: string;
  accentDark: string;
  soft: string;
  ink: string;
  muted: string;
  layout: SalesLayout;
  table: TableStyle;
  font: FontStack;
  titleFont: FontStack;
  tagline: string;
  /**
   * What the tagline states about the business and so needs before it is
   * printed: "company.taxNumber" (the company's tax registration), or
   * "unsupported" for a claim no profile detail bears out (never printed).
   * Absent for a neutral label, which always prints.
   */
  taglineNeeds?: TaglineNeed;
  referenceLabel: string;
  descriptionLabel: string;
  quantityLabel: string;
  rateLabel: string;
  amountLabel: string;
  compact: boolean;
  documentTitle: string;
  numberLabel: string;
  issueDateLabel: string;
  dueDateLabel: string;
  fromLabel: string;
  toLabel: string;
  notesLabel: string;
  subtitle: string;
  sampleNotes: string;
}

const INK = '#171b24';
const MUTED = '#69707d';

// --- colours -----------------------------------------------------------------------

type Rgb = [number, number, number];

function rgbOf(hex: string): Rgb {
  const value = Number.parseInt(hex.slice(1), 16);
  return [(value >> 16) & 255, (value >> 8) & 255, value & 255];
}

function hexOf([red, green, blue]: Rgb): string {
  return `#${[red, green, blue].map((part) => Math.round(part).toString(16).padStart(2, '0')).join('')}`;
}

function mix(color: Rgb, toward: Rgb, share: number): Rgb {
  return [0, 1, 2].map((index) => color[index]! + (toward[index]! - color[index]!) * share) as Rgb;
}

function luminance([red, green, blue]: Rgb): number {
  const channel = (value: number) => {
    const scaled = value / 255;
    return scaled <= 0.03928 ? scaled / 12.92 : ((scaled + 0.055) / 1.055) ** 2.4;
  };
  return 0.2126 * channel(red) + 0.7152 * channel(green) + 0.0722 * channel(blue);
}

/** The contrast ratio of two colours (1 to 21). */
export function contrastRatio(first: string, second: string): number {
  const [light, dark] = [luminance(rgbOf(first)), luminance(rgbOf(second))].sort((a, b) => b - a) as [number, number];
  return (light + 0.05) / (dark + 0.05);
}

/** The accent darkened until white text on it reads (contrast 4.5 or more). */
function darkAccent(accent: string): string {
  let color = mix(rgbOf(accent), [0, 0, 0], 0.18);
  while (contrastRatio('#ffffff', hexOf(color)) < 4.5) color = mix(color, [0, 0, 0], 0.12);
  return hexOf(color);
}

/** The accent faded almost to white: the soft tint of panels. */
function softTint(accent: string): string {
  return hexOf(mix(rgbOf(accent), [255, 255, 255], 0.91));
}

/** White or ink, whichever reads better on a ground of `color`. */
export function textOn(color: string): string {
  return contrastRatio('#ffffff', color) >= contrastRatio(INK, color) ? '#ffffff' : INK;
}

// --- the catalogue ---------------------------------------------------------------------

type Row = [
  key: string,
  name: string,
  layout: SalesLayout,
  table: TableStyle,
  font: FontStack,
  titleFont: FontStack,
  documentTitle: string,
  compact: boolean,
  accent: string,
];

type Labels = [
  tagline: string,
  referenceLabel: string,
  descriptionLabel: string,
  quantityLabel: string,
  rateLabel: string,
  amountLabel: string,
];

const INVOICE_ROWS: Row[] = [
  ['default', 'Default', 'standard', 'solid', 'sans', 'sans', 'INVOICE', false, '#ff625f'],
  ['classic', 'Classic', 'classic', 'solid', 'serif', 'serif', 'INVOICE', false, '#173a6b'],
  ['modern', 'Modern', 'split', 'tinted', 'sans', 'display', 'INVOICE', false, '#087f78'],
  ['minimal', 'Minimal', 'airy', 'line', 'sans', 'sans', 'INVOICE', false, '#27272a'],
  ['professional', 'Professional', 'formal', 'boxed', 'sans', 'serif', 'INVOICE', false, '#21458a'],
  ['corporate', 'Corporate', 'band', 'zebra', 'sans', 'sans', 'INVOICE', false, '#166534'],
  ['elegant', 'Elegant', 'editorial', 'line', 'serif', 'serif', 'INVOICE', false, '#a56a16'],
  ['bold', 'Bold', 'bold', 'solid', 'sans', 'sans', 'INVOICE', false, '#f5c400'],
  ['compact', 'Compact', 'compact', 'boxed', 'sans', 'sans', 'INVOICE', true, '#0f3b70'],
  ['detailed', 'Detailed', 'dense', 'zebra', 'sans', 'sans', 'INVOICE', true, '#08788b'],
  ['simple', 'Simple', 'plain', 'line', 'sans', 'sans', 'INVOICE', false, '#3f3f46'],
  ['clean-business', 'Clean Business', 'standard', 'tinted', 'sans', 'sans', 'INVOICE', false, '#1d4ed8'],
  ['creative', 'Creative', 'asymmetric', 'solid', 'display', 'serif', 'INVOICE', false, '#ec4f76'],
  ['freelancer', 'Freelancer', 'sidebar', 'line', 'sans', 'sans', 'INVOICE', false, '#171717'],
  ['service-invoice', 'Service Invoice', 'band', 'tinted', 'sans', 'display', 'SERVICE INVOICE', false, '#2f7d32'],
  ['product-invoice', 'Product Invoice', 'split', 'boxed', 'sans', 'sans', 'PRODUCT INVOICE', false, '#0d63c7'],
  ['retail-invoice', 'Retail Invoice', 'receipt', 'dashed', 'mono', 'sans', 'RETAIL INVOICE', true, '#c64f0a'],
  ['contractor-invoice', 'Contractor Invoice', 'bold', 'boxed', 'sans', 'sans', 'CONTRACTOR INVOICE', false, '#f4c20d'],
  ['consulting-invoice', 'Consulting Invoice', 'formal', 'zebra', 'sans', 'serif', 'CONSULTING INVOICE', false, '#0e7381'],
  ['agency-invoice', 'Agency Invoice', 'asymmetric', 'tinted', 'display', 'sans', 'AGENCY INVOICE', false, '#6338a8'],
  ['it-software-invoice', 'IT / Software Invoice', 'technical', 'solid', 'mono', 'sans', 'SOFTWARE INVOICE', false, '#1464d2'],
  ['photography-invoice', 'Photography Invoice', 'editorial', 'line', 'sans', 'serif', 'PHOTOGRAPHY INVOICE', false, '#18181b'],
  ['legal-invoice', 'Legal Invoice', 'letterhead', 'boxed', 'serif', 'serif', 'LEGAL INVOICE', false, '#17365d'],
  ['medical-healthcare-invoice', 'Medical / Healthcare Invoice', 'band', 'tinted', 'sans', 'display', 'HEALTHCARE INVOICE', false, '#0591a6'],
  ['hospitality-invoice', 'Hospitality Invoice', 'sidebar', 'zebra', 'serif', 'serif', 'HOSPITALITY INVOICE', false, '#9a4c1d'],
  ['automotive-invoice', 'Automotive Invoice', 'technical', 'boxed', 'sans', 'sans', 'AUTOMOTIVE INVOICE', false, '#c8232c'],
  ['construction-invoice', 'Construction Invoice', 'dense', 'solid', 'sans', 'sans', 'CONSTRUCTION INVOICE', true, '#ef6c1a'],
  ['international-invoice', 'International Invoice', 'dense', 'boxed', 'sans', 'sans', 'INTERNATIONAL INVOICE', true, '#0756a3'],
  ['tax-invoice', 'Tax Invoice', 'formal', 'zebra', 'sans', 'sans', 'TAX INVOICE', false, '#177036'],
  ['quotation-style-invoice', 'Quotation-Style Invoice', 'split', 'tinted', 'sans', 'display', 'INVOICE / QUOTATION', false, '#6338a8'],
  ['letterhead-invoice', 'Letterhead Invoice', 'letterhead', 'solid', 'serif', 'serif', 'INVOICE', false, '#163c6c'],
];

const INVOICE_LABELS: Record<string, Labels> = {
  default: ['Business invoice', 'Customer reference', 'Description', 'Qty', 'Rate', 'Amount'],
  classic: ['Established business', 'Purchase order / reference', 'Item description', 'Qty', 'Unit price', 'Amount'],
  modern: ['Clear billing', 'Project / reference', 'Work delivered', 'Qty', 'Rate', 'Total'],
  minimal: ['Invoice', 'Reference', 'Description', 'Qty', 'Price', 'Total'],
  professional: ['Professional services', 'Engagement reference', 'Professional service', 'Units', 'Rate', 'Fee'],
  corporate: ['Corporate accounts', 'Account / PO reference', 'Goods or services', 'Qty', 'Unit price', 'Net amount'],
  elegant: ['Private accounts', 'Client reference', 'Description', 'Qty', 'Unit fee', 'Amount'],
  bold: ['Built to stand out', 'Job / order reference', 'Item description', 'Qty', 'Unit price', 'Amount'],
  compact: ['Compact statement', 'Reference', 'Item / description', 'Qty', 'Price', 'Total'],
  detailed: ['Detailed account', 'Order / account reference', 'Item / SKU & description', 'Quantity', 'Unit price', 'Line total'],
  simple: ['Invoice', 'Reference', 'Description', 'Qty', 'Price', 'Amount'],
  'clean-business': ['Business accounts', 'PO / customer reference', 'Description', 'Qty', 'Unit price', 'Amount'],
  creative: ['Creative work', 'Campaign / project', 'Creative deliverable', 'Qty', 'Fee', 'Amount'],
  freelancer: ['Independent services', 'Project reference', 'Service description', 'Hours', 'Hourly rate', 'Fee'],
  'service-invoice': ['Services rendered', 'Service period / reference', 'Service', 'Hours', 'Rate', 'Fee'],
  'product-invoice': ['Goods supplied', 'Order / shipping reference', 'SKU / product description', 'Qty', 'Unit price', 'Amount'],
  'retail-invoice': ['Sales receipt', 'Order / receipt reference', 'Item', 'Qty', 'Price', 'Total'],
  'contractor-invoice': ['Labor and materials', 'Job / site reference', 'Labor / material', 'Units', 'Rate', 'Amount'],
  'consulting-invoice': ['Advisory services', 'Engagement / project', 'Consulting service', 'Hours', 'Rate', 'Fee'],
  'agency-invoice': ['Project and retainer billing', 'Campaign / milestone', 'Deliverable / milestone', 'Qty', 'Fee', 'Amount'],
  'it-software-invoice': ['Licensing and technical services', 'Service period / PO', 'Service / license', 'Term / qty', 'Unit price', 'Amount'],
  'photography-invoice': ['Sessions, packages and licensing', 'Session / project', 'Package / licensing service', 'Qty', 'Fee', 'Amount'],
  'legal-invoice': ['Professional legal services', 'Matter / client reference', 'Professional service', 'Hours', 'Rate', 'Fee'],
  'medical-healthcare-invoice': ['Services and treatments', 'Patient / visit reference', 'Service / treatment', 'Units', 'Charge', 'Amount'],
  'hospitality-invoice': ['Stay, catering and events', 'Booking / event reference', 'Accommodation / service', 'Nights / qty', 'Rate', 'Amount'],
  'automotive-invoice': ['Parts and labor', 'Vehicle / job reference', 'Part / labor description', 'Qty / hrs', 'Rate', 'Amount'],
  'construction-invoice': ['Progress, labor and materials', 'Project / contract reference', 'Stage / material / labor', 'Progress / qty', 'Rate', 'Claim amount'],
  'international-invoice': ['Cross-border trade', 'Shipping / order reference', 'Item / customs description', 'Qty', 'Unit price', 'Amount'],
  'tax-invoice': ['Registered tax document', 'Tax / PO reference', 'Taxable goods / services', 'Qty', 'Rate', 'Taxable amount'],
  'quotation-style-invoice': ['Consistent document suite', 'Quote / project reference', 'Scope / deliverable', 'Qty', 'Rate', 'Amount'],
  'letterhead-invoice': ['Formal company stationery', 'Reference', 'Description', 'Qty', 'Unit price', 'Amount'],
};

const DESCRIPTIONS: Record<string, string> = {
  default: 'Balanced everyday invoice with a coral accent rule.',
  classic: 'Bordered, formal layout with a ruled header and boxed parties.',
  modern: 'Two-column header with a teal identity panel.',
  minimal: 'Wide margins, light title and quiet rules.',
  professional: 'Dark header band and a boxed summary strip for service firms.',
  corporate: 'Full-width green band with striped line rows.',
  elegant: 'Centred editorial header set in serif type.',
  bold: 'Dark header band, heavy title and a yellow number chip.',
  compact: 'Tight spacing that fits long item lists on fewer pages.',
  detailed: 'Ruled four-column summary grid with dense line rows.',
  simple: 'Plain layout with an ink rule and no panel backgrounds.',
  'clean-business': 'Standard business layout with tinted line headings.',
  creative: 'Rounded soft header with a playful accent shape.',
  freelancer: 'Dark sidebar with your brand beside the work.',
  'service-invoice': 'Green header band for services rendered.',
  'product-invoice': 'Split header and boxed rows for goods supplied.',
  'retail-invoice': 'Narrow receipt-style page with dashed rules.',
  'contractor-invoice': 'High-contrast band for labor and materials.',
  'consulting-invoice': 'Formal band and striped rows for advisory work.',
  'agency-invoice': 'Rounded header for project and retainer billing.',
  'it-software-invoice': 'Technical navy band with monospaced details.',
  'photography-invoice': 'Centred serif header for sessions and licensing.',
  'legal-invoice': 'Letterhead stationery with boxed fee rows.',
  'medical-healthcare-invoice': 'Calm teal band for services and treatments.',
  'hospitality-invoice': 'Warm sidebar layout for stays and events.',
  'automotive-invoice': 'Technical band with boxed parts and labor.',
  'construction-invoice': 'Dense grid for progress claims and materials.',
  'international-invoice': 'Dense boxed layout for cross-border trade.',
  'tax-invoice': 'Formal layout that puts registration details first.',
  'quotation-style-invoice': 'Matches the proposal designs for a consistent suite.',
  'letterhead-invoice': 'Formal company stationery with a heavy top rule.',
  'quote-classic': 'Formal quotation with a ruled header and boxed parties.',
  'quote-modern': 'Two-column proposal with a teal identity panel.',
  'quote-minimal': 'Simple estimate with wide margins and quiet rules.',
  'quote-professional': 'Dark header band for professional service proposals.',
  'quote-corporate': 'Green band and striped rows for commercial offers.',
  'quote-creative': 'Rounded soft header for ideas, scope and investment.',
  'quote-service': 'Sidebar estimate for services and retainers.',
  'quote-product': 'Dense grid for products and supply.',
  'quote-contractor': 'High-contrast bid for labor, materials and stages.',
  'quote-letterhead': 'Formal company quotation on letterhead stationery.',
};

type QuoteRow = [key: string, name: string, id: string, layout: SalesLayout, table: TableStyle, font: FontStack, titleFont: FontStack, accent: string, ...labels: Labels];

const QUOTE_ROWS: QuoteRow[] = [
  ['quote-classic', 'Classic Quote', 'builtin:default', 'classic', 'solid', 'serif', 'serif', '#1f497d', 'Formal quotation', 'Customer enquiry / reference', 'Proposed item or service', 'Qty', 'Unit price', 'Quoted amount'],
  ['quote-modern', 'Modern Proposal', 'quote:modern', 'split', 'tinted', 'sans', 'display', '#0f766e', 'Commercial proposal', 'Opportunity / project', 'Deliverable', 'Qty', 'Rate', 'Estimate'],
  ['quote-minimal', 'Minimal Estimate', 'quote:minimal', 'airy', 'line', 'sans', 'sans', '#27272a', 'Simple estimate', 'Reference', 'Scope', 'Qty', 'Rate', 'Amount'],
  ['quote-professional', 'Professional Quote', 'quote:professional', 'formal', 'boxed', 'sans', 'serif', '#244b87', 'Professional services proposal', 'Engagement reference', 'Proposed service', 'Units', 'Professional fee', 'Fee'],
  ['quote-corporate', 'Corporate Proposal', 'quote:corporate', 'band', 'zebra', 'sans', 'sans', '#166534', 'Corporate commercial offer', 'Tender / RFQ reference', 'Goods or services offered', 'Qty', 'Unit price', 'Net amount'],
  ['quote-creative', 'Creative Pitch', 'quote:creative', 'asymmetric', 'tinted', 'display', 'serif', '#d9467c', 'Ideas, scope and investment', 'Campaign / brief', 'Creative deliverable', 'Qty', 'Fee', 'Investment'],
  ['quote-service', 'Service Estimate', 'quote:service', 'sidebar', 'line', 'sans', 'sans', '#2563eb', 'Services and retainers', 'Service period / project', 'Service scope', 'Hours', 'Hourly rate', 'Estimated fee'],
  ['quote-product', 'Product Quote', 'quote:product', 'dense', 'boxed', 'sans', 'sans', '#c2410c', 'Products and supply', 'RFQ / order reference', 'SKU / product description', 'Qty', 'Unit price', 'Line total'],
  ['quote-contractor', 'Contractor Bid', 'quote:contractor', 'bold', 'boxed', 'sans', 'sans', '#f4c20d', 'Project bid', 'Site / job reference', 'Labor, material or stage', 'Units', 'Rate', 'Bid amount'],
  ['quote-letterhead', 'Letterhead Quote', 'quote:letterhead', 'letterhead', 'solid', 'serif', 'serif', '#5b3a8a', 'Formal company quotation', 'Reference', 'Description', 'Qty', 'Unit price', 'Quoted total'],
];

const INVOICE_DEFAULT_LABELS = {
  documentTitle: 'INVOICE',
  numberLabel: 'Invoice number',
  issueDateLabel: 'Issue date',
  dueDateLabel: 'Due date',
  fromLabel: 'Bill from',
  toLabel: 'Bill to',
  notesLabel: 'Notes',
  subtitle: 'Professional billing document',
  sampleNotes: 'Thank you for your business.',
};

const QUOTE_LABELS = {
  documentTitle: 'QUOTE',
  numberLabel: 'Quote number',
  issueDateLabel: 'Prepared date',
  dueDateLabel: 'Valid until',
  fromLabel: 'Prepared by',
  toLabel: 'Prepared for',
  notesLabel: 'Proposal notes',
  subtitle: 'Professional commercial proposal',
  sampleNotes: 'Thank you for considering this proposal.',
};

function colours(key: string, accent: string) {
  if (key === 'default') return { accent, accentDark: '#cf4544', soft: '#fff0ec', ink: INK, muted: MUTED };
  return { accent, accentDark: darkAccent(accent), soft: softTint(accent), ink: INK, muted: MUTED };
}

function labelFields([tagline, referenceLabel, descriptionLabel, quantityLabel, rateLabel, amountLabel]: Labels) {
  return { tagline, referenceLabel, descriptionLabel, quantityLabel, rateLabel, amountLabel };
}

/** The 31 invoice designs in catalogue order. */
export const INVOICE_DESIGNS: readonly SalesDesign[] = INVOICE_ROWS.map(
  ([key, name, layout, table, font, titleFont, documentTitle, compact, accent]) => ({
    key,
    id: `builtin:${key}`,
    name,
    description: DESCRIPTIONS[key] ?? '',
    ...colours(key, accent),
    layout,
    table,
    font,
    titleFont,
    ...labelFields(INVOICE_LABELS[key]!),
    ...(TAGLINE_NEEDS[key] === undefined ? {} : { taglineNeeds: TAGLINE_NEEDS[key] }),
    compact,
    ...INVOICE_DEFAULT_LABELS,
    documentTitle,
  }),
);

/** The 10 quote designs in catalogue order. */
export const QUOTE_DESIGNS: readonly SalesDesign[] = QUOTE_ROWS.map(
  ([key, name, id, layout, table, font, titleFont, accent, ...labels]) => ({
    key,
    id,
    name,
    description: DESCRIPTIONS[key] ?? '',
    ...colours(key, accent),
    layout,
    table,
    font,
    titleFont,
    ...labelFields(labels),
    compact: key === 'quote-product',
    ...QUOTE_LABELS,
  }),
);
