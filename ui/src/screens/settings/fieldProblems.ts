// The fields of an autosaved form whose current text is refused: the form's
// status reads them, and each field frame shows its own reason.
import { createContext, useCallback, useContext, useMemo, useState } from 'react';

/** The fields of a form whose current text is refused, by field id. */
export interface FieldProblems {
  problems: Readonly<Record<string, string>>;
  report: (id: string, problem: string | null) => void;
}

export const FieldProblemsContext = createContext<FieldProblems | null>(null);

/** Holds the refused fields of a form; `any` tells whether one is refused now. */
export function useFieldProblems(): FieldProblems & { any: boolean } {
  const [problems, setProblems] = useState<Readonly<Record<string, string>>>({});
  const report = useCallback(
    (id: string, problem: string | null) =>
      setProblems((current) => {
        if ((current[id] ?? null) === problem) return current;
        const next = { ...current };
        if (problem === null) delete next[id];
        else next[id] = problem;
        return next;
      }),
    [],
  );
  return useMemo(() => ({ problems, report, any: Object.keys(problems).length > 0 }), [problems, report]);
}

/** The refusal of the field's own text, if any. */
export function useFieldProblem(id: string | undefined): string | null {
  const context = useContext(FieldProblemsContext);
  return id === undefined ? null : (context?.problems[id] ?? null);
}
