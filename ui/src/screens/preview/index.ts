// The document preview and batch PDF dialogs, for the screens that open them.
export { BatchPdfDialog, type BatchPdfDialogProps } from './BatchPdfDialog';
export { DocumentPreviewDialog, type DocumentPreviewDialogProps } from './DocumentPreviewDialog';
export { EmailDialog, type EmailDialogProps, type EmailDocument } from './EmailDialog';
export type { PdfFile, PaperSize } from './pdfPaging';
