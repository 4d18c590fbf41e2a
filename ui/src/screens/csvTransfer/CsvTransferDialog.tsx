import { useLanguage } from '../../i18n/useLanguage';
import { CsvTransferPanel } from './CsvTransferPanel';
import { ModalDialog } from '../common/ModalDialog';

export interface CsvTransferDialogProps {
  companyId: string | null;
  onImported: () => void;
  onClose: () => void;
}

/** The customers page's "Import / export" dialog around the CSV transfer panel; it stays open after an import. */
export function CsvTransferDialog({ companyId, onImported, onClose }: CsvTransferDialogProps) {
  const { t } = useLanguage();
  return (
    <ModalDialog
      className="csv-transfer-dialog"
      title={t('customers.importExport')}
      hint={t('csv.hint')}
      closeLabel={t('common.cancel')}
      onClose={onClose}
    >
      <CsvTransferPanel companyId={companyId} onImported={onImported} />
    </ModalDialog>
  );
}
