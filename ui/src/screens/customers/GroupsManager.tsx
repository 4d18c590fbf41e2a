import { ChevronLeft, ChevronRight, Pencil, Plus, Search, Trash2, Users } from 'lucide-react';
import { useDeferredValue, useEffect, useId, useState, type FormEvent } from 'react';
import { useCommandQuery } from '../../api/useCommandQuery';
import { useTexts } from '../../i18n/texts';
import { useLanguage } from '../../i18n/useLanguage';
import { contactDisplayName } from '../../lib/format';
import { toast, toastMessageFrom } from '../../lib/toast';
import { ConfirmDialog } from '../../shell/ConfirmDialog';
import { CONTACT_SYNC_APPLIED_EVENT } from '../../shell/windowEvents';
import { fieldRules, ruleLimits } from '../common/fieldRules';
import { useLengthChecks } from '../common/useLengthChecks';
import { pageRange } from '../common/listOrder';
import { deleteContactGroup, loadContactGroups, loadCustomers, saveContactGroup } from './customerCommands';
import type { ContactGroup, CustomerPage } from './customerRecords';
import { CUSTOMERS_TEXTS } from './customersTexts';
import { ModalDialog } from '../common/ModalDialog';
import { FormError } from '../common/Alerts';

/** Contacts offered per page of the member choice: the manager never asks for every contact at once. */
export const MEMBER_PAGE_SIZE = 20;

const GROUP_LIMITS = {
  name: ruleLimits(fieldRules.SaveContactGroupInput.name),
  description: ruleLimits(fieldRules.SaveContactGroupInput.description),
} as const;
const GROUP_FIELDS = ['name', 'description'] as const;

export interface GroupsManagerProps {
  companyId: string;
  onClose: () => void;
}

interface GroupForm {
  group: ContactGroup | null;
  name: string;
  description: string;
  members: ReadonlySet<string>;
}

/** The company's contact groups: list, create, edit and delete them. */
export function GroupsManager({ companyId, onClose }: GroupsManagerProps) {
  const { t } = useLanguage();
  const own = useTexts(CUSTOMERS_TEXTS);
  const groups = useCommandQuery<ContactGroup[]>(`groups:${companyId}`, () => loadContactGroups(companyId));
  const [form, setForm] = useState<GroupForm | null>(null);
  const [pendingDelete, setPendingDelete] = useState<ContactGroup | null>(null);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const { reload: reloadGroups } = groups;

  useEffect(() => {
    window.addEventListener(CONTACT_SYNC_APPLIED_EVENT, reloadGroups);
    return () => window.removeEventListener(CONTACT_SYNC_APPLIED_EVENT, reloadGroups);
  }, [reloadGroups]);

  const loadError = groups.error === null ? null : toastMessageFrom(groups.error, t('contactGroups.loadFailed'));
  const list = groups.data ?? [];

  const confirmDelete = async () => {
    if (pendingDelete === null) return;
    setBusy(true);
    setError(null);
    try {
      await deleteContactGroup(companyId, pendingDelete);
      toast.success(t('contactGroups.deleted'));
      setPendingDelete(null);
      reloadGroups();
    } catch (failure) {
      setPendingDelete(null);
      setError(toastMessageFrom(failure, t('contactGroups.deleteFailed')));
      toast.error(failure, t('contactGroups.deleteFailed'));
    } finally {
      setBusy(false);
    }
  };

  const startEdit = (group: ContactGroup | null) => {
    setError(null);
    setForm({
      group,
      name: group?.name ?? '',
      description: group?.description ?? '',
      members: new Set(group?.customerIds ?? []),
    });
  };

  return (
    <ModalDialog
      className="contact-groups-dialog"
      title={t('contactGroups.title')}
      hint={t('contactGroups.hint')}
      closeLabel={own('closeGroups')}
      closeDisabled={busy}
      onClose={onClose}
      over={
        <>
            {pendingDelete !== null && (
              <ConfirmDialog
                title={t('common.delete')}
                message={t('contactGroups.deleteConfirm', { name: pendingDelete.name })}
                confirmLabel={busy ? t('customers.deleting') : t('customers.confirmDelete')}
                cancelLabel={t('common.cancel')}
                busy={busy}
                onCancel={() => setPendingDelete(null)}
                onConfirm={() => void confirmDelete()}
              />
            )}
        </>
      }
    >
      {form === null ? (
        <div className="entity-form groups-list-view">
          <FormError message={loadError} />
          <FormError message={error} />
          {groups.data !== undefined && list.length === 0 ? (
            <div className="empty-inline groups-empty">
              <Users aria-hidden="true" />
              <p>{t('contactGroups.empty')}</p>
              <span>{t('contactGroups.emptyHint')}</span>
              <button type="button" className="button button--primary" onClick={() => startEdit(null)}>
                <Plus aria-hidden="true" />
                {t('contactGroups.create')}
              </button>
            </div>
          ) : (
            <>
              <div className="groups-toolbar">
                <strong>{t('contactGroups.groupCount', { count: list.length })}</strong>
                <button type="button" className="button button--primary" onClick={() => startEdit(null)}>
                  <Plus aria-hidden="true" />
                  {t('contactGroups.create')}
                </button>
              </div>
              <ul className="group-list" aria-label={t('contactGroups.title')}>
                {list.map((group) => (
                  <li key={group.id}>
                    <div>
                      <strong>{group.name}</strong>
                      <small>{t('contactGroups.memberCount', { count: group.memberCount })}</small>
                      {group.description !== null && <p>{group.description}</p>}
                    </div>
                    <div className="row-actions">
                      <button type="button" className="icon-button" aria-label={`${t('common.edit')}: ${group.name}`} onClick={() => startEdit(group)}>
                        <Pencil aria-hidden="true" />
                      </button>
                      <button
                        type="button"
                        className="icon-button delete-button"
                        aria-label={`${t('common.delete')}: ${group.name}`}
                        onClick={() => setPendingDelete(group)}
                      >
                        <Trash2 aria-hidden="true" />
                      </button>
                    </div>
                  </li>
                ))}
              </ul>
            </>
          )}
        </div>
      ) : (
        <GroupEditor
          companyId={companyId}
          form={form}
          onChange={setForm}
          onCancel={() => setForm(null)}
          onSaved={(created) => {
            toast.success(t(created ? 'contactGroups.created' : 'contactGroups.updated'));
            setForm(null);
            reloadGroups();
          }}
        />
      )}
    </ModalDialog>
  );
}

interface GroupEditorProps {
  companyId: string;
  form: GroupForm;
  onChange: (form: GroupForm) => void;
  onCancel: () => void;
  onSaved: (created: boolean) => void;
}

/**
 * A group's name, description and members. The member choice shows one page
 * of the company's active contacts at a time, narrowed by the search; the
 * chosen ones stay chosen across pages and searches.
 */
function GroupEditor({ companyId, form, onChange, onCancel, onSaved }: GroupEditorProps) {
  const { t } = useLanguage();
  const own = useTexts(CUSTOMERS_TEXTS);
  const ids = useId();
  const id = (name: string) => `${ids}-${name}`;
  const [search, setSearch] = useState('');
  const deferredSearch = useDeferredValue(search.trim());
  const [offset, setOffset] = useState(0);
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const { problems, accept, recheck, describe } = useLengthChecks(GROUP_LIMITS, id);
  const query = { search: deferredSearch, archivedOnly: false, limit: MEMBER_PAGE_SIZE, offset };
  const contacts = useCommandQuery<CustomerPage>(JSON.stringify(['members', companyId, query]), () => loadCustomers(companyId, query));
  const { reload: reloadContacts } = contacts;

  useEffect(() => {
    window.addEventListener(CONTACT_SYNC_APPLIED_EVENT, reloadContacts);
    return () => window.removeEventListener(CONTACT_SYNC_APPLIED_EVENT, reloadContacts);
  }, [reloadContacts]);

  const items = contacts.data?.items ?? [];
  const range = pageRange(offset, items.length, contacts.data?.total ?? 0);
  const noMembers = form.members.size === 0;

  const toggle = (customerId: string, on: boolean) => {
    const members = new Set(form.members);
    if (on) members.add(customerId);
    else members.delete(customerId);
    onChange({ ...form, members });
  };

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (saving) return;
    if (!accept({ name: form.name, description: form.description }, GROUP_FIELDS)) return;
    if (noMembers) {
      setError(t('contactGroups.chooseOne'));
      return;
    }
    setSaving(true);
    setError(null);
    try {
      const description = form.description.trim();
      await saveContactGroup({
        ...(form.group === null ? {} : { id: form.group.id, revision: form.group.revision }),
        companyId,
        name: form.name.trim(),
        ...(description === '' ? {} : { description }),
        customerIds: [...form.members],
      });
      onSaved(form.group === null);
    } catch (failure) {
      setError(toastMessageFrom(failure, t('contactGroups.saveFailed')));
      setSaving(false);
    }
  };

  const problemLine = (field: (typeof GROUP_FIELDS)[number]) =>
    problems[field] === undefined ? null : (
      <small id={`${id(field)}-error`} className="field-error">
        {problems[field]}
      </small>
    );

  return (
    <form className="entity-form group-editor" noValidate aria-busy={saving} onSubmit={(event) => void submit(event)}>
      <div>
        <label>
          <span>
            {t('contactGroups.name')} <b aria-hidden="true">*</b>
          </span>
          <input
            id={id('name')}
            name="name"
            required
            autoFocus
            value={form.name}
            {...describe('name')}
            onChange={(event) => {
              onChange({ ...form, name: event.target.value });
              recheck('name', event.target.value);
            }}
          />
        </label>
        {problemLine('name')}
      </div>
      <div>
        <label>
          <span>{t('contactGroups.description')}</span>
          <textarea
            id={id('description')}
            name="description"
            rows={2}
            value={form.description}
            {...describe('description')}
            onChange={(event) => {
              onChange({ ...form, description: event.target.value });
              recheck('description', event.target.value);
            }}
          />
        </label>
        {problemLine('description')}
      </div>
      <fieldset className="group-members">
        <legend>{t('contactGroups.members')}</legend>
        <p id={id('selected')} className="field-hint" aria-live="polite">
          {t('contactGroups.selectedCount', { count: form.members.size })}
          {noMembers && ` ${t('contactGroups.chooseOne')}`}
        </p>
        <label className="group-member-search">
          <Search aria-hidden="true" />
          <span className="sr-only">{t('contactGroups.searchContacts')}</span>
          <input
            type="search"
            placeholder={t('contactGroups.searchContacts')}
            value={search}
            onChange={(event) => {
              setSearch(event.target.value);
              setOffset(0);
            }}
          />
        </label>
        {contacts.error !== null && (
          <p className="form-error" role="alert">
            {toastMessageFrom(contacts.error, t('customers.loadFailed'))}
          </p>
        )}
        {contacts.data === undefined && contacts.loading && <p className="muted-copy">{t('customers.loading')}</p>}
        {contacts.data !== undefined && items.length === 0 && <p className="muted-copy">{t('customers.noMatches')}</p>}
        <ul className="group-member-list" aria-busy={contacts.loading}>
          {items.map((customer) => {
            const name = contactDisplayName(customer);
            return (
              <li key={customer.id}>
                <label>
                  <input type="checkbox" checked={form.members.has(customer.id)} onChange={(event) => toggle(customer.id, event.target.checked)} />
                  <span className="contact-avatar" aria-hidden="true">
                    {name.charAt(0).toUpperCase()}
                  </span>
                  <span>
                    <strong>{name}</strong>
                    <small>
                      {customer.currencyCode}
                      {customer.email !== null && ` · ${customer.email}`}
                    </small>
                  </span>
                </label>
              </li>
            );
          })}
        </ul>
        {contacts.data !== undefined && range.total > MEMBER_PAGE_SIZE && (
          <nav className="pagination" aria-label={own('pages')}>
            <span>{t('pagination.showing', { start: range.start, end: range.end, total: range.total })}</span>
            <button
              type="button"
              className="icon-button"
              aria-label={t('pagination.previous')}
              disabled={!range.hasPrevious}
              onClick={() => setOffset((current) => Math.max(0, current - MEMBER_PAGE_SIZE))}
            >
              <ChevronLeft aria-hidden="true" />
            </button>
            <button
              type="button"
              className="icon-button"
              aria-label={t('pagination.next')}
              disabled={!range.hasNext}
              onClick={() => setOffset((current) => current + MEMBER_PAGE_SIZE)}
            >
              <ChevronRight aria-hidden="true" />
            </button>
          </nav>
        )}
      </fieldset>
      <FormError message={error} />
      <div className="dialog-actions">
        <button type="button" className="button button--secondary" disabled={saving} onClick={onCancel}>
          {t('common.cancel')}
        </button>
        <button type="submit" className="button button--primary" disabled={saving || noMembers} aria-describedby={id('selected')}>
          {saving ? t('customers.saving') : t('common.save')}
        </button>
      </div>
    </form>
  );
}
