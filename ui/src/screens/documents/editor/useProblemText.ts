import { useTexts } from '../../../i18n/texts';
import { useLanguage } from '../../../i18n/useLanguage';
import { useEntryDateRefusal } from '../../../lib/entryDate';
import { amountProblem, FIELD_TEXTS } from '../../common/fieldRules';
import type { FieldProblem } from '../editorForm';
import { EDITOR_TEXTS } from '../editorTexts';

/** Why a field cannot be taken as typed, in the user's language; amounts are read in the document's currency. */
export function useProblemText(currency: string) {
  const { t } = useLanguage();
  const own = useTexts(EDITOR_TEXTS);
  const fieldText = useTexts(FIELD_TEXTS);
  const entryDateRefusal = useEntryDateRefusal();
  return (problem: FieldProblem | undefined, text: string, floorAtZero = true): string | null => {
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
}
