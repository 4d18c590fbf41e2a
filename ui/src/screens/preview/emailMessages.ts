// The messages of the e-mail dialog: who receives what, the starting subject
// and text, and each message's bodies with its tokens filled.
import type { EmailSourceKind, SendPostlarkMessageInput } from '../integrations/postlarkCommands';

/** One document the dialog may send. */
export interface EmailCandidate {
  sourceKind: EmailSourceKind;
  sourceId: string;
  /** The number, or "Draft". */
  number: string;
  /** The kind as the texts name it: "invoice", "quote", "payment receipt". */
  kindText: string;
  customerName: string;
  customerEmail: string;
  companyName: string;
  /** The document's own design, for quotes and invoices. */
  templateId: string | null;
}

export const hasAddress = (candidate: EmailCandidate) => candidate.customerEmail.trim() !== '';

export function startingSubject(candidates: readonly EmailCandidate[]): string {
  const [first] = candidates;
  return first === undefined ? 'Your document' : `${first.kindText} ${first.number} from ${first.companyName}`;
}

export function startingMessage(candidates: readonly EmailCandidate[]): string {
  const [first] = candidates;
  if (first === undefined) return '';
  return [`Hello ${first.customerName},`, '', `Please find your ${first.kindText} ${first.number} attached.`, '', 'Regards,', first.companyName].join('\n');
}

/** The subject's tokens, as its hint shows them. */
export const SUBJECT_TOKENS = '{customer} · {kind} · {number} · {company}';

/** The text with every {customer}, {kind}, {number} and {company} of the candidate filled. */
export function fillTokens(text: string, candidate: EmailCandidate): string {
  return text
    .split('{customer}')
    .join(candidate.customerName)
    .split('{kind}')
    .join(candidate.kindText)
    .split('{number}')
    .join(candidate.number)
    .split('{company}')
    .join(candidate.companyName);
}

const escapeHtml = (text: string) =>
  text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;').replace(/'/g, '&#39;');

export function buildMessage(
  candidate: EmailCandidate,
  subject: string,
  message: string,
  pdf: { fileName: string; dataBase64: string },
): SendPostlarkMessageInput {
  const text = fillTokens(message, candidate);
  return {
    sourceKind: candidate.sourceKind,
    sourceId: candidate.sourceId,
    displayNumber: candidate.number,
    toEmail: candidate.customerEmail,
    subject: fillTokens(subject, candidate),
    textBody: text,
    htmlBody: `<div style="font-family:Arial,sans-serif;white-space:pre-line">${escapeHtml(text)}</div>`,
    attachmentFileName: pdf.fileName,
    attachmentBase64: pdf.dataBase64,
  };
}
