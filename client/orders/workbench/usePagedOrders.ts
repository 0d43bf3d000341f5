import { useState } from 'react';
import { keepPreviousData, useQuery } from '@tanstack/react-query';
import { DEFAULT_PAGE_SIZE, type PagedResult } from '@/core/api';
import { clampPage, type AppliedQuery } from '../model/orderFilters';
import type { OrderSummary } from '../model/types';

export type OrderPageFetcher = (
  query: AppliedQuery,
  paging: { page: number; pageSize: number },
  signal?: AbortSignal,
) => Promise<PagedResult<OrderSummary>>;

export type OrderListKey = (
  query: AppliedQuery,
  page: number,
  pageSize: number,
) => readonly unknown[];

/** One view's page of orders: the applied filter, page and size, with the page clamp. */
export function usePagedOrders(
  key: OrderListKey,
  fetcher: OrderPageFetcher,
  applied: AppliedQuery,
  enabled: boolean,
) {
  const [page, setPage] = useState(1);
  const [pageSize, setPageSize] = useState(DEFAULT_PAGE_SIZE);
  const query = useQuery({
    queryKey: key(applied, page, pageSize),
    queryFn: ({ signal }) => fetcher(applied, { page, pageSize }, signal),
    enabled,
    placeholderData: keepPreviousData,
    // The table shows its own failure with a retry button.
    meta: { suppressGlobalError: true },
  });
  const pageCount = query.data?.pageCount ?? 0;
  // A page beyond a known last page moves to it as soon as the reply says so.
  const clamped = clampPage(page, pageCount);
  if (clamped !== page) setPage(clamped);
  return {
    query,
    page,
    pageSize,
    setPage,
    changePageSize(size: number) {
      setPageSize(size);
      setPage(1);
    },
  };
}
