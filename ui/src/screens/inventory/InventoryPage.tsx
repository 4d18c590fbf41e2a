import { AlertTriangle, History, Package, X } from 'lucide-react';
import { useId, useRef, useState, type FormEvent } from 'react';
import type { MovementType } from '../../api/generated/contract';
import { useCommandQuery } from '../../api/useCommandQuery';
import { useApp } from '../../app/appContext';
import { useTexts } from '../../i18n/texts';
import { useLanguage } from '../../i18n/useLanguage';
import { formatScaledQuantity } from '../../lib/money';
import { toast, toastMessageFrom } from '../../lib/toast';
import type { Navigate } from '../../shell/routes';
import { fieldRules } from '../common/fieldRules';
import { ListSurface } from '../common/ListControls';
import { adjustInventory, configureInventory, listInventory, listInventoryHistory } from './inventoryCommands';
import {
  adjustmentThousandths,
  fieldOfRefusal,
  formatQuantity,
  formatSignedQuantity,
  formatStoredTime,
  programNoteKey,
  reorderThousandths,
  type InventoryField,
} from './inventoryForm';
import type { InventoryLevel, InventoryMovement } from './inventoryRecords';
import { INVENTORY_TEXTS } from './inventoryTexts';
import './inventory.css';
import { PageError } from '../common/Alerts';
import { PageHeading, IconHeading } from '../common/PageHeading';

interface InventoryLists {
  levels: InventoryLevel[];
  movements: InventoryMovement[];
}

type DialogKind = 'adjust' | 'configure';

interface OpenDialog {
  kind: DialogKind;
  item: InventoryLevel;
}

/** A failure of the page, shown until the lists are loaded anew. */
interface PageFailure {
  message: string;
  lists: InventoryLists | undefined;
}

export interface InventoryPageProps {
  onNavigate: Navigate;
}

/**
 * The active company's stock items with their levels (low stock first) and the
 * latest stock movements; a row opens the tracking dialog (tracking and
 * reorder level) or, for a tracked item, the adjustment dialog.
 */
export function InventoryPage({ onNavigate }: InventoryPageProps) {
  const { bootstrap } = useApp();
  const { intlLocale } = useLanguage();
  const own = useTexts(INVENTORY_TEXTS);
  const companyId = bootstrap?.activeCompanyId ?? '';
  const historyHeading = useId();

  const lists = useCommandQuery<InventoryLists>(companyId === '' ? null : companyId, async () => {
    const [levels, movements] = await Promise.all([listInventory(companyId), listInventoryHistory(companyId)]);
    return { levels, movements };
  });
  const [failure, setFailure] = useState<PageFailure | null>(null);
  const [dialog, setDialog] = useState<OpenDialog | null>(null);

  let banner: string | null = null;
  if (failure !== null && failure.lists === lists.data) banner = failure.message;
  else if (lists.error !== null) banner = toastMessageFrom(lists.error, own('failed'));

  const levels = lists.data?.levels ?? [];
  const movements = lists.data?.movements ?? [];
  const quantity = (scaled: number, scale: number) => formatQuantity(scaled, scale, intlLocale);
  const typeLabel = (movementType: MovementType) => own(`type.${movementType}`);
  /** A movement's notes: the program's own sentences in the user's language, a typed reason as typed. */
  const noteText = (movement: InventoryMovement) => {
    const key = programNoteKey(movement);
    return key === null ? (movement.notes ?? '—') : own(key);
  };

  const addProduct = (
    <button type="button" className="button button--primary" onClick={() => onNavigate('products')}>
      {own('addProduct')}
    </button>
  );

  return (
    <div className="page inventory-page" data-route="inventory">
      <PageHeading module title={own('title')} subtitle={own('subtitle')} />

      <p className="notice inventory-notice">
        <Package aria-hidden="true" />
        {own('invoiceNote')}
      </p>

      <PageError message={banner} />

      <ListSurface
        className="inventory-surface"
        title={own('items')}
        loading={lists.loading}
        loaded={lists.data !== undefined}
        loadingText={own('loading')}
        rows={levels.length}
        emptyIcon={<Package aria-hidden="true" />}
        emptyTitle={own('noRecords')}
        emptyHint={own('invoiceNote')}
        emptyAction={addProduct}
        footer={null}
      >
        <ul className="inventory-list" aria-label={own('items')}>
          {levels.map((item) => (
            <li key={item.itemId} className={item.isLowStock ? 'inventory-row is-low' : 'inventory-row'}>
              {item.isLowStock ? (
                <AlertTriangle className="inventory-row-icon" role="img" aria-label={own('low')} />
              ) : (
                <Package className="inventory-row-icon" aria-hidden="true" />
              )}
              <div className="inventory-row-name">
                <strong>{item.name}</strong>
                <span>
                  {item.sku ?? '—'} · {item.trackInventory ? own('tracking') : own('notTracked')}
                </span>
              </div>
              <span className="inventory-row-figure">
                {own('onHand')}: {quantity(item.quantityScaled, item.quantityScale)}
              </span>
              <span className="inventory-row-figure">
                {own('reorder')}: {quantity(item.reorderLevelScaled, item.quantityScale)}
              </span>
              <div className="row-actions">
                <button
                  type="button"
                  className="button button--secondary"
                  aria-label={`${own('tracking')}: ${item.name}`}
                  onClick={() => setDialog({ kind: 'configure', item })}
                >
                  {own('tracking')}
                </button>
                <button
                  type="button"
                  className="button button--primary"
                  aria-label={`${own('adjust')}: ${item.name}`}
                  disabled={!item.trackInventory}
                  onClick={() => setDialog({ kind: 'adjust', item })}
                >
                  {own('adjust')}
                </button>
              </div>
            </li>
          ))}
        </ul>
      </ListSurface>

      <section className="module-surface inventory-history" aria-labelledby={historyHeading}>
        <IconHeading icon={History} titleId={historyHeading} title={own('history')} hint={own('local')} className="inventory-history-heading" />
        {lists.data !== undefined && movements.length === 0 && <p className="muted-copy">{own('noMovements')}</p>}
        {movements.length > 0 && (
          <ul className="inventory-movements">
            {movements.map((movement) => (
              <li key={movement.id} className="inventory-movement">
                <div>
                  <strong>{movement.itemName}</strong>
                  <span>
                    {typeLabel(movement.movementType)} · {noteText(movement)}
                  </span>
                </div>
                <span className={movement.quantityScaled < 0 ? 'inventory-quantity is-negative' : 'inventory-quantity is-positive'}>
                  {formatSignedQuantity(movement.quantityScaled, movement.quantityScale, intlLocale)}
                </span>
                <time dateTime={movement.createdAt}>{formatStoredTime(movement.createdAt, intlLocale)}</time>
              </li>
            ))}
          </ul>
        )}
      </section>

      {dialog !== null && companyId !== '' && (
        <InventoryDialog
          key={`${dialog.kind}-${dialog.item.itemId}`}
          companyId={companyId}
          dialog={dialog}
          onClose={() => setDialog(null)}
          onSaved={() => {
            setDialog(null);
            setFailure(null);
            lists.reload();
            toast.success(own('saved'));
          }}
          onFailure={(message) => setFailure({ message, lists: lists.data })}
        />
      )}
    </div>
  );
}

interface InventoryDialogProps {
  companyId: string;
  dialog: OpenDialog;
  onClose: () => void;
  onSaved: () => void;
  /** A refusal, to show in the page's banner as well. */
  onFailure: (message: string) => void;
}

interface FormProblem {
  field: InventoryField | null;
  message: string;
}

/** The adjustment or the tracking dialog of one item; a refusal keeps what was typed. */
function InventoryDialog({ companyId, dialog, onClose, onSaved, onFailure }: InventoryDialogProps) {
  const { t } = useLanguage();
  const own = useTexts(INVENTORY_TEXTS);
  const ids = useId();
  const { kind, item } = dialog;
  const [quantity, setQuantity] = useState('');
  const [reason, setReason] = useState('');
  const [tracked, setTracked] = useState(item.trackInventory);
  const [reorder, setReorder] = useState(() => formatScaledQuantity(item.reorderLevelScaled, item.quantityScale));
  const [saving, setSaving] = useState(false);
  const [problem, setProblem] = useState<FormProblem | null>(null);
  const reasonField = useRef<HTMLTextAreaElement>(null);

  const refuse = (field: InventoryField | null, message: string) => {
    setProblem({ field, message });
    onFailure(message);
  };

  const send = async (work: () => Promise<unknown>) => {
    setSaving(true);
    setProblem(null);
    try {
      await work();
      onSaved();
    } catch (error) {
      refuse(fieldOfRefusal(error), toastMessageFrom(error, own('failed')));
      toast.error(error, own('failed'));
    } finally {
      setSaving(false);
    }
  };

  const submit = (event: FormEvent) => {
    event.preventDefault();
    if (saving) return;
    if (kind === 'adjust') {
      const quantityScaled = adjustmentThousandths(quantity);
      if (quantityScaled === null) return refuse('quantity', own('invalidChange'));
      if (reasonField.current !== null && !reasonField.current.reportValidity()) return;
      void send(() => adjustInventory({ companyId, itemId: item.itemId, quantityScaled, notes: reason }));
    } else {
      const reorderLevelScaled = reorderThousandths(reorder);
      if (reorderLevelScaled === null) return refuse('reorder', own('invalidReorder'));
      void send(() => configureInventory({ companyId, itemId: item.itemId, trackInventory: tracked, reorderLevelScaled }));
    }
  };

  const problemOf = (field: InventoryField) => (problem !== null && problem.field === field ? problem.message : null);
  const described = (field: InventoryField) =>
    problemOf(field) === null ? {} : { 'aria-invalid': true as const, 'aria-describedby': `${ids}-${field}-error` };
  const fieldError = (field: InventoryField) => {
    const message = problemOf(field);
    return (
      message !== null && (
        <span id={`${ids}-${field}-error`} className="field-error" role="alert">
          {message}
        </span>
      )
    );
  };
  const title = `${kind === 'adjust' ? own('adjust') : own('tracking')}: ${item.name}`;

  return (
    <div className="dialog-backdrop" role="presentation">
      <section className="dialog inventory-dialog" role="dialog" aria-modal="true" aria-labelledby={`${ids}-title`}>
        <div className="dialog-heading">
          <h2 id={`${ids}-title`}>{title}</h2>
          <button type="button" className="icon-button" aria-label={t('common.cancel')} data-dialog-close disabled={saving} onClick={onClose}>
            <X aria-hidden="true" />
          </button>
        </div>
        <form className="entity-form" noValidate aria-busy={saving} onSubmit={submit}>
          {kind === 'adjust' ? (
            <>
              <div className="inventory-field">
                <label htmlFor={`${ids}-quantity`}>{own('change')}</label>
                <input
                  id={`${ids}-quantity`}
                  type="number"
                  name="quantity"
                  step="0.001"
                  required
                  placeholder="-2 or 5"
                  value={quantity}
                  onChange={(event) => setQuantity(event.target.value)}
                  {...described('quantity')}
                />
                {fieldError('quantity')}
              </div>
              <div className="inventory-field">
                <label htmlFor={`${ids}-reason`}>{own('reason')}</label>
                <textarea
                  id={`${ids}-reason`}
                  ref={reasonField}
                  name="notes"
                  required
                  minLength={2}
                  maxLength={fieldRules.AdjustInventoryInput.notes.max}
                  value={reason}
                  onChange={(event) => setReason(event.target.value)}
                  {...described('reason')}
                />
                {fieldError('reason')}
              </div>
            </>
          ) : (
            <>
              <label className="checkbox-row">
                <input type="checkbox" name="trackInventory" checked={tracked} onChange={(event) => setTracked(event.target.checked)} />
                <span>{own('tracking')}</span>
              </label>
              <div className="inventory-field">
                <label htmlFor={`${ids}-reorder`}>{own('reorder')}</label>
                <input
                  id={`${ids}-reorder`}
                  type="number"
                  name="reorderLevel"
                  min="0"
                  step="0.001"
                  value={reorder}
                  onChange={(event) => setReorder(event.target.value)}
                  {...described('reorder')}
                />
                {fieldError('reorder')}
              </div>
            </>
          )}
          {problem !== null && problem.field === null && (
            <p className="form-error" role="alert">
              {problem.message}
            </p>
          )}
          <div className="dialog-actions">
            <button type="button" className="button button--secondary" disabled={saving} onClick={onClose}>
              {t('common.cancel')}
            </button>
            <button type="submit" className="button button--primary" disabled={saving}>
              {t('common.save')}
            </button>
          </div>
        </form>
      </section>
    </div>
  );
}
