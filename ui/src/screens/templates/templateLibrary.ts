// The template library's state as pure functions: what the list shows under
// a filter and a search, which entry the stage shows, and the requests the
// library sends to the template editor.
import type { TemplateDocumentType } from '../../api/types';
import type { CompanyProfile } from '../settings/profile';
import { builtInDefaultId, companyDefaultId, type CatalogEntry } from './templateCatalog';

export type LibraryFilter = 'all' | 'built-in' | 'custom';

export const LIBRARY_FILTERS: readonly LibraryFilter[] = ['all', 'built-in', 'custom'];

/** What the library asks the editor for. */
export interface TemplateEditRequest {
  mode: 'create' | 'edit';
  documentType: TemplateDocumentType;
  /** The stored template to edit, or the design (built-in or stored) a new template starts from. */
  templateId: string | null;
}

/** The text searched: the name, a space and the description, in lower case. */
const searchText = (entry: CatalogEntry) => `${entry.name} ${entry.description ?? ''}`.toLocaleLowerCase();

/** The entries the list shows: those of the filter whose name or description contains the trimmed query. */
export function filterEntries(entries: readonly CatalogEntry[], filter: LibraryFilter, query: string): CatalogEntry[] {
  const needle = query.trim().toLocaleLowerCase();
  return entries.filter((entry) => {
    if (filter === 'built-in' && entry.record !== null) return false;
    if (filter === 'custom' && entry.record === null) return false;
    return needle === '' || searchText(entry).includes(needle);
  });
}

/**
 * The id selected after a load: the one selected before when the list still
 * holds it, else the company's default of the type, else the type's built-in
 * default.
 */
export function selectionAfterLoad(
  entries: readonly CatalogEntry[],
  selectedId: string | null,
  profile: CompanyProfile | null,
  type: TemplateDocumentType,
): string {
  const has = (id: string | null): id is string => id !== null && entries.some((entry) => entry.id === id);
  if (has(selectedId)) return selectedId;
  const chosen = companyDefaultId(profile, type);
  return has(chosen) ? chosen : builtInDefaultId(type);
}

/** The entry the stage shows: the selected one, else the first of the whole list (whatever the search), else none. */
export function stageEntry(entries: readonly CatalogEntry[], selectedId: string | null): CatalogEntry | null {
  return entries.find((entry) => entry.id === selectedId) ?? entries[0] ?? null;
}

/** The id the "Default" mark goes on: the company's default of the type, when it is in the list. */
export function defaultEntryId(
  entries: readonly CatalogEntry[],
  profile: CompanyProfile | null,
  type: TemplateDocumentType,
): string | null {
  const chosen = companyDefaultId(profile, type);
  return chosen !== null && entries.some((entry) => entry.id === chosen) ? chosen : null;
}

/** Edit the stored template; a built-in design is customized (a new template starting from it). */
export function editRequestFor(entry: CatalogEntry, type: TemplateDocumentType): TemplateEditRequest {
  return { mode: entry.record === null ? 'create' : 'edit', documentType: type, templateId: entry.id };
}

/** A new template of the type starting from the entry (or from the company's default). */
export function createRequestFor(entry: CatalogEntry | null, type: TemplateDocumentType): TemplateEditRequest {
  return { mode: 'create', documentType: type, templateId: entry?.id ?? null };
}
