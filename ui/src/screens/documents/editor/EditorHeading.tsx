import { ArrowLeft, Ban, Check, Copy, Download, Eye, FileOutput, Mail, Save, Send, X } from 'lucide-react';
import type { Ref } from 'react';
import { StatusBadge } from '../../../components/StatusBadge';
import { useLanguage } from '../../../i18n/useLanguage';
import { ACTION_KEYS } from '../documentEditorReducer';
import type { EditorAction } from '../editorForm';

const ACTION_ICONS = { issue: Send, accept: Check, reject: X, convert: FileOutput, void: Ban } as const;

export interface EditorHeadingProps {
  title: string;
  /** How saving stands, or why it waits; empty for a read-only document. */
  saveState: string;
  status: string | null;
  busy: boolean;
  /** The document is stored: it can be previewed and duplicated. */
  stored: boolean;
  editable: boolean;
  /** A stored document that can be sent by e-mail now. */
  canEmail: boolean;
  groupMode: boolean;
  canGroup: boolean;
  canDraft: boolean;
  actions: readonly EditorAction[];
  titleRef: (element: HTMLElement | null) => void;
  actionsRef: Ref<HTMLDivElement>;
  onClose: () => void;
  onPreview: (exporting: boolean) => void;
  onEmail: () => void;
  onDuplicate: () => void;
  onCreateForGroup: (issued: boolean) => void;
  onSave: () => void;
  onStatusAction: (action: EditorAction) => void;
}

/** The editor's top bar: back, the document's title and save state, its status and the actions it allows. */
export function EditorHeading({
  title,
  saveState,
  status,
  busy,
  stored,
  editable,
  canEmail,
  groupMode,
  canGroup,
  canDraft,
  actions,
  titleRef,
  actionsRef,
  onClose,
  onPreview,
  onEmail,
  onDuplicate,
  onCreateForGroup,
  onSave,
  onStatusAction,
}: EditorHeadingProps) {
  const { t } = useLanguage();
  return (
    <header className="page-heading editor-topbar">
      <button type="button" className="icon-button" aria-label={t('documents.close')} disabled={busy} onClick={onClose}>
        <ArrowLeft aria-hidden="true" />
      </button>
      <div className="editor-title">
        <h1 ref={titleRef} tabIndex={-1}>
          {title}
        </h1>
        <p className="editor-save-state" role="status">
          {saveState}
        </p>
      </div>
      {status !== null && <StatusBadge status={status} />}
      <div className="heading-actions" ref={actionsRef}>
        {stored && (
          <button type="button" className="button button--secondary" disabled={busy} onClick={() => onPreview(false)}>
            <Eye aria-hidden="true" />
            {t('pdf.title')}
          </button>
        )}
        {stored && !editable && (
          <button type="button" className="button button--secondary" disabled={busy} onClick={() => onPreview(true)}>
            <Download aria-hidden="true" />
            {t('pdf.download')}
          </button>
        )}
        {canEmail && (
          <button type="button" className="button button--secondary" disabled={busy} onClick={onEmail}>
            <Mail aria-hidden="true" />
            {t('email.send')}
          </button>
        )}
        {stored && (
          <button type="button" className="button button--secondary" disabled={busy} onClick={onDuplicate}>
            <Copy aria-hidden="true" />
            {t('documents.duplicate')}
          </button>
        )}
        {groupMode && (
          <>
            <button type="button" className="button button--secondary" disabled={busy || !canGroup} onClick={() => onCreateForGroup(false)}>
              <Save aria-hidden="true" />
              {t('contactGroups.createDrafts')}
            </button>
            <button type="button" className="button button--primary" disabled={busy || !canGroup} onClick={() => onCreateForGroup(true)}>
              <Send aria-hidden="true" />
              {t('email.issueGroup')}
            </button>
          </>
        )}
        {editable && !groupMode && (
          <button type="button" className="button button--secondary" disabled={busy || !canDraft} onClick={onSave}>
            <Save aria-hidden="true" />
            {t('documents.saveDraft')}
          </button>
        )}
        {!groupMode &&
          actions.map((action) => {
            const Icon = ACTION_ICONS[action];
            const danger = action === 'void' || action === 'reject';
            return (
              <button
                key={action}
                type="button"
                className={`button ${danger ? 'button--danger' : 'button--primary'}`}
                disabled={busy || (action === 'issue' && !canDraft)}
                aria-keyshortcuts={action === 'issue' ? 'Control+Enter' : undefined}
                onClick={() => onStatusAction(action)}
              >
                <Icon aria-hidden="true" />
                {t(ACTION_KEYS[action])}
              </button>
            );
          })}
      </div>
    </header>
  );
}

/** The editor while its document loads, or why it could not be opened. */
export function EditorLoading({ newTitle, loadError, titleRef, onClose }: { newTitle: string | null; loadError: string | null; titleRef: (element: HTMLElement | null) => void; onClose: () => void }) {
  const { t } = useLanguage();
  return (
    <div className="page document-editor">
      <header className="page-heading editor-topbar">
        <button ref={newTitle === null ? titleRef : undefined} type="button" className="icon-button" aria-label={t('documents.close')} onClick={onClose}>
          <ArrowLeft aria-hidden="true" />
        </button>
        {newTitle !== null && (
          <div className="editor-title">
            <h1 ref={titleRef} tabIndex={-1}>
              {newTitle}
            </h1>
          </div>
        )}
      </header>
      {loadError !== null ? (
        <p className="page-error" role="alert">
          {loadError}
        </p>
      ) : (
        <div className="module-empty" role="status">
          <p>{t('documents.loading')}</p>
        </div>
      )}
    </div>
  );
}
