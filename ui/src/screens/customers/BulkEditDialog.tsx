import { useState, type FormEvent } from 'react';
import { enumChoice } from '../../api/enumChoice';
import { enumTexts } from '../../api/generated/contract';
import { useTexts } from '../../i18n/texts';
import { useLanguage } from '../../i18n/useLanguage';
import { toast, toastMessageFrom } from '../../lib/toast';
import { canApplyBulkEdit } from './contactList';
import { bulkUpdateCustomers } from './customerCommands';
import { CUSTOMER_TYPE_LABELS, type CustomerType } from './customerRecords';
import { CUSTOMERS_TEXTS } from './customersTexts';
import { ModalDialog } from '../common/ModalDialog';
import { FormError } from '../common/Alerts';

export interface BulkEditDialogProps {
  companyId: string;
  companyCurrency: string;
  customerIds: readonly string[];
  onClose: () => void;
  /** After the change was stored. */
  onUpdated: () => void;
}

/** Changes the type, the currency or both of the selected contacts in one command, all or none. */
export function BulkEditDialog({ companyId, companyCurrency, customerIds, onClose, onUpdated }: BulkEditDialogProps) {
  const { t } = useLanguage();
  const own = useTexts(CUSTOMERS_TEXTS);
  const [customerType, setCustomerType] = useState<'' | CustomerType>('');
  const [currency, setCurrency] = useState('');
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const enabled = canApplyBulkEdit(customerType, currency) && !saving;

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (!enabled) return;
    setSaving(true);
    setError(null);
    const code = currency.trim().toUpperCase();
    try {
      const changed = await bulkUpdateCustomers(companyId, [...customerIds], customerType === '' ? null : customerType, code === '' ? null : code);
      toast.success(t('customers.bulkEditSuccess', { count: changed }));
      onUpdated();
    } catch (failure) {
      setError(toastMessageFrom(failure, t('customers.bulkEditFailed')));
      setSaving(false);
    }
  };

  return (
    <ModalDialog
      className="dialog--small"
      title={t('customers.bulkEditTitle', { count: customerIds.length })}
      hint={t('customers.bulkEditHint')}
      closeLabel={own('closeBulkEdit')}
      closeDisabled={saving}
      onClose={onClose}
    >
      <form className="entity-form" noValidate aria-busy={saving} onSubmit={(event) => void submit(event)}>
        <label>
          <span>{t('customers.type')}</span>
          <select
            name="customerType"
            value={customerType}
            onChange={(event) => setCustomerType(enumChoice('CustomerType', event.target.value) ?? '')}
          >
            <option value="">{t('customers.keepCurrent')}</option>
            {enumTexts.CustomerType.map((type) => (
              <option key={type} value={type}>
                {t(CUSTOMER_TYPE_LABELS[type])}
              </option>
            ))}
          </select>
        </label>
        <label>
          <span>{t('customers.currency')}</span>
          <input
            name="currencyCode"
            maxLength={3}
            autoComplete="off"
            placeholder={`${t('customers.keepCurrent')} (${companyCurrency})`}
            value={currency}
            onChange={(event) => setCurrency(event.target.value.toUpperCase())}
          />
        </label>
        <FormError message={error} />
        <div className="dialog-actions">
          <button type="button" className="button button--secondary" disabled={saving} onClick={onClose}>
            {t('common.cancel')}
          </button>
          <button type="submit" className="button button--primary" disabled={!enabled}>
            {saving ? t('customers.saving') : t('customers.applySelected')}
          </button>
        </div>
      </form>
    </ModalDialog>
  );
}
