import { requestPage, type OperationKey, type PagedResult } from '@/core/api';
import type { AppliedQuery } from './appliedQuery';

export interface Paging {
  page: number;
  pageSize: number;
}

export type PageFetcher<T> = (
  query: AppliedQuery,
  paging: Paging,
  signal?: AbortSignal,
) => Promise<PagedResult<T>>;

/**
 * The reader of one list operation: the applied filter and the page as query fields, the reply
 * normalised to a page whichever of the two list shapes it comes in.
 */
export function listFetcher<T>(key: OperationKey): PageFetcher<T> {
  return (query, paging, signal) =>
    requestPage<T>(key, { query: { ...query, ...paging }, encryption: 'auto', signal });
}
