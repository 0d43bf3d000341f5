import { useState, type ReactNode } from 'react';
import type { QueryKey } from '@tanstack/react-query';
import { isApiError } from '@/core/api';
import { CommandDialog, ReasonField, useCommand } from '@/core/command';
import { has, usePermissions } from '@/core/session';
import { formatDateTime } from '@/core/time';
import { Button } from '@/core/ui';
import { mutedText } from '@/core/ui/tokens';
import { orderKeys } from '../api';
import { ConversationShortcut } from '../components/ConversationShortcut';
import { EvidenceTiles } from '../evidence/EvidenceTiles';
import { acceptanceKeys, reviewCompletion, type PendingCompletion } from './api';
import {
  APPROVE_PRESETS,
  REJECT_PRESETS,
  REVIEW_TEXT_MAX,
  applyPreset,
  canSubmitReview,
  reviewBody,
  reviewTextLine,
  switchDecision,
  type ReviewDecision,
} from './model/completionReview';

/** "职责隔离校验未通过：<message>" for a separation-of-duties refusal. */
export function dutyRefusalText(error: unknown, ownText: string): string | undefined {
  if (isApiError(error) && (error.code === 'ADMIN_DUTY_CONFLICT' || error.status === 403)) {
    return `职责隔离校验未通过：${ownText}`;
  }
  return undefined;
}

const DECISIONS: { value: ReviewDecision; title: string; text: string }[] = [
  {
    value: 'APPROVE',
    title: '初验合格 · 推进老板验收',
    text: '完工成果与交付凭证齐全有效，通过初验并推进进入老板最终验收倒计时。',
  },
  {
    value: 'REJECT',
    title: '初验驳回 · 要求打手返工',
    text: '凭证不全或未达要求，驳回后订单恢复履约中，由打手整改后重新提交。',
  },
];

function Fact({ label, children }: { label: string; children: ReactNode }) {
  return (
    <div className="flex flex-col gap-0.5 rounded border border-slate-200 p-2 dark:border-slate-700">
      <span className={`text-xs ${mutedText}`}>{label}</span>
      <span className="text-sm text-slate-800 dark:text-slate-100">{children}</span>
    </div>
  );
}

export interface CompletionReviewDialogProps {
  submission: PendingCompletion;
  onClose: () => void;
  /** The reads of the caller that go stale on success and on a conflict (queue or detail). */
  refreshes?: readonly QueryKey[];
}

/**
 * The first check of one completion submission. The caller mounts it anew for each submission,
 * so every opening starts on approve with an empty text.
 */
export function CompletionReviewDialog({
  submission,
  onClose,
  refreshes = [],
}: CompletionReviewDialogProps) {
  const permissions = usePermissions();
  const canReadSensitive = has(permissions, 'order.sensitive.read');
  const [decision, setDecision] = useState<ReviewDecision>('APPROVE');
  const [text, setText] = useState('');
  const evidence = submission.evidence ?? [];
  const orderVersion = submission.orderVersion ?? 1;
  const affected = [acceptanceKeys.pending, orderKeys.detail(submission.orderId), ...refreshes];

  const command = useCommand({
    send: reviewCompletion,
    invalidates: affected,
    conflict: {
      codes: ['ORDER_VERSION_CONFLICT', 'COMPLETION_SUBMISSION_STALE'],
      reread: affected,
      text: '订单或完工申请状态已变化，队列已刷新，请重新确认',
      tone: 'warning',
      onConflict: onClose,
    },
    failureMessage: dutyRefusalText,
    failureText: '完工申请审核失败',
    successText: (_result, input) =>
      input.body.decision === 'APPROVE' ? '平台初验已通过，已推进至老板验收' : '完工申请已驳回返工',
    onSuccess: onClose,
  });

  const presets = decision === 'APPROVE' ? APPROVE_PRESETS : REJECT_PRESETS;
  const line = reviewTextLine(decision, text);
  const enabled = canSubmitReview({
    orderVersion: submission.orderVersion,
    evidenceCount: evidence.length,
    canReadSensitive,
    running: command.running,
    decision,
    text,
  });
  const provider = submission.serviceProvider;

  return (
    <CommandDialog
      open
      onClose={onClose}
      size="lg"
      title={
        <span className="flex items-center gap-2">
          客服初验 · 完工交付审核
          <span className="rounded bg-amber-100 px-1.5 py-0.5 text-xs font-normal text-amber-800 dark:bg-amber-900 dark:text-amber-100">
            第 {submission.attemptNo ?? 1} 次申请
          </span>
        </span>
      }
      description="核对打手交付说明与战绩凭证，确认履约合格后推进至老板验收。"
      running={command.running}
      confirm={{
        label: decision === 'APPROVE' ? '确认通过初验' : '确认驳回返工',
        destructive: decision === 'REJECT',
        disabled: !enabled,
        onConfirm: () =>
          void command.submit({
            submissionId: submission.documentId,
            body: reviewBody(decision, text, orderVersion),
          }),
      }}
    >
      <div className="flex flex-col gap-4 text-sm">
        <div className="grid grid-cols-2 gap-2 md:grid-cols-4">
          <Fact label="订单编号与版本">
            {submission.orderNo || '—'} · v{orderVersion}
          </Fact>
          <Fact label="游戏与项目">{submission.game?.name || '—'}</Fact>
          <Fact label="提交打手">
            <span className="flex items-center gap-1">
              {provider?.displayName || '—'}
              {provider?.serviceProviderNo ? (
                <ConversationShortcut
                  targetType="SERVICE_PROVIDER"
                  businessNo={provider.serviceProviderNo}
                  displayName={provider.displayName}
                  sourceOrderId={submission.orderId}
                  sourceOrderNo={submission.orderNo}
                />
              ) : null}
            </span>
          </Fact>
          <Fact label="完工提交时间">{formatDateTime(submission.submittedAt)}</Fact>
        </div>

        <section className="flex flex-col gap-1">
          <div className="flex items-center justify-between">
            <h3 className="font-medium">打手完工说明</h3>
            <span className={`font-mono text-xs ${mutedText}`}>
              申请流水: {submission.submissionNo}
            </span>
          </div>
          <p className="whitespace-pre-wrap rounded bg-slate-50 p-2 dark:bg-slate-800">
            {submission.description?.trim() || '打手未填写具体完工说明'}
          </p>
        </section>

        <section className="flex flex-col gap-2">
          <div className="flex items-center justify-between">
            <h3 className="font-medium">
              交付凭证文件 <span className={`text-xs ${mutedText}`}>{evidence.length} 份文件</span>
            </h3>
            <span className={`text-xs ${mutedText}`}>点击凭证图片/视频可全屏放大核验</span>
          </div>
          {evidence.length > 0 ? (
            <EvidenceTiles
              files={evidence}
              canAccess={canReadSensitive}
              permissionText="当前账号没有查看交付凭证的权限"
              failureText="无法加载凭证文件预览"
            />
          ) : (
            <p className="rounded border border-rose-200 bg-rose-50 p-2 text-rose-700 dark:border-rose-800 dark:bg-rose-950 dark:text-rose-200">
              该申请未附带任何交付凭证，不符合完工初验要求，已阻止初验通过。
            </p>
          )}
        </section>

        <section className="flex flex-col gap-2">
          <h3 className="font-medium">
            初验决策与判定 <span className={`text-xs ${mutedText}`}>请选择本次客服初验结论</span>
          </h3>
          <div role="radiogroup" aria-label="初验结论" className="grid grid-cols-2 gap-2">
            {DECISIONS.map((choice) => (
              <button
                key={choice.value}
                type="button"
                role="radio"
                aria-checked={decision === choice.value}
                disabled={command.running}
                className={`flex flex-col gap-1 rounded border p-2 text-left ${
                  decision === choice.value
                    ? 'border-blue-500 bg-blue-50 dark:bg-blue-950'
                    : 'border-slate-200 dark:border-slate-700'
                }`}
                onClick={() => {
                  setDecision(choice.value);
                  setText((current) => switchDecision(current, choice.value));
                }}
              >
                <span className="font-medium">{choice.title}</span>
                <span className={`text-xs ${mutedText}`}>{choice.text}</span>
              </button>
            ))}
          </div>
          <div className="flex flex-col gap-1">
            <span className={`text-xs ${mutedText}`}>
              {decision === 'APPROVE' ? '快捷核验备注预设' : '常用驳回理由预设'}
            </span>
            <div className="flex flex-wrap gap-1">
              {presets.map((preset) => (
                <Button
                  key={preset}
                  variant="secondary"
                  size="sm"
                  disabled={command.running}
                  onClick={() =>
                    setText((current) => switchDecision(applyPreset(current, preset), decision))
                  }
                >
                  {preset}
                </Button>
              ))}
            </div>
          </div>
          <ReasonField
            label={
              decision === 'APPROVE'
                ? '初验备注说明（选填）'
                : '驳回原因与整改要求（必填，至少 5 个字）'
            }
            placeholder={
              decision === 'APPROVE'
                ? '可记录初验核实细节（选填）...'
                : '请明确告知打手哪项凭证不全、目标未达成的具体整改要求（至少 5 字）...'
            }
            value={text}
            onChange={setText}
            min={0}
            max={REVIEW_TEXT_MAX[decision]}
            problemText={line.problem ? line.text : null}
            hint={line.problem ? undefined : line.text}
            disabled={command.running}
          />
        </section>

        <div className="rounded border border-sky-200 bg-sky-50 p-2 text-xs text-sky-800 dark:border-sky-800 dark:bg-sky-950 dark:text-sky-200">
          <div className="font-medium">初验推进与防并发提醒</div>
          初验通过后订单将进入老板验收阶段并启动自动验收倒计时；驳回后将恢复打手履约状态。提交时基于当前队列订单版本校验，发生并发更新时将自动刷新队列。
        </div>
      </div>
    </CommandDialog>
  );
}
