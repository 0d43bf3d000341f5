import { PaginationFooter } from '@/core/ui';
import { DataTable, type DataTableProps } from './DataTable';
import type { PagedList } from './usePagedList';

export interface PagedTableProps<T, F extends object> extends Omit<
  DataTableProps<T>,
  'rows' | 'loading' | 'error' | 'onRetry'
> {
  list: PagedList<T, F>;
  /** What the footer counts ("个订单"). */
  noun: string;
  footerId?: string;
  /** Page sizes beyond the usual ones, for lists that offer them. */
  pageSizes?: readonly number[];
}

/** A paged list's table and its pagination footer. */
export function PagedTable<T, F extends object>({
  list,
  noun,
  footerId,
  pageSizes,
  ...table
}: PagedTableProps<T, F>) {
  const { query } = list;
  const data = query.data;
  return (
    <>
      <DataTable
        {...table}
        rows={list.rows}
        loading={query.isPending && query.fetchStatus !== 'idle'}
        // A failed read is shown even over rows read before: they are no longer current.
        error={query.isError ? query.error : null}
        onRetry={list.refresh}
      />
      <div id={footerId} className="border-t border-slate-100 px-3 dark:border-slate-800">
        <PaginationFooter
          total={data?.total ?? 0}
          page={list.page}
          pageSize={list.pageSize}
          pageCount={data?.pageCount ?? 0}
          noun={noun}
          requestId={data?.requestId}
          loading={query.isFetching}
          onPageChange={list.setPage}
          onPageSizeChange={list.changePageSize}
          sizes={pageSizes}
        />
      </div>
    </>
  );
}
