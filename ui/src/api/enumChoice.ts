// A text the page got from a control (a select's value) as one of a closed
// list's texts, the lists being the contract's own.
import { enumTexts } from './generated/contract';

export type EnumName = keyof typeof enumTexts;
export type EnumText<E extends EnumName> = (typeof enumTexts)[E][number];

/** The text as a member of the enumeration, or null when it is none of its texts (case counts). */
export function enumChoice<E extends EnumName>(name: E, text: string): EnumText<E> | null {
  const texts: readonly string[] = enumTexts[name];
  return texts.includes(text) ? (text as EnumText<E>) : null;
}
