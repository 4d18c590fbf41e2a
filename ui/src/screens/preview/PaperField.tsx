import { useTexts } from '../../i18n/texts';
import { useLanguage } from '../../i18n/useLanguage';
import { PAPER_SIZES, type PaperSize } from './pdfPaging';
import { PREVIEW_TEXTS } from './previewTexts';

export interface PaperFieldProps {
  value: PaperSize;
  disabled: boolean;
  onChange: (paper: PaperSize) => void;
}

/** The paper choice of the PDF dialogs: A4 or Letter. */
export function PaperField({ value, disabled, onChange }: PaperFieldProps) {
  const { t } = useLanguage();
  const own = useTexts(PREVIEW_TEXTS);
  return (
    <label className="field">
      <span>{t('pdf.pageSize')}</span>
      <select name="paper" value={value} disabled={disabled} onChange={(event) => onChange(event.target.value as PaperSize)}>
        {PAPER_SIZES.map((size) => (
          <option key={size} value={size}>
            {size === 'a4' ? own('paperA4') : own('paperLetter')}
          </option>
        ))}
      </select>
    </label>
  );
}
