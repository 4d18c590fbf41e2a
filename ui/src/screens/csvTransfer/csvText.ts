// The panel's work on CSV text itself: the contact-variable columns the
// company lacks, the header rewrite that resolves them, and the template.
// Pure functions.

/** The columns of a customers file, in the order the program writes them. */
export const CUSTOMER_COLUMNS = [
  'customer_type',
  'first_name',
  'last_name',
  'display_name',
  'email',
  'phone',
  'address',
  'postal_code',
  'country_name',
  'country_code',
  'company',
  'job_title',
  'birthday',
  'preferred_language',
  'language_code',
  'tax_number',
  'currency_code',
  'lead_source',
  'consent_status',
  'payment_terms_days',
  'notes',
] as const;

const TEMPLATE_EXAMPLE = [
  'individual',
  'Aisyah',
  'Rahman',
  '',
  'aisyah@example.com',
  '+60123456789',
  '12 Jalan Example',
  '50450',
  'Malaysia',
  'MY',
  'Example Sdn. Bhd.',
  'Manager',
  '1990-05-10',
  'Malay',
  'ms',
  'TAX-001',
  'MYR',
  'Referral',
  'unknown',
  '30',
  'Example contact',
] as const;

export const BYTE_ORDER_MARK = '\uFEFF';
const VARIABLE_PREFIX = 'custom.';
const UNKNOWN_VARIABLE = 'Unknown Variable: ';

/** "create", "map:" + an existing key, or "reject"; absent while not chosen. */
export type VariableChoice = string;

/** The keys named by the rows' "Unknown Variable: key" messages, each once, in order of appearance. */
export function undefinedVariableKeys(rows: readonly { errors: readonly string[] }[]): string[] {
  const keys: string[] = [];
  for (const row of rows) {
    for (const message of row.errors) {
      if (!message.startsWith(UNKNOWN_VARIABLE)) continue;
      let key = message.slice(UNKNOWN_VARIABLE.length);
      if (key.endsWith('.')) key = key.slice(0, -1);
      if (!keys.includes(key)) keys.push(key);
    }
  }
  return keys;
}

/** "customer_tier" gives "Customer Tier". */
export function labelFromKey(key: string): string {
  return key
    .split('_')
    .map((part) => (part === '' ? part : part.charAt(0).toUpperCase() + part.slice(1)))
    .join(' ');
}

const quoted = (cell: string) => `"${cell.replaceAll('"', '""')}"`;

/** Splits a line at the delimiter outside double quotes; a doubled quote inside quotes is one quote. */
function splitHeader(line: string, delimiter: string): string[] {
  const cells: string[] = [];
  let cell = '';
  let inQuotes = false;
  for (let i = 0; i < line.length; i += 1) {
    const c = line.charAt(i);
    if (inQuotes) {
      if (c === '"' && line.charAt(i + 1) === '"') {
        cell += '"';
        i += 1;
      } else if (c === '"') {
        inQuotes = false;
      } else {
        cell += c;
      }
    } else if (c === '"') {
      inQuotes = true;
    } else if (c === delimiter) {
      cells.push(cell);
      cell = '';
    } else {
      cell += c;
    }
  }
  cells.push(cell);
  return cells;
}

/**
 * The text with its header line rewritten by the choices: a "custom." column
 * chosen "reject" becomes "ignored." + key, one chosen "map:" + other key
 * becomes "custom." + that key; every header cell is quoted. The rest of the
 * text, from the header's line break on, stays byte for byte; the new text
 * starts with a byte-order mark.
 */
export function rewriteHeader(text: string, choices: Readonly<Record<string, VariableChoice>>): string {
  const lineFeed = text.indexOf('\n');
  let end = lineFeed < 0 ? text.length : lineFeed;
  if (end > 0 && text.charAt(end - 1) === '\r') end -= 1;
  let header = text.slice(0, end);
  const rest = text.slice(end);
  if (header.startsWith(BYTE_ORDER_MARK)) header = header.slice(1);
  const delimiter = header.includes('\t') ? '\t' : ',';
  const cells = splitHeader(header, delimiter).map((cell) => {
    if (!cell.startsWith(VARIABLE_PREFIX)) return cell;
    const key = cell.slice(VARIABLE_PREFIX.length);
    const choice = choices[key];
    if (choice === 'reject') return `ignored.${key}`;
    if (choice !== undefined && choice.startsWith('map:')) return VARIABLE_PREFIX + choice.slice(4);
    return cell;
  });
  return BYTE_ORDER_MARK + cells.map(quoted).join(delimiter) + rest;
}

/** The template file: the customer columns and one per variable, one example row, every cell quoted, CRLF rows. */
export function templateText(variableKeys: readonly string[]): string {
  const header = [...CUSTOMER_COLUMNS, ...variableKeys.map((key) => VARIABLE_PREFIX + key)];
  const example = [...TEMPLATE_EXAMPLE, ...variableKeys.map(() => '')];
  return BYTE_ORDER_MARK + [header, example].map((row) => row.map(quoted).join(',') + '\r\n').join('');
}
