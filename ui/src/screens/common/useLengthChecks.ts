import { useState } from 'react';
import { useTexts } from '../../i18n/texts';
import { FIELD_TEXTS, lengthProblem } from './fieldRules';

export interface LengthLimit {
  /** Fewest characters, counted without surrounding spaces. */
  min?: number;
  max: number;
}

/**
 * Length checks of a form's text fields, run when the form is sent. A refused
 * field shows why below itself (`problems`, `describe`) and takes focus; once
 * refused, it is checked again as the user corrects it. Texts are never cut.
 */
export function useLengthChecks<Field extends string>(
  limits: Readonly<Record<Field, LengthLimit>>,
  idOf: (field: Field) => string,
) {
  const t = useTexts(FIELD_TEXTS);
  const [problems, setProblems] = useState<Partial<Record<Field, string>>>({});

  /** Checks `fields` of `values`; answers whether all are taken, focusing the first refused one. */
  const accept = (values: Readonly<Record<Field, string>>, fields: readonly Field[]): boolean => {
    const found: Partial<Record<Field, string>> = {};
    for (const field of fields) {
      const problem = lengthProblem(t, values[field], limits[field]);
      if (problem !== null) found[field] = problem;
    }
    setProblems(found);
    const first = fields.find((field) => found[field] !== undefined);
    if (first === undefined) return true;
    document.getElementById(idOf(first))?.focus();
    return false;
  };

  /** A refused field's new text, checked as it is typed. */
  const recheck = (field: string, text: string) => {
    if (!(field in problems)) return;
    const checked = field as Field;
    const problem = lengthProblem(t, text, limits[checked]);
    setProblems((current) => {
      const rest = { ...current };
      if (problem === null) delete rest[checked];
      else rest[checked] = problem;
      return rest;
    });
  };

  /** The attributes that tie a refused field to its reason. */
  const describe = (field: Field): { 'aria-invalid'?: true; 'aria-describedby'?: string } =>
    problems[field] === undefined ? {} : { 'aria-invalid': true, 'aria-describedby': `${idOf(field)}-error` };

  return { problems, accept, recheck, describe };
}
