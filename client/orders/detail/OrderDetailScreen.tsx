import { useState } from 'react';
import { ArrowLeft, ClipboardCheck, Loader2, MessagesSquare, RefreshCw } from 'lucide-react';
import { useQuery } from '@tanstack/react-query';
import { useNavigate, useParams } from 'react-router';
import { has, usePermissions } from '@/core/session';
import { Button, CopyButton } from '@/core/ui';
import { fetchOrderDetail, orderKeys, revealServiceValue } from '../api';
import { OrderStatusBadge } from '../components/StatusBadge';
import { DispatchDialogs, type DispatchTarget } from '../dispatch';
import {
  allowedOrderActions,
  detailDispatchAction,
  detailDispatchCaption,
} from '../model/orderActions';
import { CompletionReviewDialog } from '../acceptance/CompletionReviewDialog';
import { submissionUnderReview } from '../acceptance/model/completionReview';
import { OrderDetailContent } from './OrderDetailContent';
import { RevealDialog, type RevealTarget } from './RevealDialog';
import { pathTo } from '@/core/shell/routeTable';

const COMMUNICATION_PATH = pathTo('/order-operations/communication-center');
const ACCEPTANCE_PENDING_PATH = pathTo('/order-operations/customer-acceptance/pending');

export default function OrderDetailScreen() {
  const { orderId = '' } = useParams();
  const navigate = useNavigate();
  const permissions = usePermissions();
  const [revealTarget, setRevealTarget] = useState<RevealTarget | null>(null);
  const [dispatching, setDispatching] = useState<DispatchTarget | null>(null);
  const [reviewingOrder, setReviewingOrder] = useState<string | null>(null);
  const detail = useQuery({
    queryKey: orderKeys.detail(orderId),
    queryFn: ({ signal }) => fetchOrderDetail(orderId, signal),
    enabled: orderId !== '' && has(permissions, 'order.read'),
    meta: { suppressGlobalError: true },
  });

  // Another order starts with closed dialogs.
  const activeReveal = revealTarget?.orderId === orderId ? revealTarget : null;

  const order = detail.data;
  const dispatchAction =
    order && has(permissions, 'order.read')
      ? detailDispatchAction(allowedOrderActions(order.availableActions, permissions))
      : null;
  // The dispatch dialog belongs to the order it was opened on.
  const activeDispatch = dispatching?.order?.documentId === orderId ? dispatching : null;
  const canReviewCompletion =
    !!order &&
    has(permissions, 'order.read') &&
    allowedOrderActions(order.availableActions, permissions).includes('REVIEW_COMPLETION');
  const underReview = order && reviewingOrder === orderId ? submissionUnderReview(order) : null;

  return (
    <div className="flex flex-col gap-4 p-4">
      <header className="flex flex-wrap items-start justify-between gap-3">
        <div className="flex items-start gap-2">
          <Button
            variant="ghost"
            size="icon"
            aria-label="返回上一页"
            title="返回上一页"
            onClick={() => navigate(-1)}
          >
            <ArrowLeft className="h-4 w-4" aria-hidden />
          </Button>
          <div>
            <h1 className="flex items-center gap-2 text-lg font-semibold text-slate-900 dark:text-white">
              订单详情
              {order ? <OrderStatusBadge status={order.status} /> : null}
            </h1>
            <div className="text-sm text-slate-600 dark:text-slate-300">
              {order ? order.title : '读取订单履约、验收与结算上下文'}
            </div>
            {order ? (
              <div className="flex items-center gap-1 font-mono text-xs text-slate-500">
                {order.orderNo}
                <CopyButton text={order.orderNo} label="订单号" />
              </div>
            ) : null}
          </div>
        </div>
        <div className="flex flex-wrap items-center gap-2">
          {has(permissions, 'communication-center.read') && order ? (
            <Button
              variant="secondary"
              onClick={() =>
                navigate(`${COMMUNICATION_PATH}?q=${encodeURIComponent(order.orderNo)}`)
              }
            >
              <MessagesSquare className="h-4 w-4" aria-hidden />
              订单沟通
            </Button>
          ) : null}
          {canReviewCompletion ? (
            <Button
              variant="secondary"
              onClick={() =>
                submissionUnderReview(order)
                  ? setReviewingOrder(order.documentId)
                  : navigate(ACCEPTANCE_PENDING_PATH)
              }
            >
              <ClipboardCheck className="h-4 w-4" aria-hidden />
              审核完工申请
            </Button>
          ) : null}
          {order && dispatchAction ? (
            <Button onClick={() => setDispatching({ order, action: dispatchAction })}>
              {detailDispatchCaption(dispatchAction)}
            </Button>
          ) : null}
          <Button
            variant="secondary"
            disabled={detail.isFetching}
            onClick={() => void detail.refetch()}
          >
            <RefreshCw
              className={`h-4 w-4 ${detail.isFetching ? 'animate-spin' : ''}`}
              aria-hidden
            />
            刷新详情
          </Button>
        </div>
      </header>

      {detail.isPending && detail.fetchStatus !== 'idle' ? (
        <div
          role="status"
          className="flex items-center justify-center gap-2 py-20 text-sm text-slate-500"
        >
          <Loader2 className="h-4 w-4 animate-spin" aria-hidden />
          正在读取订单详情…
        </div>
      ) : detail.isError ? (
        <div role="alert" className="flex flex-col items-center gap-2 py-16 text-sm">
          <div className="font-medium text-rose-600">订单详情读取失败</div>
          <div className="text-slate-500">{detail.error.message}</div>
          <Button variant="secondary" size="sm" onClick={() => void detail.refetch()}>
            重新加载
          </Button>
        </div>
      ) : order ? (
        <OrderDetailContent
          order={order}
          canOpenFiles={has(permissions, 'order.sensitive.read')}
          onReveal={(value) =>
            setRevealTarget({ orderId: order.documentId, version: order.version, value })
          }
        />
      ) : null}

      <DispatchDialogs target={activeDispatch} onClose={() => setDispatching(null)} />
      {underReview ? (
        <CompletionReviewDialog
          key={underReview.documentId}
          submission={underReview}
          onClose={() => setReviewingOrder(null)}
        />
      ) : null}

      <RevealDialog
        key={activeReveal ? `${activeReveal.orderId}/${activeReveal.value.documentId}` : 'none'}
        target={activeReveal && order ? { ...activeReveal, version: order.version } : activeReveal}
        reveal={revealServiceValue}
        onClose={() => setRevealTarget(null)}
      />
    </div>
  );
}
