import type { ReactNode } from 'react';
import { Eye } from 'lucide-react';
import { DataTable, type Column } from '@/core/list';
import { useNavigate } from 'react-router';
import { DictionaryBadge } from '@/core/dictionaries';
import { formatDateTime } from '@/core/time';
import { Button, CopyButton } from '@/core/ui';
import {
  amountText,
  detailRoute,
  initialOf,
  orderDeadline,
  ownerName,
  serviceLabel,
} from '../model/orderCells';
import { clampPercent, showsProgressBar } from '../model/orderStatus';
import type { OrderSummary } from '../model/types';
import { ConversationShortcut } from './ConversationShortcut';
import { ProviderArrangement } from './ProviderArrangement';
import { OrderStatusBadge, TextBadge } from './StatusBadge';

function ProgressBar({ percent }: { percent: number }) {
  const value = clampPercent(percent);
  return (
    <div className="mt-1 flex items-center gap-2" aria-label={`进度 ${value}%`}>
      <div className="h-1.5 w-20 overflow-hidden rounded bg-slate-200 dark:bg-slate-700">
        <div className="h-full rounded bg-sky-500" style={{ width: `${value}%` }} />
      </div>
      <span className="text-xs text-slate-500">{value}%</span>
    </div>
  );
}

function OwnerCell({ order }: { order: OrderSummary }) {
  const owner = order.owner;
  const ownerNo = owner?.ownerNo?.trim();
  if (!owner || !ownerNo) return <span className="text-slate-400">—</span>;
  const name = ownerName(owner);
  return (
    <div className="flex items-start gap-2">
      {owner.avatarUrl ? (
        <img
          src={owner.avatarUrl}
          alt=""
          referrerPolicy="no-referrer"
          className="h-7 w-7 rounded-full object-cover"
        />
      ) : (
        <span className="flex h-7 w-7 shrink-0 items-center justify-center rounded-full bg-slate-200 text-xs text-slate-600 dark:bg-slate-700 dark:text-slate-200">
          {initialOf(owner.nickname || owner.displayName, '客')}
        </span>
      )}
      <div className="min-w-0">
        <div className="truncate text-slate-800 dark:text-slate-100">{name}</div>
        <div className="flex items-center gap-1 font-mono text-xs text-slate-500">
          {ownerNo}
          <CopyButton text={ownerNo} label="老板编号" />
          <ConversationShortcut
            targetType="OWNER"
            businessNo={ownerNo}
            displayName={name}
            sourceOrderId={order.documentId}
            sourceOrderNo={order.orderNo}
          />
        </div>
      </div>
    </div>
  );
}

/** The order columns: anomaly views add the risk badge and reason under the status. */
export function orderColumns({ showAnomaly = false } = {}): Column<OrderSummary>[] {
  return [
    {
      id: 'order',
      header: '订单与需求',
      cell: (order) => {
        const service = serviceLabel(order);
        return (
          <>
            <div className="flex flex-wrap items-center gap-1.5">
              <span className="font-medium text-slate-800 dark:text-slate-100">
                {order.gameName}
              </span>
              <span
                className="text-slate-600 dark:text-slate-300"
                title={service.unbound ? '未绑定服务类型' : undefined}
              >
                {service.text}
              </span>
              {order.orderType === 'CUSTOM' ? (
                <DictionaryBadge code="ORDER_TYPE" value={order.orderType} />
              ) : null}
              {order.fulfillmentMode === 'MULTI' ? (
                <DictionaryBadge code="ORDER_FULFILLMENT_MODE" value={order.fulfillmentMode} />
              ) : null}
            </div>
            <div
              className="mt-0.5 max-w-[260px] truncate text-slate-600 dark:text-slate-300"
              title={order.title}
            >
              {order.title}
            </div>
            <div className="flex items-center gap-1 font-mono text-xs text-slate-500">
              {order.orderNo}
              <CopyButton text={order.orderNo} label="订单号" />
            </div>
          </>
        );
      },
    },
    { id: 'owner', header: '下单老板', cell: (order) => <OwnerCell order={order} /> },
    {
      id: 'status',
      header: '订单状态',
      cell: (order) => (
        <>
          <div className="flex flex-wrap items-center gap-1">
            <OrderStatusBadge status={order.status} />
            {order.hasServiceProviderChanged ? <TextBadge tone="amber">曾改派</TextBadge> : null}
          </div>
          {showsProgressBar(order.status, order.progressPercent) ? (
            <ProgressBar percent={order.progressPercent} />
          ) : null}
          {showAnomaly ? (
            <div className="mt-1 max-w-[220px]">
              <DictionaryBadge
                code="MONITOR_RISK_TYPE"
                value={order.anomalyType}
                className={
                  order.anomalyType === 'OVERDUE' ? '!border-rose-600 !bg-rose-600 !text-white' : ''
                }
              />
              <p className="mt-0.5 line-clamp-2 text-xs text-slate-500">
                {order.anomalyReason?.trim() || '后端未返回异常原因'}
              </p>
            </div>
          ) : null}
        </>
      ),
    },
    { id: 'providers', header: '打手安排', cell: (order) => <ProviderArrangement order={order} /> },
    {
      id: 'amount',
      header: '金额 / 截止',
      cell: (order) => (
        <>
          <div className="font-medium text-slate-800 dark:text-slate-100">
            {amountText(order.orderAmountMinor)}
          </div>
          <div className="text-xs text-slate-500">{formatDateTime(orderDeadline(order))}</div>
        </>
      ),
    },
    {
      id: 'updated',
      header: '更新时间',
      className: 'whitespace-nowrap text-xs text-slate-500',
      cell: (order) => formatDateTime(order.updatedAt),
    },
  ];
}

export const ORDER_TABLE_TEXTS = {
  loading: '正在读取订单…',
  failed: '无法读取订单',
} as const;

/** "查看详情" after the view's own actions of a row. */
export function useOrderRowActions(renderActions?: (order: OrderSummary) => ReactNode) {
  const navigate = useNavigate();
  return (order: OrderSummary) => (
    <>
      {renderActions?.(order)}
      <Button
        variant="ghost"
        size="icon"
        title="查看详情"
        aria-label={`查看订单 ${order.orderNo} 详情`}
        onClick={() => navigate(detailRoute(order.documentId))}
      >
        <Eye className="h-4 w-4" aria-hidden />
      </Button>
    </>
  );
}

export interface OrderTableProps {
  orders: readonly OrderSummary[];
  /** The first read is running. */
  loading: boolean;
  error: { message: string } | null;
  onRetry: () => void;
  emptyText: string;
  showAnomaly?: boolean;
  /** The view's own actions of a row, drawn before "查看详情". */
  renderActions?: (order: OrderSummary) => ReactNode;
}

/** The order table of queues that page by themselves (arbitration, quotes). */
export function OrderTable({
  orders,
  emptyText,
  showAnomaly,
  renderActions,
  ...state
}: OrderTableProps) {
  const navigate = useNavigate();
  return (
    <DataTable
      label="订单列表"
      columns={orderColumns({ showAnomaly })}
      rows={orders}
      rowKey={orderRowKey}
      rowProps={orderRowProps}
      texts={{ ...ORDER_TABLE_TEXTS, empty: emptyText }}
      rowActions={useOrderRowActions(renderActions)}
      onRowOpen={(order) => navigate(detailRoute(order.documentId))}
      minWidth="1100px"
      {...state}
    />
  );
}

export const orderRowKey = (order: OrderSummary) => order.documentId;
export const orderRowProps = (order: OrderSummary) => ({ 'data-order-no': order.orderNo });
