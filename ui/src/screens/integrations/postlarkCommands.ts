// The e-mail integration with Postlark, the maker's e-mail application:
// its status for a company, its switch and chosen account, and sending
// issued documents with their PDFs.
import * as api from '../../api/client';

export type { PostlarkIntegrationStatus as PostlarkStatus, PostlarkSmtpAccount } from '../../api/generated/contract';

export type EmailSourceKind = 'quote' | 'invoice' | 'payment_receipt';

export interface PostlarkMessage {
  sourceKind: EmailSourceKind;
  sourceId: string;
  displayNumber: string;
  toEmail: string;
  subject: string;
  textBody: string;
  htmlBody: string;
  attachmentFileName: string;
  attachmentBase64: string;
}

export const getPostlarkStatus = (companyId: string) => api.getPostlarkIntegrationStatus(companyId);

export const updatePostlark = (companyId: string, enabled: boolean, smtpAccountId: number | null) =>
  api.updatePostlarkIntegration(companyId, enabled, smtpAccountId);

export const sendWithPostlark = (companyId: string, messages: PostlarkMessage[]) => api.sendWithPostlark({ companyId, messages });
