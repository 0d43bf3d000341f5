import { useState, type ReactNode } from 'react';
import { Loader2 } from 'lucide-react';
import { useQuery } from '@tanstack/react-query';
import { CommandDialog, ReasonField, useCommand } from '@/core/command';
import { has, usePermissions } from '@/core/session';
import { formatDateTime } from '@/core/time';
import { Button } from '@/core/ui';
import { mutedText } from '@/core/ui/tokens';
import { fetchOrderDetail, orderKeys } from '../api';
import { ConversationShortcut } from '../components/ConversationShortcut';
import { OrderStatusBadge } from '../components/StatusBadge';
import { BusinessFileEvidenceList } from '../evidence/BusinessFileEvidenceList';
import type { OrderSummary } from '../model/types';
import { acceptanceKeys, arbitrateOrder } from './api';
import { dutyRefusalText } from './CompletionReviewDialog';
import {
  ARBITRATION_REASON_MAX,
  ARBITRATION_REASON_MIN,
  arbitrationEvidenceCount,
  canSubmitArbitration,
  lastTimelineReason,
  type ArbitrationDecision,
} from './model/arbitration';

function Fact({ label, children }: { label: string; children: ReactNode }) {
  return (
    <div className="flex flex-col gap-0.5 rounded border border-slate-200 p-2 dark:border-slate-700">
      <span className={`text-xs ${mutedText}`}>{label}</span>
      <span className="text-sm text-slate-800 dark:text-slate-100">{children}</span>
    </div>
  );
}

const STATE_CONFLICT = 'ORDER_STATE_CONFLICT';

/**
 * Arbitration of one disputed order, decided on its freshly read detail. The caller mounts it
 * anew for each order, so the decision starts on rework with an empty reason.
 */
export function ArbitrationDialog({
  order: row,
  onClose,
}: {
  order: OrderSummary;
  onClose: () => void;
}) {
  const permissions = usePermissions();
  const canReadSensitive = has(permissions, 'order.sensitive.read');
  const [decision, setDecision] = useState<ArbitrationDecision>('REWORK');
  const [reason, setReason] = useState('');
  const detail = useQuery({
    queryKey: orderKeys.detail(row.documentId),
    queryFn: ({ signal }) => fetchOrderDetail(row.documentId, signal),
    meta: { suppressGlobalError: true },
  });
  const order = detail.data ?? null;

  const command = useCommand({
    send: arbitrateOrder,
    invalidates: [acceptanceKeys.arbitration, orderKeys.detail(row.documentId), orderKeys.all],
    conflict: {
      codes: ['ORDER_VERSION_CONFLICT', STATE_CONFLICT],
      reread: [orderKeys.detail(row.documentId), acceptanceKeys.arbitration],
      text: (code) =>
        code === STATE_CONFLICT
          ? '订单已离开验收仲裁状态，队列已刷新'
          : '订单版本已变化，已读取最新详情，请重新确认裁定',
      tone: 'warning',
      onConflict: (_input, code) => {
        if (code === STATE_CONFLICT) onClose();
      },
    },
    failureMessage: dutyRefusalText,
    failureText: '验收仲裁失败',
    successText: (_result, input) =>
      input.decision === 'REWORK' ? '已裁定返工，订单恢复履约' : '已裁定完成，订单进入后续结算',
    onSuccess: onClose,
  });

  const submission = order?.latestCompletionSubmission ?? null;
  const evidence = submission?.evidence ?? [];
  const lastReason = order ? lastTimelineReason(order) : null;
  const enabled = canSubmitArbitration({
    order,
    canReadSensitive,
    reason,
    running: command.running,
  });
  const provider = order?.assignedServiceProvider ?? null;

  return (
    <CommandDialog
      open
      onClose={onClose}
      size="lg"
      title="验收仲裁"
      description={`${row.orderNo} · ${row.title}`}
      running={command.running}
      confirm={{
        label: decision === 'REWORK' ? '确认裁定返工' : '确认裁定完成',
        disabled: !enabled,
        onConfirm: () =>
          order &&
          void command.submit({
            orderId: order.documentId,
            decision,
            reason: reason.trim(),
            expectedVersion: order.version,
          }),
      }}
    >
      {detail.isPending ? (
        <div role="status" className="flex items-center justify-center gap-2 py-10 text-sm">
          <Loader2 className="h-4 w-4 animate-spin" aria-hidden />
          正在读取订单与交付凭证…
        </div>
      ) : detail.isError && !order ? (
        <div role="alert" className="flex flex-col items-center gap-2 py-8 text-sm">
          <span className="text-rose-600">{detail.error.message}</span>
          <Button variant="secondary" size="sm" onClick={() => void detail.refetch()}>
            重新读取订单
          </Button>
        </div>
      ) : order ? (
        <div className="flex flex-col gap-4 text-sm">
          <div className="grid grid-cols-2 gap-2 md:grid-cols-4">
            <Fact label="当前状态">
              <OrderStatusBadge status={order.status} />
            </Fact>
            <Fact label="订单版本">v{order.version}</Fact>
            <Fact label="当前打手">
              <span className="flex items-center gap-1">
                {provider?.displayName || '—'}
                {provider?.serviceProviderNo ? (
                  <ConversationShortcut
                    targetType="SERVICE_PROVIDER"
                    businessNo={provider.serviceProviderNo}
                    displayName={provider.displayName}
                    sourceOrderId={order.documentId}
                    sourceOrderNo={order.orderNo}
                  />
                ) : null}
              </span>
            </Fact>
            <Fact label="完工提交时间">{formatDateTime(submission?.submittedAt)}</Fact>
          </div>

          <section className="flex flex-col gap-1">
            <h3 className="font-medium">完工说明与验收异议</h3>
            <p className="whitespace-pre-wrap rounded bg-slate-50 p-2 dark:bg-slate-800">
              {submission?.description?.trim() || '订单详情没有返回完工说明'}
            </p>
            {lastReason ? (
              <p className="text-amber-700 dark:text-amber-300">最近异议/处理原因：{lastReason}</p>
            ) : null}
          </section>

          <BusinessFileEvidenceList
            files={evidence}
            canAccess={canReadSensitive}
            permissionMessage="当前账号没有查看完工凭证的权限，不能执行验收仲裁"
          />
          {arbitrationEvidenceCount(order) === 0 ? (
            <p className="rounded border border-rose-200 bg-rose-50 p-2 text-rose-700 dark:border-rose-800 dark:bg-rose-950 dark:text-rose-200">
              订单详情没有返回可核验的完工申请与交付凭证，已阻止仲裁提交。
            </p>
          ) : null}

          <div role="radiogroup" aria-label="仲裁结论" className="flex gap-2">
            {(
              [
                ['REWORK', '裁定返工'],
                ['COMPLETE', '裁定完成'],
              ] as const
            ).map(([value, text]) => (
              <Button
                key={value}
                role="radio"
                aria-checked={decision === value}
                variant={decision === value ? 'primary' : 'secondary'}
                disabled={command.running}
                onClick={() => setDecision(value)}
              >
                {text}
              </Button>
            ))}
          </div>
          <ReasonField
            label="仲裁事实与裁定理由"
            placeholder="至少 5 个字；该内容会进入订单审计记录"
            value={reason}
            onChange={setReason}
            min={ARBITRATION_REASON_MIN}
            max={ARBITRATION_REASON_MAX}
            subject="裁定理由"
            disabled={command.running}
          />
          {order.status !== 'ACCEPTANCE_ARBITRATION' ? (
            <p className="text-rose-600" role="alert">
              订单已不在验收仲裁状态，请关闭弹窗并刷新队列。
            </p>
          ) : null}
          <p className={`text-xs ${mutedText}`}>
            返工会恢复订单履约，裁定完成会进入后续结算。派单、分成配置或初验操作人与仲裁人的职责隔离由服务端最终校验。
          </p>
        </div>
      ) : null}
    </CommandDialog>
  );
}
