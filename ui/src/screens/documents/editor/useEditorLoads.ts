import { useEffect, type Dispatch } from 'react';
import { useLanguage } from '../../../i18n/useLanguage';
import { toIsoDate } from '../../../lib/format';
import { toastMessageFrom } from '../../../lib/toast';
import { loadContactGroups } from '../../customers/customerCommands';
import { loadCompanyProfile } from '../../settings/settingsCommands';
import { INVOICE_DESIGNS, QUOTE_DESIGNS } from '../../templates/salesDesigns';
import { loadTemplates } from '../../templates/templateCommands';
import { calculateDocument, documentNumberPreview, getDocument, loadLineTaxes, type DocumentKind } from '../documentCommands';
import type { EditorScreenEvent } from '../documentEditorReducer';
import { formFromDocument, newDocumentForm, preselectedTemplateId, type EditorForm, type TemplateChoice } from '../editorForm';

export const CALCULATION_DELAY_MS = 150;

/** The templates of the kind: the built-in designs in the catalogue's order, then the company's own; the designs alone when those cannot be read. */
async function loadTemplateChoices(companyId: string, kind: DocumentKind): Promise<TemplateChoice[]> {
  const stored = await loadTemplates(companyId, kind).catch(() => []);
  return [
    ...(kind === 'quote' ? QUOTE_DESIGNS : INVOICE_DESIGNS).map((design) => ({ id: design.id, name: design.name, builtIn: true })),
    ...stored.map((record) => ({ id: record.id, name: record.name, builtIn: false })),
  ];
}

/**
 * Opening: the company's profile and taxes, its templates of the kind and
 * the document when one is named, then the form they make; and the contact
 * groups a document can be made for. Answers after leaving are dropped.
 */
export function useEditorOpening(companyId: string, kind: DocumentKind, documentId: string | null, reset: (form: EditorForm) => void, dispatch: Dispatch<EditorScreenEvent>) {
  const { t } = useLanguage();
  useEffect(() => {
    if (companyId === '') return undefined;
    let gone = false;
    Promise.all([
      loadCompanyProfile(companyId).catch(() => null),
      loadLineTaxes(companyId),
      documentId === null ? Promise.resolve(null) : getDocument(companyId, kind, documentId),
      loadTemplateChoices(companyId, kind),
    ]).then(
      ([profile, lineTaxes, stored, choices]) => {
        if (gone) return;
        dispatch({ type: 'opened', loaded: { profile, taxes: lineTaxes }, document: stored, templates: choices });
        reset(
          stored === null
            ? { ...newDocumentForm(kind, toIsoDate(new Date()), profile, lineTaxes), templateId: preselectedTemplateId(kind, profile, choices) }
            : formFromDocument(stored),
        );
      },
      (error: unknown) => {
        if (!gone) dispatch({ type: 'openFailed', message: toastMessageFrom(error, t('documents.loadFailed')) });
      },
    );
    return () => {
      gone = true;
    };
  }, [companyId, kind, documentId, reset, t, dispatch]);

  useEffect(() => {
    if (companyId === '') return undefined;
    let gone = false;
    loadContactGroups(companyId).then(
      (groups) => {
        if (!gone) dispatch({ type: 'groupsLoaded', groups });
      },
      () => undefined,
    );
    return () => {
      gone = true;
    };
  }, [companyId, dispatch]);
}

/**
 * The figures a draft shows as it is typed: the live calculation, 150 ms
 * after its input (calcKey) last changed, older answers dropped; and the
 * number the next issue would take, while the document has none.
 */
export function useLiveFigures(calcKey: string | null, numberWanted: boolean, companyId: string, kind: DocumentKind, issueDate: string, dispatch: Dispatch<EditorScreenEvent>) {
  useEffect(() => {
    if (calcKey === null) return undefined;
    let stale = false;
    const timer = window.setTimeout(() => {
      calculateDocument(JSON.parse(calcKey)).then(
        (figures) => {
          if (!stale) dispatch({ type: 'calculated', calculation: { key: calcKey, figures } });
        },
        () => {
          if (!stale) dispatch({ type: 'calculated', calculation: null });
        },
      );
    }, CALCULATION_DELAY_MS);
    return () => {
      stale = true;
      window.clearTimeout(timer);
    };
  }, [calcKey, dispatch]);

  useEffect(() => {
    if (!numberWanted) return undefined;
    let stale = false;
    documentNumberPreview(companyId, kind, issueDate).then(
      (value) => {
        if (!stale) dispatch({ type: 'numberPreviewed', value });
      },
      () => {
        if (!stale) dispatch({ type: 'numberPreviewed', value: '' });
      },
    );
    return () => {
      stale = true;
    };
  }, [numberWanted, companyId, kind, issueDate, dispatch]);
}
