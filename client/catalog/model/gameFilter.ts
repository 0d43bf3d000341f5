// The game list's filter: a keyword over name and code, and a status tab.
import { putChoice, putText, type AppliedQuery } from '@/core/list';

export interface GameFilter {
  keyword: string;
  status: 'ALL' | 'ENABLED' | 'DISABLED';
}

export const DEFAULT_GAME_FILTER: GameFilter = { keyword: '', status: 'ALL' };

export function applyGameFilter(filter: GameFilter): AppliedQuery {
  const query: AppliedQuery = {};
  putText(query, 'keyword', filter.keyword);
  putChoice(query, 'status', filter.status);
  return query;
}

export const GAME_PAGE_SIZES = [10, 20, 50, 100] as const;
