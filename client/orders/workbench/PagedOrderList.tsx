import type { ReactNode } from 'react';
import { useNavigate } from 'react-router';
import { PagedTable, type PagedList } from '@/core/list';
import {
  ORDER_TABLE_TEXTS,
  orderColumns,
  orderRowKey,
  orderRowProps,
  useOrderRowActions,
} from '../components/OrderTable';
import { detailRoute } from '../model/orderCells';
import type { OrderSummary } from '../model/types';

/** Order table and pagination footer of one workbench view. */
export function PagedOrderList<F extends object>({
  list,
  emptyText,
  showAnomaly,
  renderActions,
  footerId,
  noun = '个订单',
}: {
  list: PagedList<OrderSummary, F>;
  emptyText: string;
  showAnomaly?: boolean;
  renderActions?: (order: OrderSummary) => ReactNode;
  footerId?: string;
  /** The footer's count noun ("个待报价订单"). */
  noun?: string;
}) {
  const navigate = useNavigate();
  return (
    <PagedTable
      list={list}
      label="订单列表"
      columns={orderColumns({ showAnomaly })}
      rowKey={orderRowKey}
      rowProps={orderRowProps}
      texts={{ ...ORDER_TABLE_TEXTS, empty: emptyText }}
      rowActions={useOrderRowActions(renderActions)}
      onRowOpen={(order) => navigate(detailRoute(order.documentId))}
      minWidth="1100px"
      noun={noun}
      footerId={footerId}
    />
  );
}
