import type { ReactNode } from 'react';
import { Eye, Loader2 } from 'lucide-react';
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

export interface OrderTableProps {
  orders: readonly OrderSummary[];
  /** The first read is running. */
  loading: boolean;
  error: { message: string } | null;
  onRetry: () => void;
  emptyText: string;
  /** The anomaly view shows the risk badge and reason under the status. */
  showAnomaly?: boolean;
  /** The view's own actions of a row, drawn before "查看详情". */
  renderActions?: (order: OrderSummary) => ReactNode;
}

const cell = 'px-3 py-2.5 align-top';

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

/** The order list shared by the workbench views and the other order queues. */
export function OrderTable({
  orders,
  loading,
  error,
  onRetry,
  emptyText,
  showAnomaly = false,
  renderActions,
}: OrderTableProps) {
  const navigate = useNavigate();
  if (loading) {
    return (
      <div
        role="status"
        className="flex items-center justify-center gap-2 py-16 text-sm text-slate-500"
      >
        <Loader2 className="h-4 w-4 animate-spin" aria-hidden />
        正在读取订单…
      </div>
    );
  }
  if (error) {
    return (
      <div role="alert" className="flex flex-col items-center gap-2 py-14 text-sm">
        <div className="font-medium text-rose-600">无法读取订单</div>
        <div className="text-slate-500">{error.message}</div>
        <Button variant="secondary" size="sm" onClick={onRetry}>
          重新加载
        </Button>
      </div>
    );
  }
  return (
    <div className="overflow-x-auto">
      <table aria-label="订单列表" className="w-full min-w-[1100px] border-collapse text-sm">
        <thead>
          <tr className="border-b border-slate-200 bg-slate-50 text-left text-xs text-slate-500 dark:border-slate-700 dark:bg-slate-800/60">
            <th className={cell}>订单与需求</th>
            <th className={cell}>下单老板</th>
            <th className={cell}>订单状态</th>
            <th className={cell}>打手安排</th>
            <th className={cell}>金额 / 截止</th>
            <th className={cell}>更新时间</th>
            <th className={cell}>操作</th>
          </tr>
        </thead>
        <tbody>
          {orders.length === 0 ? (
            <tr>
              <td colSpan={7} className="py-14 text-center text-slate-500">
                {emptyText}
              </td>
            </tr>
          ) : (
            orders.map((order) => {
              const service = serviceLabel(order);
              return (
                <tr
                  key={order.documentId}
                  data-order-no={order.orderNo}
                  className="border-b border-slate-100 hover:bg-slate-50/70 dark:border-slate-800 dark:hover:bg-slate-800/40"
                >
                  <td className={cell}>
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
                        <DictionaryBadge
                          code="ORDER_FULFILLMENT_MODE"
                          value={order.fulfillmentMode}
                        />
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
                  </td>
                  <td className={cell}>
                    <OwnerCell order={order} />
                  </td>
                  <td className={cell}>
                    <div className="flex flex-wrap items-center gap-1">
                      <OrderStatusBadge status={order.status} />
                      {order.hasServiceProviderChanged ? (
                        <TextBadge tone="amber">曾改派</TextBadge>
                      ) : null}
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
                            order.anomalyType === 'OVERDUE'
                              ? '!border-rose-600 !bg-rose-600 !text-white'
                              : ''
                          }
                        />
                        <p className="mt-0.5 line-clamp-2 text-xs text-slate-500">
                          {order.anomalyReason?.trim() || '后端未返回异常原因'}
                        </p>
                      </div>
                    ) : null}
                  </td>
                  <td className={cell}>
                    <ProviderArrangement order={order} />
                  </td>
                  <td className={cell}>
                    <div className="font-medium text-slate-800 dark:text-slate-100">
                      {amountText(order.orderAmountMinor)}
                    </div>
                    <div className="text-xs text-slate-500">
                      {formatDateTime(orderDeadline(order))}
                    </div>
                  </td>
                  <td className={`${cell} whitespace-nowrap text-xs text-slate-500`}>
                    {formatDateTime(order.updatedAt)}
                  </td>
                  <td className={cell}>
                    <div className="flex items-center gap-1">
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
                    </div>
                  </td>
                </tr>
              );
            })
          )}
        </tbody>
      </table>
    </div>
  );
}
