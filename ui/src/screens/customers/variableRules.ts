// The rules of the Variable form: the key a label suggests and the option lines.

/** The key a new Variable's label suggests: lower case, every run of other characters as "_", none at the ends. */
export function keyFromLabel(label: string): string {
  return label
    .toLowerCase()
    .replace(/[^a-z0-9]+/g, '_')
    .replace(/^_+|_+$/g, '');
}

/** The option lines trimmed, blank ones dropped. */
export function optionLines(text: string): string[] {
  return text
    .split('\n')
    .map((line) => line.trim())
    .filter((line) => line !== '');
}
