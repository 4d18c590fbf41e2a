// The e-mail integration with Postlark, the maker's e-mail application:
// its status for a company, its switch and chosen account, and sending
// issued documents with their PDFs.
import * as api from '../../api/client';
import type { SendPostlarkMessageInput } from '../../api/generated/contract';

export type {
  EmailSourceKind,
  PostlarkIntegrationStatus as PostlarkStatus,
  PostlarkSmtpAccount,
  SendPostlarkMessageInput,
} from '../../api/generated/contract';

export const getPostlarkStatus = (companyId: string) => api.getPostlarkIntegrationStatus(companyId);

export const updatePostlark = (companyId: string, enabled: boolean, smtpAccountId: number | null) =>
  api.updatePostlarkIntegration(companyId, enabled, smtpAccountId);

export const sendWithPostlark = (companyId: string, messages: SendPostlarkMessageInput[]) => api.sendWithPostlark({ companyId, messages });
