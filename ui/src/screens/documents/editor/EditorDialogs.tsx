import type { Dispatch } from 'react';
import { useTexts } from '../../../i18n/texts';
import { useLanguage } from '../../../i18n/useLanguage';
import { ConfirmDialog } from '../../../shell/ConfirmDialog';
import { LeaveDialog } from '../../common/LeaveDialog';
import { DocumentPreviewDialog, EmailDialog } from '../../preview';
import { ProductPriceDialog } from '../../productEditor/ProductPriceDialog';
import type { DocumentKind } from '../documentCommands';
import type { EditorScreenEvent, EditorScreenState, FormEdit } from '../documentEditorReducer';
import type { EditorForm } from '../editorForm';
import { EDITOR_TEXTS } from '../editorTexts';

export interface EditorDialogsProps {
  companyId: string;
  kind: DocumentKind;
  platform: string;
  state: EditorScreenState;
  form: EditorForm;
  dispatch: Dispatch<EditorScreenEvent>;
  edit: (edit: FormEdit) => void;
  onClose: () => void;
  /** Leaves the edits that could not be saved, as the user agreed. */
  onLeave: () => void;
  onVoid: () => void;
}

/** The dialogs the editor opens over itself: preview, e-mail, leaving unsaved edits, a product's prices, voiding. */
export function EditorDialogs({ companyId, kind, platform, state, form, dispatch, edit, onClose, onLeave, onVoid }: EditorDialogsProps) {
  const { t } = useLanguage();
  const own = useTexts(EDITOR_TEXTS);
  const { document, preview, emailing, leaving, priceChoice } = state;
  return (
    <>
      {preview !== null && document !== null && (
        <DocumentPreviewDialog
          companyId={companyId}
          sourceKind={kind}
          sourceId={document.id}
          displayNumber={document.number ?? t('status.draft')}
          selectedTemplateId={form.templateId}
          initialAction={preview.exporting ? 'export' : undefined}
          platform={platform}
          onClose={() => dispatch({ type: 'preview', preview: null })}
        />
      )}
      {emailing !== null && (
        <EmailDialog
          companyId={companyId}
          documents={emailing.documents}
          selectedTemplateId={form.templateId}
          onClose={() => {
            dispatch({ type: 'emailing', emailing: null });
            if (emailing.closeAfter) onClose();
          }}
        />
      )}
      {leaving !== null && (
        <LeaveDialog
          title={own('leaveTitle')}
          reason={leaving.reason}
          onStay={() => dispatch({ type: 'leaving', leaving: null })}
          onLeave={onLeave}
        />
      )}
      {priceChoice !== null && (
        <ProductPriceDialog
          companyId={companyId}
          itemId={priceChoice.itemId}
          currencyCode={form.currencyCode}
          issueDate={form.issueDate}
          onClose={() => dispatch({ type: 'choosePrice', choice: null })}
          onSelect={(offer) => {
            edit({ type: 'applyPrice', key: priceChoice.lineKey, offer });
            dispatch({ type: 'choosePrice', choice: null });
          }}
        />
      )}
      {state.confirmVoid && (
        <ConfirmDialog
          title={t('documents.void')}
          message={t('documents.voidConfirm')}
          confirmLabel={t('documents.void')}
          cancelLabel={t('common.cancel')}
          busy={state.busy}
          onCancel={() => dispatch({ type: 'confirmVoid', open: false })}
          onConfirm={onVoid}
        />
      )}
    </>
  );
}
