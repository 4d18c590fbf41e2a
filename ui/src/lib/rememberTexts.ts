/**
 * A pure function of one text that keeps its last answers: the documents a
 * screen renders repeat the same company texts (address, terms, bank details,
 * footer) in every render, and each reading of such a fragment parses it into
 * a document of its own.
 */
export function rememberTexts(answer: (text: string) => string, size = 64): (text: string) => string {
  const kept = new Map<string, string>();
  return (text) => {
    const known = kept.get(text);
    if (known !== undefined) return known;
    const result = answer(text);
    if (kept.size >= size) kept.delete(kept.keys().next().value as string);
    kept.set(text, result);
    return result;
  };
}
