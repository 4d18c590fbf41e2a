import { Pencil, Trash2 } from 'lucide-react';
import { useState, type FormEvent } from 'react';
import { useApp } from '../../app/appContext';
import { useTexts } from '../../i18n/texts';
import { useLanguage } from '../../i18n/useLanguage';
import { toast, toastMessageFrom } from '../../lib/toast';
import { ConfirmDialog } from '../../shell/ConfirmDialog';
import { deleteCatalogEntry, saveCategory, saveUnit, type DialogEntryKind } from './productCommands';
import type { CatalogCategory, CatalogLookups, CatalogUnit } from './productRecords';
import { PRODUCTS_TEXTS } from './productsTexts';
import { ModalDialog } from '../common/ModalDialog';

export interface CatalogSettingsDialogProps {
  lookups: CatalogLookups;
  onClose: () => void;
  /** Receives every new set of lookups a command answers. */
  onChange: (lookups: CatalogLookups) => void;
}

interface PendingDelete {
  kind: DialogEntryKind;
  id: string;
  name: string;
}

/** The text of a form field as submitted (untrimmed: the commands trim and check). */
const formText = (form: HTMLFormElement, name: string): string => {
  const value = new FormData(form).get(name);
  return typeof value === 'string' ? value : '';
};

/**
 * The units and item categories of the active company: a form and a list
 * for each. Every command answers the whole lookups, handed to the opener;
 * the lists are drawn from what the opener holds.
 */
export function CatalogSettingsDialog({ lookups, onClose, onChange }: CatalogSettingsDialogProps) {
  const { bootstrap } = useApp();
  const { t } = useLanguage();
  const own = useTexts(PRODUCTS_TEXTS);
  const companyId = bootstrap?.activeCompanyId ?? '';
  const [editedUnit, setEditedUnit] = useState<CatalogUnit | null>(null);
  const [editedCategory, setEditedCategory] = useState<CatalogCategory | null>(null);
  // Bumped after each successful save, so the form of that section starts empty.
  const [unitForms, setUnitForms] = useState(0);
  const [categoryForms, setCategoryForms] = useState(0);
  const [pendingDelete, setPendingDelete] = useState<PendingDelete | null>(null);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);

  /** Runs one command; answers whether it succeeded. */
  const run = async (command: () => Promise<CatalogLookups>): Promise<boolean> => {
    setBusy(true);
    setError(null);
    try {
      onChange(await command());
      toast.success(t('feedback.saved'));
      return true;
    } catch (failure) {
      const message = toastMessageFrom(failure, t('catalog.saveFailed'));
      setError(message);
      toast.error(failure, t('catalog.saveFailed'));
      return false;
    } finally {
      setBusy(false);
    }
  };

  const submitUnit = async (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    if (busy) return;
    const form = event.currentTarget;
    const input = { ...(editedUnit === null ? {} : { id: editedUnit.id }), companyId, name: formText(form, 'name'), symbol: formText(form, 'symbol') };
    if (await run(() => saveUnit(input))) {
      setEditedUnit(null);
      setUnitForms((count) => count + 1);
    }
  };

  const submitCategory = async (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    if (busy) return;
    const form = event.currentTarget;
    const input = { ...(editedCategory === null ? {} : { id: editedCategory.id }), companyId, name: formText(form, 'name') };
    if (await run(() => saveCategory(input))) {
      setEditedCategory(null);
      setCategoryForms((count) => count + 1);
    }
  };

  const confirmDelete = async () => {
    if (pendingDelete === null || busy) return;
    const { kind, id } = pendingDelete;
    if (await run(() => deleteCatalogEntry(companyId, kind, id))) {
      setPendingDelete(null);
      if (kind === 'unit' && editedUnit?.id === id) setEditedUnit(null);
      if (kind === 'category' && editedCategory?.id === id) setEditedCategory(null);
    } else {
      setPendingDelete(null);
    }
  };

  const submitLabel = (editing: boolean) => (editing ? t('common.save') : t('common.add'));

  return (
    <>
      <ModalDialog
        className="catalog-dialog"
        title={t('catalog.title')}
        hint={t('catalog.subtitle')}
        hintDescribes={false}
        busy={busy || undefined}
        closeLabel={t('common.cancel')}
        onClose={onClose}
      >
        <div className="catalog-grid">
          <section aria-labelledby="catalog-units-title">
            <h3 id="catalog-units-title">{t('catalog.units')}</h3>
            <form key={`unit-${editedUnit?.id ?? 'new'}-${unitForms}`} className="catalog-form" onSubmit={(event) => void submitUnit(event)}>
              <label>
                <span className="sr-only">{t('catalog.name')}</span>
                <input name="name" required placeholder={t('catalog.name')} defaultValue={editedUnit?.name ?? ''} />
              </label>
              <label>
                <span className="sr-only">{t('catalog.symbol')}</span>
                <input name="symbol" required placeholder={t('catalog.symbol')} defaultValue={editedUnit?.symbol ?? ''} />
              </label>
              <button type="submit" className="button button--primary" disabled={busy}>
                {submitLabel(editedUnit !== null)}
              </button>
            </form>
            <ul className="catalog-list">
              {lookups.units.length === 0 && <li className="catalog-empty">{own('noUnits')}</li>}
              {lookups.units.map((unit) => (
                <CatalogEntryRow
                  key={unit.id}
                  id={`catalog-unit-${unit.id}`}
                  name={unit.name}
                  detail={unit.symbol}
                  editLabel={t('common.edit')}
                  deleteLabel={t('common.delete')}
                  canDelete={!unit.isSystem}
                  onEdit={() => setEditedUnit(unit)}
                  onDelete={() => setPendingDelete({ kind: 'unit', id: unit.id, name: unit.name })}
                />
              ))}
            </ul>
          </section>
          <section aria-labelledby="catalog-categories-title">
            <h3 id="catalog-categories-title">{t('catalog.categories')}</h3>
            <form key={`category-${editedCategory?.id ?? 'new'}-${categoryForms}`} className="catalog-form" onSubmit={(event) => void submitCategory(event)}>
              <label>
                <span className="sr-only">{t('catalog.name')}</span>
                <input name="name" required placeholder={t('catalog.name')} defaultValue={editedCategory?.name ?? ''} />
              </label>
              <button type="submit" className="button button--primary" disabled={busy}>
                {submitLabel(editedCategory !== null)}
              </button>
            </form>
            <ul className="catalog-list">
              {lookups.categories.length === 0 && <li className="catalog-empty">{own('noCategories')}</li>}
              {lookups.categories.map((category) => (
                <CatalogEntryRow
                  key={category.id}
                  id={`catalog-category-${category.id}`}
                  name={category.name}
                  detail={t('common.active')}
                  editLabel={t('common.edit')}
                  deleteLabel={t('common.delete')}
                  canDelete
                  onEdit={() => setEditedCategory(category)}
                  onDelete={() => setPendingDelete({ kind: 'category', id: category.id, name: category.name })}
                />
              ))}
            </ul>
          </section>
        </div>
        {error !== null && (
          <p className="form-error catalog-error" role="alert">
            {error}
          </p>
        )}
      </ModalDialog>
      {pendingDelete !== null && (
        <ConfirmDialog
          title={own('deleteEntryTitle', { name: pendingDelete.name })}
          message={t('catalog.deleteConfirm', { name: pendingDelete.name })}
          confirmLabel={t('common.delete')}
          cancelLabel={t('common.cancel')}
          busy={busy}
          onCancel={() => setPendingDelete(null)}
          onConfirm={() => void confirmDelete()}
        />
      )}
    </>
  );
}

interface CatalogEntryRowProps {
  /** The id of the row's name, which describes its buttons. */
  id: string;
  name: string;
  detail: string;
  editLabel: string;
  deleteLabel: string;
  canDelete: boolean;
  onEdit: () => void;
  onDelete: () => void;
}

/**
 * One unit or category with its edit and delete buttons. They stay usable
 * while a command runs (only the forms' submit buttons wait); a system unit
 * cannot be deleted.
 */
function CatalogEntryRow({ id, name, detail, editLabel, deleteLabel, canDelete, onEdit, onDelete }: CatalogEntryRowProps) {
  return (
    <li className="catalog-entry">
      <div>
        <strong id={id}>{name}</strong>
        <span>{detail}</span>
      </div>
      <div className="row-actions">
        <button type="button" className="icon-button" aria-label={editLabel} aria-describedby={id} onClick={onEdit}>
          <Pencil aria-hidden="true" />
        </button>
        <button type="button" className="icon-button delete-button" aria-label={deleteLabel} aria-describedby={id} disabled={!canDelete} onClick={onDelete}>
          <Trash2 aria-hidden="true" />
        </button>
      </div>
    </li>
  );
}
