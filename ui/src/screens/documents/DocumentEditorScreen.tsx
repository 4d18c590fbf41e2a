import { useCallback, useEffect, useId, useReducer, useRef, type KeyboardEvent } from 'react';
import { isDesktopRuntime } from '../../api/invoke';
import { fieldRules } from '../../api/generated/contract';
import { useApp } from '../../app/appContext';
import type { MessageKey } from '../../i18n/catalog';
import { useTexts } from '../../i18n/texts';
import { useLanguage } from '../../i18n/useLanguage';
import { ENTRY_DATE_MAX, ENTRY_DATE_MIN, isEntryDate } from '../../lib/entryDate';
import { focusIfLost } from '../../lib/focus';
import { formatCurrency } from '../../lib/format';
import { toastMessageFrom } from '../../lib/toast';
import { useAutosave } from '../../lib/useAutosave';
import { useNewInvoiceGuard } from '../../shell/newInvoiceGuard';
import { PageError } from '../common/Alerts';
import { useEmailReadiness } from '../integrations/useEmailReadiness';
import { listPriceOffers } from '../productEditor';
import {
  duplicateDocument,
  findCustomerByName,
  saveDocumentDraft,
  voidInvoice,
  type CustomerChoice,
  type DocumentKind,
  type ItemChoice,
} from './documentCommands';
import {
  billFromOf,
  editDocumentForm,
  editorScreenReducer,
  emailDocumentOf,
  INITIAL_EDITOR_STATE,
  printedFigures,
  type FormEdit,
} from './documentEditorReducer';
import { storedCalculation } from './documentRecords';
import { BillToPanel } from './editor/BillToPanel';
import { EditorDialogs } from './editor/EditorDialogs';
import { EditorHeading, EditorLoading } from './editor/EditorHeading';
import { FormTextField, type EditorView } from './editor/EditorFields';
import { LineTable } from './editor/LineTable';
import { PresentationPanel } from './editor/PresentationPanel';
import { TotalsPanel } from './editor/TotalsPanel';
import { useDocumentActions } from './editor/useDocumentActions';
import { useEditorOpening, useLiveFigures } from './editor/useEditorLoads';
import { useProblemText } from './editor/useProblemText';
import {
  calculationInput,
  canAutosave,
  chopAction,
  draftInput,
  formAfterSave,
  formProblems,
  groupDraftInput,
  hasProblems,
  isCurrencyCode,
  mergeSavedForm,
  statusActions,
  type EditorForm,
} from './editorForm';
import { EDITOR_TEXTS } from './editorTexts';
import './documentEditor.css';

export interface DocumentEditorScreenProps {
  kind: DocumentKind;
  /** The document to open; null for a new one. */
  documentId: string | null;
  onClose: () => void;
  /** Shows another document instead (a duplicate, the invoice a quote became). */
  onOpenDocument: (kind: DocumentKind, documentId: string) => void;
}

export const AUTOSAVE_DELAY_MS = 750;
export { CALCULATION_DELAY_MS } from './editor/useEditorLoads';

const SAVE_STATE_KEYS: Record<string, MessageKey> = {
  saving: 'documents.saving',
  saved: 'documents.saved',
  error: 'documents.saveError',
  waiting: 'documents.unsaved',
  idle: 'documents.ready',
};

/** The fields of the form beside which a save's refusal naming them is said. */
const FORM_FIELDS_SAID_BESIDE = ['issueDate', 'dueDate'] as const;

/** The field a validation refusal names, if any. */
function namedField(error: unknown): string | null {
  if (typeof error !== 'object' || error === null) return null;
  const { code, field } = error as { code?: unknown; field?: unknown };
  return code === 'validation' && typeof field === 'string' && field !== '' ? field : null;
}

/**
 * One quote or invoice: a draft is edited in place with a live calculation
 * from the program's calculator and saved as the user types (one save at a
 * time); an issued document is shown read-only with the actions of its
 * status. The form changes only through editDocumentForm, the screen's own
 * state only through editorScreenReducer.
 */
export function DocumentEditorScreen({ kind, documentId, onClose, onOpenDocument }: DocumentEditorScreenProps) {
  const { bootstrap } = useApp();
  const { t, intlLocale } = useLanguage();
  const own = useTexts(EDITOR_TEXTS);
  const ids = useId();
  const companyId = bootstrap?.activeCompanyId ?? '';
  const [state, dispatch] = useReducer(editorScreenReducer, INITIAL_EDITOR_STATE);
  const { loaded, document, busy, recipient, groupId } = state;
  const email = useEmailReadiness(companyId);
  const taxes = loaded?.taxes ?? [];
  const editable = loaded !== null && (document === null || document.status === 'draft');

  const autosave = useAutosave<EditorForm>({
    delay: AUTOSAVE_DELAY_MS,
    canSave: (value) => editable && recipient === 'contact' && canAutosave(value, companyId, taxes),
    save: async (value) => {
      let sending = value;
      // A typed name that some customer already bears names that customer:
      // saving never makes a second customer of the same name.
      if (value.customer.id === null) {
        const existing = await findCustomerByName(companyId, value.customer.name);
        if (existing !== null) sending = { ...value, customer: { ...value.customer, id: existing.id } };
      }
      const input = draftInput(sending, companyId, taxes);
      if (input === null) throw { code: 'validation', message: own('incomplete') };
      const saved = await saveDocumentDraft(input);
      dispatch({ type: 'saved', document: saved });
      return formAfterSave(sending, saved);
    },
    merge: mergeSavedForm,
    onError: (error) => dispatch({ type: 'saveFailed', message: toastMessageFrom(error, own('draftFailed')), field: namedField(error) }),
  });
  const form = autosave.value;
  const { reset, update, flush } = autosave;
  const edit = useCallback((change: FormEdit) => update((current) => editDocumentForm(current, change)), [update]);

  useEditorOpening(companyId, kind, documentId, reset, dispatch);
  const calcInput = form !== null && editable ? calculationInput(form, taxes) : null;
  const calcKey = calcInput === null ? null : JSON.stringify(calcInput);
  const issueDate = form?.issueDate ?? '';
  useLiveFigures(calcKey, editable && companyId !== '' && isEntryDate(issueDate), companyId, kind, issueDate, dispatch);

  // Hiding the page saves what is unsaved.
  useEffect(() => {
    const save = () => flush();
    const onVisibility = () => {
      if (window.document.visibilityState === 'hidden') flush();
    };
    window.addEventListener('pagehide', save);
    window.document.addEventListener('visibilitychange', onVisibility);
    return () => {
      window.removeEventListener('pagehide', save);
      window.document.removeEventListener('visibilitychange', onVisibility);
    };
  }, [flush]);

  const { headingActionsRef, leave, close, leaveAnyway, act, runStatusAction, createForGroup, saveNow, openPreview } = useDocumentActions({
    companyId, kind, state, form, editable, taxes, emailReady: email.ready, autosave, edit, dispatch, onClose, onOpenDocument,
  });
  // A new invoice asked for from the shell takes this document's place as closing would.
  useNewInvoiceGuard((proceed) => void leave(proceed));

  // The editor shown in place of the list (or of another document) takes the
  // focus that the list's button had, never leaving it on the page body: its
  // heading (while a stored document loads, its close button), and the
  // heading again when the loaded editor replaces the loading one.
  const landingRef = useRef<HTMLElement | null>(null);
  const landOn = (element: HTMLElement | null) => {
    landingRef.current = element;
  };
  const landed = useRef<HTMLElement | null>(null);
  useEffect(() => {
    const target = landingRef.current;
    if (target === null || target === landed.current) return;
    landed.current = target;
    focusIfLost(target);
  });

  const currency = form !== null && isCurrencyCode(form.currencyCode) ? form.currencyCode : (loaded?.profile?.currencyCode ?? 'MYR');
  const problemText = useProblemText(currency);

  if (state.loadError !== null || form === null || loaded === null) {
    const newTitle = documentId === null ? t(kind === 'quote' ? 'documents.newQuote' : 'documents.newInvoice') : null;
    return <EditorLoading newTitle={newTitle} loadError={state.loadError} titleRef={landOn} onClose={onClose} />;
  }

  const money = (minorUnits: number) => formatCurrency({ minorUnits, currencyCode: currency }, intlLocale);
  // Read-only documents show their stored figures; drafts the live calculation,
  // with the stored totals (not line amounts) while there is none.
  const live = calcKey !== null && state.calculation?.key === calcKey ? state.calculation.figures : null;
  const figures = live ?? (document === null ? null : storedCalculation(document));
  const printed = printedFigures(editable, live, form, taxes, document);
  const lineAmounts = editable && live === null ? [] : (printed?.lineAmounts ?? []);
  const canDraft = draftInput(form, companyId, taxes) !== null;
  const problems = editable ? formProblems(form, taxes) : { fields: {}, lines: {} };
  /** Why Save and Issue wait, while the edits cannot form a draft. */
  const draftBlocker = (): string | null => {
    if (canDraft || !editable || recipient !== 'contact') return null;
    if (hasProblems(problems)) return own('fixFields');
    if (form.customer.id === null && form.customer.name.trim() === '') return own('needCustomer');
    if (form.lines.some((line) => line.description.trim() === '')) return own('needDescription');
    return null;
  };
  // The customer chosen in this session, when the invoice is in another currency than theirs.
  const chosenCustomer = form.customer.id === null ? undefined : state.chosenCustomers[form.customer.id];
  const customerCurrency =
    kind === 'invoice' && chosenCustomer !== undefined && isCurrencyCode(chosenCustomer.currencyCode) && isCurrencyCode(form.currencyCode) && chosenCustomer.currencyCode !== form.currencyCode
      ? chosenCustomer
      : null;
  const groupMode = editable && recipient === 'group';
  const status = document?.status ?? null;
  const actions = statusActions(kind, status);
  const blocker = autosave.status === 'waiting' ? draftBlocker() : null;
  // A failed save that named a field of the form is said beside that field
  // (until the next edit); any other in the banner.
  const failedSave = autosave.status === 'error' ? state.saveError : null;
  const failedField = failedSave !== null && failedSave.field !== null && (FORM_FIELDS_SAID_BESIDE as readonly string[]).includes(failedSave.field) ? failedSave : null;
  const banner = state.actionError ?? (failedField === null ? (failedSave?.message ?? null) : null);
  const fieldId = (name: string) => `${ids}-${name}`;
  const view: EditorView = { kind, companyId, form, editable, taxes, currency, money, problems, problemText, failedField, fieldId, edit };

  const onEditorKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    if (event.key === 'Enter' && (event.ctrlKey || event.metaKey) && editable && !groupMode && actions.includes('issue') && canDraft && !busy) {
      event.preventDefault();
      runStatusAction('issue');
    }
  };

  const chooseItem = (key: string, item: ItemChoice) => {
    edit({ type: 'chooseItem', key, item, currency, taxes });
    if (!editable || !isDesktopRuntime()) return;
    // In the program the item's product offers its prices in force for the
    // document: a single one goes on the line at once; among several, or
    // when none is found, the user chooses (the chooser says why).
    const choose = () => dispatch({ type: 'choosePrice', choice: { lineKey: key, itemId: item.id } });
    listPriceOffers(companyId, item.id, form.currencyCode, form.issueDate).then((offers) => {
      const [only] = offers;
      if (offers.length === 1 && only !== undefined) edit({ type: 'applyPrice', key, offer: only, forItem: item.id });
      else choose();
    }, choose);
  };

  const chooseCustomer = (customer: CustomerChoice | undefined) => {
    if (customer !== undefined) dispatch({ type: 'customerChosen', customer });
    edit({ type: 'chooseCustomer', customer });
  };

  const billFrom = billFromOf(document, loaded.profile);
  return (
    <div className="page document-editor" data-kind={kind} onKeyDown={onEditorKeyDown}>
      <EditorHeading
        title={document?.number ?? t(kind === 'quote' ? 'documents.newQuote' : 'documents.newInvoice')}
        saveState={editable ? (blocker ?? t(SAVE_STATE_KEYS[autosave.status] ?? 'documents.ready')) : ''}
        status={status}
        busy={busy}
        stored={document !== null}
        editable={editable}
        canEmail={document !== null && email.ready && document.status !== 'draft' && document.status !== 'void' && (document.customerEmail ?? '').trim() !== ''}
        groupMode={groupMode}
        canGroup={groupId !== '' && groupDraftInput(form, companyId, taxes) !== null}
        canDraft={canDraft}
        actions={actions}
        titleRef={landOn}
        actionsRef={headingActionsRef}
        onClose={() => void close()}
        onPreview={(exporting) => void openPreview(exporting)}
        onEmail={() => document !== null && dispatch({ type: 'emailing', emailing: { documents: [emailDocumentOf(document)], closeAfter: false } })}
        onDuplicate={() => void act(t('documents.duplicate'), (target) => duplicateDocument(companyId, kind, target), (copy) => onOpenDocument(kind, copy.id))}
        onCreateForGroup={(issued) => void createForGroup(issued)}
        onSave={() => void saveNow()}
        onStatusAction={runStatusAction}
      />

      <PageError message={banner} />

      <div className="editor-layout">
        <section className="module-surface document-canvas" aria-labelledby={fieldId('details')}>
          <h2 id={fieldId('details')} className="sr-only">
            {own('details')}
          </h2>
          <div className="canvas-header">
            <img className="canvas-logo" src={billFrom.logo} alt={billFrom.name} />
            <strong className="canvas-kind">{t(kind === 'quote' ? 'documents.quote' : 'documents.invoice')}</strong>
            <span className="canvas-number">{document?.number ?? ((isEntryDate(issueDate) && state.numberPreview) || t('documents.assignedOnIssue'))}</span>
          </div>
          {document?.sourceQuoteId !== null && document?.sourceQuoteId !== undefined && <p className="canvas-note">{t('documents.convertedFrom')}</p>}

          <BillToPanel
            view={view}
            billFrom={billFrom}
            recipient={recipient}
            groupId={groupId}
            groups={state.groups}
            onRecipient={(mode) => dispatch({ type: 'recipient', recipient: mode })}
            onGroup={(id) => dispatch({ type: 'group', groupId: id })}
            onChooseCustomer={chooseCustomer}
          />

          <div className="canvas-meta">
            <FormTextField view={view} label={t('invoice.issueDate')} name="issueDate" options={{ type: 'date', required: true, min: ENTRY_DATE_MIN, max: ENTRY_DATE_MAX }} />
            <FormTextField
              view={view}
              label={t(kind === 'quote' ? 'documents.expiryDate' : 'table.dueDate')}
              name="dueDate"
              options={{ type: 'date', required: true, min: isEntryDate(form.issueDate) ? form.issueDate : ENTRY_DATE_MIN, max: ENTRY_DATE_MAX }}
            />
            <FormTextField view={view} label={t('documents.reference')} name="reference" options={{ maxLength: fieldRules.SaveDocumentDraftInput.customerReference.max }} />
          </div>

          <LineTable
            view={view}
            document={document}
            lineAmounts={lineAmounts}
            onChooseItem={chooseItem}
            onChoosePrice={(lineKey, itemId) => dispatch({ type: 'choosePrice', choice: { lineKey, itemId } })}
          />
          <TotalsPanel view={view} figures={figures} printed={printed} />
        </section>

        <PresentationPanel
          view={view}
          profile={loaded.profile}
          templates={state.templates}
          customerCurrency={customerCurrency}
          chopStatus={chopAction(form.presentation.chopLabel, kind, status)}
          busy={busy}
          canDraft={canDraft}
          onStatusAction={runStatusAction}
        />
      </div>

      <EditorDialogs
        companyId={companyId}
        kind={kind}
        platform={bootstrap?.platform ?? 'unknown'}
        state={state}
        form={form}
        dispatch={dispatch}
        edit={edit}
        onClose={onClose}
        onLeave={leaveAnyway}
        onVoid={() => void act(t('documents.void'), (target) => voidInvoice(companyId, target))}
      />
    </div>
  );
}
