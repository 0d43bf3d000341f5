import { putText, type AppliedQuery } from '@/core/list';

export interface QuoteFilter {
  gameId: string;
  serviceTypeId: string;
  designatedServiceProviderNo: string;
}

export const DEFAULT_QUOTE_FILTER: QuoteFilter = {
  gameId: '',
  serviceTypeId: '',
  designatedServiceProviderNo: '',
};

/** The filter as typed, trimmed, empty fields left out. */
export function applyQuoteFilter(filter: QuoteFilter): AppliedQuery {
  const query: Record<string, string> = {};
  putText(query, 'gameId', filter.gameId);
  putText(query, 'serviceTypeId', filter.serviceTypeId);
  putText(query, 'designatedServiceProviderNo', filter.designatedServiceProviderNo);
  return query;
}
