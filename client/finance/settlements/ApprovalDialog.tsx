import { useState } from 'react';
import { useQuery } from '@tanstack/react-query';
import { useCommand } from '@/core/command';
import { DictionaryBadge, label, useDictionary } from '@/core/dictionaries';
import { formatMinorAmount } from '@/core/money';
import { has, usePermissions } from '@/core/session';
import { formatDateTime } from '@/core/time';
import { Button, DialogFrame, message } from '@/core/ui';
import { fieldSurface, focusRing } from '@/core/ui/tokens';
import { decideApproval, fetchApproval, settlementKeys } from './api';
import { Fact } from './components/FinanceFrame';

type Decision = 'APPROVE' | 'REJECT';

export function ApprovalDialog({
  approvalId,
  onClose,
}: {
  approvalId: string;
  onClose: () => void;
}) {
  const permissions = usePermissions();
  const reasons = useDictionary('SETTLEMENT_ADJUSTMENT_REASON');
  const [opinion, setOpinion] = useState('');
  const detail = useQuery({
    queryKey: settlementKeys.approval(approvalId),
    queryFn: ({ signal }) => fetchApproval(approvalId, signal),
    meta: { suppressGlobalError: true },
  });
  const command = useCommand({
    send: decideApproval,
    invalidates: [settlementKeys.all],
    failureText: '财务二审提交失败',
    successText: (_result: unknown, input) =>
      input.decision === 'APPROVE' ? '财务二审已批准' : '财务二审已驳回',
    onSuccess: onClose,
  });
  const approval = detail.data;
  const length = [...opinion.trim()].length;
  const ready = has(permissions, 'financial.dual-approve') && length >= 1 && length <= 3000;
  const decide = (decision: Decision) => {
    if (!approval) {
      message.error('审批详情尚未加载完成');
      return;
    }
    if (length < 1) {
      message.error('请填写二审意见');
      return;
    }
    void command.submit({
      id: approval.documentId,
      decision,
      expectedVersion: approval.version ?? 1,
      reason: opinion.trim(),
    });
  };
  const target = approval?.target;
  return (
    <DialogFrame
      open
      onClose={onClose}
      size="lg"
      locked={command.running}
      title="财务二审详情"
      description="核对目标记录、第一审批人和金额变化后再提交；审批版本以后端详情为准。"
      footer={
        approval?.status === 'PENDING_SECOND' ? (
          <>
            <Button variant="secondary" disabled={command.running} onClick={onClose}>
              取消
            </Button>
            <Button
              variant="danger"
              disabled={!ready || command.running}
              onClick={() => decide('REJECT')}
            >
              驳回
            </Button>
            <Button disabled={!ready || command.running} onClick={() => decide('APPROVE')}>
              批准
            </Button>
          </>
        ) : (
          <Button variant="secondary" onClick={onClose}>
            关闭
          </Button>
        )
      }
    >
      {detail.isError ? (
        <Button variant="secondary" onClick={() => void detail.refetch()}>
          审批详情读取失败，点击重试
        </Button>
      ) : !approval ? (
        <p className="text-sm text-slate-500">正在读取审批详情…</p>
      ) : (
        <div className="flex flex-col gap-3 text-sm">
          <div className="grid grid-cols-4 gap-2">
            <Fact label="审批编号">{approval.approvalNo}</Fact>
            <Fact label="目标类型">
              <DictionaryBadge
                code="SETTLEMENT_ADJUSTMENT_TARGET_TYPE"
                value={approval.targetType}
              />
            </Fact>
            <Fact label="状态">
              <DictionaryBadge code="FINANCIAL_APPROVAL_STATUS" value={approval.status} />
            </Fact>
            <Fact label="业务版本">v{approval.version ?? 1}</Fact>
          </div>
          <section className="flex flex-col gap-2">
            <h3 className="font-medium">目标记录</h3>
            <div className="grid grid-cols-3 gap-2">
              <Fact label="业务编号">{target?.businessNo ?? '目标记录不存在'}</Fact>
              <Fact label="当前状态">
                {target?.status ? (
                  <DictionaryBadge code="SETTLEMENT_STATUS" value={target.status} />
                ) : (
                  '—'
                )}
              </Fact>
              <Fact label="订单">{target?.orderNo ?? '—'}</Fact>
              <Fact label="结算主体">
                {target?.subject
                  ? `${target.subject.name ?? '—'} · ${target.subject.businessNo ?? '—'}`
                  : '—'}
              </Fact>
              <Fact label="目标当前金额">{formatMinorAmount(target?.currentAmountMinor)}</Fact>
            </div>
          </section>
          <section className="flex flex-col gap-2">
            <h3 className="font-medium">第一审批</h3>
            <div className="grid grid-cols-4 gap-2">
              <Fact label="审批人">{approval.firstApprovedByName ?? '—'}</Fact>
              <Fact label="管理员 ID">{approval.firstApprovedByAdminId ?? '—'}</Fact>
              <Fact label="审批时间">{formatDateTime(approval.firstApprovedAt)}</Fact>
              <Fact label="原因代码">
                {approval.reasonCode ? label(reasons, approval.reasonCode) : '—'}
              </Fact>
            </div>
          </section>
          <div className="grid grid-cols-3 gap-2">
            <Fact label="调整前">{formatMinorAmount(approval.beforeAmountMinor)}</Fact>
            <Fact label="调整额">{formatMinorAmount(approval.deltaAmountMinor)}</Fact>
            <Fact label="调整后">{formatMinorAmount(approval.afterAmountMinor)}</Fact>
          </div>
          <Fact label="调账原因">{approval.reason ?? '—'}</Fact>
          {approval.status === 'PENDING_SECOND' ? (
            <label className="flex flex-col gap-1">
              二审意见
              <textarea
                className={`min-h-20 p-2 text-sm ${fieldSurface} ${focusRing}`}
                maxLength={3000}
                placeholder="批准或驳回均需填写意见"
                value={opinion}
                onChange={(event) => setOpinion(event.target.value)}
              />
              <span className="text-xs text-slate-500">
                必填，最多 3000 个字；当前 {length} 个字。
              </span>
            </label>
          ) : (
            <section className="flex flex-col gap-1">
              <h3 className="font-medium">第二审批</h3>
              <p>
                {approval.secondApprovedByName ?? '—'} · {formatDateTime(approval.secondApprovedAt)}
              </p>
              <p>{approval.decisionReason ?? '—'}</p>
            </section>
          )}
        </div>
      )}
    </DialogFrame>
  );
}
