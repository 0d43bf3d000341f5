// "取消未确认改派": withdraw the order's open invitation against the invitation's version.
import { useState } from 'react';
import { useQuery } from '@tanstack/react-query';
import { CommandDialog, ReasonField, useCommand } from '@/core/command';
import { label, useDictionary } from '@/core/dictionaries';
import { has, usePermissions } from '@/core/session';
import { formatDateTime } from '@/core/time';
import { mutedText } from '@/core/ui/tokens';
import { fetchOrderDetail, orderKeys } from '../api';
import { ConversationShortcut } from '../components/ConversationShortcut';
import { allowedOrderActions } from '../model/orderActions';
import type { OrderDetail, OrderSummary } from '../model/types';
import { dispatchKeys, sendDispatchCommand } from './api';
import { cancelProblem } from './model/evidence';

export function CancelInvitationDialog({
  orderId,
  order,
  onClose,
}: {
  orderId: string;
  order: OrderSummary | OrderDetail | null;
  onClose: () => void;
}) {
  const permissions = usePermissions();
  const canAct = has(permissions, 'order.read') && has(permissions, 'assignment.manage');
  const types = useDictionary('SERVICE_PROVIDER_INVITATION_TYPE');
  const statuses = useDictionary('SERVICE_PROVIDER_INVITATION_STATUS');
  const [reason, setReason] = useState('');
  const detail = useQuery({
    queryKey: orderKeys.detail(orderId),
    queryFn: ({ signal }) => fetchOrderDetail(orderId, signal),
    enabled: canAct,
    meta: { suppressGlobalError: true },
  });
  const invitation = detail.data?.pendingServiceProviderInvitation ?? null;
  const problem = cancelProblem({
    canAct,
    detail: detail.isError ? 'failed' : detail.data ? 'ready' : 'loading',
    invitationOpen: Boolean(invitation?.documentId),
    allowed: allowedOrderActions(detail.data?.availableActions, permissions).includes(
      'CANCEL_SERVICE_PROVIDER_INVITATION',
    ),
    reason,
  });
  const command = useCommand({
    send: sendDispatchCommand,
    invalidates: [orderKeys.all, dispatchKeys.all],
    conflict: { statuses: [409, 422], reread: [orderKeys.detail(orderId)] },
    failureText: '邀请取消失败',
    successText: '待确认打手邀请已取消，当前履约团队保持不变',
    onSuccess: onClose,
  });
  const provider = invitation?.targetServiceProvider ?? null;
  const orderNo = detail.data?.orderNo ?? order?.orderNo;

  return (
    <CommandDialog
      open
      onClose={onClose}
      title="取消未确认改派"
      description={orderNo ? `${orderNo} · 取消未确认改派` : '读取订单上下文'}
      running={command.running}
      cancelLabel="暂不取消"
      confirm={{
        label: '确认取消邀请',
        destructive: true,
        disabled: problem !== null,
        onConfirm: () => {
          if (problem || !invitation?.documentId) return;
          void command.submit({
            kind: 'cancel-invitation',
            orderId,
            invitationId: invitation.documentId,
            body: { reason: reason.trim(), expectedVersion: invitation.version ?? 0 },
          });
        },
      }}
    >
      <div className="flex flex-col gap-3 text-sm">
        {invitation ? (
          <div className="rounded border border-slate-200 p-2 text-xs dark:border-slate-700">
            <div className="font-medium">
              {label(types, invitation.invitationType ?? '')} ·{' '}
              {label(statuses, invitation.status ?? '')}
            </div>
            <div className="flex items-center gap-1">
              目标打手：{provider?.displayName ?? '—'} · {provider?.serviceProviderNo ?? '—'}
              <ConversationShortcut
                targetType="SERVICE_PROVIDER"
                businessNo={provider?.serviceProviderNo}
                displayName={provider?.displayName}
                sourceOrderId={orderId}
                sourceOrderNo={orderNo}
              />
            </div>
            <div className={mutedText}>
              发起于 {formatDateTime(invitation.requestedAt)}，
              {formatDateTime(invitation.expiresAt)} 失效
            </div>
          </div>
        ) : null}
        <ReasonField
          label="取消原因"
          placeholder="至少填写 5 个字，说明取消原因"
          value={reason}
          onChange={setReason}
          problemText={null}
        />
        {problem ? (
          <p role="alert" className="text-xs text-rose-600">
            {problem}
          </p>
        ) : null}
      </div>
    </CommandDialog>
  );
}
