import { useState } from 'react';
import { useQuery } from '@tanstack/react-query';
import { CommandDialog, ReasonField, useCommand } from '@/core/command';
import { Button } from '@/core/ui';
import { mutedText } from '@/core/ui/tokens';
import { errorMessageKeys, fetchMessage, resetMessage, type ErrorMessage } from './api';
import { MessageDetail } from './MessageDetail';
import { changeReasonProblem } from './model/overrideRules';

/** "恢复代码默认文案": clears the override, with a reason. */
export function ResetMessageDialog({
  message,
  onClose,
}: {
  message: ErrorMessage;
  onClose: () => void;
}) {
  const [base, setBase] = useState(message);
  const [reason, setReason] = useState('');
  const [conflicted, setConflicted] = useState(false);
  const latest = useQuery({
    queryKey: errorMessageKeys.message(message.messageKey),
    queryFn: ({ signal }) => fetchMessage(message.messageKey, signal),
    enabled: conflicted,
    staleTime: 0,
    meta: { suppressGlobalError: true },
  });
  const command = useCommand({
    send: resetMessage,
    invalidates: [errorMessageKeys.all],
    conflict: {
      codes: ['CONFIGURATION_VERSION_CONFLICT'],
      reread: [errorMessageKeys.message(message.messageKey)],
      tone: 'warning',
      onConflict: () => setConflicted(true),
    },
    failureText: '恢复默认文案失败',
    successText: '已恢复代码默认文案',
    onSuccess: onClose,
  });
  const problem = changeReasonProblem(reason);
  const fresh = conflicted ? latest.data : undefined;
  const stale = fresh !== undefined && fresh.version !== base.version;
  return (
    <CommandDialog
      open
      onClose={onClose}
      title="恢复代码默认文案"
      description={message.messageKey}
      size="lg"
      running={command.running}
      confirm={{
        label: '确认恢复',
        destructive: true,
        disabled: problem !== null || stale || (conflicted && !fresh),
        onConfirm: () =>
          void command.submit({
            key: base.messageKey,
            expectedVersion: base.version,
            reason: reason.trim(),
          }),
      }}
    >
      <div className="flex flex-col gap-3">
        <MessageDetail message={base} />
        <p className={`text-sm ${mutedText}`}>
          恢复会清空当前覆盖文案、递增版本并追加一条 RESET 历史，不会删除历史记录。
        </p>
        {stale ? (
          <div
            role="alert"
            className="flex items-center justify-between gap-2 rounded border border-amber-300 bg-amber-50 p-3 text-sm dark:border-amber-700 dark:bg-amber-950"
          >
            <span>文案已更新到 v{fresh.version}，请确认后采用最新版本。</span>
            <Button
              size="sm"
              onClick={() => {
                setBase(fresh);
                setConflicted(false);
              }}
            >
              采用最新版本
            </Button>
          </div>
        ) : null}
        <ReasonField
          label="恢复原因"
          value={reason}
          onChange={setReason}
          problemText={reason.trim() === '' ? null : problem}
          disabled={command.running}
          autoFocus
        />
      </div>
    </CommandDialog>
  );
}
