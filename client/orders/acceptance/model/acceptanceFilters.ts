import { putText, putTime, type AppliedQuery } from '@/core/list';

export interface PendingCompletionFilter {
  serviceProviderNo: string;
  gameId: string;
  from: string;
  to: string;
}

export const DEFAULT_PENDING_FILTER: PendingCompletionFilter = {
  serviceProviderNo: '',
  gameId: '',
  from: '',
  to: '',
};

/** Trimmed fields, empty ones left out, times as ISO UTC. */
export function applyPendingFilter(filter: PendingCompletionFilter): AppliedQuery {
  const query: Record<string, string> = {};
  putText(query, 'serviceProviderNo', filter.serviceProviderNo);
  putText(query, 'gameId', filter.gameId);
  putTime(query, 'from', filter.from);
  putTime(query, 'to', filter.to);
  return query;
}

export interface ArbitrationFilter {
  keyword: string;
  serviceProviderNo: string;
  gameId: string;
}

export const DEFAULT_ARBITRATION_FILTER: ArbitrationFilter = {
  keyword: '',
  serviceProviderNo: '',
  gameId: '',
};

/** The order list's query with the status fixed to arbitration. */
export function applyArbitrationFilter(filter: ArbitrationFilter): AppliedQuery {
  const query: Record<string, string> = { status: 'ACCEPTANCE_ARBITRATION' };
  putText(query, 'keyword', filter.keyword);
  putText(query, 'serviceProviderNo', filter.serviceProviderNo);
  putText(query, 'gameId', filter.gameId);
  return query;
}
