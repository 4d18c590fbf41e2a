// Whether a company can send documents by e-mail now: Postlark's status is
// asked when the company changes and whenever asked again; a failure or no
// company counts as not ready.
import { useCommandQuery } from '../../api/useCommandQuery';
import { getPostlarkStatus } from './postlarkCommands';

export interface EmailReadiness {
  ready: boolean;
  refresh: () => void;
}

export function useEmailReadiness(companyId: string | null | undefined): EmailReadiness {
  const key = companyId == null || companyId === '' ? null : companyId;
  const query = useCommandQuery(key, () => getPostlarkStatus(key ?? ''));
  return { ready: query.error == null && query.data?.ready === true, refresh: query.reload };
}
