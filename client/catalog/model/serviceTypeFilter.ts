// The service-type list's filter: keyword over name and code, a status tab and a game.
import { putChoice, putText, type AppliedQuery } from '@/core/list';

export interface ServiceTypeFilter {
  keyword: string;
  status: 'ALL' | 'ENABLED' | 'DISABLED';
  gameId: string;
}

export const DEFAULT_SERVICE_TYPE_FILTER: ServiceTypeFilter = {
  keyword: '',
  status: 'ALL',
  gameId: 'ALL',
};

export function applyServiceTypeFilter(filter: ServiceTypeFilter): AppliedQuery {
  const query: AppliedQuery = {};
  putText(query, 'keyword', filter.keyword);
  putChoice(query, 'status', filter.status);
  putChoice(query, 'gameId', filter.gameId);
  return query;
}

export const SERVICE_TYPE_PAGE_SIZE = 12;
