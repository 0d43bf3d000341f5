import type { ReactNode } from 'react';
import { PaginationFooter } from '@/core/ui';
import { OrderTable } from '../components/OrderTable';
import type { OrderSummary } from '../model/types';
import type { usePagedOrders } from './usePagedOrders';

/** Table and pagination footer of one view. */
export function PagedOrderList({
  paged,
  emptyText,
  showAnomaly,
  renderActions,
  footerId,
}: {
  paged: ReturnType<typeof usePagedOrders>;
  emptyText: string;
  showAnomaly?: boolean;
  renderActions?: (order: OrderSummary) => ReactNode;
  footerId?: string;
}) {
  const { query } = paged;
  const data = query.data;
  return (
    <>
      <OrderTable
        orders={data?.items ?? []}
        loading={query.isPending && query.fetchStatus !== 'idle'}
        // A failed read is shown even over rows read before: they are no longer current.
        error={query.isError ? query.error : null}
        onRetry={() => void query.refetch()}
        emptyText={emptyText}
        showAnomaly={showAnomaly}
        renderActions={renderActions}
      />
      <div id={footerId} className="border-t border-slate-100 px-3 dark:border-slate-800">
        <PaginationFooter
          total={data?.total ?? 0}
          page={paged.page}
          pageSize={paged.pageSize}
          pageCount={data?.pageCount ?? 0}
          noun="个订单"
          requestId={data?.requestId}
          loading={query.isFetching}
          onPageChange={paged.setPage}
          onPageSizeChange={paged.changePageSize}
        />
      </div>
    </>
  );
}
