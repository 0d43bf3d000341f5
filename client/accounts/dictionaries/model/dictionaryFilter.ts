import { putChoice, putText, type AppliedQuery } from '@/core/list';

export interface DictionaryFilter {
  keyword: string;
  source: string;
  status: string;
}

export const DEFAULT_DICTIONARY_FILTER: DictionaryFilter = {
  keyword: '',
  source: 'ALL',
  status: 'ALL',
};

export function applyDictionaryFilter(filter: DictionaryFilter): AppliedQuery {
  const query: Record<string, string> = {};
  putText(query, 'keyword', filter.keyword);
  putChoice(query, 'source', filter.source);
  putChoice(query, 'status', filter.status);
  return query;
}
