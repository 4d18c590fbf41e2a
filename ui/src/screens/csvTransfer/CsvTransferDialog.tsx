import { X } from 'lucide-react';
import { useId } from 'react';
import { useLanguage } from '../../i18n/useLanguage';
import { CsvTransferPanel } from './CsvTransferPanel';

export interface CsvTransferDialogProps {
  companyId: string | null;
  onImported: () => void;
  onClose: () => void;
}

/** The customers page's "Import / export" dialog around the CSV transfer panel; it stays open after an import. */
export function CsvTransferDialog({ companyId, onImported, onClose }: CsvTransferDialogProps) {
  const { t } = useLanguage();
  const ids = useId();
  return (
    <div className="dialog-backdrop" role="presentation">
      <section className="dialog csv-transfer-dialog" role="dialog" aria-modal="true" aria-labelledby={`${ids}-title`} aria-describedby={`${ids}-hint`}>
        <div className="dialog-heading">
          <div>
            <h2 id={`${ids}-title`}>{t('customers.importExport')}</h2>
            <p id={`${ids}-hint`}>{t('csv.hint')}</p>
          </div>
          <button type="button" className="icon-button" aria-label={t('common.cancel')} data-dialog-close onClick={onClose}>
            <X aria-hidden="true" />
          </button>
        </div>
        <CsvTransferPanel companyId={companyId} onImported={onImported} />
      </section>
    </div>
  );
}
