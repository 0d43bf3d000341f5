import { useState } from 'react';
import { keepPreviousData, useQuery, type QueryKey } from '@tanstack/react-query';
import { DEFAULT_PAGE_SIZE } from '@/core/api';
import { clampPage, type AppliedQuery } from './appliedQuery';
import type { PageFetcher } from './listFetcher';

export interface PagedListOptions<T, F> {
  /** The list's family in the read cache; a page is cached under family + filter + paging. */
  key: QueryKey;
  fetch: PageFetcher<T>;
  defaults: F;
  /** The filter the list opens with (a deep link); the defaults when absent. */
  initial?: F | null;
  /** The query a filter puts in force: trimmed, empty fields and "ALL" left out. */
  toQuery: (filter: F) => AppliedQuery;
  /** The operator may read the list; nothing is fetched otherwise. */
  enabled: boolean;
  /** Whether a failed read is tried again; the window's read policy when absent. */
  retry?: (failureCount: number, error: Error) => boolean;
  /** The page size the list opens with; the default one when absent. */
  pageSize?: number;
  /** Reads the page again this often while the window is in front (ms); never when absent. */
  refetchEveryMs?: number;
}

/**
 * One paged list: the filter being edited and the one in force kept apart, page and page size,
 * and the read of the current page. The table shows its own failure, so a failed read never
 * also raises the global message.
 */
export function usePagedList<T, F extends object>(options: PagedListOptions<T, F>) {
  const { key, fetch, defaults, toQuery, enabled } = options;
  const [edited, setEdited] = useState<F>(() => options.initial ?? defaults);
  const [view, setView] = useState<ListView>(() => ({
    applied: toQuery(options.initial ?? defaults),
    page: 1,
    pageSize: options.pageSize ?? DEFAULT_PAGE_SIZE,
    reading: 0,
  }));
  const { applied, page, pageSize, reading } = view;

  const query = useQuery({
    // `reading` starts a new series of cached pages: every page of it comes from the server.
    queryKey: [...key, applied, page, pageSize, reading],
    queryFn: ({ signal }) => fetch(applied, { page, pageSize }, signal),
    enabled,
    ...(options.retry ? { retry: options.retry } : {}),
    ...(options.refetchEveryMs
      ? { refetchInterval: options.refetchEveryMs, refetchIntervalInBackground: false }
      : {}),
    placeholderData: keepPreviousData,
    meta: { suppressGlobalError: true },
  });

  // A reply that reports fewer pages moves to the new last page. The rows changed under the
  // operator, so that page is read from the server rather than from the cache.
  const clamped = query.isPlaceholderData ? page : clampPage(page, query.data?.pageCount ?? 0);
  if (clamped !== page) setView({ ...view, page: clamped, reading: reading + 1 });

  const set = <K extends keyof F>(field: K, value: F[K]) =>
    setEdited((current) => ({ ...current, [field]: value }));

  /** Puts a filter in force on page 1, both as edited and as applied. */
  const replace = (filter: F) => {
    setEdited(filter);
    setView((current) => ({ ...current, applied: toQuery(filter), page: 1 }));
  };

  return {
    edited,
    setEdited,
    set,
    applied,
    page,
    pageSize,
    query,
    rows: query.data?.items ?? [],
    busy: query.isFetching,
    /** "查询": the edited filter in force on page 1, read from the server even if unchanged. */
    submit: () =>
      setView((current) => ({
        ...current,
        applied: toQuery(edited),
        page: 1,
        reading: current.reading + 1,
      })),
    /** "重置": the defaults, edited and in force, on page 1. */
    reset: () => replace(defaults),
    /** A new deep link: its filter, edited and in force, on page 1. */
    replace,
    refresh: () => void query.refetch(),
    setPage: (next: number) => setView((current) => ({ ...current, page: next })),
    changePageSize: (size: number) =>
      setView((current) => ({ ...current, pageSize: size, page: 1 })),
  };
}

interface ListView {
  applied: AppliedQuery;
  page: number;
  pageSize: number;
  /** Bumped when rows must come from the server whatever the cache holds. */
  reading: number;
}

export type PagedList<T, F extends object> = ReturnType<typeof usePagedList<T, F>>;
