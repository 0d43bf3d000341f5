import type { ReactNode } from 'react';
import { Loader2 } from 'lucide-react';
import { useQuery } from '@tanstack/react-query';
import { DictionaryBadge, label, useDictionary } from '@/core/dictionaries';
import { formatMinorAmount } from '@/core/money';
import { has, usePermissions } from '@/core/session';
import { formatDateTime } from '@/core/time';
import { Button, CopyButton, DialogFrame } from '@/core/ui';
import { mutedText } from '@/core/ui/tokens';
import { EvidenceTiles } from '../evidence/EvidenceTiles';
import { afterSaleKeys, fetchCase, type AfterSaleCase } from './api';
import { caseVersion, recordTone, trailNodeCount, type ActionMode } from './model/caseAction';

function Line({ label: text, children }: { label: string; children: ReactNode }) {
  return (
    <div className="flex items-center gap-1 text-sm">
      <span className={mutedText}>{text}</span>
      <span className="flex items-center gap-1">{children}</span>
    </div>
  );
}

function Node({ title, children }: { title: ReactNode; children: ReactNode }) {
  return (
    <li className="flex flex-col gap-1 border-l-2 border-slate-200 pb-3 pl-3 dark:border-slate-700">
      <div className="flex flex-wrap items-center gap-2 text-xs font-medium">{title}</div>
      {children}
    </li>
  );
}

export interface CaseDetailDialogProps {
  caseId: string;
  onClose: () => void;
  /** Closes the detail and opens the action dialog for the case. */
  onAction: (mode: ActionMode, afterSale: AfterSaleCase) => void;
}

/** "售后工单完整详情": the case, its complaint and its whole trail, with the actions it allows. */
export function CaseDetailDialog({ caseId, onClose, onAction }: CaseDetailDialogProps) {
  const permissions = usePermissions();
  const issues = useDictionary('AFTER_SALE_ISSUE_TYPE');
  const recordTypes = useDictionary('AFTER_SALE_RECORD_TYPE');
  const read = useQuery({
    queryKey: afterSaleKeys.detail(caseId),
    queryFn: ({ signal }) => fetchCase(caseId, signal),
    meta: { suppressGlobalError: true },
  });
  const c = read.data;
  const issueText = (value: string | null | undefined) =>
    value ? label(issues, value) || value : '未分类';
  const plan = c?.refundPlans?.[0];
  const canManage = has(permissions, 'after-sale.manage');

  const footer = (
    <>
      <Button variant="secondary" onClick={onClose}>
        关闭
      </Button>
      {c ? (
        <>
          {c.status === 'SUBMITTED' ? (
            <Button disabled={!canManage} onClick={() => onAction('accept', c)}>
              受理认领工单
            </Button>
          ) : null}
          <Button variant="secondary" disabled={!canManage} onClick={() => onAction('record', c)}>
            追加调查记录
          </Button>
          <Button variant="secondary" disabled={!canManage} onClick={() => onAction('decide', c)}>
            非退款结案判定
          </Button>
          <Button
            disabled={!has(permissions, 'after-sale.refund-decision')}
            onClick={() => onAction('refund', c)}
          >
            发起退款方案决策
          </Button>
          {c.status === 'AWAITING_SECOND_APPROVAL' ? (
            <Button
              disabled={!has(permissions, 'financial.dual-approve')}
              onClick={() => onAction('approve', c)}
            >
              财务二审审批
            </Button>
          ) : null}
        </>
      ) : null}
    </>
  );

  return (
    <DialogFrame
      open
      onClose={onClose}
      size="xl"
      title={
        <span className="flex items-center gap-2">
          售后工单完整详情
          {c ? (
            <span className="rounded bg-slate-100 px-1.5 text-xs font-normal dark:bg-slate-800">
              {c.status !== 'SUBMITTED'
                ? `已受理${c.assignedAdminNameSnapshot ? ` (${c.assignedAdminNameSnapshot})` : ''}`
                : '待受理'}
            </span>
          ) : null}
        </span>
      }
      description="查看售后案情全貌、客户诉求证据与多方流转处理轨迹。"
      footer={footer}
    >
      {read.isPending ? (
        <div role="status" className="flex items-center justify-center gap-2 py-10 text-sm">
          <Loader2 className="h-4 w-4 animate-spin" aria-hidden />
          正在读取售后工单…
        </div>
      ) : read.isError ? (
        <div role="alert" className="flex flex-col items-center gap-2 py-8 text-sm">
          <span className="text-rose-600">{read.error.message}</span>
          <Button variant="secondary" size="sm" onClick={() => void read.refetch()}>
            重试
          </Button>
        </div>
      ) : c ? (
        <div className="grid gap-4 md:grid-cols-[2fr_3fr]">
          <div className="flex flex-col gap-3">
            <section className="flex flex-col gap-1 rounded border border-slate-200 p-3 dark:border-slate-700">
              <h3 className="flex items-center justify-between font-medium">
                售后工单标识 <span className={`text-xs ${mutedText}`}>v{caseVersion(c)}</span>
              </h3>
              <Line label="售后单号：">
                <span className="font-mono">{c.caseNo}</span>
                <CopyButton text={c.caseNo} label="售后单号" />
              </Line>
              <Line label="关联订单：">
                <span className="font-mono">{c.orderNo || '—'}</span>
                {c.orderNo ? <CopyButton text={c.orderNo} label="订单号" /> : null}
              </Line>
              <Line label="工单状态：">
                <DictionaryBadge code="AFTER_SALE_STATUS" value={c.status} />
              </Line>
              <Line label="问题类型：">{issueText(c.issueType)}</Line>
              <Line label="责任客服：">{c.assignedAdminNameSnapshot || '未认领'}</Line>
              <Line label="提交时间：">{formatDateTime(c.openedAt)}</Line>
            </section>
            <section className="flex flex-col gap-1">
              <h3 className="font-medium">客户发起申诉说明</h3>
              <p className="whitespace-pre-wrap rounded bg-slate-50 p-2 text-sm dark:bg-slate-800">
                {c.description?.trim() || '客户未提供详细描述'}
              </p>
            </section>
            <div className="rounded border border-amber-200 bg-amber-50 p-2 text-xs text-amber-800 dark:border-amber-800 dark:bg-amber-950 dark:text-amber-200">
              <div className="font-medium">售后调查与资金规范</div>
              退款操作前须先完成退款预演并确认打手冲正比例。二审复核通过后资金事实即刻生效。
            </div>
          </div>
          <section className="flex flex-col gap-2">
            <h3 className="flex items-center justify-between font-medium">
              售后处理全景轨迹流
              <span className={`text-xs ${mutedText}`}>{trailNodeCount(c)} 个流转节点</span>
            </h3>
            <ol className="flex flex-col text-sm" aria-label="售后处理轨迹">
              <Node title={<>起点 · 客户申诉</>}>
                <span className={`text-xs ${mutedText}`}>
                  {c.owner?.displayName || '客户'} · {formatDateTime(c.openedAt)}
                </span>
                <span>
                  客户就订单 {c.orderNo} 发起售后申诉，问题类型：{issueText(c.issueType)}
                </span>
              </Node>
              {c.status !== 'SUBMITTED' ? (
                <Node title={<>节点 · 平台受理</>}>
                  <span className={`text-xs ${mutedText}`}>
                    {c.assignedAdminNameSnapshot || '责任客服'} ·{' '}
                    {formatDateTime(c.acceptedAt ?? c.openedAt)}
                  </span>
                  <span>
                    平台客服已认领该售后工单，正式建立责任跟踪并进入多方举证与协调调查流程。
                  </span>
                </Node>
              ) : null}
              {(c.records ?? []).map((record, index) => (
                <Node
                  key={record.documentId}
                  title={
                    <>
                      STEP {String(index + 1).padStart(2, '0')}
                      <span className={`rounded px-1.5 ${recordTone(record.recordType)}`}>
                        {label(recordTypes, record.recordType) || record.recordType}
                      </span>
                      <DictionaryBadge
                        code="AFTER_SALE_RECORD_VISIBILITY"
                        value={record.visibility}
                      />
                    </>
                  }
                >
                  <span className={`text-xs ${mutedText}`}>
                    {record.actorName || record.actorNameSnapshot || '系统处理'} ·{' '}
                    {formatDateTime(record.createdAt)}
                  </span>
                  <span className="whitespace-pre-wrap">{record.content}</span>
                  {record.attachments?.length ? (
                    <EvidenceTiles
                      files={record.attachments}
                      canAccess={has(permissions, 'order.sensitive.read')}
                      permissionText="需要订单敏感信息读取权限才能查看售后证据"
                      failureText="无法加载文件预览"
                      sizeClass="h-16 w-16"
                    />
                  ) : null}
                </Node>
              ))}
              {plan ? (
                <Node title={<>终点 · 退款方案已固化</>}>
                  <span>状态: {plan.status ?? '—'}</span>
                  <span>退款金额: {formatMinorAmount(plan.refundAmountMinor)}</span>
                  <span className="flex items-center gap-1 break-all font-mono text-xs">
                    PlanHash: {plan.planHash}
                    <CopyButton text={plan.planHash} label="PlanHash" />
                  </span>
                </Node>
              ) : null}
            </ol>
          </section>
        </div>
      ) : null}
    </DialogFrame>
  );
}
