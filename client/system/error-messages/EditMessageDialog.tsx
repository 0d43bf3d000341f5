import { useState } from 'react';
import { useQuery } from '@tanstack/react-query';
import { CommandDialog, ReasonField, useCommand } from '@/core/command';
import { formatDateTime } from '@/core/time';
import { Button } from '@/core/ui';
import { fieldSurface, focusRing, mutedText } from '@/core/ui/tokens';
import { errorMessageKeys, fetchMessage, overrideMessage, type ErrorMessage } from './api';
import { MessageDetail } from './MessageDetail';
import { changeReasonProblem, overrideProblem } from './model/overrideRules';

const CONFLICT = 'CONFIGURATION_VERSION_CONFLICT';

/** "编辑错误提示" (or, read-only, "错误提示详情"): the message read afresh and its override. */
export function EditMessageDialog({
  messageKey,
  canManage,
  onClose,
}: {
  messageKey: string;
  canManage: boolean;
  onClose: () => void;
}) {
  const latest = useQuery({
    queryKey: errorMessageKeys.message(messageKey),
    queryFn: ({ signal }) => fetchMessage(messageKey, signal),
    staleTime: 0,
    meta: { suppressGlobalError: true },
  });
  // The version the form is based on, and the text typed, both fixed at the first read.
  const [base, setBase] = useState<ErrorMessage | null>(null);
  const [text, setText] = useState('');
  const [reason, setReason] = useState('');
  const [conflicted, setConflicted] = useState(false);
  if (latest.data && base === null) {
    setBase(latest.data);
    setText(latest.data.customMessage ?? latest.data.defaultMessage);
  }
  const command = useCommand({
    send: overrideMessage,
    invalidates: [errorMessageKeys.all],
    conflict: {
      codes: [CONFLICT],
      reread: [errorMessageKeys.message(messageKey)],
      text: '该文案已被其他管理员修改，请对比最新版本后确认',
      tone: 'warning',
      onConflict: () => setConflicted(true),
    },
    failureText: '错误提示文案更新失败',
    successText: '错误提示文案已更新',
    onSuccess: onClose,
  });

  const problem = base
    ? (overrideProblem(text, base.allowedVariables, base.requiredVariables) ??
      (canManage ? changeReasonProblem(reason) : null))
    : '正在读取最新详情';
  const fresh = latest.data;
  const stale = conflicted && fresh && base && fresh.version !== base.version;

  return (
    <CommandDialog
      open
      onClose={onClose}
      title={canManage ? '编辑错误提示' : '错误提示详情'}
      description={messageKey}
      size="lg"
      running={command.running}
      confirm={
        canManage
          ? {
              label: '保存文案',
              disabled: problem !== null || Boolean(stale) || !base,
              onConfirm: () =>
                void command.submit({
                  key: messageKey,
                  expectedVersion: base!.version,
                  customMessage: text.trim(),
                  reason: reason.trim(),
                }),
            }
          : undefined
      }
      cancelLabel={canManage ? '取消' : '关闭'}
    >
      {latest.isPending && !base ? (
        <p className={`text-sm ${mutedText}`}>正在读取最新版本…</p>
      ) : latest.isError && !base ? (
        <div className="flex items-center gap-2 text-sm text-rose-600">
          {latest.error.message}
          <Button size="sm" onClick={() => void latest.refetch()}>
            重新加载
          </Button>
        </div>
      ) : base ? (
        <div className="flex flex-col gap-3">
          <MessageDetail message={base} />
          {stale ? (
            <div
              role="alert"
              className="flex flex-col gap-2 rounded border border-amber-300 bg-amber-50 p-3 text-sm dark:border-amber-700 dark:bg-amber-950"
            >
              <span>
                服务器已是 v{fresh.version}，当前表单基于 v{base.version}。不会自动覆盖他人的变更。
              </span>
              <span>最新生效文案：{fresh.effectiveMessage}</span>
              <Button
                size="sm"
                className="self-start"
                onClick={() => {
                  setBase(fresh);
                  setConflicted(false);
                }}
              >
                保留当前文案并采用最新版本号
              </Button>
            </div>
          ) : null}
          <label className="flex flex-col gap-1">
            <span className={`text-xs ${mutedText}`}>覆盖文案</span>
            <textarea
              aria-label="覆盖文案"
              rows={5}
              maxLength={300}
              disabled={!canManage || command.running}
              value={text}
              onChange={(event) => setText(event.target.value)}
              className={`p-2 text-sm ${fieldSurface} ${focusRing}`}
            />
          </label>
          {canManage ? (
            <ReasonField
              label="变更原因"
              value={reason}
              onChange={setReason}
              problemText={null}
              disabled={command.running}
            />
          ) : (
            <div className="rounded border border-slate-200 p-3 text-sm dark:border-slate-700">
              <div className={`text-xs ${mutedText}`}>最近变更</div>
              <div>
                {base.updatedByNameSnapshot || '从未覆盖'} ·{' '}
                {formatDateTime(base.updatedAtBusiness)}
              </div>
              <div>{base.reason || '—'}</div>
            </div>
          )}
          {canManage && problem ? (
            <p role="status" className="text-xs text-rose-600">
              {problem}
            </p>
          ) : null}
        </div>
      ) : null}
    </CommandDialog>
  );
}
