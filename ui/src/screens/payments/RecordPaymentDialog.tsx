import { useDeferredValue, useEffect, useId, useMemo, useState, type FormEvent } from 'react';
import { useTexts } from '../../i18n/texts';
import { useLanguage } from '../../i18n/useLanguage';
import { currencyExponent } from '../../lib/currency';
import { ENTRY_DATE_MAX, ENTRY_DATE_MIN, useEntryDateRefusal } from '../../lib/entryDate';
import { formatCurrency, toIsoDate } from '../../lib/format';
import { formatMinorUnits } from '../../lib/money';
import { toast, toastMessageFrom } from '../../lib/toast';
import { loadContactGroups, loadCustomers } from '../customers/customerCommands';
import type { ContactGroup, CustomerRecord } from '../customers/customerRecords';
import { getCustomerCredit, listOpenInvoices, recordGroupPayments, recordPayment } from './paymentCommands';
import { autoAllocate, checkGroupPaymentForm, checkPaymentForm, matchingInvoices, type PaymentFormProblem, type PaymentFormState } from './paymentForm';
import { PAYMENT_METHODS, isPaymentMethod, methodLabelKey, type CustomerCredit, type OpenInvoice, type PaymentDetail } from './paymentRecords';
import { PAYMENTS_TEXTS } from './paymentsTexts';
import './payments.css';
import { fieldRules } from '../../api/generated/contract';
import { ModalDialog } from '../common/ModalDialog';
import { DateInput } from '../../components/DateInput';

export interface PaymentCustomer {
  id: string;
  displayName: string;
  currencyCode: string;
}

export interface RecordPaymentDialogProps {
  companyId: string;
  /** The customer to pay, when the dialog opens from one; otherwise a customer or a contact group is chosen. */
  customer?: PaymentCustomer;
  /** The currency of a contact group's payments: the company's. */
  companyCurrency?: string;
  onClose: () => void;
  /** After recording: the payment of a single customer, or null for a contact group's payments. */
  onRecorded: (payment: PaymentDetail | null) => void;
}

type Recipient = 'contact' | 'group';

/** Lists with more open invoices than this offer a box that narrows them by number. */
const INVOICE_FILTER_FROM = 6;

/**
 * Records one payment of a customer in the customer's currency and allocates
 * it to the customer's open invoices; what is not allocated stays as credit.
 * For a contact group it records one unallocated payment in the company's
 * currency for every active member.
 */
export function RecordPaymentDialog({ companyId, customer, companyCurrency = 'MYR', onClose, onRecorded }: RecordPaymentDialogProps) {
  const own = useTexts(PAYMENTS_TEXTS);
  const entryDateRefusal = useEntryDateRefusal();
  const { t, intlLocale } = useLanguage();
  const ids = useId();
  const [search, setSearch] = useState('');
  const deferredSearch = useDeferredValue(search);
  const [invoiceFilter, setInvoiceFilter] = useState('');
  const [found, setFound] = useState<CustomerRecord[]>([]);
  const [chosen, setChosen] = useState<PaymentCustomer | null>(customer ?? null);
  const [invoices, setInvoices] = useState<OpenInvoice[]>([]);
  const [credit, setCredit] = useState<CustomerCredit | null>(null);
  const [recipient, setRecipient] = useState<Recipient>('contact');
  const [groups, setGroups] = useState<ContactGroup[]>([]);
  const [groupId, setGroupId] = useState('');
  const [form, setForm] = useState<PaymentFormState>({
    customerId: customer?.id ?? '',
    currencyCode: customer?.currencyCode ?? '',
    amountText: '',
    paymentDate: toIsoDate(new Date()),
    method: 'bank_transfer',
    reference: '',
    notes: '',
    allocationTexts: {},
  });
  const [showProblems, setShowProblems] = useState(false);
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [loadError, setLoadError] = useState<string | null>(null);

  useEffect(() => {
    if (customer !== undefined) return undefined;
    let current = true;
    loadCustomers(companyId, { search: deferredSearch, limit: 20, offset: 0 })
      .then((page) => {
        if (!current) return;
        setFound(page.items);
        setLoadError(null);
      })
      .catch((failure: unknown) => {
        if (!current) return;
        setFound([]);
        setLoadError(toastMessageFrom(failure, t('customers.loadFailed')));
      });
    return () => {
      current = false;
    };
  }, [companyId, customer, deferredSearch, t]);

  useEffect(() => {
    if (customer !== undefined) return undefined;
    let current = true;
    loadContactGroups(companyId)
      .then((answer) => {
        if (current) setGroups(answer);
      })
      .catch((failure: unknown) => {
        if (current) setError(toastMessageFrom(failure, own('recordFailed')));
      });
    return () => {
      current = false;
    };
  }, [companyId, customer, own]);

  useEffect(() => {
    if (chosen === null) return undefined;
    let current = true;
    Promise.all([listOpenInvoices(companyId, chosen.id), getCustomerCredit(companyId, chosen.id, chosen.currencyCode)])
      .then(([open, onAccount]) => {
        if (!current) return;
        setInvoices(open.filter((invoice) => invoice.currencyCode === chosen.currencyCode));
        setCredit(onAccount);
      })
      .catch((failure: unknown) => {
        if (current) setError(toastMessageFrom(failure, own('recordFailed')));
      });
    return () => {
      current = false;
    };
  }, [companyId, chosen, own]);

  const checked = useMemo(() => checkPaymentForm(companyId, form, invoices), [companyId, form, invoices]);
  const checkedGroup = useMemo(() => checkGroupPaymentForm(companyId, groupId, form), [companyId, groupId, form]);
  const problems = recipient === 'group' ? checkedGroup.problems : checked.problems;
  const currency = form.currencyCode;
  const money = (minorUnits: number) => (currency === '' ? '' : formatCurrency({ minorUnits, currencyCode: currency }, intlLocale));
  const shownError = error ?? loadError;
  const problemText = (problem: PaymentFormProblem | undefined): string | null => {
    if (!showProblems || problem === undefined) return null;
    switch (problem.kind) {
      case 'required':
        if (problem.field === 'customerId') return own('requiredCustomer');
        return problem.field === 'groupId' ? t('contactGroups.chooseGroup') : own('requiredDate');
      case 'date':
        return entryDateRefusal(form.paymentDate.trim());
      case 'notAmount':
        return own('notAmount', { digits: currency === '' ? 2 : currencyExponent(currency) });
      default:
        return own(problem.kind);
    }
  };
  const problemOf = (field: PaymentFormProblem['field'], invoiceId?: string) =>
    problemText(problems.find((problem) => problem.field === field && (invoiceId === undefined || ('invoiceId' in problem && problem.invoiceId === invoiceId))));

  const update = (patch: Partial<PaymentFormState>) => setForm((previous) => ({ ...previous, ...patch }));
  const chooseRecipient = (next: Recipient) => {
    setRecipient(next);
    setChosen(null);
    setInvoices([]);
    setCredit(null);
    setGroupId('');
    update({ customerId: '', currencyCode: next === 'group' ? companyCurrency : '', allocationTexts: {} });
  };
  const choose = (customerId: string) => {
    const record = found.find((entry) => entry.id === customerId);
    const next = record === undefined ? null : { id: record.id, displayName: record.displayName, currencyCode: record.currencyCode };
    setChosen(next);
    setInvoices([]);
    setCredit(null);
    update({ customerId: next?.id ?? '', currencyCode: next?.currencyCode ?? '', allocationTexts: {} });
  };

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    setShowProblems(true);
    const single = recipient === 'contact' ? checked.input : null;
    const group = recipient === 'group' ? checkedGroup.input : null;
    if ((single === null && group === null) || saving) return;
    setSaving(true);
    setError(null);
    try {
      if (group !== null) {
        const count = await recordGroupPayments(group);
        toast.success(t('contactGroups.paymentsCreated', { count }));
        onRecorded(null);
      } else if (single !== null) {
        const payment = await recordPayment(single);
        toast.success(t('feedback.completed', { action: t('payments.record') }));
        onRecorded(payment);
      }
    } catch (failure) {
      setError(toastMessageFrom(failure, own('recordFailed')));
      toast.error(failure, own('recordFailed'));
      setSaving(false);
    }
  };

  // Invoices with a typed allocation stay in view whatever the filter.
  const matching = new Set(matchingInvoices(invoices, invoiceFilter));
  const shownInvoices = invoices.filter((invoice) => matching.has(invoice) || (form.allocationTexts[invoice.id] ?? '').trim() !== '');

  const amountProblem = problemOf('amount');
  const dateProblem = problemOf('paymentDate');
  const customerProblem = problemOf('customerId');
  const groupProblem = problemOf('groupId');
  const totalProblem = problemOf('allocations');

  return (
    <ModalDialog
      className="payment-dialog"
      title={t('payments.record')}
      hint={t('payments.recordHint')}
      closeLabel={own('close')}
      closeDisabled={saving}
      onClose={onClose}
    >
      <form className="entity-form" noValidate aria-busy={saving} onSubmit={(event) => void submit(event)}>
        {customer === undefined ? (
          <fieldset className="payment-recipient">
            <legend>{t('contactGroups.recipientMode')}</legend>
            {(['contact', 'group'] as const).map((mode) => (
              <label key={mode} className="payment-recipient-choice">
                <input type="radio" name="recipient" value={mode} checked={recipient === mode} onChange={() => chooseRecipient(mode)} />
                <span>{t(mode === 'contact' ? 'contactGroups.singleContact' : 'contactGroups.contactGroup')}</span>
              </label>
            ))}
          </fieldset>
        ) : null}
        {customer === undefined && recipient === 'group' ? (
          <GroupPaymentField idPrefix={ids} groupId={groupId} groups={groups} problem={groupProblem} onChoose={setGroupId} />
        ) : customer === undefined ? (
          <CustomerPaymentField
            idPrefix={ids}
            search={search}
            customerId={form.customerId}
            chosen={chosen}
            found={found}
            problem={customerProblem}
            onSearch={setSearch}
            onChoose={choose}
          />
        ) : (
          <p className="payment-customer-name">
            {own('customer')}: <strong>{customer.displayName}</strong>
          </p>
        )}
        {credit !== null && credit.totalCreditMinor !== 0 ? (
          <p className="payment-credit" role="note">
            <span>{t('payments.customerCredit')}</span> <strong>{formatCurrency({ minorUnits: credit.totalCreditMinor, currencyCode: credit.currencyCode }, intlLocale)}</strong>
          </p>
        ) : null}
        <div className="payment-terms">
          <div className="payment-field">
            <label>
              {/* The currency is named once it is known: the chosen customer's, or the company's for a group. */}
              <span>{currency === '' ? own('amountWithoutCurrency') : own('amount', { currency })}</span>
              <input
                name="amount"
                inputMode="decimal"
                autoComplete="off"
                placeholder={currency === '' ? '0.00' : formatMinorUnits(0, currency)}
                value={form.amountText}
                aria-invalid={amountProblem !== null}
                aria-describedby={amountProblem !== null ? `${ids}-amount-problem` : undefined}
                onChange={(event) => update({ amountText: event.target.value })}
              />
            </label>
            {amountProblem !== null ? (
              <small id={`${ids}-amount-problem`} className="field-error">
                {amountProblem}
              </small>
            ) : null}
          </div>
          <div className="payment-field">
            <label>
              <span>{t('payments.date')}</span>
              <DateInput
                name="paymentDate"
                min={ENTRY_DATE_MIN}
                max={ENTRY_DATE_MAX}
                value={form.paymentDate}
                aria-invalid={dateProblem !== null}
                aria-describedby={dateProblem !== null ? `${ids}-date-problem` : undefined}
                onChange={(event) => update({ paymentDate: event.target.value })}
              />
            </label>
            {dateProblem !== null ? (
              <small id={`${ids}-date-problem`} className="field-error">
                {dateProblem}
              </small>
            ) : null}
          </div>
          <label>
            <span>{t('payments.method')}</span>
            <select name="method" value={form.method} onChange={(event) => isPaymentMethod(event.target.value) && update({ method: event.target.value })}>
              {PAYMENT_METHODS.map((method) => (
                <option key={method} value={method}>
                  {t(methodLabelKey(method))}
                </option>
              ))}
            </select>
          </label>
          <label>
            <span>{t('payments.reference')}</span>
            <input name="reference" maxLength={fieldRules.RecordPaymentInput.reference.max} autoComplete="off" placeholder={t('onboarding.optional')} value={form.reference} onChange={(event) => update({ reference: event.target.value })} />
          </label>
        </div>
        {chosen !== null ? (
          <PaymentAllocations
            idPrefix={ids}
            invoices={invoices}
            shownInvoices={shownInvoices}
            allocationTexts={form.allocationTexts}
            invoiceFilter={invoiceFilter}
            allocatedMinor={checked.allocatedMinor}
            unallocatedMinor={checked.unallocatedMinor}
            totalProblem={totalProblem}
            money={money}
            problemOf={(invoiceId) => problemOf('allocation', invoiceId)}
            onFillOldestFirst={() => update({ allocationTexts: autoAllocate(form.amountText, currency, invoices) })}
            onFilter={setInvoiceFilter}
            onAllocate={(invoiceId, text) => update({ allocationTexts: { ...form.allocationTexts, [invoiceId]: text } })}
          />
        ) : null}
        <label>
          <span>{t('payments.notes')}</span>
          <textarea name="notes" maxLength={fieldRules.RecordPaymentInput.notes.max} value={form.notes} onChange={(event) => update({ notes: event.target.value })} />
        </label>
        {shownError !== null ? (
          <p className="form-error" role="alert">
            {shownError}
          </p>
        ) : null}
        <div className="dialog-actions">
          <button type="button" className="button button--secondary" disabled={saving} onClick={onClose}>
            {t('common.cancel')}
          </button>
          <button type="submit" className="button button--primary" disabled={saving}>
            {saving ? t('payments.recording') : t('payments.record')}
          </button>
        </div>
      </form>
    </ModalDialog>
  );
}

interface PaymentAllocationsProps {
  idPrefix: string;
  /** The customer's open invoices in the payment's currency. */
  invoices: readonly OpenInvoice[];
  /** Those the filter shows, and those with a typed allocation. */
  shownInvoices: readonly OpenInvoice[];
  allocationTexts: Readonly<Record<string, string>>;
  invoiceFilter: string;
  allocatedMinor: number;
  unallocatedMinor: number;
  totalProblem: string | null;
  money: (minorUnits: number) => string;
  problemOf: (invoiceId: string) => string | null;
  onFillOldestFirst: () => void;
  onFilter: (text: string) => void;
  onAllocate: (invoiceId: string, text: string) => void;
}

/** How much of the payment goes to each open invoice; what is left is kept as credit. */
function PaymentAllocations({
  idPrefix,
  invoices,
  shownInvoices,
  allocationTexts,
  invoiceFilter,
  allocatedMinor,
  unallocatedMinor,
  totalProblem,
  money,
  problemOf,
  onFillOldestFirst,
  onFilter,
  onAllocate,
}: PaymentAllocationsProps) {
  const own = useTexts(PAYMENTS_TEXTS);
  const { t } = useLanguage();
  return (
    <fieldset className="payment-allocations">
      <legend>{t('payments.initialAllocation')}</legend>
      <p className="field-hint">{t('payments.allocationHint')}</p>
      {invoices.length === 0 ? (
        <p>{own('noOpenInvoices')}</p>
      ) : (
        <>
          <button type="button" className="button button--secondary" onClick={onFillOldestFirst}>
            {own('fillOldestFirst')}
          </button>
          {invoices.length > INVOICE_FILTER_FROM ? (
            <label>
              <span>{own('findInvoice')}</span>
              <input type="search" name="invoiceSearch" autoComplete="off" value={invoiceFilter} onChange={(event) => onFilter(event.target.value)} />
            </label>
          ) : null}
          <table className="card-table">
            <thead>
              <tr>
                <th scope="col">{own('invoiceColumn')}</th>
                <th scope="col">{own('dueColumn')}</th>
                <th scope="col">{own('balanceColumn')}</th>
                <th scope="col">{own('allocateColumn')}</th>
              </tr>
            </thead>
            <tbody>
              {shownInvoices.map((invoice) => {
                const problem = problemOf(invoice.id);
                return (
                  <tr key={invoice.id}>
                    <th scope="row">{invoice.invoiceNumber}</th>
                    <td data-label={own('dueColumn')}>{invoice.dueDate}</td>
                    <td data-label={own('balanceColumn')}>{money(invoice.balanceMinor)}</td>
                    <td>
                      <input
                        name={`allocation-${invoice.id}`}
                        inputMode="decimal"
                        autoComplete="off"
                        aria-label={own('allocateTo', { invoice: invoice.invoiceNumber })}
                        aria-invalid={problem !== null}
                        aria-describedby={problem !== null ? `${idPrefix}-${invoice.id}-problem` : undefined}
                        value={allocationTexts[invoice.id] ?? ''}
                        onChange={(event) => onAllocate(invoice.id, event.target.value)}
                      />
                      {problem !== null ? (
                        <small id={`${idPrefix}-${invoice.id}-problem`} className="field-error">
                          {problem}
                        </small>
                      ) : null}
                    </td>
                  </tr>
                );
              })}
            </tbody>
          </table>
        </>
      )}
      <p aria-live="polite">
        {own('allocated', { amount: money(allocatedMinor) })} · {own('keptAsCredit', { amount: money(unallocatedMinor) })}
      </p>
      {totalProblem !== null ? (
        <p className="field-error" role="alert">
          {totalProblem}
        </p>
      ) : null}
    </fieldset>
  );
}

/** The contact group whose every member the payment is recorded for. */
function GroupPaymentField({
  idPrefix,
  groupId,
  groups,
  problem,
  onChoose,
}: {
  idPrefix: string;
  groupId: string;
  groups: readonly ContactGroup[];
  problem: string | null;
  onChoose: (groupId: string) => void;
}) {
  const { t } = useLanguage();
  return (
    <div className="payment-field">
      <label>
        <span>{t('contactGroups.contactGroup')}</span>
        <select
          name="groupId"
          value={groupId}
          aria-invalid={problem !== null}
          aria-describedby={`${idPrefix}-group-hint${problem !== null ? ` ${idPrefix}-group-problem` : ''}`}
          onChange={(event) => onChoose(event.target.value)}
        >
          <option value="">{t('contactGroups.chooseGroup')}</option>
          {groups.map((group) => (
            <option key={group.id} value={group.id}>
              {group.name} ({group.memberCount})
            </option>
          ))}
        </select>
      </label>
      <small id={`${idPrefix}-group-hint`}>{t('contactGroups.paymentHint')}</small>
      {problem !== null ? (
        <small id={`${idPrefix}-group-problem`} className="field-error">
          {problem}
        </small>
      ) : null}
    </div>
  );
}

/** The customer the payment is from, searched among the company's contacts. */
function CustomerPaymentField({
  idPrefix,
  search,
  customerId,
  chosen,
  found,
  problem,
  onSearch,
  onChoose,
}: {
  idPrefix: string;
  search: string;
  customerId: string;
  chosen: PaymentCustomer | null;
  found: readonly CustomerRecord[];
  problem: string | null;
  onSearch: (text: string) => void;
  onChoose: (customerId: string) => void;
}) {
  const own = useTexts(PAYMENTS_TEXTS);
  return (
    <fieldset className="payment-customer">
      <legend>{own('customer')}</legend>
      <label>
        <span>{own('customerSearch')}</span>
        <input type="search" name="customerSearch" autoComplete="off" value={search} onChange={(event) => onSearch(event.target.value)} />
      </label>
      <div className="payment-field">
        <label>
          <span>{own('chooseCustomer')}</span>
          <select
            name="customerId"
            value={customerId}
            aria-invalid={problem !== null}
            aria-describedby={problem !== null ? `${idPrefix}-customer-problem` : undefined}
            onChange={(event) => onChoose(event.target.value)}
          >
            <option value="">{own('chooseCustomer')}</option>
            {chosen !== null && !found.some((entry) => entry.id === chosen.id) ? <option value={chosen.id}>{chosen.displayName}</option> : null}
            {found.map((entry) => (
              <option key={entry.id} value={entry.id}>
                {entry.displayName} ({entry.currencyCode})
              </option>
            ))}
          </select>
        </label>
        {problem !== null ? (
          <small id={`${idPrefix}-customer-problem`} className="field-error">
            {problem}
          </small>
        ) : null}
      </div>
    </fieldset>
  );
}
