// The template editor's state as pure functions: reading the library's
// request, the working copy it starts from, what a save sends and answers,
// the template shown by the live preview, and the unsaved working copies kept
// for the browser session so that leaving the editor loses nothing.
import type { InvoiceTemplateRecord, TemplateDocumentType } from '../../api/types';
import type { CompanyProfile } from '../settings/profile';
import type { TemplateDraft } from './templateCommands';
import { catalogEntries, companyDefaultId, editableSourceOf, isTemplateType } from './templateCatalog';
import type { TemplateEditRequest } from './templateLibrary';

/** The template being edited: empty id and revision 0 until it is first saved. */
export interface WorkingCopy {
  id: string;
  revision: number;
  name: string;
  description: string;
  htmlContent: string;
  cssContent: string;
}

/** The library's request as the editor reads it: an invoice template of the company's default when it names nothing. */
export function editRequestOf(request: unknown): TemplateEditRequest {
  const source = typeof request === 'object' && request !== null ? (request as Record<string, unknown>) : {};
  const templateId = typeof source.templateId === 'string' && source.templateId !== '' ? source.templateId : null;
  return {
    mode: source.mode === 'edit' && templateId !== null ? 'edit' : 'create',
    documentType: isTemplateType(source.documentType) ? source.documentType : 'invoice',
    templateId,
  };
}

/**
 * The working copy of a request: in edit mode the stored template itself;
 * otherwise a new template whose source is the requested entry (or the
 * company's default of the type, or the first entry of the list), named after
 * it with " Custom".
 */
export function startingCopy(
  request: TemplateEditRequest,
  stored: readonly InvoiceTemplateRecord[],
  profile: CompanyProfile | null,
): WorkingCopy {
  const editing = request.mode === 'edit' ? stored.find((record) => record.id === request.templateId) : undefined;
  if (editing !== undefined) return copyOfRecord(editing);
  const entries = catalogEntries(request.documentType, stored);
  const wanted = request.templateId ?? companyDefaultId(profile, request.documentType);
  const source = editableSourceOf(entries.find((entry) => entry.id === wanted) ?? entries[0]);
  return {
    id: '',
    revision: 0,
    name: `${source.name} Custom`,
    description: source.description,
    htmlContent: source.html,
    cssContent: source.css,
  };
}

/** A stored template (a save's answer, say) as the working copy. */
export function copyOfRecord(record: InvoiceTemplateRecord): WorkingCopy {
  return {
    id: record.id,
    revision: record.revision,
    name: record.name,
    description: record.description ?? '',
    htmlContent: record.htmlContent,
    cssContent: record.cssContent,
  };
}

/** What a save sends: the new template without id and revision; a blank description as null. */
export function draftOfCopy(copy: WorkingCopy, companyId: string, documentType: TemplateDocumentType): TemplateDraft {
  return {
    id: copy.id === '' ? null : copy.id,
    revision: copy.revision === 0 ? null : copy.revision,
    companyId,
    documentType,
    name: copy.name,
    description: copy.description.trim() === '' ? null : copy.description,
    htmlContent: copy.htmlContent,
    cssContent: copy.cssContent,
  };
}

/** The working copy as a stored template, for the live preview. */
export function previewRecord(copy: WorkingCopy, companyId: string, documentType: TemplateDocumentType): InvoiceTemplateRecord {
  const { description } = draftOfCopy(copy, companyId, documentType);
  return { ...copy, id: copy.id === '' ? 'preview' : copy.id, companyId, documentType, description, updatedAt: '' };
}

export function sameCopy(first: WorkingCopy, second: WorkingCopy): boolean {
  return (
    first.id === second.id &&
    first.revision === second.revision &&
    first.name === second.name &&
    first.description === second.description &&
    first.htmlContent === second.htmlContent &&
    first.cssContent === second.cssContent
  );
}

// --- unsaved working copies --------------------------------------------------------------

/** The fields of a save failure that the editor shows beside their input. */
export const EDITOR_FIELDS = ['name', 'description', 'htmlContent', 'cssContent'] as const;
export type EditorField = (typeof EDITOR_FIELDS)[number];

export function editorFieldOf(error: unknown): EditorField | null {
  const field = typeof error === 'object' && error !== null ? (error as { field?: unknown }).field : undefined;
  return (EDITOR_FIELDS as readonly unknown[]).includes(field) ? (field as EditorField) : null;
}

const DRAFT_PREFIX = 'tallowen.templateDraft.';

/**
 * Where an unsaved working copy is kept: a stored template under its own id,
 * a new one under the design it starts from.
 */
export function draftKey(companyId: string, documentType: TemplateDocumentType, copy: WorkingCopy, request: TemplateEditRequest): string {
  const subject = copy.id !== '' ? `edit:${copy.id}` : `create:${documentType}:${request.templateId ?? ''}`;
  return `${DRAFT_PREFIX}${companyId}:${subject}`;
}

function isWorkingCopy(value: unknown): value is WorkingCopy {
  if (typeof value !== 'object' || value === null) return false;
  const copy = value as Record<string, unknown>;
  return (
    typeof copy.id === 'string' &&
    typeof copy.revision === 'number' &&
    Number.isSafeInteger(copy.revision) &&
    typeof copy.name === 'string' &&
    typeof copy.description === 'string' &&
    typeof copy.htmlContent === 'string' &&
    typeof copy.cssContent === 'string'
  );
}

/** The session's storage, or null where the browser refuses it. */
function sessionStore(): Storage | null {
  try {
    return window.sessionStorage;
  } catch {
    return null;
  }
}

/** The unsaved working copy kept under the key, or null. */
export function readDraft(key: string): WorkingCopy | null {
  try {
    const text = sessionStore()?.getItem(key);
    if (text === null || text === undefined) return null;
    const value: unknown = JSON.parse(text);
    return isWorkingCopy(value) ? value : null;
  } catch {
    return null;
  }
}

/** Keeps the working copy under the key (a full store keeps only the copy on screen). */
export function writeDraft(key: string, copy: WorkingCopy): void {
  try {
    sessionStore()?.setItem(key, JSON.stringify(copy));
  } catch {
    // Storage full or refused: the copy stays on screen and the leave check still asks.
  }
}

export function removeDraft(key: string): void {
  try {
    sessionStore()?.removeItem(key);
  } catch {
    // Nothing kept.
  }
}
