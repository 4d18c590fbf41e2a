import { Archive, ArrowLeft, Save } from 'lucide-react';
import { useDeferredValue, useEffect, useId, useMemo, useState, type KeyboardEvent } from 'react';
import type { InvoiceTemplateRecord } from '../../api/types';
import { useCommandQuery } from '../../api/useCommandQuery';
import { useApp } from '../../app/appContext';
import { useTexts } from '../../i18n/texts';
import { toast, toastMessageFrom } from '../../lib/toast';
import { ConfirmDialog } from '../../shell/ConfirmDialog';
import { fieldRules } from '../common/fieldRules';
import type { CompanyProfile } from '../settings/profile';
import { loadCompanyProfile } from '../settings/settingsCommands';
import { DesignEditor } from './DesignEditor';
import { DocumentFrame } from './DocumentFrame';
import { archiveTemplate, loadTemplates, saveTemplate } from './templateCommands';
import { companySamples, entryOfRecord, renderCatalogEntry } from './templateCatalog';
import {
  copyOfRecord,
  draftKey,
  draftOfCopy,
  editorFieldOf,
  editRequestOf,
  previewRecord,
  readDraft,
  removeDraft,
  sameCopy,
  startingCopy,
  writeDraft,
  type EditorField,
  type WorkingCopy,
} from './templateEditor';
import type { TemplateEditRequest } from './templateLibrary';
import { EDITOR_TEXTS } from './templateTexts';
import './templates.css';

/** A template's name and description as the program declares them. */
const TEMPLATE_RULES = fieldRules.SaveInvoiceTemplateInput;

interface EditorData {
  stored: InvoiceTemplateRecord[];
  profile: CompanyProfile;
}

/** The working copy on screen and the one last loaded or saved, which it is compared with. */
interface EditorState {
  copy: WorkingCopy;
  saved: WorkingCopy;
  /** The copy on screen was kept from an earlier visit. */
  restored: boolean;
}

export interface TemplateEditorPageProps {
  /** The library's request (mode, document type, template id); anything else starts a new invoice template. */
  request: unknown;
  /** Back to the library (also after archiving). */
  onBack: () => void;
  /** After the first save of a new template: the request now edits the stored template. */
  onRequestChange?: (request: TemplateEditRequest) => void;
}

/**
 * Edits the HTML and CSS of one of the company's templates with a live
 * preview. The template is shown only through the document sanitiser in a
 * frame that runs no scripts. Unsaved changes are kept for the session, so
 * leaving the editor and coming back loses nothing.
 */
export function TemplateEditorPage({ request: rawRequest, onBack, onRequestChange }: TemplateEditorPageProps) {
  const { bootstrap } = useApp();
  const t = useTexts(EDITOR_TEXTS);
  const ids = useId();
  const id = (name: string) => `${ids}-${name}`;
  const companyId = bootstrap?.activeCompanyId ?? null;
  const request = useMemo(() => editRequestOf(rawRequest), [rawRequest]);
  const type = request.documentType;

  // The working copy is taken from the first answer only, so the request
  // changing after the first save reads nothing again.
  const loaded = useCommandQuery<EditorData>(
    companyId === null ? null : `${companyId}|${type}`,
    async () => {
      const [stored, profile] = await Promise.all([loadTemplates(companyId ?? '', type), loadCompanyProfile(companyId ?? '')]);
      return { stored, profile };
    },
  );

  const [state, setState] = useState<EditorState | null>(null);
  const [startedFrom, setStartedFrom] = useState<EditorData | undefined>(undefined);
  if (loaded.data !== undefined && startedFrom === undefined) {
    setStartedFrom(loaded.data);
    const start = startingCopy(request, loaded.data.stored, loaded.data.profile);
    const kept = readDraft(draftKey(companyId ?? '', type, start, request));
    const restored = kept !== null && !sameCopy(kept, start);
    setState({ copy: restored ? kept : start, saved: start, restored });
  }

  const [saving, setSaving] = useState(false);
  const [fieldError, setFieldError] = useState<{ field: EditorField; message: string } | null>(null);
  const [pageError, setPageError] = useState('');
  const [confirming, setConfirming] = useState<'archive' | 'leave' | null>(null);
  const [cssOpen, setCssOpen] = useState(false);

  const copy = state?.copy ?? null;
  const dirty = state !== null && !sameCopy(state.copy, state.saved);
  const key = state === null ? null : draftKey(companyId ?? '', type, state.copy, request);

  // The unsaved copy is kept for the session; a saved one needs no keeping.
  useEffect(() => {
    if (key === null || state === null) return;
    if (dirty) writeDraft(key, state.copy);
    else removeDraft(key);
  }, [key, state, dirty]);

  // Closing or reloading the page with unsaved changes asks first.
  useEffect(() => {
    if (!dirty) return undefined;
    const ask = (event: BeforeUnloadEvent) => event.preventDefault();
    window.addEventListener('beforeunload', ask);
    return () => window.removeEventListener('beforeunload', ask);
  }, [dirty]);

  const change = (field: keyof Omit<WorkingCopy, 'id' | 'revision'>, value: string) => {
    setState((current) => (current === null ? current : { ...current, copy: { ...current.copy, [field]: value } }));
    if (fieldError?.field === field) setFieldError(null);
  };

  // The preview follows a deferred copy, so typing stays smooth.
  const deferred = useDeferredValue(copy);
  const profile = loaded.data?.profile ?? null;
  const preview = useMemo(() => {
    if (deferred === null) return '';
    const entry = entryOfRecord(previewRecord(deferred, companyId ?? '', type));
    return renderCatalogEntry(entry, type, companySamples(profile, 'editor'));
  }, [deferred, companyId, type, profile]);

  const save = async () => {
    if (state === null || companyId === null || state.copy.name.trim() === '' || saving) return;
    const sent = state.copy;
    setSaving(true);
    setFieldError(null);
    setPageError('');
    try {
      const record = copyOfRecord(await saveTemplate(draftOfCopy(sent, companyId, type)));
      removeDraft(draftKey(companyId, type, sent, request));
      // Edits typed while the save ran stay, now on top of the stored template.
      setState((current) =>
        current === null
          ? current
          : {
              copy: sameCopy(current.copy, sent) ? record : { ...current.copy, id: record.id, revision: record.revision },
              saved: record,
              restored: false,
            },
      );
      toast.success(t('saved'));
      if (sent.id === '') onRequestChange?.({ mode: 'edit', documentType: type, templateId: record.id });
    } catch (error) {
      const message = toastMessageFrom(error, t('saveError'));
      const field = editorFieldOf(error);
      if (field !== null) {
        setFieldError({ field, message });
        if (field === 'cssContent') setCssOpen(true);
      } else {
        setPageError(message);
      }
      toast.error(error, t('saveError'));
    } finally {
      setSaving(false);
    }
  };

  const archive = async () => {
    if (state === null || companyId === null || state.copy.id === '') return;
    const { copy: current } = state;
    setSaving(true);
    setPageError('');
    try {
      await archiveTemplate(companyId, { id: current.id, revision: current.revision });
      removeDraft(draftKey(companyId, type, current, request));
      setConfirming(null);
      toast.success(t('archived'));
      onBack();
    } catch (error) {
      setConfirming(null);
      setPageError(toastMessageFrom(error, t('saveError')));
      toast.error(error, t('saveError'));
    } finally {
      setSaving(false);
    }
  };

  const discard = () => {
    setState((current) => (current === null ? current : { ...current, copy: current.saved, restored: false }));
    setFieldError(null);
  };

  const back = () => (dirty ? setConfirming('leave') : onBack());

  // Ctrl+S (or Command+S) saves.
  const saveKey = (event: KeyboardEvent<HTMLElement>) => {
    if ((event.ctrlKey || event.metaKey) && event.key.toLowerCase() === 's') {
      event.preventDefault();
      void save();
    }
  };

  const errorOf = (field: EditorField) => (fieldError?.field === field ? fieldError.message : null);
  const fieldProps = (field: EditorField) =>
    errorOf(field) === null ? {} : { 'aria-invalid': true as const, 'aria-describedby': id(`${field}-error`) };
  const fieldErrorText = (field: EditorField) =>
    errorOf(field) === null ? null : (
      <small id={id(`${field}-error`)} className="field-error">
        {errorOf(field)}
      </small>
    );

  // The HTML and CSS sources: plain text areas, never run or shown as markup.
  const codeField = (field: 'htmlContent' | 'cssContent', label: string, rows: number) =>
    copy === null ? null : (
      <div className="template-editor__field">
        <label htmlFor={id(field)}>{label}</label>
        <textarea
          id={id(field)}
          name={field}
          className="template-editor__code"
          spellCheck={false}
          autoCapitalize="off"
          autoCorrect="off"
          wrap="off"
          rows={rows}
          value={copy[field]}
          onChange={(event) => change(field, event.target.value)}
          {...fieldProps(field)}
        />
        {fieldErrorText(field)}
      </div>
    );

  const loadError = loaded.data === undefined && loaded.error !== null ? toastMessageFrom(loaded.error, t('loadError')) : '';

  return (
    <div className="page template-editor" onKeyDown={saveKey}>
      <header className="page-heading template-editor__heading">
        <div>
          <button type="button" className="text-button template-editor__back" onClick={back}>
            <ArrowLeft aria-hidden="true" />
            {t('back')}
          </button>
          <h1>{copy !== null && copy.id !== '' ? t('edit') : t('create')}</h1>
          <p>{t('hint')}</p>
        </div>
        {copy !== null && (
          <div className="template-editor__actions">
            <span className={`autosave-status autosave-status--${dirty ? 'waiting' : 'saved'}`} role="status">
              {saving ? t('saving') : dirty ? t('unsaved') : t('allSaved')}
            </span>
            {copy.id !== '' && (
              <button type="button" className="button button--secondary" disabled={saving} onClick={() => setConfirming('archive')}>
                <Archive aria-hidden="true" />
                {t('archive')}
              </button>
            )}
            <button
              type="button"
              className="button button--primary"
              disabled={saving || copy.name.trim() === ''}
              onClick={() => void save()}
            >
              <Save aria-hidden="true" />
              {t('save')}
            </button>
          </div>
        )}
      </header>

      {(loadError !== '' || pageError !== '') && (
        <p className="page-error" role="alert">
          {loadError !== '' ? loadError : pageError}
        </p>
      )}

      {state?.restored && (
        <div className="notice template-editor__restored" role="status">
          <span>{t('restored')}</span>
          <button type="button" className="button button--secondary" onClick={discard}>
            {t('discard')}
          </button>
        </div>
      )}

      {copy === null ? (
        loadError === '' && (
          <div className="module-empty" aria-busy="true">
            <p>{t('loading')}</p>
          </div>
        )
      ) : (
        <div className="template-editor__workspace">
          <section className="template-editor__source" aria-labelledby={id('source')}>
            <h2 id={id('source')} className="sr-only">
              {t('design')}
            </h2>
            <div className="template-editor__fields">
              <div className="template-editor__field">
                <label htmlFor={id('name')}>{t('name')}</label>
                <input
                  id={id('name')}
                  name="templateName"
                  required
                  maxLength={TEMPLATE_RULES.name.max}
                  value={copy.name}
                  onChange={(event) => change('name', event.target.value)}
                  {...fieldProps('name')}
                />
                {fieldErrorText('name')}
              </div>
              <div className="template-editor__field">
                <label htmlFor={id('description')}>{t('description')}</label>
                <input
                  id={id('description')}
                  name="templateDescription"
                  maxLength={TEMPLATE_RULES.description.max}
                  value={copy.description}
                  onChange={(event) => change('description', event.target.value)}
                  {...fieldProps('description')}
                />
                {fieldErrorText('description')}
              </div>
            </div>
            <DesignEditor
              html={copy.htmlContent}
              css={copy.cssContent}
              onHtmlChange={(html) => change('htmlContent', html)}
              t={t}
            />
            <p className="field-hint">{t('sourceHint')}</p>
            {codeField('htmlContent', t('html'), 22)}
            <details
              className="template-editor__advanced"
              open={cssOpen}
              onToggle={(event) => setCssOpen((event.target as HTMLDetailsElement).open)}
            >
              <summary>{t('advanced')}</summary>
              {codeField('cssContent', t('css'), 14)}
            </details>
          </section>
          <section className="template-editor__preview" aria-labelledby={id('preview')}>
            <h2 id={id('preview')}>{t('preview')}</h2>
            <DocumentFrame className="template-preview-frame" html={preview} title={t('preview')} />
          </section>
        </div>
      )}

      <TemplateConfirmation
        confirming={confirming}
        name={copy?.name ?? null}
        saving={saving}
        onCancel={() => setConfirming(null)}
        onArchive={() => void archive()}
        onLeave={() => {
          setConfirming(null);
          onBack();
        }}
      />
    </div>
  );
}

/** The question asked before the template is archived, or its unsaved edits are left. */
function TemplateConfirmation({
  confirming,
  name,
  saving,
  onCancel,
  onArchive,
  onLeave,
}: {
  confirming: 'archive' | 'leave' | null;
  /** The template's name; null while it loads. */
  name: string | null;
  saving: boolean;
  onCancel: () => void;
  onArchive: () => void;
  onLeave: () => void;
}) {
  const t = useTexts(EDITOR_TEXTS);
  if (confirming === 'archive' && name !== null)
    return (
      <ConfirmDialog
        title={t('archiveTitle')}
        message={t('archiveMessage', { name })}
        confirmLabel={t('archive')}
        cancelLabel={t('cancel')}
        busy={saving}
        onCancel={onCancel}
        onConfirm={onArchive}
      />
    );
  if (confirming === 'leave')
    return <ConfirmDialog title={t('leaveTitle')} message={t('leaveMessage')} confirmLabel={t('leave')} cancelLabel={t('stay')} onCancel={onCancel} onConfirm={onLeave} />;
  return null;
}
