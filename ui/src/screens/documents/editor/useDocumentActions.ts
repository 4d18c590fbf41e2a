import { useEffect, useRef, type Dispatch } from 'react';
import { useTexts } from '../../../i18n/texts';
import { useLanguage } from '../../../i18n/useLanguage';
import { AutosaveIncompleteError } from '../../../lib/autosave';
import { focusIfLost } from '../../../lib/focus';
import { toIsoDate } from '../../../lib/format';
import { toast, toastMessageFrom } from '../../../lib/toast';
import type { AutosaveHandle } from '../../../lib/useAutosave';
import type { TaxRecord } from '../../settings/taxRates';
import {
  acceptQuote,
  convertQuote,
  createGroupDocuments,
  getDocument,
  issueDocument,
  rejectQuote,
  type DocumentKind,
  type DocumentRef,
} from '../documentCommands';
import { ACTION_KEYS, emailDocumentOf, type EditorScreenEvent, type EditorScreenState, type FormEdit } from '../documentEditorReducer';
import type { SalesDocument } from '../documentRecords';
import { conversionDueDate, formFromDocument, groupDraftInput, type EditorAction, type EditorForm } from '../editorForm';
import { EDITOR_TEXTS } from '../editorTexts';

export interface DocumentActionsInput {
  companyId: string;
  kind: DocumentKind;
  state: EditorScreenState;
  form: EditorForm | null;
  editable: boolean;
  taxes: readonly TaxRecord[];
  emailReady: boolean;
  autosave: AutosaveHandle<EditorForm>;
  edit: (edit: FormEdit) => void;
  dispatch: Dispatch<EditorScreenEvent>;
  onClose: () => void;
  onOpenDocument: (kind: DocumentKind, documentId: string) => void;
}

/**
 * What the editor's buttons do: closing, saving, the status actions and the
 * group's documents. Each saves the unsaved edits first; one runs at a time.
 */
export function useDocumentActions({ companyId, kind, state, form, editable, taxes, emailReady, autosave, edit, dispatch, onClose, onOpenDocument }: DocumentActionsInput) {
  const { t } = useLanguage();
  const own = useTexts(EDITOR_TEXTS);
  const { document, busy, recipient, groupId } = state;
  const { settle, reset } = autosave;

  // After an action changes the document shown, the button that ran it (or
  // the line field of Ctrl+Enter) may be gone or disabled: focus then moves
  // to the first heading action, never to the page body.
  const headingActionsRef = useRef<HTMLDivElement>(null);
  const focusActionsAfterRender = useRef(false);
  useEffect(() => {
    if (!focusActionsAfterRender.current || busy) return;
    focusActionsAfterRender.current = false;
    focusIfLost(headingActionsRef.current?.querySelector<HTMLButtonElement>('button:not(:disabled)'));
  });

  /** Runs one request of the screen: busy meanwhile; a failure is said in the banner and a toast. */
  const running = async (failure: string, work: () => Promise<void>) => {
    dispatch({ type: 'started', clearError: true });
    try {
      await work();
    } catch (error) {
      dispatch({ type: 'actionFailed', message: toastMessageFrom(error, failure) });
      toast.error(error, failure);
    } finally {
      dispatch({ type: 'finished' });
    }
  };

  /** Where the user goes once the unsaved edits they were asked about are left behind. */
  const leavingTo = useRef<() => void>(onClose);

  /**
   * Leaving (closing, or a new invoice in this one's place) saves what is
   * unsaved first; when that cannot be done (a field is incomplete, group
   * mode, the save failed) the user is asked before the edits are left
   * behind, and goes on to `then` only on agreeing.
   */
  const leave = async (then: () => void) => {
    if (busy) return;
    const pending = editable && (autosave.status === 'waiting' || autosave.status === 'saving' || autosave.status === 'error');
    if (!pending) {
      then();
      return;
    }
    dispatch({ type: 'started', clearError: false });
    try {
      if (recipient !== 'contact') throw new AutosaveIncompleteError();
      if (form?.customerPending === true) edit({ type: 'confirmCustomer' });
      await settle();
      then();
    } catch (error) {
      leavingTo.current = then;
      dispatch({ type: 'leaving', leaving: { reason: error instanceof AutosaveIncompleteError ? null : toastMessageFrom(error, own('draftFailed')) } });
    } finally {
      dispatch({ type: 'finished' });
    }
  };

  const close = () => leave(onClose);

  /** The user agreed to leave the edits that could not be saved. */
  const leaveAnyway = () => {
    dispatch({ type: 'leaving', leaving: null });
    leavingTo.current();
  };

  /** The stored document to act on: the unsaved edits saved first. */
  const savedRef = async (): Promise<DocumentRef> => {
    if (!editable && document !== null) return document;
    if (form?.customerPending === true) edit({ type: 'confirmCustomer' });
    let settled: EditorForm | null;
    try {
      settled = await settle();
    } catch (error) {
      if (error instanceof AutosaveIncompleteError) throw { code: 'validation', message: own('incomplete') };
      throw error;
    }
    if (settled === null || settled.id === null || settled.revision === null) throw { code: 'validation', message: own('incomplete') };
    return { id: settled.id, revision: settled.revision };
  };

  /** Runs an action on the stored document; the answer becomes the document shown. */
  const act = async (name: string, work: (target: DocumentRef) => Promise<SalesDocument>, after?: (result: SalesDocument) => void) => {
    if (companyId === '' || busy) return;
    await running(t('documents.actionFailed'), async () => {
      try {
        const result = await work(await savedRef());
        toast.success(t('feedback.completed', { action: name }));
        if (after !== undefined) {
          after(result);
        } else {
          dispatch({ type: 'documentShown', document: result });
          reset(formFromDocument(result));
          focusActionsAfterRender.current = true;
        }
      } finally {
        dispatch({ type: 'confirmVoid', open: false });
      }
    });
  };

  const runStatusAction = (action: EditorAction) => {
    const name = t(ACTION_KEYS[action]);
    switch (action) {
      case 'issue':
        return void act(name, (target) => issueDocument(companyId, kind, target));
      case 'accept':
        return void act(name, (target) => acceptQuote(companyId, target));
      case 'reject':
        return void act(name, (target) => rejectQuote(companyId, target));
      case 'convert':
        return void act(
          name,
          (target) => convertQuote(companyId, target, conversionDueDate(toIsoDate(new Date()), document?.issueDate ?? '')),
          (invoice) => onOpenDocument('invoice', invoice.id),
        );
      case 'void':
        dispatch({ type: 'confirmVoid', open: true });
    }
  };

  /** Makes the group's documents (drafts, or issued at once), then leaves the editor. */
  const createForGroup = async (issued: boolean) => {
    if (busy || form === null) return;
    await running(t('documents.actionFailed'), async () => {
      const draft = groupDraftInput(form, companyId, taxes);
      if (draft === null || groupId === '') throw { code: 'validation', message: t('contactGroups.chooseGroup') };
      const { count, ids } = await createGroupDocuments(issued, groupId, draft);
      toast.success(issued ? t('email.groupIssued', { count }) : t('contactGroups.documentsCreated', { count }));
      if (issued && emailReady && ids.length > 0) {
        const documents = await Promise.all(ids.map((id) => getDocument(companyId, kind, id)));
        dispatch({ type: 'emailing', emailing: { documents: documents.map(emailDocumentOf), closeAfter: true } });
        return;
      }
      onClose();
    });
  };

  const saveNow = async () => {
    if (busy) return;
    await running(own('draftFailed'), async () => {
      await savedRef();
      toast.success(t('feedback.saved'));
    });
  };

  /** Opens the preview of the stored document, saving unsaved edits first when they can be saved. */
  const openPreview = async (exporting: boolean) => {
    if (editable) {
      try {
        await settle();
      } catch {
        // The preview shows the stored draft; the banner reports a failed save.
      }
    }
    dispatch({ type: 'preview', preview: { exporting } });
  };

  return { headingActionsRef, leave, close, leaveAnyway, act, runStatusAction, createForGroup, saveNow, openPreview };
}
