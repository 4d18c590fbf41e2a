import { useRef } from 'react';
import type { MessageKey } from '../../../i18n/catalog';
import { useTexts } from '../../../i18n/texts';
import { useLanguage } from '../../../i18n/useLanguage';
import type { ContactGroup } from '../../customers/customerRecords';
import { searchCustomers, type CustomerChoice } from '../documentCommands';
import { sameText, type BillFrom } from '../documentEditorReducer';
import type { EditorCustomer } from '../editorForm';
import { EDITOR_TEXTS } from '../editorTexts';
import { SearchCombobox } from '../SearchCombobox';
import type { EditorView } from './EditorFields';

/** The key of the option that confirms a typed name as a new customer. */
const CREATE_OPTION = '\u0000create';

const RECIPIENT_MODES = [
  ['contact', 'contactGroups.singleContact'],
  ['group', 'contactGroups.contactGroup'],
] as const;

export interface BillToPanelProps {
  view: EditorView;
  billFrom: BillFrom;
  recipient: 'contact' | 'group';
  groupId: string;
  groups: readonly ContactGroup[];
  onRecipient: (recipient: 'contact' | 'group') => void;
  onGroup: (groupId: string) => void;
  /** A found customer was chosen; none confirms the typed name as a new customer. */
  onChooseCustomer: (customer: CustomerChoice | undefined) => void;
}

/** Who the document is from, and whom it is for: one customer (found or typed) or every member of a contact group. */
export function BillToPanel({ view, billFrom, recipient, groupId, groups, onRecipient, onGroup, onChooseCustomer }: BillToPanelProps) {
  const { t } = useLanguage();
  const own = useTexts(EDITOR_TEXTS);
  const { form, editable, fieldId, edit, companyId } = view;
  const foundCustomers = useRef(new Map<string, CustomerChoice>());
  const groupMode = editable && recipient === 'group';
  const editCustomer = (change: Partial<EditorCustomer>) => edit({ type: 'customer', change });

  const customerField = (name: keyof Omit<EditorCustomer, 'id' | 'name' | 'address'>, labelKey: MessageKey, type = 'text') => (
    <label className="field">
      <span>{t(labelKey)}</span>
      <input type={type} name={`customer-${name}`} value={form.customer[name]} disabled={!editable} onChange={(event) => editCustomer({ [name]: event.target.value })} />
    </label>
  );

  return (
    <div className="canvas-parties">
      <div className="canvas-party">
        <h3>{t('invoice.billFrom')}</h3>
        <p>
          <strong>{billFrom.name}</strong>
        </p>
        {billFrom.contact !== '' && <p>{billFrom.contact}</p>}
        {billFrom.taxNumber !== '' && <p>{billFrom.taxNumber}</p>}
      </div>
      <fieldset className="canvas-party" disabled={!editable}>
        <legend>{t('invoice.billTo')}</legend>
        {editable && (
          <div className="editor-recipient" role="radiogroup" aria-label={t('contactGroups.recipientMode')}>
            {RECIPIENT_MODES.map(([mode, labelKey]) => (
              <label key={mode} className="checkbox-label">
                <input type="radio" name="recipient" value={mode} checked={recipient === mode} onChange={() => onRecipient(mode)} />
                <span>{t(labelKey)}</span>
              </label>
            ))}
          </div>
        )}
        {groupMode ? (
          <>
            <label className="field">
              <span>{t('contactGroups.contactGroup')}</span>
              <select
                name="group"
                value={groupId}
                onChange={(event) => {
                  onGroup(event.target.value);
                  edit({ type: 'clearCustomer' });
                }}
              >
                <option value="">{t('contactGroups.chooseGroup')}</option>
                {groups.map((group) => (
                  <option key={group.id} value={group.id}>{`${group.name} (${group.memberCount})`}</option>
                ))}
              </select>
            </label>
            <p className="field-hint">{t('contactGroups.documentHint')}</p>
          </>
        ) : (
          <>
            <div className="field">
              <label htmlFor={fieldId('customer')}>{own('customer')}</label>
              <SearchCombobox
                id={fieldId('customer')}
                label={own('customer')}
                value={form.customer.name}
                disabled={!editable}
                placeholder={own('customerSearch')}
                emptyText={own('noCustomers')}
                search={async (text) => {
                  const customers = await searchCustomers(companyId, text);
                  for (const customer of customers) foundCustomers.current.set(customer.id, customer);
                  return customers.map((customer) => ({ key: customer.id, label: customer.displayName, detail: customer.email }));
                }}
                extraOptions={(found, text) =>
                  found.some((option) => sameText(option.label, text)) ? [] : [{ key: CREATE_OPTION, label: own('createCustomer', { name: text }), detail: own('newCustomerHint') }]
                }
                onType={(name) => edit({ type: 'typeCustomer', name })}
                onPick={(option) => onChooseCustomer(foundCustomers.current.get(option.key))}
                onCommit={(typed, found) => {
                  const match = found.find((option) => sameText(option.label, typed));
                  onChooseCustomer(match === undefined ? undefined : foundCustomers.current.get(match.key));
                }}
              />
            </div>
            {customerField('email', 'customers.email', 'email')}
            {customerField('phone', 'customers.phone', 'tel')}
            <label className="field">
              <span>{t('customers.address')}</span>
              <textarea name="customer-address" rows={2} value={form.customer.address} disabled={!editable} onChange={(event) => editCustomer({ address: event.target.value })} />
            </label>
            {customerField('taxNumber', 'customers.taxNumber')}
          </>
        )}
      </fieldset>
    </div>
  );
}
