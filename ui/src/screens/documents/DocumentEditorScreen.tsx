import { ArrowLeft, Ban, Check, Copy, Download, Eye, FileOutput, Mail, Plus, Save, Send, Tags, Trash2, X } from 'lucide-react';
import { useCallback, useEffect, useId, useRef, useState, type ChangeEvent, type KeyboardEvent } from 'react';
import { isDesktopRuntime } from '../../api/invoke';
import { productPriceLabel } from '../../api/productWorkspace';
import { useApp } from '../../app/appContext';
import { StatusBadge } from '../../components/StatusBadge';
import type { MessageKey } from '../../i18n/catalog';
import { useTexts } from '../../i18n/texts';
import { useLanguage } from '../../i18n/useLanguage';
import { AutosaveIncompleteError } from '../../lib/autosave';
import { ENTRY_DATE_MAX, ENTRY_DATE_MIN, isEntryDate, useEntryDateRefusal } from '../../lib/entryDate';
import { formatCurrency, toIsoDate } from '../../lib/format';
import { formatMinorUnits } from '../../lib/money';
import { printedTotals, taxRowLabel, type PrintedLineInput } from '../../lib/printedTotals';
import { toast, toastMessageFrom } from '../../lib/toast';
import { focusIfLost } from '../../lib/focus';
import { useAutosave } from '../../lib/useAutosave';
import { ConfirmDialog } from '../../shell/ConfirmDialog';
import { amountProblem, FIELD_TEXTS } from '../common/fieldRules';
import { useEmailReadiness } from '../integrations/useEmailReadiness';
import { DocumentPreviewDialog, EmailDialog, type EmailDocument } from '../preview';
import type { CompanyProfile } from '../settings/profile';
import { CHOP_STYLES, SETTINGS_TEXTS } from '../settings/settingsTexts';
import { loadContactGroups } from '../customers/customerCommands';
import type { ContactGroup } from '../customers/customerRecords';
import { loadCompanyProfile } from '../settings/settingsCommands';
import type { TaxRecord } from '../settings/taxRates';
import {
  acceptQuote,
  calculateDocument,
  createGroupDocuments,
  convertQuote,
  documentNumberPreview,
  duplicateDocument,
  findCustomerByName,
  getDocument,
  issueDocument,
  loadLineTaxes,
  rejectQuote,
  saveDocumentDraft,
  searchCustomers,
  searchItems,
  voidInvoice,
  type DocumentKind,
  type CustomerChoice,
  type DocumentRef,
  type ItemChoice,
} from './documentCommands';
import { storedCalculation, type DiscountType, type DocumentCalculation, type SalesDocument } from './documentRecords';
import {
  calculationInput,
  canAutosave,
  changeCurrency,
  CHOP_LABEL_SUGGESTIONS,
  chopAction,
  conversionDueDate,
  draftInput,
  followCustomer,
  formAfterSave,
  formFromDocument,
  formProblems,
  groupDraftInput,
  hasProblems,
  isCurrencyCode,
  linePriceCurrency,
  mergeSavedForm,
  newDocumentForm,
  newLine,
  percentText,
  preselectedTemplateId,
  statusActions,
  withoutCustomer,
  type EditorAction,
  type EditorCustomer,
  type EditorForm,
  type EditorLine,
  type FieldProblem,
  type FormProblemField,
  type LineProblemField,
  type TemplateChoice,
} from './editorForm';
import type { DocumentPresentation } from '../templates/salesTemplateData';
import { INVOICE_DESIGNS, QUOTE_DESIGNS } from '../templates/salesDesigns';
import { loadTemplates } from '../templates/templateCommands';
import { TemplateField } from '../preview/TemplateField';
import { ProductPriceDialog } from '../productEditor/ProductPriceDialog';
import type { PriceOffer } from '../productEditor/productEditorCommands';
import { EDITOR_TEXTS } from './editorTexts';
import { SearchCombobox } from './SearchCombobox';
import './documentEditor.css';
import { fieldRules } from '../../api/generated/contract';
import { PageError } from '../common/Alerts';
import { LeaveDialog } from '../common/LeaveDialog';

export interface DocumentEditorScreenProps {
  kind: DocumentKind;
  /** The document to open; null for a new one. */
  documentId: string | null;
  onClose: () => void;
  /** Shows another document instead (a duplicate, the invoice a quote became). */
  onOpenDocument: (kind: DocumentKind, documentId: string) => void;
}

export const AUTOSAVE_DELAY_MS = 750;
export const CALCULATION_DELAY_MS = 150;

interface Loaded {
  profile: CompanyProfile | null;
  taxes: TaxRecord[];
}

const SAVE_STATE_KEYS: Record<string, MessageKey> = {
  saving: 'documents.saving',
  saved: 'documents.saved',
  error: 'documents.saveError',
  waiting: 'documents.unsaved',
  idle: 'documents.ready',
};

const ACTION_KEYS: Record<EditorAction, MessageKey> = {
  issue: 'documents.issue',
  accept: 'documents.accept',
  reject: 'documents.reject',
  convert: 'documents.convert',
  void: 'documents.void',
};

const ACTION_ICONS = { issue: Send, accept: Check, reject: X, convert: FileOutput, void: Ban } as const;

/** The plain texts of the form that a field edits. */
type FormText = 'issueDate' | 'dueDate' | 'reference' | 'customerNotes' | 'terms' | 'internalNotes' | 'discountValue' | 'shipping' | 'rounding';
/** The texts of a line that a cell edits. */
type LineText = 'description' | 'quantity' | 'unitPrice' | 'discount';

/** The fields of the form beside which a save's refusal naming them is said. */
const FORM_FIELDS_SAID_BESIDE = ['issueDate', 'dueDate'] as const;

/** The field a validation refusal names, if any. */
function namedField(error: unknown): string | null {
  if (typeof error !== 'object' || error === null) return null;
  const { code, field } = error as { code?: unknown; field?: unknown };
  return code === 'validation' && typeof field === 'string' && field !== '' ? field : null;
}

interface FieldOptions {
  type?: 'text' | 'date';
  /** A text area of this many rows. */
  rows?: number;
  decimal?: boolean;
  required?: boolean;
  min?: string;
  max?: string;
  maxLength?: number;
}

/** The key of the option that confirms a typed name as a new customer. */
const CREATE_OPTION = '\u0000create';

const sameText = (left: string, right: string) => left.trim().toLocaleLowerCase() === right.trim().toLocaleLowerCase();

/** The catalogue item a typed text names: its name or its SKU, whatever the case. */
const itemNamed = (items: Iterable<ItemChoice>, text: string): ItemChoice | undefined => {
  for (const item of items) if (sameText(item.name, text) || (item.sku.trim() !== '' && sameText(item.sku, text))) return item;
  return undefined;
};

/** The most characters of a line's item box and description: the program's rule of a line's description. */
const LINE_TEXT_LIMIT = fieldRules.SaveDocumentLineInput.description.max;

/** The templates of the kind: the built-in designs in the catalogue's order, then the company's own; the designs alone when those cannot be read. */
async function loadTemplateChoices(companyId: string, kind: DocumentKind): Promise<TemplateChoice[]> {
  const stored = await loadTemplates(companyId, kind).catch(() => []);
  return [
    ...(kind === 'quote' ? QUOTE_DESIGNS : INVOICE_DESIGNS).map((design) => ({ id: design.id, name: design.name, builtIn: true })),
    ...stored.map((record) => ({ id: record.id, name: record.name, builtIn: false })),
  ];
}

/**
 * One quote or invoice: a draft is edited in place with a live calculation
 * from the program's calculator and saved as the user types (one save at a
 * time); an issued document is shown read-only with the actions of its
 * status.
 */
export function DocumentEditorScreen({ kind, documentId, onClose, onOpenDocument }: DocumentEditorScreenProps) {
  const { bootstrap } = useApp();
  const { t, intlLocale } = useLanguage();
  const own = useTexts(EDITOR_TEXTS);
  const entryDateRefusal = useEntryDateRefusal();
  const settingsText = useTexts(SETTINGS_TEXTS);
  const fieldText = useTexts(FIELD_TEXTS);
  const ids = useId();
  const companyId = bootstrap?.activeCompanyId ?? '';

  const [loaded, setLoaded] = useState<Loaded | null>(null);
  const [loadError, setLoadError] = useState<string | null>(null);
  const [document, setDocument] = useState<SalesDocument | null>(null);
  const [calculation, setCalculation] = useState<{ key: string; figures: DocumentCalculation } | null>(null);
  const [numberPreview, setNumberPreview] = useState('');
  const [busy, setBusy] = useState(false);
  const [actionError, setActionError] = useState<string | null>(null);
  /** Why the last save failed, and the field the program named, if any. */
  const [saveError, setSaveError] = useState<{ message: string; field: string | null } | null>(null);
  const [confirmVoid, setConfirmVoid] = useState(false);
  /** The line whose catalogue item's prices are being chosen from. */
  const [priceChoice, setPriceChoice] = useState<{ lineKey: string; itemId: string } | null>(null);
  /** Leaving was asked for while the latest edits could not be saved: why. */
  const [leaving, setLeaving] = useState<{ reason: string | null } | null>(null);
  /** The preview dialog, started on export for "Download PDF". */
  const [preview, setPreview] = useState<{ exporting: boolean } | null>(null);
  /** The e-mail dialog's documents, and whether closing it closes the editor (after a group issue). */
  const [emailing, setEmailing] = useState<{ documents: EmailDocument[]; closeAfter: boolean } | null>(null);
  const email = useEmailReadiness(companyId);
  const foundCustomers = useRef(new Map<string, CustomerChoice>());
  /** The customers chosen in this editor, by id: whose currency an invoice must match to be paid. */
  const [chosenCustomers, setChosenCustomers] = useState<Record<string, CustomerChoice>>({});
  /** The templates of the kind (built-in designs and the company's own), for the template choice. */
  const [templates, setTemplates] = useState<TemplateChoice[]>([]);
  /** Whom the document is for: one contact, or every active member of a contact group (one document each). */
  const [recipient, setRecipient] = useState<'contact' | 'group'>('contact');
  const [groupId, setGroupId] = useState('');
  const [groups, setGroups] = useState<ContactGroup[]>([]);
  const taxes = loaded?.taxes ?? [];
  const editable = loaded !== null && (document === null || document.status === 'draft');

  const autosave = useAutosave<EditorForm>({
    delay: AUTOSAVE_DELAY_MS,
    canSave: (value) => editable && recipient === 'contact' && canAutosave(value, companyId, taxes),
    save: async (value) => {
      let sending = value;
      // A typed name that some customer already bears names that customer:
      // saving never makes a second customer of the same name.
      if (value.customer.id === null) {
        const existing = await findCustomerByName(companyId, value.customer.name);
        if (existing !== null) sending = { ...value, customer: { ...value.customer, id: existing.id } };
      }
      const input = draftInput(sending, companyId, taxes);
      if (input === null) throw { code: 'validation', message: own('incomplete') };
      const saved = await saveDocumentDraft(input);
      setDocument(saved);
      setSaveError(null);
      return formAfterSave(sending, saved);
    },
    merge: mergeSavedForm,
    onError: (error) => setSaveError({ message: toastMessageFrom(error, own('draftFailed')), field: namedField(error) }),
  });
  const form = autosave.value;
  const { reset, update, flush, settle } = autosave;

  // Opening: the company's profile and taxes, and the document when one is named.
  useEffect(() => {
    if (companyId === '') return undefined;
    let gone = false;
    Promise.all([
      loadCompanyProfile(companyId).catch(() => null),
      loadLineTaxes(companyId),
      documentId === null ? Promise.resolve(null) : getDocument(companyId, kind, documentId),
      loadTemplateChoices(companyId, kind),
    ]).then(
      ([profile, lineTaxes, stored, choices]) => {
        if (gone) return;
        setLoaded({ profile, taxes: lineTaxes });
        setDocument(stored);
        setTemplates(choices);
        reset(
          stored === null
            ? { ...newDocumentForm(kind, toIsoDate(new Date()), profile, lineTaxes), templateId: preselectedTemplateId(kind, profile, choices) }
            : formFromDocument(stored),
        );
      },
      (error: unknown) => {
        if (!gone) setLoadError(toastMessageFrom(error, t('documents.loadFailed')));
      },
    );
    return () => {
      gone = true;
    };
  }, [companyId, kind, documentId, reset, t]);

  // The contact groups a document can be made for, one copy per member.
  useEffect(() => {
    if (companyId === '') return undefined;
    let gone = false;
    loadContactGroups(companyId).then(
      (list) => {
        if (!gone) setGroups(list);
      },
      () => undefined,
    );
    return () => {
      gone = true;
    };
  }, [companyId]);

  // The live calculation, 150 ms after its input last changed; older answers are dropped.
  const calcInput = form !== null && editable ? calculationInput(form, taxes) : null;
  const calcKey = calcInput === null ? null : JSON.stringify(calcInput);
  useEffect(() => {
    if (calcKey === null) return undefined;
    let stale = false;
    const timer = window.setTimeout(() => {
      calculateDocument(JSON.parse(calcKey)).then(
        (figures) => {
          if (!stale) setCalculation({ key: calcKey, figures });
        },
        () => {
          if (!stale) setCalculation(null);
        },
      );
    }, CALCULATION_DELAY_MS);
    return () => {
      stale = true;
      window.clearTimeout(timer);
    };
  }, [calcKey]);

  // The number the next issue would take, while the document has none.
  const issueDate = form?.issueDate ?? '';
  useEffect(() => {
    if (!editable || companyId === '' || !isEntryDate(issueDate)) return undefined;
    let stale = false;
    documentNumberPreview(companyId, kind, issueDate).then(
      (value) => {
        if (!stale) setNumberPreview(value);
      },
      () => {
        if (!stale) setNumberPreview('');
      },
    );
    return () => {
      stale = true;
    };
  }, [editable, companyId, kind, issueDate]);

  // Hiding the page saves what is unsaved.
  useEffect(() => {
    const save = () => flush();
    const onVisibility = () => {
      if (window.document.visibilityState === 'hidden') flush();
    };
    window.addEventListener('pagehide', save);
    window.document.addEventListener('visibilitychange', onVisibility);
    return () => {
      window.removeEventListener('pagehide', save);
      window.document.removeEventListener('visibilitychange', onVisibility);
    };
  }, [flush]);

  /**
   * Closing saves what is unsaved first; when that cannot be done (a field is
   * incomplete, group mode, the save failed) the user is asked before the
   * edits are left behind.
   */
  const close = async () => {
    if (busy) return;
    const pending = editable && (autosave.status === 'waiting' || autosave.status === 'saving' || autosave.status === 'error');
    if (!pending) {
      onClose();
      return;
    }
    setBusy(true);
    try {
      if (recipient !== 'contact') throw new AutosaveIncompleteError();
      if (form?.customerPending === true) update((current) => ({ ...current, customerPending: false }));
      await settle();
      onClose();
    } catch (error) {
      setLeaving({ reason: error instanceof AutosaveIncompleteError ? null : toastMessageFrom(error, own('draftFailed')) });
    } finally {
      setBusy(false);
    }
  };

  const edit = useCallback((change: (current: EditorForm) => EditorForm) => update(change), [update]);
  const editLine = (key: string, change: Partial<EditorLine>) =>
    edit((current) => ({ ...current, lines: current.lines.map((line) => (line.key === key ? { ...line, ...change } : line)) }));
  const editCustomer = (change: Partial<EditorCustomer>) => edit((current) => ({ ...current, customer: { ...current.customer, ...change } }));
  const editPresentation = (change: Partial<DocumentPresentation>) =>
    edit((current) => ({ ...current, presentation: { ...current.presentation, ...change } }));

  const focusCell = (lineIndex: number, column: string) => {
    window.requestAnimationFrame(() => {
      const cell = window.document.querySelector<HTMLElement>(`[data-line="${lineIndex}"][data-column="${column}"]`);
      cell?.focus();
    });
  };

  const addLine = (focusColumn: string = 'description') => {
    if (form === null) return;
    const index = form.lines.length;
    edit((current) => ({ ...current, lines: [...current.lines, newLine(taxes)] }));
    focusCell(index, focusColumn);
  };

  const removeLine = (key: string) =>
    edit((current) => (current.lines.length <= 1 ? current : { ...current, lines: current.lines.filter((line) => line.key !== key) }));

  /** The stored document to act on: the unsaved edits saved first. */
  const savedRef = async (): Promise<DocumentRef> => {
    if (!editable && document !== null) return document;
    if (form?.customerPending === true) update((current) => ({ ...current, customerPending: false }));
    let settled: EditorForm | null;
    try {
      settled = await settle();
    } catch (error) {
      if (error instanceof AutosaveIncompleteError) throw { code: 'validation', message: own('incomplete') };
      throw error;
    }
    if (settled === null || settled.id === null || settled.revision === null) throw { code: 'validation', message: own('incomplete') };
    return { id: settled.id, revision: settled.revision };
  };

  // After an action changes the document shown, the button that ran it (or
  // the line field of Ctrl+Enter) may be gone or disabled: focus then moves
  // to the first heading action, never to the page body.
  const headingActionsRef = useRef<HTMLDivElement>(null);
  const focusActionsAfterRender = useRef(false);
  useEffect(() => {
    if (!focusActionsAfterRender.current || busy) return;
    focusActionsAfterRender.current = false;
    focusIfLost(headingActionsRef.current?.querySelector<HTMLButtonElement>('button:not(:disabled)'));
  });

  // The editor shown in place of the list (or of another document) takes the
  // focus that the list's button had, never leaving it on the page body: its
  // heading (while a stored document loads, its close button), and the
  // heading again when the loaded editor replaces the loading one.
  const landingRef = useRef<HTMLElement | null>(null);
  const landOn = (element: HTMLElement | null) => {
    landingRef.current = element;
  };
  const landed = useRef<HTMLElement | null>(null);
  useEffect(() => {
    const target = landingRef.current;
    if (target === null || target === landed.current) return;
    landed.current = target;
    focusIfLost(target);
  });

  /** Runs an action on the stored document; the answer becomes the document shown. */
  const act = async (name: string, work: (target: DocumentRef) => Promise<SalesDocument>, after?: (result: SalesDocument) => void) => {
    if (companyId === '' || busy) return;
    setBusy(true);
    setActionError(null);
    try {
      const target = await savedRef();
      const result = await work(target);
      toast.success(t('feedback.completed', { action: name }));
      if (after !== undefined) {
        after(result);
      } else {
        setDocument(result);
        reset(formFromDocument(result));
        focusActionsAfterRender.current = true;
      }
    } catch (error) {
      const message = toastMessageFrom(error, t('documents.actionFailed'));
      setActionError(message);
      toast.error(error, t('documents.actionFailed'));
    } finally {
      setBusy(false);
      setConfirmVoid(false);
    }
  };

  const runStatusAction = (action: EditorAction) => {
    const name = t(ACTION_KEYS[action]);
    switch (action) {
      case 'issue':
        return void act(name, (target) => issueDocument(companyId, kind, target));
      case 'accept':
        return void act(name, (target) => acceptQuote(companyId, target));
      case 'reject':
        return void act(name, (target) => rejectQuote(companyId, target));
      case 'convert':
        return void act(
          name,
          (target) => convertQuote(companyId, target, conversionDueDate(toIsoDate(new Date()), document?.issueDate ?? '')),
          (invoice) => onOpenDocument('invoice', invoice.id),
        );
      case 'void':
        setConfirmVoid(true);
    }
  };

  /** Makes the group's documents (drafts, or issued at once), then leaves the editor. */
  const createForGroup = async (issued: boolean) => {
    if (busy || form === null) return;
    setBusy(true);
    setActionError(null);
    try {
      const draft = groupDraftInput(form, companyId, taxes);
      if (draft === null || groupId === '') throw { code: 'validation', message: t('contactGroups.chooseGroup') };
      const { count, ids } = await createGroupDocuments(issued, groupId, draft);
      toast.success(issued ? t('email.groupIssued', { count }) : t('contactGroups.documentsCreated', { count }));
      if (issued && email.ready && ids.length > 0) {
        const documents = await Promise.all(ids.map((id) => getDocument(companyId, kind, id)));
        setEmailing({ documents: documents.map(emailDocumentOf), closeAfter: true });
        return;
      }
      onClose();
    } catch (error) {
      setActionError(toastMessageFrom(error, t('documents.actionFailed')));
      toast.error(error, t('documents.actionFailed'));
    } finally {
      setBusy(false);
    }
  };

  const saveNow = async () => {
    if (busy) return;
    setBusy(true);
    setActionError(null);
    try {
      await savedRef();
      toast.success(t('feedback.saved'));
    } catch (error) {
      setActionError(toastMessageFrom(error, own('draftFailed')));
      toast.error(error, own('draftFailed'));
    } finally {
      setBusy(false);
    }
  };

  /** Opens the preview of the stored document, saving unsaved edits first when they can be saved. */
  const openPreview = async (exporting: boolean) => {
    if (editable) {
      try {
        await settle();
      } catch {
        // The preview shows the stored draft; the banner reports a failed save.
      }
    }
    setPreview({ exporting });
  };

  if (loadError !== null || form === null || loaded === null) {
    return (
      <div className="page document-editor">
        <header className="page-heading editor-topbar">
          <button
            ref={documentId === null ? undefined : landOn}
            type="button"
            className="icon-button"
            aria-label={t('documents.close')}
            onClick={onClose}
          >
            <ArrowLeft aria-hidden="true" />
          </button>
          {documentId === null && (
            <div className="editor-title">
              <h1 ref={landOn} tabIndex={-1}>
                {t(kind === 'quote' ? 'documents.newQuote' : 'documents.newInvoice')}
              </h1>
            </div>
          )}
        </header>
        {loadError !== null ? (
          <p className="page-error" role="alert">
            {loadError}
          </p>
        ) : (
          <div className="module-empty" role="status">
            <p>{t('documents.loading')}</p>
          </div>
        )}
      </div>
    );
  }

  const currency = isCurrencyCode(form.currencyCode) ? form.currencyCode : (loaded.profile?.currencyCode ?? 'MYR');
  const money = (minorUnits: number) => formatCurrency({ minorUnits, currencyCode: currency }, intlLocale);
  // Read-only documents show their stored figures; drafts the live calculation,
  // with the stored totals (not line amounts) while there is none.
  const live = calcKey !== null && calculation?.key === calcKey ? calculation.figures : null;
  const stored = document === null ? null : storedCalculation(document);
  const figures = live ?? stored;
  // What the totals block shows, reading down to the total: each line's amount
  // (quantity times price less its discount), their subtotal, the document
  // discount, each added tax, shipping and rounding; included taxes after it.
  const printedLines: PrintedLineInput[] = [];
  if (editable && live !== null) {
    live.lines.forEach((figures, index) => {
      const line = form.lines[index];
      const tax = line === undefined || line.taxId === '' ? undefined : taxes.find((candidate) => candidate.id === line.taxId);
      printedLines.push({
        subtotalMinor: figures.subtotalMinor,
        lineDiscountMinor: figures.discountMinor,
        taxMinor: figures.taxMinor,
        taxName: tax?.name ?? null,
        taxRateBasisPoints: tax?.rateBasisPoints ?? 0,
        taxCalculationType: tax?.calculationType ?? 'exclusive',
      });
    });
  } else if (document !== null) {
    printedLines.push(...document.lines);
  }
  const printed = printedLines.length > 0 ? printedTotals(printedLines) : null;
  const lineAmounts = editable && live === null ? [] : (printed?.lineAmounts ?? []);
  const taxWords = { tax: t('invoice.tax'), inclusive: own('taxIncluded') };
  const canDraft = draftInput(form, companyId, taxes) !== null;
  const problems = editable ? formProblems(form, taxes) : { fields: {}, lines: {} };
  /** Why a field cannot be taken as typed, in the user's language. */
  const problemText = (problem: FieldProblem | undefined, text: string, floorAtZero = true): string | null => {
    switch (problem) {
      case undefined:
        return null;
      case 'amount':
        return amountProblem(fieldText, text.trim() === '' ? 'x' : text, currency, floorAtZero);
      case 'quantity':
        return own('problemQuantity');
      case 'percent':
        return own('problemPercent');
      case 'description':
        return own('problemDescription');
      case 'tax':
        return own('problemTax');
      case 'date':
        return entryDateRefusal(text);
      case 'dueBeforeIssue':
        return own('problemDueBeforeIssue');
      case 'currency':
        return t('documents.currencyCodeHint');
    }
  };
  /** Why Save and Issue wait, while the edits cannot form a draft. */
  const draftBlocker = (): string | null => {
    if (canDraft || !editable || recipient !== 'contact') return null;
    if (hasProblems(problems)) return own('fixFields');
    if (form.customer.id === null && form.customer.name.trim() === '') return own('needCustomer');
    if (form.lines.some((line) => line.description.trim() === '')) return own('needDescription');
    return null;
  };
  // The customer chosen in this session, when the invoice is in another currency than theirs.
  const chosenCustomer = form.customer.id === null ? undefined : chosenCustomers[form.customer.id];
  const customerCurrency =
    kind === 'invoice' && chosenCustomer !== undefined && isCurrencyCode(chosenCustomer.currencyCode) && isCurrencyCode(form.currencyCode) && chosenCustomer.currencyCode !== form.currencyCode
      ? chosenCustomer
      : null;
  const groupMode = editable && recipient === 'group';
  const canGroup = groupId !== '' && groupDraftInput(form, companyId, taxes) !== null;
  const profile = loaded.profile;
  // The issuer as the document recorded it, else as the company profile reads now.
  const issuer = document ?? {
    companyName: profile?.name ?? '',
    companyAddress: profile?.businessAddress ?? null,
    companyPhone: profile?.phone ?? null,
    companyEmail: profile?.email ?? null,
    companyWebsite: profile?.website ?? null,
    companyTaxNumber: profile?.taxNumber ?? null,
    companyLogo: null,
  };
  const billFrom = {
    name: issuer.companyName,
    contact: [issuer.companyAddress, issuer.companyPhone, issuer.companyEmail, issuer.companyWebsite]
      .filter((part): part is string => part !== null && part.trim() !== '')
      .join(' · '),
    taxNumber: issuer.companyTaxNumber ?? '',
    logo: issuer.companyLogo ?? profile?.logoDataUrl ?? '/logo.png',
  };
  const status = document?.status ?? null;
  const actions = statusActions(kind, status);
  const chopStatus = chopAction(form.presentation.chopLabel, kind, status);
  const title = document?.number ?? t(kind === 'quote' ? 'documents.newQuote' : 'documents.newInvoice');
  const blocker = autosave.status === 'waiting' ? draftBlocker() : null;
  const saveState = editable ? (blocker ?? t(SAVE_STATE_KEYS[autosave.status] ?? 'documents.ready')) : '';
  // A failed save that named a field of the form is said beside that field
  // (until the next edit); any other in the banner.
  const failedSave = autosave.status === 'error' ? saveError : null;
  const failedField = failedSave !== null && failedSave.field !== null && (FORM_FIELDS_SAID_BESIDE as readonly string[]).includes(failedSave.field) ? failedSave : null;
  const banner = actionError ?? (failedField === null ? (failedSave?.message ?? null) : null);
  const fieldId = (name: string) => `${ids}-${name}`;
  const lineLabel = (field: string, index: number) => own('lineField', { field, line: index + 1 });

  const onEditorKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    if (event.key === 'Enter' && (event.ctrlKey || event.metaKey) && editable && !groupMode && actions.includes('issue') && canDraft && !busy) {
      event.preventDefault();
      runStatusAction('issue');
    }
  };

  const onLinesKeyDown = (event: KeyboardEvent<HTMLTableSectionElement>) => {
    if (event.key !== 'Enter' || event.ctrlKey || event.metaKey || event.shiftKey || event.altKey) return;
    const target = event.target as HTMLElement;
    const line = target.dataset.line;
    const column = target.dataset.column;
    if (line === undefined || column === undefined || target.tagName === 'TEXTAREA' || target.tagName === 'BUTTON') return;
    event.preventDefault();
    const next = Number(line) + 1;
    if (next >= form.lines.length) addLine(column);
    else focusCell(next, column);
  };

  const chooseItem = (key: string, item: ItemChoice) => {
    const samePriceCurrency = item.currencyCode === '' || item.currencyCode.toUpperCase() === form.currencyCode;
    const taxKnown = taxes.some((tax) => tax.id === item.defaultTaxId);
    // A price of another currency is not taken; the line says so beside itself.
    editLine(key, {
      itemId: item.id,
      description: item.name,
      unit: item.unit,
      unitPrice: samePriceCurrency ? formatMinorUnits(item.sellingPriceMinor, currency) : formatMinorUnits(0, currency),
      priceCurrency: samePriceCurrency ? currency : item.currencyCode.toUpperCase(),
      taxId: taxKnown ? item.defaultTaxId : '',
      ...(item.description.trim() === '' ? {} : { subDescription: item.description, showSubDescription: true }),
    });
    // In the program the item's product offers its prices in force for the document.
    if (editable && isDesktopRuntime()) setPriceChoice({ lineKey: key, itemId: item.id });
  };

  /** The chosen price fills the line: item, description, sub-description, unit, price (empty for a manual one) and tax. */
  const applyPrice = (key: string, offer: PriceOffer) => {
    editLine(key, {
      itemId: offer.itemId,
      description: productPriceLabel(offer),
      subDescription: offer.description,
      showSubDescription: offer.description !== '',
      unit: offer.unit,
      unitPrice: offer.amountMinorUnits === null ? '' : formatMinorUnits(offer.amountMinorUnits, offer.currencyCode),
      priceCurrency: offer.amountMinorUnits === null ? null : offer.currencyCode.toUpperCase(),
      taxId: offer.taxId ?? '',
    });
    setPriceChoice(null);
  };

  /**
   * A found customer fills the customer fields, and the document follows the
   * customer's currency and payment terms where the user has not set them;
   * none confirms the typed name as a new customer.
   */
  const chooseCustomer = (customer: CustomerChoice | undefined) => {
    if (customer !== undefined) setChosenCustomers((known) => ({ ...known, [customer.id]: customer }));
    edit((current) => {
      if (customer === undefined) return { ...current, customerPending: false };
      const chosen = {
        ...current,
        customerPending: false,
        customer: { id: customer.id, name: customer.displayName, email: customer.email, phone: customer.phone, address: customer.address, taxNumber: customer.taxNumber },
      };
      return followCustomer(chosen, { currencyCode: customer.currencyCode, paymentTermsDays: customer.paymentTermsDays });
    });
  };

  const customerField = (name: keyof Omit<EditorCustomer, 'id' | 'name' | 'address'>, labelKey: MessageKey, type = 'text') => (
    <label className="field">
      <span>{t(labelKey)}</span>
      <input
        type={type}
        name={`customer-${name}`}
        value={form.customer[name]}
        disabled={!editable}
        onChange={(event) => editCustomer({ [name]: event.target.value })}
      />
    </label>
  );

  /** A labelled input (or, with rows, a text area) of one text of the form. */
  const formField = (label: string, name: FormText, options: FieldOptions = {}) => {
    const problem = problemText(problems.fields[name as FormProblemField], form[name], name !== 'rounding') ?? (failedField?.field === name ? failedField.message : null);
    const problemId = fieldId(`${name}-problem`);
    // Named by its label's own text: the reason beside it is its description, not part of its name.
    const labelId = fieldId(`${name}-label`);
    const shared = {
      name,
      value: form[name],
      disabled: !editable,
      'aria-labelledby': labelId,
      'aria-invalid': problem !== null || undefined,
      'aria-describedby': problem === null ? undefined : problemId,
      onChange: (event: ChangeEvent<HTMLInputElement | HTMLTextAreaElement>) => {
        const value = event.target.value;
        edit((current) => ({ ...current, [name]: value, ...(name === 'dueDate' ? { dueDateSet: true } : {}) }));
      },
    };
    return (
      <label className="field">
        <span id={labelId}>{label}</span>
        {options.rows === undefined ? (
          <input
            {...shared}
            type={options.type ?? 'text'}
            inputMode={options.decimal === true ? 'decimal' : undefined}
            required={options.required}
            min={options.min}
            max={options.max}
            maxLength={options.maxLength}
          />
        ) : (
          <textarea {...shared} rows={options.rows} />
        )}
        {problem !== null && (
          <small className="field-problem" id={problemId}>
            {problem}
          </small>
        )}
      </label>
    );
  };

  /** The reason beside a line's field, tied to it by id. */
  const lineProblem = (line: EditorLine, name: LineProblemField) => {
    const problem = problemText(problems.lines[line.key]?.[name], name === 'tax' ? '' : line[name]);
    return problem === null ? null : { id: fieldId(`${line.key}-${name}-problem`), text: problem };
  };
  const problemNote = (problem: { id: string; text: string } | null) =>
    problem === null ? null : (
      <small className="field-problem" id={problem.id}>
        {problem.text}
      </small>
    );

  /** A text cell of a line that Enter moves between, with the reason it cannot be taken beside it. */
  const lineInput = (line: EditorLine, index: number, name: LineText, column: string, label: string, decimal = true) => {
    const problem = lineProblem(line, name);
    return (
      <>
        <input
          type="text"
          inputMode={decimal ? 'decimal' : undefined}
          data-line={index}
          data-column={column}
          aria-label={lineLabel(label, index)}
          aria-invalid={problem !== null || undefined}
          aria-describedby={problem?.id}
          maxLength={name === 'description' ? 500 : undefined}
          value={line[name]}
          disabled={!editable}
          onChange={(event) => editLine(line.key, { [name]: event.target.value, ...(name === 'unitPrice' ? { priceCurrency: null } : {}) })}
        />
        {problemNote(problem)}
      </>
    );
  };

  return (
    <div className="page document-editor" data-kind={kind} onKeyDown={onEditorKeyDown}>
      <header className="page-heading editor-topbar">
        <button type="button" className="icon-button" aria-label={t('documents.close')} disabled={busy} onClick={() => void close()}>
          <ArrowLeft aria-hidden="true" />
        </button>
        <div className="editor-title">
          <h1 ref={landOn} tabIndex={-1}>
            {title}
          </h1>
          <p className="editor-save-state" role="status">
            {saveState}
          </p>
        </div>
        {status !== null && <StatusBadge status={status} />}
        <div className="heading-actions" ref={headingActionsRef}>
          {document !== null && (
            <button type="button" className="button button--secondary" disabled={busy} onClick={() => void openPreview(false)}>
              <Eye aria-hidden="true" />
              {t('pdf.title')}
            </button>
          )}
          {document !== null && !editable && (
            <button type="button" className="button button--secondary" disabled={busy} onClick={() => void openPreview(true)}>
              <Download aria-hidden="true" />
              {t('pdf.download')}
            </button>
          )}
          {document !== null && email.ready && document.status !== 'draft' && document.status !== 'void' && (document.customerEmail ?? '').trim() !== '' && (
            <button
              type="button"
              className="button button--secondary"
              disabled={busy}
              onClick={() => setEmailing({ documents: [emailDocumentOf(document)], closeAfter: false })}
            >
              <Mail aria-hidden="true" />
              {t('email.send')}
            </button>
          )}
          {document !== null && (
            <button
              type="button"
              className="button button--secondary"
              disabled={busy}
              onClick={() => void act(t('documents.duplicate'), (target) => duplicateDocument(companyId, kind, target), (copy) => onOpenDocument(kind, copy.id))}
            >
              <Copy aria-hidden="true" />
              {t('documents.duplicate')}
            </button>
          )}
          {groupMode && (
            <>
              <button type="button" className="button button--secondary" disabled={busy || !canGroup} onClick={() => void createForGroup(false)}>
                <Save aria-hidden="true" />
                {t('contactGroups.createDrafts')}
              </button>
              <button type="button" className="button button--primary" disabled={busy || !canGroup} onClick={() => void createForGroup(true)}>
                <Send aria-hidden="true" />
                {t('email.issueGroup')}
              </button>
            </>
          )}
          {editable && !groupMode && (
            <button type="button" className="button button--secondary" disabled={busy || !canDraft} onClick={() => void saveNow()}>
              <Save aria-hidden="true" />
              {t('documents.saveDraft')}
            </button>
          )}
          {!groupMode && actions.map((action) => {
            const Icon = ACTION_ICONS[action];
            const danger = action === 'void' || action === 'reject';
            return (
              <button
                key={action}
                type="button"
                className={`button ${danger ? 'button--danger' : 'button--primary'}`}
                disabled={busy || (action === 'issue' && !canDraft)}
                aria-keyshortcuts={action === 'issue' ? 'Control+Enter' : undefined}
                onClick={() => runStatusAction(action)}
              >
                <Icon aria-hidden="true" />
                {t(ACTION_KEYS[action])}
              </button>
            );
          })}
        </div>
      </header>

      <PageError message={banner} />

      <div className="editor-layout">
        <section className="module-surface document-canvas" aria-labelledby={fieldId('details')}>
          <h2 id={fieldId('details')} className="sr-only">
            {own('details')}
          </h2>
          <div className="canvas-header">
            <img className="canvas-logo" src={billFrom.logo} alt={billFrom.name} />
            <strong className="canvas-kind">{t(kind === 'quote' ? 'documents.quote' : 'documents.invoice')}</strong>
            <span className="canvas-number">{document?.number ?? ((isEntryDate(issueDate) && numberPreview) || t('documents.assignedOnIssue'))}</span>
          </div>
          {document?.sourceQuoteId !== null && document?.sourceQuoteId !== undefined && <p className="canvas-note">{t('documents.convertedFrom')}</p>}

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
                  {(
                    [
                      ['contact', 'contactGroups.singleContact'],
                      ['group', 'contactGroups.contactGroup'],
                    ] as const
                  ).map(([mode, labelKey]) => (
                    <label key={mode} className="checkbox-label">
                      <input type="radio" name="recipient" value={mode} checked={recipient === mode} onChange={() => setRecipient(mode)} />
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
                        setGroupId(event.target.value);
                        edit(withoutCustomer);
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
                  onType={(name) => edit((current) => ({ ...current, customer: { ...current.customer, id: null, name }, customerPending: true }))}
                  onPick={(option) => chooseCustomer(foundCustomers.current.get(option.key))}
                  onCommit={(typed, found) => {
                    const match = found.find((option) => sameText(option.label, typed));
                    chooseCustomer(match === undefined ? undefined : foundCustomers.current.get(match.key));
                  }}
                />
              </div>
              {customerField('email', 'customers.email', 'email')}
              {customerField('phone', 'customers.phone', 'tel')}
              <label className="field">
                <span>{t('customers.address')}</span>
                <textarea
                  name="customer-address"
                  rows={2}
                  value={form.customer.address}
                  disabled={!editable}
                  onChange={(event) => editCustomer({ address: event.target.value })}
                />
              </label>
              {customerField('taxNumber', 'customers.taxNumber')}
                </>
              )}
            </fieldset>
          </div>

          <div className="canvas-meta">
            {formField(t('invoice.issueDate'), 'issueDate', { type: 'date', required: true, min: ENTRY_DATE_MIN, max: ENTRY_DATE_MAX })}
            {formField(t(kind === 'quote' ? 'documents.expiryDate' : 'table.dueDate'), 'dueDate', {
              type: 'date',
              required: true,
              min: isEntryDate(form.issueDate) ? form.issueDate : ENTRY_DATE_MIN,
              max: ENTRY_DATE_MAX,
            })}
            {formField(t('documents.reference'), 'reference', { maxLength: fieldRules.SaveDocumentDraftInput.customerReference.max })}
          </div>

          {/* The table scrolls sideways on narrow windows; the region takes focus so the keyboard can scroll it. */}
          <div className="module-table-wrap editor-lines" role="region" aria-label={own('lines')} tabIndex={0}>
            <table className="data-table editor-lines-table">
              <caption className="sr-only">{own('lines')}</caption>
              <thead>
                <tr>
                  <th scope="col">{t('documents.item')}</th>
                  <th scope="col">{t('invoice.itemDescription')}</th>
                  <th scope="col" className="numeric">
                    {t('invoice.quantity')}
                  </th>
                  <th scope="col" className="numeric">
                    {t('documents.price')}
                  </th>
                  {form.presentation.showLineDiscount && (
                    <th scope="col" className="numeric">
                      {t('documents.discountShort')}
                    </th>
                  )}
                  {form.presentation.showTax && <th scope="col">{t('invoice.tax')}</th>}
                  <th scope="col" className="numeric">
                    {t('invoice.amount')}
                  </th>
                  <th scope="col">
                    <span className="sr-only">{t('invoice.removeLine')}</span>
                  </th>
                </tr>
              </thead>
              <tbody onKeyDown={onLinesKeyDown}>
                {form.lines.map((line, index) => {
                  const total = lineAmounts[index];
                  const priceCurrency = editable ? linePriceCurrency(line, form.currencyCode) : null;
                  const taxProblem = lineProblem(line, 'tax');
                  return (
                    <tr key={line.key}>
                      <td>
                        <LineItemPicker
                          id={`${fieldId('item')}-${line.key}`}
                          label={lineLabel(t('documents.item'), index)}
                          line={line}
                          index={index}
                          disabled={!editable}
                          placeholder={own('itemSearch')}
                          emptyText={own('noItems')}
                          companyId={companyId}
                          onUnlink={() => editLine(line.key, { itemId: null })}
                          onDescribe={(description) => editLine(line.key, { itemId: null, description })}
                          onChoose={(item) => chooseItem(line.key, item)}
                        />
                        {editable && line.itemId !== null && isDesktopRuntime() && (
                          <button
                            type="button"
                            className="icon-button line-price-chooser"
                            aria-label={lineLabel(t('productStandard.choosePrice'), index)}
                            onClick={() => line.itemId !== null && setPriceChoice({ lineKey: line.key, itemId: line.itemId })}
                          >
                            <Tags aria-hidden="true" />
                          </button>
                        )}
                      </td>
                      <td>
                        {lineInput(line, index, 'description', 'description', t('invoice.itemDescription'), false)}
                        {line.showSubDescription && (
                          <textarea
                            rows={2}
                            aria-label={lineLabel(t('documents.subDescription'), index)}
                            placeholder={t('documents.subDescriptionPlaceholder')}
                            maxLength={fieldRules.SaveDocumentLineInput.subDescription.max}
                            value={line.subDescription}
                            disabled={!editable}
                            onChange={(event) => editLine(line.key, { subDescription: event.target.value })}
                          />
                        )}
                        {editable && (
                          <button
                            type="button"
                            className="text-button"
                            onClick={() =>
                              editLine(line.key, line.showSubDescription ? { showSubDescription: false, subDescription: '' } : { showSubDescription: true })
                            }
                          >
                            {t(line.showSubDescription ? 'documents.removeSubDescription' : 'documents.addSubDescription')}
                          </button>
                        )}
                      </td>
                      <td className="numeric">
                        {lineInput(line, index, 'quantity', 'quantity', t('invoice.quantity'))}
                      </td>
                      <td className="numeric">
                        {lineInput(line, index, 'unitPrice', 'price', t('documents.price'))}
                        {priceCurrency !== null && (
                          <small className="field-hint line-price-currency">
                            {own('linePriceCurrency', { currency: priceCurrency, documentCurrency: form.currencyCode })}
                          </small>
                        )}
                      </td>
                      {form.presentation.showLineDiscount && (
                        <td className="numeric">
                          {lineInput(line, index, 'discount', 'discount', t('documents.discountPercent'))}
                        </td>
                      )}
                      {form.presentation.showTax && (
                        <td>
                          <select
                            data-line={index}
                            data-column="tax"
                            aria-label={lineLabel(t('invoice.tax'), index)}
                            aria-invalid={taxProblem !== null || undefined}
                            aria-describedby={taxProblem?.id}
                            value={line.taxId}
                            disabled={!editable}
                            onChange={(event) => editLine(line.key, { taxId: event.target.value })}
                          >
                            <option value="">{t('products.noTax')}</option>
                            {taxes.map((tax) => (
                              <option key={tax.id} value={tax.id}>
                                {`${tax.name} (${percentText(tax.rateBasisPoints)}%)`}
                              </option>
                            ))}
                            {line.taxId !== '' && !taxes.some((tax) => tax.id === line.taxId) && (
                              <option value={line.taxId}>{document?.lines.find((stored) => stored.id === line.id)?.taxName ?? line.taxId}</option>
                            )}
                          </select>
                          {problemNote(taxProblem)}
                        </td>
                      )}
                      <td className="numeric amount" data-line-amount={index}>
                        {total === undefined ? '—' : money(total)}
                      </td>
                      <td>
                        {editable && (
                          <button
                            type="button"
                            className="icon-button"
                            aria-label={own('removeLineNamed', { line: index + 1 })}
                            disabled={form.lines.length <= 1}
                            onClick={() => removeLine(line.key)}
                          >
                            <Trash2 aria-hidden="true" />
                          </button>
                        )}
                      </td>
                    </tr>
                  );
                })}
              </tbody>
            </table>
          </div>
          {editable && (
            <div className="editor-line-actions">
              <button type="button" className="button button--secondary" onClick={() => addLine()}>
                <Plus aria-hidden="true" />
                {t('invoice.addLine')}
              </button>
              <p className="field-hint">{own('keyboardHint')}</p>
            </div>
          )}

          <div className="canvas-footer">
            <div className="canvas-notes">
              {formField(t('invoice.customerNotes'), 'customerNotes', { rows: 3 })}
              {formField(t('documents.terms'), 'terms', { rows: 3 })}
            </div>
            <section className="canvas-totals" aria-labelledby={fieldId('totals')}>
              <h3 id={fieldId('totals')} className="sr-only">
                {own('totals')}
              </h3>
              <dl>
                <TotalRow name="subtotal" label={t('invoice.subtotal')} value={money(printed?.subtotalMinor ?? (figures === null ? 0 : figures.subtotalMinor - figures.lineDiscountMinor))} />
                {(form.presentation.showDocumentDiscount || (figures?.documentDiscountMinor ?? 0) !== 0) && (
                  <TotalRow name="documentDiscount" label={t('documents.documentDiscount')} value={`− ${money(figures?.documentDiscountMinor ?? 0)}`} />
                )}
                {printed !== null && printed.addedTaxes.length > 0
                  ? printed.addedTaxes.map((tax) => (
                      <TotalRow key={taxRowLabel(tax, printed, taxWords)} name="tax" label={taxRowLabel(tax, printed, taxWords)} value={money(tax.amountMinor)} />
                    ))
                  : form.presentation.showTax && <TotalRow name="tax" label={t('invoice.tax')} value={money(0)} />}
                {(form.presentation.showShipping || (figures?.shippingMinor ?? 0) !== 0) && (
                  <TotalRow name="shipping" label={t('invoice.shipping')} value={money(figures?.shippingMinor ?? 0)} />
                )}
                {(figures?.roundingMinor ?? 0) !== 0 && <TotalRow name="rounding" label={t('documents.rounding')} value={money(figures?.roundingMinor ?? 0)} />}
                <TotalRow name="total" label={t('invoice.total')} value={money(figures?.totalMinor ?? 0)} strong />
                {printed?.includedTaxes.map((tax) => (
                  <TotalRow key={taxRowLabel(tax, printed, taxWords)} name="includedTax" label={taxRowLabel(tax, printed, taxWords)} value={money(tax.amountMinor)} />
                ))}
              </dl>
              <p className="field-hint">{t('documents.authoritativeTotals')}</p>
            </section>
          </div>
        </section>

        <aside className="module-surface editor-settings" aria-labelledby={fieldId('settings')}>
          <h2 id={fieldId('settings')}>{t('invoice.settings')}</h2>
          <label className="field">
            <span id={fieldId('currency-label')}>{t('invoice.currency')}</span>
            <input
              type="text"
              name="currencyCode"
              aria-labelledby={fieldId('currency-label')}
              maxLength={3}
              value={form.currencyCode}
              disabled={!editable}
              aria-invalid={!isCurrencyCode(form.currencyCode) || undefined}
              aria-describedby={isCurrencyCode(form.currencyCode) ? (customerCurrency === null ? undefined : fieldId('currency-customer')) : fieldId('currency-problem')}
              onChange={(event) => {
                const typed = event.target.value;
                edit((current) => ({ ...changeCurrency(current, typed), currencySet: true }));
              }}
            />
            {!isCurrencyCode(form.currencyCode) && (
              <small className="field-problem" id={fieldId('currency-problem')}>
                {t('documents.currencyCodeHint')}
              </small>
            )}
            {customerCurrency !== null && (
              <small className="field-problem" id={fieldId('currency-customer')}>
                {own('customerCurrency', { customer: customerCurrency.displayName, currency: customerCurrency.currencyCode, documentCurrency: form.currencyCode })}
              </small>
            )}
          </label>
          <fieldset className="field editor-display-flags" disabled={!editable}>
            <legend>{t('documents.displayOnDocument')}</legend>
            {(
              [
                ['showLineDiscount', 'documents.lineDiscount'],
                ['showDocumentDiscount', 'documents.documentDiscount'],
                ['showShipping', 'invoice.shipping'],
                ['showTax', 'invoice.tax'],
                ['showSignature', 'documents.signature'],
              ] as const
            ).map(([flag, labelKey]) => (
              <label key={flag} className="checkbox-label">
                <input type="checkbox" checked={form.presentation[flag]} onChange={(event) => editPresentation({ [flag]: event.target.checked })} />
                <span>{t(labelKey)}</span>
              </label>
            ))}
          </fieldset>
          <label className="field">
            <span>{t('documents.discountType')}</span>
            <select
              name="discountType"
              value={form.discountType}
              disabled={!editable}
              onChange={(event) => edit((current) => ({ ...current, discountType: event.target.value as DiscountType }))}
            >
              <option value="none">{t('documents.noDiscount')}</option>
              <option value="fixed">{t('documents.fixedDiscount')}</option>
              <option value="percentage">{t('documents.percentageDiscount')}</option>
            </select>
          </label>
          {form.discountType !== 'none' && formField(t('documents.discountValue'), 'discountValue', { decimal: true })}
          {formField(t('invoice.shipping'), 'shipping', { decimal: true })}
          {formField(t('documents.rounding'), 'rounding', { decimal: true })}
          {formField(t('invoice.internalNotes'), 'internalNotes', { rows: 3 })}
          <TemplateField
            companyId={companyId}
            type={kind}
            label={own('template')}
            value={form.templateId ?? ''}
            text={
              form.templateId === null
                ? own('selectTemplate')
                : (templates.find((template) => template.id === form.templateId)?.name ?? own('currentTemplate'))
            }
            disabled={!editable}
            onChoose={(entry) => edit((current) => ({ ...current, templateId: entry.id }))}
          />
          <label className="field">
            <span>{own('statusChop')}</span>
            <input
              type="text"
              name="chopLabel"
              maxLength={40}
              list={fieldId('chop-labels')}
              placeholder={own('chopPlaceholder')}
              value={form.presentation.chopLabel}
              disabled={!editable}
              onChange={(event) => editPresentation({ chopLabel: event.target.value })}
            />
            <datalist id={fieldId('chop-labels')}>
              {CHOP_LABEL_SUGGESTIONS.map((label) => (
                <option key={label} value={label} />
              ))}
            </datalist>
          </label>
          <label className="field">
            <span>{own('chopDesign')}</span>
            <select
              name="chopStyle"
              value={form.presentation.chopStyle}
              disabled={!editable}
              onChange={(event) => editPresentation({ chopStyle: event.target.value as DocumentPresentation['chopStyle'] })}
            >
              {CHOP_STYLES.filter(
                (style) =>
                  style.value !== 'company' ||
                  form.presentation.chopStyle === 'company' ||
                  (profile?.companyChopDataUrl ?? null) !== null,
              ).map((style) => (
                <option key={style.value} value={style.value}>
                  {settingsText(style.label)}
                </option>
              ))}
            </select>
          </label>
          {chopStatus !== null && (
            <button type="button" className="button button--secondary" disabled={busy || (chopStatus === 'issue' && !canDraft)} onClick={() => runStatusAction(chopStatus)}>
              {own('applyStatus')}
            </button>
          )}
          <p className="field-hint">{own('lifecycleHint')}</p>
          <h3>{t('invoice.integrity')}</h3>
          <p className="field-hint">{t('documents.integrityHint')}</p>
        </aside>
      </div>

      {preview !== null && document !== null && (
        <DocumentPreviewDialog
          companyId={companyId}
          sourceKind={kind}
          sourceId={document.id}
          displayNumber={document.number ?? t('status.draft')}
          selectedTemplateId={form.templateId}
          initialAction={preview.exporting ? 'export' : undefined}
          platform={bootstrap?.platform ?? 'unknown'}
          onClose={() => setPreview(null)}
        />
      )}
      {emailing !== null && (
        <EmailDialog
          companyId={companyId}
          documents={emailing.documents}
          selectedTemplateId={form?.templateId ?? null}
          onClose={() => {
            setEmailing(null);
            if (emailing.closeAfter) onClose();
          }}
        />
      )}
      {leaving !== null && (
        <LeaveDialog
          title={own('leaveTitle')}
          reason={leaving.reason}
          onStay={() => setLeaving(null)}
          onLeave={() => {
            setLeaving(null);
            onClose();
          }}
        />
      )}
      {priceChoice !== null && (
        <ProductPriceDialog
          companyId={companyId}
          itemId={priceChoice.itemId}
          currencyCode={form.currencyCode}
          issueDate={form.issueDate}
          onClose={() => setPriceChoice(null)}
          onSelect={(offer) => applyPrice(priceChoice.lineKey, offer)}
        />
      )}
      {confirmVoid && (
        <ConfirmDialog
          title={t('documents.void')}
          message={t('documents.voidConfirm')}
          confirmLabel={t('documents.void')}
          cancelLabel={t('common.cancel')}
          busy={busy}
          onCancel={() => setConfirmVoid(false)}
          onConfirm={() => void act(t('documents.void'), (target) => voidInvoice(companyId, target))}
        />
      )}
    </div>
  );
}

function TotalRow({ name, label, value, strong = false }: { name: string; label: string; value: string; strong?: boolean }) {
  return (
    <div className={`total-row${strong ? ' total-row--grand' : ''}`} data-total={name}>
      <dt>{label}</dt>
      <dd>{strong ? <strong>{value}</strong> : value}</dd>
    </div>
  );
}

interface LineItemPickerProps {
  id: string;
  label: string;
  line: EditorLine;
  index: number;
  disabled: boolean;
  placeholder: string;
  emptyText: string;
  companyId: string;
  onUnlink: () => void;
  onChoose: (item: ItemChoice) => void;
  /** Typed text that names no catalogue item becomes the line's description. */
  onDescribe: (description: string) => void;
}

/**
 * The item box of a line: searches the catalogue; choosing an item fills the
 * line. Typed text that equals an item's name or SKU (whatever the case)
 * links that item; any other text unlinks the line and becomes its
 * description.
 */
function LineItemPicker({ id, label, line, index, disabled, placeholder, emptyText, companyId, onUnlink, onChoose, onDescribe }: LineItemPickerProps) {
  const [text, setText] = useState<string | null>(null);
  const shown = text ?? (line.itemId === null ? '' : line.description);
  const found = useRef(new Map<string, ItemChoice>());
  return (
    <SearchCombobox
        id={id}
        cell={{ line: index, column: 'item' }}
        label={label}
        value={shown}
        disabled={disabled}
        placeholder={placeholder}
        emptyText={emptyText}
        search={async (query) => {
          const items = await searchItems(companyId, query);
          for (const item of items) found.current.set(item.id, item);
          return items.map((item) => ({ key: item.id, label: item.name, detail: item.sku }));
        }}
        onType={(typed) => {
          setText(typed);
          if (line.itemId !== null) onUnlink();
        }}
        onPick={(option) => {
          const item = found.current.get(option.key);
          setText(null);
          if (item !== undefined) onChoose(item);
        }}
        onCommit={(typed) => {
          const wanted = typed.trim();
          const settle = (item: ItemChoice | undefined) => {
            setText(null);
            if (item !== undefined) onChoose(item);
            else if (wanted !== '') onDescribe(wanted);
          };
          const known = wanted === '' ? undefined : itemNamed(found.current.values(), wanted);
          if (wanted === '' || known !== undefined) {
            settle(known);
            return;
          }
          searchItems(companyId, wanted).then(
            (items) => {
              for (const item of items) found.current.set(item.id, item);
              settle(itemNamed(items, wanted));
            },
            () => settle(undefined),
          );
        }}
        maxLength={LINE_TEXT_LIMIT}
      />
  );
}

/** A loaded quote or invoice as the e-mail dialog takes it. */
function emailDocumentOf(document: SalesDocument): EmailDocument {
  return {
    id: document.id,
    kind: document.kind,
    number: document.number,
    customerName: document.customerName,
    customerEmail: document.customerEmail,
    companyName: document.companyName,
    invoiceTemplateId: document.invoiceTemplateId,
  };
}
