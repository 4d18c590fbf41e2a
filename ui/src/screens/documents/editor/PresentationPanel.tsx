import { enumChoice } from '../../../api/enumChoice';
import { enumTexts, fieldRules } from '../../../api/generated/contract';
import type { MessageKey } from '../../../i18n/catalog';
import { useTexts } from '../../../i18n/texts';
import { useLanguage } from '../../../i18n/useLanguage';
import { TemplateField } from '../../preview/TemplateField';
import type { CompanyProfile } from '../../settings/profile';
import { CHOP_STYLES, SETTINGS_TEXTS } from '../../settings/settingsTexts';
import type { PresentationChoices } from '../../templates/salesTemplateData';
import type { CustomerChoice } from '../documentCommands';
import type { DiscountType } from '../documentRecords';
import { CHOP_LABEL_SUGGESTIONS, isCurrencyCode, type EditorAction, type TemplateChoice } from '../editorForm';
import { EDITOR_TEXTS } from '../editorTexts';
import { FormTextField, type EditorView } from './EditorFields';

/** The label of each document discount type. */
const DISCOUNT_TYPE_LABELS: Readonly<Record<DiscountType, MessageKey>> = {
  none: 'documents.noDiscount',
  fixed: 'documents.fixedDiscount',
  percentage: 'documents.percentageDiscount',
};

const DISPLAY_FLAGS = [
  ['showLineDiscount', 'documents.lineDiscount'],
  ['showDocumentDiscount', 'documents.documentDiscount'],
  ['showShipping', 'invoice.shipping'],
  ['showTax', 'invoice.tax'],
  ['showSignature', 'documents.signature'],
] as const;

export interface PresentationPanelProps {
  view: EditorView;
  profile: CompanyProfile | null;
  templates: readonly TemplateChoice[];
  /** The customer chosen in this session, when the invoice is in another currency than theirs. */
  customerCurrency: CustomerChoice | null;
  /** The status the chop's label asks for, when the document can take it. */
  chopStatus: EditorAction | null;
  busy: boolean;
  canDraft: boolean;
  onStatusAction: (action: EditorAction) => void;
}

/** The editor's settings beside the document: currency, what the document shows, discount, template and status chop. */
export function PresentationPanel({ view, profile, templates, customerCurrency, chopStatus, busy, canDraft, onStatusAction }: PresentationPanelProps) {
  const { t } = useLanguage();
  const own = useTexts(EDITOR_TEXTS);
  const settingsText = useTexts(SETTINGS_TEXTS);
  const { form, editable, fieldId, edit } = view;
  const editPresentation = (change: Partial<PresentationChoices>) => edit({ type: 'presentation', change });
  return (
    <aside className="module-surface editor-settings" aria-labelledby={fieldId('settings')}>
      <h2 id={fieldId('settings')}>{view.kind === 'quote' ? own('quoteSettings') : t('invoice.settings')}</h2>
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
          onChange={(event) => edit({ type: 'currency', typed: event.target.value })}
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
        {DISPLAY_FLAGS.map(([flag, labelKey]) => (
          <label key={flag} className="checkbox-label">
            <input type="checkbox" checked={form.presentation[flag]} onChange={(event) => editPresentation({ [flag]: event.target.checked })} />
            <span>{t(labelKey)}</span>
          </label>
        ))}
      </fieldset>
      <label className="field">
        <span>{t('documents.discountType')}</span>
        <select name="discountType" value={form.discountType} disabled={!editable} onChange={(event) => edit({ type: 'discountType', value: enumChoice('DiscountType', event.target.value) ?? 'none' })}>
          {enumTexts.DiscountType.map((type) => (
            <option key={type} value={type}>
              {t(DISCOUNT_TYPE_LABELS[type])}
            </option>
          ))}
        </select>
      </label>
      {form.discountType !== 'none' && <FormTextField view={view} label={t('documents.discountValue')} name="discountValue" options={{ decimal: true }} />}
      <FormTextField view={view} label={t('invoice.shipping')} name="shipping" options={{ decimal: true }} />
      <FormTextField view={view} label={t('documents.rounding')} name="rounding" options={{ decimal: true }} />
      <FormTextField view={view} label={t('invoice.internalNotes')} name="internalNotes" options={{ rows: 3 }} />
      <TemplateField
        companyId={view.companyId}
        type={view.kind}
        label={own('template')}
        value={form.templateId ?? ''}
        text={form.templateId === null ? own('selectTemplate') : (templates.find((template) => template.id === form.templateId)?.name ?? own('currentTemplate'))}
        disabled={!editable}
        onChoose={(entry) => edit({ type: 'template', id: entry.id })}
      />
      <label className="field">
        <span>{own('statusChop')}</span>
        <input
          type="text"
          name="chopLabel"
          maxLength={fieldRules.DocumentPresentation.chopLabel.max}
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
          onChange={(event) => editPresentation({ chopStyle: event.target.value as PresentationChoices['chopStyle'] })}
        >
          {CHOP_STYLES.filter(
            (style) => style.value !== 'company' || form.presentation.chopStyle === 'company' || (profile?.companyChopDataUrl ?? null) !== null,
          ).map((style) => (
            <option key={style.value} value={style.value}>
              {settingsText(style.label)}
            </option>
          ))}
        </select>
      </label>
      {chopStatus !== null && (
        <button type="button" className="button button--secondary" disabled={busy || (chopStatus === 'issue' && !canDraft)} onClick={() => onStatusAction(chopStatus)}>
          {own('applyStatus')}
        </button>
      )}
      <p className="field-hint">{own('lifecycleHint')}</p>
      <h3>{t('invoice.integrity')}</h3>
      <p className="field-hint">{t('documents.integrityHint')}</p>
    </aside>
  );
}
