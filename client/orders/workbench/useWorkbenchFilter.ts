import { useState } from 'react';
import { rangeReversed, sameQuery, type AppliedQuery } from '../model/orderFilters';
import { usePagedOrders, type OrderListKey, type OrderPageFetcher } from './usePagedOrders';

export interface TimeRange {
  from: string;
  to: string;
}

export interface RangeAccess<F> {
  get(filter: F): TimeRange;
  set(filter: F, range: TimeRange): F;
}

/** The creation-time range of a filter that keeps it in `from` and `to`. */
export const CREATED_RANGE = {
  get: ({ from, to }: TimeRange): TimeRange => ({ from, to }),
  set: <F extends TimeRange>(filter: F, range: TimeRange): F => ({ ...filter, ...range }),
};

export interface WorkbenchFilterOptions<F> {
  defaults: F;
  /** The filter the view opens with (a deep link); the defaults when absent. */
  initial?: F | null;
  /** The query the filter puts in force: trimmed, empty fields and "ALL" left out. */
  toQuery: (filter: F) => AppliedQuery;
  /** Views that filter by creation time: where the range lives in the filter. */
  range?: RangeAccess<F>;
  key: OrderListKey;
  fetcher: OrderPageFetcher;
  enabled: boolean;
}

/**
 * The filter a view edits and the one its table shows, kept apart: "查询" puts the edited one in
 * force on page 1, "重置" returns to the defaults. Also the view's page of orders.
 */
export function useWorkbenchFilter<F extends object>(options: WorkbenchFilterOptions<F>) {
  const { defaults, toQuery } = options;
  const [edited, setEdited] = useState<F>(() => options.initial ?? defaults);
  const [applied, setApplied] = useState<AppliedQuery>(() => toQuery(options.initial ?? defaults));
  const paged = usePagedOrders(options.key, options.fetcher, applied, options.enabled);
  const { query, page, setPage } = paged;
  const access = options.range;
  const range = access?.get(edited) ?? { from: '', to: '' };
  const reversed = rangeReversed(range.from, range.to);

  const set = <K extends keyof F>(key: K, value: F[K]) =>
    setEdited((current) => ({ ...current, [key]: value }));

  /** Puts a filter in force on page 1, both as edited and as applied. */
  const replace = (filter: F) => {
    setEdited(filter);
    setApplied(toQuery(filter));
    setPage(1);
  };

  /**
   * "查询": false when the range is reversed and nothing was sent. An unchanged filter on page 1
   * is read again, since the operator asked for fresh rows.
   */
  const submit = (): boolean => {
    if (reversed) return false;
    const next = toQuery(edited);
    if (sameQuery(next, applied) && page === 1) {
      void query.refetch();
    } else {
      setApplied(next);
      setPage(1);
    }
    return true;
  };

  return {
    edited,
    set,
    applied,
    paged,
    busy: query.isFetching,
    reversed,
    /** The edited range with its check, for the view's range field. */
    rangeField: {
      ...range,
      invalid: reversed,
      onChange: (next: TimeRange) => {
        if (access) setEdited((current) => access.set(current, next));
      },
    },
    submit,
    reset: () => replace(defaults),
    replace,
  };
}
