import { putChoice, putText, type AppliedQuery } from '@/core/list';

export interface CaseFilter {
  keyword: string;
  status: string;
  issueType: string;
}

export const DEFAULT_CASE_FILTER: CaseFilter = { keyword: '', status: 'ALL', issueType: '' };

export function applyCaseFilter(filter: CaseFilter): AppliedQuery {
  const query: Record<string, string> = {};
  putText(query, 'keyword', filter.keyword);
  putChoice(query, 'status', filter.status);
  putText(query, 'issueType', filter.issueType);
  return query;
}
