// The e-mail integration with Postlark, the maker's e-mail application:
// its status for a company, its switch and chosen account, and sending
// issued documents with their PDFs.
import * as api from '../../api/client';

export interface PostlarkSmtpAccount {
  id: number;
  name: string;
  fromEmail: string;
}

export interface PostlarkStatus {
  enabled: boolean;
  installed: boolean;
  ready: boolean;
  appVersion: string | null;
  smtpAccounts: PostlarkSmtpAccount[];
  selectedSmtpAccountId: number | null;
  smtpAccountName: string | null;
  smtpFromEmail: string | null;
  message: string;
}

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

export interface PostlarkFailure {
  sourceId: string;
  displayNumber: string;
  message: string;
}

export interface PostlarkSendResult {
  sentCount: number;
  failedCount: number;
  failures: PostlarkFailure[];
  smtpAccountName: string | null;
  smtpFromEmail: string | null;
  message: string;
}

export const getPostlarkStatus = (companyId: string) => api.getPostlarkIntegrationStatus(companyId) as Promise<PostlarkStatus>;

export const updatePostlark = (companyId: string, enabled: boolean, smtpAccountId: number | null) =>
  api.updatePostlarkIntegration(companyId, enabled, smtpAccountId) as Promise<PostlarkStatus>;

export const sendWithPostlark = (companyId: string, messages: PostlarkMessage[]) =>
  api.sendWithPostlark({ companyId, messages }) as Promise<PostlarkSendResult>;
