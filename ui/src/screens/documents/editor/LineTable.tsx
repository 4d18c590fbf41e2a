import { Plus, Tags, Trash2 } from 'lucide-react';
import { useRef, useState, type KeyboardEvent } from 'react';
import { fieldRules } from '../../../api/generated/contract';
import { isDesktopRuntime } from '../../../api/invoke';
import { useTexts } from '../../../i18n/texts';
import { useLanguage } from '../../../i18n/useLanguage';
import { searchItems, type ItemChoice } from '../documentCommands';
import { sameText, type LineText } from '../documentEditorReducer';
import type { SalesDocument } from '../documentRecords';
import { linePriceCurrency, newLine, percentText, type EditorLine, type LineProblemField } from '../editorForm';
import { EDITOR_TEXTS } from '../editorTexts';
import { SearchCombobox } from '../SearchCombobox';
import { ProblemNote, type EditorView } from './EditorFields';

/** The most characters of a line's item box and description: the program's rule of a line's description. */
const LINE_TEXT_LIMIT = fieldRules.SaveDocumentLineInput.description.max;

/** The catalogue item a typed text names: its name or its SKU, whatever the case. */
const itemNamed = (items: Iterable<ItemChoice>, text: string): ItemChoice | undefined => {
  for (const item of items) if (sameText(item.name, text) || (item.sku.trim() !== '' && sameText(item.sku, text))) return item;
  return undefined;
};

const focusCell = (lineIndex: number, column: string) => {
  window.requestAnimationFrame(() => {
    const cell = window.document.querySelector<HTMLElement>(`[data-line="${lineIndex}"][data-column="${column}"]`);
    cell?.focus();
  });
};

export interface LineTableProps {
  view: EditorView;
  /** The stored document, whose lines name taxes the company no longer offers. */
  document: SalesDocument | null;
  /** Each line's amount as printed; empty while there is no calculation. */
  lineAmounts: readonly number[];
  onChooseItem: (lineKey: string, item: ItemChoice) => void;
  onChoosePrice: (lineKey: string, itemId: string) => void;
}

/**
 * The document's lines: a row of cells per line that Enter moves down
 * between (a line is added past the last), each with the reason beside it
 * when its text cannot be taken.
 */
export function LineTable({ view, document, lineAmounts, onChooseItem, onChoosePrice }: LineTableProps) {
  const { t } = useLanguage();
  const own = useTexts(EDITOR_TEXTS);
  const { form, editable, taxes, fieldId, edit, companyId } = view;
  const lineLabel = (field: string, index: number) => own('lineField', { field, line: index + 1 });

  const addLine = (focusColumn: string = 'description') => {
    const index = form.lines.length;
    edit({ type: 'addLine', line: newLine(taxes) });
    focusCell(index, focusColumn);
  };

  const onLinesKeyDown = (event: KeyboardEvent<HTMLTableElement>) => {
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

  /** The reason beside a line's field, tied to it by id. */
  const lineProblem = (line: EditorLine, name: LineProblemField) => {
    const problem = view.problemText(view.problems.lines[line.key]?.[name], name === 'tax' ? '' : line[name]);
    return problem === null ? null : { id: fieldId(`${line.key}-${name}-problem`), text: problem };
  };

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
          maxLength={name === 'description' ? LINE_TEXT_LIMIT : undefined}
          value={line[name]}
          disabled={!editable}
          onChange={(event) => edit({ type: 'lineText', key: line.key, name, value: event.target.value })}
        />
        <ProblemNote problem={problem} />
      </>
    );
  };

  const columns = 6 + (form.presentation.showLineDiscount ? 1 : 0) + (form.presentation.showTax ? 1 : 0);
  return (
    <>
      {/* Wide enough, each line is a row of cells (the table scrolls sideways in its box where it must); on narrow
          windows each line is a card of its fields. The region takes focus so the keyboard can scroll it. */}
      <div className="module-table-wrap editor-lines" role="region" aria-label={own('lines')} tabIndex={0}>
        <table className="data-table editor-lines-table" onKeyDown={onLinesKeyDown}>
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
          {form.lines.map((line, index) => {
            const total = lineAmounts[index];
            const priceCurrency = editable ? linePriceCurrency(line, form.currencyCode) : null;
            const taxProblem = lineProblem(line, 'tax');
            // Each line is a group of its own: its cells, then its sub-description, which the
            // keyboard reaches after the figures, as it is shown.
            return (
              <tbody key={line.key} className="editor-line">
                <tr>
                  <td className="line-item" data-label={t('documents.item')}>
                    <LineItemPicker
                      id={`${fieldId('item')}-${line.key}`}
                      label={lineLabel(t('documents.item'), index)}
                      line={line}
                      index={index}
                      disabled={!editable}
                      placeholder={own('itemSearch')}
                      emptyText={own('noItems')}
                      companyId={companyId}
                      onUnlink={() => edit({ type: 'line', key: line.key, change: { itemId: null } })}
                      onDescribe={(description) => edit({ type: 'line', key: line.key, change: { itemId: null, description } })}
                      onChoose={(item) => onChooseItem(line.key, item)}
                    />
                    {editable && line.itemId !== null && isDesktopRuntime() && (
                      <button
                        type="button"
                        className="icon-button line-price-chooser"
                        aria-label={lineLabel(t('productStandard.choosePrice'), index)}
                        onClick={() => line.itemId !== null && onChoosePrice(line.key, line.itemId)}
                      >
                        <Tags aria-hidden="true" />
                      </button>
                    )}
                  </td>
                  <td className="line-description" data-label={t('invoice.itemDescription')}>
                    {lineInput(line, index, 'description', 'description', t('invoice.itemDescription'), false)}
                  </td>
                  <td className="numeric" data-label={t('invoice.quantity')}>
                    {lineInput(line, index, 'quantity', 'quantity', t('invoice.quantity'))}
                  </td>
                  <td className="numeric" data-label={t('documents.price')}>
                    {lineInput(line, index, 'unitPrice', 'price', t('documents.price'))}
                    {priceCurrency !== null && (
                      <small className="field-hint line-price-currency">
                        {own('linePriceCurrency', { currency: priceCurrency, documentCurrency: form.currencyCode })}
                      </small>
                    )}
                  </td>
                  {form.presentation.showLineDiscount && (
                    <td className="numeric" data-label={t('documents.discountShort')}>
                      {lineInput(line, index, 'discount', 'discount', t('documents.discountPercent'))}
                    </td>
                  )}
                  {form.presentation.showTax && (
                    <td className="line-tax" data-label={t('invoice.tax')}>
                      <select
                        data-line={index}
                        data-column="tax"
                        aria-label={lineLabel(t('invoice.tax'), index)}
                        aria-invalid={taxProblem !== null || undefined}
                        aria-describedby={taxProblem?.id}
                        value={line.taxId}
                        disabled={!editable}
                        onChange={(event) => edit({ type: 'line', key: line.key, change: { taxId: event.target.value } })}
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
                      <ProblemNote problem={taxProblem} />
                    </td>
                  )}
                  <td className="numeric amount" data-label={t('invoice.amount')} data-line-amount={index}>
                    {total === undefined ? '—' : view.money(total)}
                  </td>
                  <td className="line-remove">
                    {editable && (
                      <button
                        type="button"
                        className="icon-button"
                        aria-label={own('removeLineNamed', { line: index + 1 })}
                        disabled={form.lines.length <= 1}
                        onClick={() => edit({ type: 'removeLine', key: line.key })}
                      >
                        <Trash2 aria-hidden="true" />
                      </button>
                    )}
                  </td>
                </tr>
                {(editable || line.showSubDescription) && (
                  <tr className="editor-line-more">
                    <td className="line-more-gap" />
                    <td colSpan={columns - 2}>
                      {line.showSubDescription && (
                        <textarea
                          rows={2}
                          aria-label={lineLabel(t('documents.subDescription'), index)}
                          placeholder={t('documents.subDescriptionPlaceholder')}
                          maxLength={fieldRules.SaveDocumentLineInput.subDescription.max}
                          value={line.subDescription}
                          disabled={!editable}
                          onChange={(event) => edit({ type: 'line', key: line.key, change: { subDescription: event.target.value } })}
                        />
                      )}
                      {editable && (
                        <button
                          type="button"
                          className="text-button"
                          aria-label={lineLabel(t(line.showSubDescription ? 'documents.removeSubDescription' : 'documents.addSubDescription'), index)}
                          onClick={() =>
                            edit({
                              type: 'line',
                              key: line.key,
                              change: line.showSubDescription ? { showSubDescription: false, subDescription: '' } : { showSubDescription: true },
                            })
                          }
                        >
                          {t(line.showSubDescription ? 'documents.removeSubDescription' : 'documents.addSubDescription')}
                        </button>
                      )}
                    </td>
                    <td className="line-more-gap" />
                  </tr>
                )}
              </tbody>
            );
          })}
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
    </>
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
