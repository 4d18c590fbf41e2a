import { useTexts } from '../../../i18n/texts';
import { useLanguage } from '../../../i18n/useLanguage';
import { taxRowLabel, type PrintedTotals } from '../../../lib/printedTotals';
import type { DocumentCalculation } from '../documentRecords';
import { EDITOR_TEXTS } from '../editorTexts';
import { FormTextField, type EditorView } from './EditorFields';

function TotalRow({ name, label, value, strong = false }: { name: string; label: string; value: string; strong?: boolean }) {
  return (
    <div className={`total-row${strong ? ' total-row--grand' : ''}`} data-total={name}>
      <dt>{label}</dt>
      <dd>{strong ? <strong>{value}</strong> : value}</dd>
    </div>
  );
}

/** The foot of the document: its notes and terms beside the totals, which read down to the total. */
export function TotalsPanel({ view, figures, printed }: { view: EditorView; figures: DocumentCalculation | null; printed: PrintedTotals | null }) {
  const { t } = useLanguage();
  const own = useTexts(EDITOR_TEXTS);
  const { form, money, fieldId } = view;
  const taxWords = { tax: t('invoice.tax'), inclusive: own('taxIncluded') };
  return (
    <div className="canvas-footer">
      <div className="canvas-notes">
        <FormTextField view={view} label={t('invoice.customerNotes')} name="customerNotes" options={{ rows: 3 }} />
        <FormTextField view={view} label={t('documents.terms')} name="terms" options={{ rows: 3 }} />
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
  );
}
