import { putChoice, putText, type AppliedQuery } from '@/core/list';

export interface AccountFilter {
  search: string;
  status: string;
  roleId: string;
}

export const DEFAULT_ACCOUNT_FILTER: AccountFilter = { search: '', status: 'ALL', roleId: 'ALL' };

/** The filter in force: the search trimmed, "全部" choices left out. */
export function applyAccountFilter(filter: AccountFilter): AppliedQuery {
  const query: Record<string, string> = {};
  putText(query, 'search', filter.search);
  putChoice(query, 'status', filter.status);
  putChoice(query, 'roleId', filter.roleId);
  return query;
}
