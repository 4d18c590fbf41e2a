import { Archive, Pencil, Plus, Receipt } from 'lucide-react';
import { useEffect, useId, useState, type ChangeEvent, type FormEvent } from 'react';
import { currencyOfCompany } from '../../app/currencyOfCompany';
import { useApp } from '../../app/appContext';
import { FileUploadField } from '../../components/FileUploadField';
import { useTexts } from '../../i18n/texts';
import { useLanguage } from '../../i18n/useLanguage';
import { minorUnitStep } from '../../lib/currency';
import { useEntryDateRefusal } from '../../lib/entryDate';
import { formatCurrency, formatDate } from '../../lib/format';
import { formatMinorUnits } from '../../lib/money';
import { toast, toastMessageFrom } from '../../lib/toast';
import { readFileAsBase64 } from '../backup/backupRecords';
import { amountFromInput } from '../common/amounts';
import { saveExportedFile } from '../common/exportedFile';
import { FIELD_TEXTS, amountProblem, lengthProblem } from '../common/fieldRules';
import { ListButton, ListToolbar, PageError, RowButton } from '../common/ListControls';
import { useListScreen, type ListFilters } from '../common/useListScreen';
import { FieldProblem, OperationsDialog, OperationsFormActions } from '../common/OperationsDialog';
import { EXPENSE_PAYMENT_METHODS, OPERATIONS_TEXTS } from '../common/operationsTexts';
import {
  EXPENSE_PAGE_SIZE,
  EXPENSE_SEARCH_DELAY_MS,
  addReceipt,
  archiveExpense,
  exportReceipt,
  getExpenseLookups,
  listCustomerChoices,
  listExpenses,
  listProjectChoices,
  saveExpense,
  saveLookup,
  type CustomerChoice,
  type ExpenseLookups,
  type ExpensePage,
  type ExpenseRecord,
  type Lookup,
  type ProjectChoice,
} from './expenseCommands';
import { ExpenseReceipts } from './ExpenseReceipts';
import { EXPENSES_TEXTS } from './expensesTexts';
import './expenses.css';
import { PageHeading } from '../common/PageHeading';
import { DateInput } from '../../components/DateInput';

/** A page of expenses with what the dialog chooses from. */
interface Loaded extends ExpensePage {
  lookups: ExpenseLookups;
  customers: CustomerChoice[];
  projects: ProjectChoice[];
}

const NO_EXPENSE_FILTERS: ListFilters = { search: '', offset: 0 };

const ACCEPTED_RECEIPTS = 'image/*,application/pdf,text/plain';

/** The label of a payment method; a value without one shows with its underscores as blanks. */
function methodLabel(shared: (key: (typeof EXPENSE_PAYMENT_METHODS)[number]) => string, method: string): string {
  return (EXPENSE_PAYMENT_METHODS as readonly string[]).includes(method) ? shared(method as (typeof EXPENSE_PAYMENT_METHODS)[number]) : method.replace(/_/g, ' ');
}

/**
 * The active company's expenses, twenty-five at a time, with a search and
 * the total of all that match; the dialog records or edits an expense with
 * its receipt, and a nested dialog adds vendors and categories.
 */
export function ExpensesPage() {
  const { bootstrap, refresh } = useApp();
  const { locale, intlLocale } = useLanguage();
  const own = useTexts(EXPENSES_TEXTS);
  const shared = useTexts(OPERATIONS_TEXTS);
  const companyId = bootstrap?.activeCompanyId ?? '';
  const companyCurrency = currencyOfCompany(bootstrap, companyId);

  const [editing, setEditing] = useState<ExpenseRecord | null>(null);
  // Each opening of the dialog starts a fresh form; a save inside it keeps the form.
  const [opened, setOpened] = useState(0);
  const openDialog = (expense: ExpenseRecord) => {
    setOpened((count) => count + 1);
    setEditing(expense);
  };

  // A change of search, page, company or language asks again; an older answer is dropped.
  const list = useListScreen<ListFilters, Loaded, ExpenseRecord>({
    initialFilters: NO_EXPENSE_FILTERS,
    scope: companyId === '' ? null : [companyId, locale],
    load: async ({ search, offset }) => {
      const [page, lookups, customers, projects] = await Promise.all([
        listExpenses(companyId, search, offset),
        getExpenseLookups(companyId),
        listCustomerChoices(companyId),
        listProjectChoices(companyId),
      ]);
      return { ...page, lookups, customers, projects };
    },
  });
  const { filters, setFilters, setFilter, reload, items, page: loaded } = list;
  const { search, offset } = filters;
  // The list is asked for once typing has paused, not at every keystroke.
  const [typed, setTyped] = useState(search);
  useEffect(() => {
    if (typed === search) return undefined;
    const timer = window.setTimeout(() => setFilter({ search: typed }), EXPENSE_SEARCH_DELAY_MS);
    return () => window.clearTimeout(timer);
  }, [typed, search, setFilter]);
  const setOffset = (next: number) => setFilters((current) => ({ ...current, offset: next }));
  const total = loaded?.total ?? 0;
  const loading = loaded === undefined && list.list.error === null;

  const failed = (error: unknown) => list.fail(toastMessageFrom(error, shared('error')));

  const money = (minorUnits: number, currencyCode: string) => formatCurrency({ minorUnits, currencyCode }, intlLocale);

  const archive = (expense: ExpenseRecord) =>
    list.run(async () => {
      await archiveExpense(companyId, expense);
      reload();
      toast.success(own('archived'));
    }, shared('error'));

  const exportSaved = async (attachmentId: string) => {
    try {
      const file = await exportReceipt(companyId, attachmentId);
      if (await saveExportedFile(file)) toast.success(own('downloaded'));
    } catch (error) {
      failed(error);
    }
  };

  const shownLast = Math.min(offset + items.length, total);
  const newButton = (
    <ListButton icon={Plus} label={own('new')} tone="primary" onClick={() => openDialog(blankExpense(companyCurrency))} />
  );

  return (
    <div className="page expenses-page" data-route="expenses">
      <PageHeading module title={own('title')} subtitle={own('subtitle')}>
        <div className="heading-actions">{newButton}</div>
      </PageHeading>

      <ListToolbar className="expenses-toolbar" searchLabel={own('search')} search={typed} onSearch={setTyped}>
        <p className="expenses-total">
          {own('total')}: <strong>{money(loaded?.totalMinor ?? 0, companyCurrency)}</strong>
          {(loaded?.otherCurrencyTotals ?? []).map((other) => (
            <span key={other.currencyCode}>
              {' · '}
              <strong>{money(other.totalMinor, other.currencyCode)}</strong>
            </span>
          ))}
        </p>
      </ListToolbar>

      <PageError message={list.pageError(shared('error'))} />

      <section className="expenses-surface" aria-label={own('title')} aria-busy={list.list.loading}>
        {loading ? (
          <p className="expenses-empty">
            <Receipt aria-hidden="true" />
            {shared('loading')}
          </p>
        ) : items.length === 0 ? (
          <div className="expenses-empty">
            <Receipt aria-hidden="true" />
            <div>
              <strong>{shared('noData')}</strong>
              <p>{shared('local')}</p>
            </div>
          </div>
        ) : (
          <ul className="expense-rows">
            {items.map((expense) => (
              <li key={expense.id} className="expense-row">
                <div className="expense-row__text">
                  <strong>{expense.description}</strong>
                  <span>
                    {formatDate(expense.expenseDate, intlLocale)} · {expense.vendorName ?? '—'} · {expense.categoryName ?? '—'}
                  </span>
                </div>
                <div className="expense-row__amount">
                  <strong>{money(expense.amountMinor + expense.taxMinor, expense.currencyCode)}</strong>
                  <span>
                    {expense.attachments.length > 0
                      ? `${expense.attachments.length} ${own('receipt')}`
                      : expense.paymentMethod === null
                        ? '—'
                        : methodLabel(shared, expense.paymentMethod)}
                  </span>
                </div>
                <div className="row-actions">
                  <RowButton icon={Pencil} label={own('editNamed', { description: expense.description })} onClick={() => openDialog(expense)} />
                  <RowButton icon={Archive} label={own('archive')} onClick={() => void archive(expense)} />
                </div>
              </li>
            ))}
          </ul>
        )}
        {total > EXPENSE_PAGE_SIZE && (
          <nav className="expenses-pagination" aria-label={own('pages')}>
            <button type="button" className="button button--secondary" disabled={offset === 0} onClick={() => setOffset(Math.max(0, offset - EXPENSE_PAGE_SIZE))}>
              {own('previous')}
            </button>
            <span>
              {offset + 1}–{shownLast} / {total}
            </span>
            <button
              type="button"
              className="button button--secondary"
              disabled={offset + items.length >= total}
              onClick={() => setOffset(offset + EXPENSE_PAGE_SIZE)}
            >
              {own('next')}
            </button>
          </nav>
        )}
      </section>

      {editing !== null && (
        <ExpenseDialog
          key={opened}
          expense={editing}
          companyId={companyId}
          currencyCode={companyCurrency}
          loaded={loaded}
          onClose={() => setEditing(null)}
          onStored={setEditing}
          onSaved={() => {
            setEditing(null);
            reload();
            void refresh();
            toast.success(own('saved'));
          }}
          onLookupSaved={() => {
            reload();
            toast.success(own('lookupSaved'));
          }}
          onExport={(attachmentId) => void exportSaved(attachmentId)}
          onReceiptsChanged={reload}
          onFailure={failed}
        />
      )}
    </div>
  );
}

function blankExpense(currencyCode: string): ExpenseRecord {
  return {
    id: '',
    vendorId: null,
    vendorName: null,
    categoryId: null,
    categoryName: null,
    customerId: null,
    projectId: null,
    expenseDate: new Date().toISOString().slice(0, 10),
    description: '',
    amountMinor: 0,
    taxMinor: 0,
    currencyCode,
    paymentMethod: 'bank_transfer',
    isBillable: false,
    revision: 0,
    updatedAt: '',
    attachments: [],
  };
}


interface ExpenseDialogProps {
  expense: ExpenseRecord;
  companyId: string;
  currencyCode: string;
  loaded: Loaded | undefined;
  onClose: () => void;
  /** The expense as stored once its save succeeded, before its receipt is attached. */
  onStored: (expense: ExpenseRecord) => void;
  onSaved: () => void;
  onLookupSaved: () => void;
  onExport: (attachmentId: string) => void;
  /** A saved receipt was removed or replaced. */
  onReceiptsChanged: () => void;
  onFailure: (error: unknown) => void;
}

function ExpenseDialog({ expense, companyId, currencyCode, loaded, onClose, onStored, onSaved, onLookupSaved, onExport, onReceiptsChanged, onFailure }: ExpenseDialogProps) {
  const own = useTexts(EXPENSES_TEXTS);
  const shared = useTexts(OPERATIONS_TEXTS);
  const fields = useTexts(FIELD_TEXTS);
  const entryDateRefusal = useEntryDateRefusal();
  const ids = useId();
  const existing = expense.id !== '';
  const [expenseDate, setExpenseDate] = useState(expense.expenseDate);
  const [description, setDescription] = useState(expense.description);
  const [vendorId, setVendorId] = useState(expense.vendorId ?? '');
  const [categoryId, setCategoryId] = useState(expense.categoryId ?? '');
  const [amount, setAmount] = useState(existing ? formatMinorUnits(expense.amountMinor, currencyCode) : '');
  const [tax, setTax] = useState(formatMinorUnits(expense.taxMinor, currencyCode));
  const [paymentMethod, setPaymentMethod] = useState(expense.paymentMethod ?? 'bank_transfer');
  const [customerId, setCustomerId] = useState(expense.customerId ?? '');
  const [projectId, setProjectId] = useState(expense.projectId ?? '');
  const [billable, setBillable] = useState(expense.isBillable);
  const [receipt, setReceipt] = useState<File | null>(null);
  const [lookup, setLookup] = useState<'vendor' | 'category' | null>(null);
  // Entries added here, chosen at once and offered until the reloaded lists hold them.
  const [added, setAdded] = useState<{ vendor: Lookup[]; category: Lookup[] }>({ vendor: [], category: [] });
  const [checked, setChecked] = useState(false);
  const [busy, setBusy] = useState(false);

  const amountMinor = amountFromInput(amount, currencyCode, true);
  const taxMinor = amountFromInput(tax, currencyCode, true);
  const problems = {
    expenseDate: expenseDate === '' ? own('required') : entryDateRefusal(expenseDate),
    description: lengthProblem(fields, description, { min: 1 }) === null ? null : own('required'),
    amount: amount.trim() === '' ? own('required') : amountMinor === null || amountMinor < 1 ? amountProblem(fields, amountMinor === 0 ? 'x' : amount, currencyCode, true) : null,
    tax: taxMinor === null ? amountProblem(fields, tax, currencyCode, true) : null,
    customerId: billable && customerId === '' ? own('chooseCustomer') : null,
  };
  const shown = (field: keyof typeof problems) => (checked ? problems[field] : null);
  const described = (field: keyof typeof problems) => (shown(field) === null ? undefined : `${ids}-${field}`);
  const methods: readonly string[] = (EXPENSE_PAYMENT_METHODS as readonly string[]).includes(paymentMethod)
    ? EXPENSE_PAYMENT_METHODS
    : [paymentMethod, ...EXPENSE_PAYMENT_METHODS];

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    setChecked(true);
    if (busy || Object.values(problems).some((problem) => problem !== null) || amountMinor === null || taxMinor === null) return;
    setBusy(true);
    try {
      const stored = await saveExpense({
        companyId,
        id: expense.id,
        revision: expense.revision,
        vendorId: vendorId === '' ? null : vendorId,
        categoryId: categoryId === '' ? null : categoryId,
        customerId: customerId === '' ? null : customerId,
        projectId: projectId === '' ? null : projectId,
        expenseDate,
        description,
        amountMinor,
        taxMinor,
        currencyCode,
        paymentMethod,
        isBillable: billable,
      });
      // Saved: a retry after a refused receipt updates this expense instead of making another.
      onStored(stored);
      if (receipt !== null && receipt.size >= 1) {
        await addReceipt(companyId, stored.id, { fileName: receipt.name, contentType: receipt.type, bytesBase64: await readFileAsBase64(receipt) });
      }
      onSaved();
    } catch (error) {
      onFailure(error);
    } finally {
      setBusy(false);
    }
  };

  const chooseReceipt = (event: ChangeEvent<HTMLInputElement>) => setReceipt(event.target.files?.[0] ?? null);

  return (
    <>
      <OperationsDialog title={existing ? own('edit') : own('new')} hint={shared('local')} className="expense-dialog" onClose={onClose}>
        <form className="entity-form expense-form" noValidate aria-busy={busy} onSubmit={(event) => void submit(event)}>
          <label>
            <span>{shared('date')}</span>
            <DateInput name="expenseDate" required value={expenseDate} aria-invalid={shown('expenseDate') !== null} aria-describedby={described('expenseDate')} onChange={(event) => setExpenseDate(event.target.value)} />
            <FieldProblem id={`${ids}-expenseDate`} problem={shown('expenseDate')} />
          </label>
          <label>
            <span>{own('description')}</span>
            <input name="description" required value={description} aria-invalid={shown('description') !== null} aria-describedby={described('description')} onChange={(event) => setDescription(event.target.value)} />
            <FieldProblem id={`${ids}-description`} problem={shown('description')} />
          </label>
          <LookupField
            label={own('vendor')}
            name="vendorId"
            value={vendorId}
            choices={withAdded(loaded?.lookups.vendors, added.vendor)}
            onChange={setVendorId}
            createLabel={own('createVendor')}
            onCreate={() => setLookup('vendor')}
          />
          <LookupField
            label={own('category')}
            name="categoryId"
            value={categoryId}
            choices={withAdded(loaded?.lookups.categories, added.category)}
            onChange={setCategoryId}
            createLabel={own('createCategory')}
            onCreate={() => setLookup('category')}
          />
          <label>
            <span>{shared('amount')}</span>
            <input
              type="number"
              name="amount"
              inputMode="decimal"
              required
              min={minorUnitStep(currencyCode)}
              step={minorUnitStep(currencyCode)}
              value={amount}
              aria-invalid={shown('amount') !== null}
              aria-describedby={described('amount')}
              onChange={(event) => setAmount(event.target.value)}
            />
            <FieldProblem id={`${ids}-amount`} problem={shown('amount')} />
          </label>
          <label>
            <span>{own('tax')}</span>
            <input
              type="number"
              name="tax"
              inputMode="decimal"
              min="0"
              step={minorUnitStep(currencyCode)}
              value={tax}
              aria-invalid={shown('tax') !== null}
              aria-describedby={described('tax')}
              onChange={(event) => setTax(event.target.value)}
            />
            <FieldProblem id={`${ids}-tax`} problem={shown('tax')} />
          </label>
          <label>
            <span>{own('method')}</span>
            <select name="paymentMethod" value={paymentMethod} onChange={(event) => setPaymentMethod(event.target.value)}>
              {methods.map((method) => (
                <option key={method} value={method}>
                  {methodLabel(shared, method)}
                </option>
              ))}
            </select>
          </label>
          <FileUploadField
            label={own('attach')}
            hint={own('attachmentHint')}
            action={own('chooseFile')}
            accept={ACCEPTED_RECEIPTS}
            name="receipt"
            fileName={receipt?.name ?? null}
            compact
            onChange={chooseReceipt}
          />
          <label>
            <span>{own('customer')}</span>
            <select
              name="customerId"
              required={billable}
              value={customerId}
              aria-invalid={shown('customerId') !== null}
              aria-describedby={described('customerId')}
              onChange={(event) => setCustomerId(event.target.value)}
            >
              <option value="">—</option>
              {(loaded?.customers ?? []).map((customer) => (
                <option key={customer.id} value={customer.id}>
                  {customer.name}
                </option>
              ))}
            </select>
            <FieldProblem id={`${ids}-customerId`} problem={shown('customerId')} />
          </label>
          <label>
            <span>{own('project')}</span>
            <select name="projectId" value={projectId} onChange={(event) => setProjectId(event.target.value)}>
              <option value="">—</option>
              {(loaded?.projects ?? []).map((project) => (
                <option key={project.id} value={project.id}>
                  {project.name}
                </option>
              ))}
            </select>
          </label>
          <label className="checkbox-label">
            <input type="checkbox" name="isBillable" checked={billable} onChange={(event) => setBillable(event.target.checked)} />
            <span>{own('billable')}</span>
          </label>
          <ExpenseReceipts
            companyId={companyId}
            expenseId={expense.id}
            attachments={expense.attachments}
            encode={readFileAsBase64}
            onExport={onExport}
            onChanged={onReceiptsChanged}
            onFailure={onFailure}
          />
          <OperationsFormActions busy={busy} onClose={onClose} />
        </form>
      </OperationsDialog>
      {lookup !== null && (
        <LookupDialog
          kind={lookup}
          onClose={() => setLookup(null)}
          onSave={async (name) => {
            const saved = await saveLookup(lookup, companyId, name);
            setAdded((current) => ({ ...current, [lookup]: [...current[lookup], saved] }));
            if (lookup === 'vendor') setVendorId(saved.id);
            else setCategoryId(saved.id);
            setLookup(null);
            onLookupSaved();
          }}
          onFailure={onFailure}
        />
      )}
    </>
  );
}

interface LookupDialogProps {
  kind: 'vendor' | 'category';
  onClose: () => void;
  onSave: (name: string) => Promise<void>;
  onFailure: (error: unknown) => void;
}

function LookupDialog({ kind, onClose, onSave, onFailure }: LookupDialogProps) {
  const own = useTexts(EXPENSES_TEXTS);
  const [name, setName] = useState('');
  const [busy, setBusy] = useState(false);

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    const trimmed = name.trim();
    if (trimmed === '' || busy) return;
    setBusy(true);
    try {
      await onSave(trimmed);
    } catch (error) {
      onFailure(error);
    } finally {
      setBusy(false);
    }
  };

  return (
    <OperationsDialog title={kind === 'vendor' ? own('createVendor') : own('createCategory')} className="expense-lookup-dialog" onClose={onClose}>
      <form className="entity-form" noValidate aria-busy={busy} onSubmit={(event) => void submit(event)}>
        <label>
          <span>{own('lookupName')}</span>
          <input name="name" required autoFocus value={name} onChange={(event) => setName(event.target.value)} />
        </label>
        <OperationsFormActions busy={busy} onClose={onClose} />
      </form>
    </OperationsDialog>
  );
}

/** The listed vendors or categories, with those added in the dialog that the list does not hold yet. */
function withAdded(listed: readonly Lookup[] | undefined, added: readonly Lookup[]): readonly Lookup[] {
  const shown = listed ?? [];
  const missing = added.filter((entry) => !shown.some((listedEntry) => listedEntry.id === entry.id));
  return missing.length === 0 ? shown : [...shown, ...missing];
}

/** A vendor or category choice with the button that creates a new one. */
function LookupField({
  label,
  name,
  value,
  choices,
  onChange,
  createLabel,
  onCreate,
}: {
  label: string;
  name: string;
  value: string;
  choices: readonly { id: string; name: string }[];
  onChange: (value: string) => void;
  createLabel: string;
  onCreate: () => void;
}) {
  return (
    <div className="expense-lookup-field">
      <label>
        <span>{label}</span>
        <select name={name} value={value} onChange={(event) => onChange(event.target.value)}>
          <option value="">—</option>
          {choices.map((choice) => (
            <option key={choice.id} value={choice.id}>
              {choice.name}
            </option>
          ))}
        </select>
      </label>
      <button type="button" className="button button--secondary" onClick={onCreate}>
        {createLabel}
      </button>
    </div>
  );
}
