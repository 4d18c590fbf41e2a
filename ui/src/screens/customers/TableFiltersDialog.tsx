import { useState } from 'react';
import { useTexts } from '../../i18n/texts';
import { useLanguage } from '../../i18n/useLanguage';
import { appliedFieldFilters, type ChooserField } from './contactList';
import { CUSTOMERS_TEXTS } from './customersTexts';
import { ModalDialog } from '../common/ModalDialog';

export interface TableFiltersDialogProps {
  fields: readonly ChooserField[];
  visible: readonly string[];
  filters: Readonly<Record<string, string>>;
  onClose: () => void;
  /** The ticked fields and the filter texts that are not blank. */
  onApply: (visible: string[], filters: Record<string, string>) => void;
}

/** Which fields the rows show and the text each field must contain. */
export function TableFiltersDialog({ fields, visible, filters, onClose, onApply }: TableFiltersDialogProps) {
  const { t } = useLanguage();
  const own = useTexts(CUSTOMERS_TEXTS);
  const [shown, setShown] = useState<ReadonlySet<string>>(() => new Set(visible));
  const [texts, setTexts] = useState<Record<string, string>>(() => ({ ...filters }));

  const toggle = (key: string, on: boolean) =>
    setShown((current) => {
      const next = new Set(current);
      if (on) next.add(key);
      else next.delete(key);
      return next;
    });

  const apply = () =>
    onApply(
      fields.map((field) => field.key).filter((key) => shown.has(key)),
      appliedFieldFilters(texts),
    );

  return (
    <ModalDialog
      className="table-filters-dialog"
      title={t('customers.tableFilters')}
      hint={t('customers.tableFiltersHint')}
      closeLabel={own('closeTableFilters')}
      onClose={onClose}
    >
      <div className="entity-form">
        <table className="data-table table-filters">
          <thead>
            <tr>
              <th scope="col">{t('customers.field')}</th>
              <th scope="col">{t('customers.display')}</th>
              <th scope="col">{t('customers.filterValue')}</th>
            </tr>
          </thead>
          <tbody>
            {fields.map((field) => (
              <tr key={field.key}>
                <th scope="row">{field.label}</th>
                <td>
                  <label className="checkbox-row">
                    <input
                      type="checkbox"
                      checked={shown.has(field.key)}
                      aria-label={own('showField', { field: field.label })}
                      onChange={(event) => toggle(field.key, event.target.checked)}
                    />
                    <span aria-hidden="true">{t('customers.show')}</span>
                  </label>
                </td>
                <td>
                  <input
                    type="text"
                    placeholder={t('customers.anyValue')}
                    aria-label={own('filterFor', { field: field.label })}
                    value={texts[field.key] ?? ''}
                    onChange={(event) => setTexts((current) => ({ ...current, [field.key]: event.target.value }))}
                  />
                </td>
              </tr>
            ))}
          </tbody>
        </table>
        <div className="dialog-actions">
          <button type="button" className="button button--secondary" onClick={() => setTexts({})}>
            {t('customers.clearFilters')}
          </button>
          <button type="button" className="button button--primary" onClick={apply}>
            {t('customers.applyView')}
          </button>
        </div>
      </div>
    </ModalDialog>
  );
}
