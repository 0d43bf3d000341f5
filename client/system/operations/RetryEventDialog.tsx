import { useState } from 'react';
import { CommandDialog, ReasonField, useCommand } from '@/core/command';
import { message } from '@/core/ui';
import { mutedText } from '@/core/ui/tokens';
import { operationsKeys, retryEvent, type DeadEvent } from './api';
import { retryReasonProblem } from './model/operations';

/** "重试 Outbox 事件": puts one dead event back into the delivery queue. */
export function RetryEventDialog({ event, onClose }: { event: DeadEvent; onClose: () => void }) {
  const [reason, setReason] = useState('');
  const command = useCommand({
    send: retryEvent,
    invalidates: [operationsKeys.dead],
    failureText: '事件重试失败',
    successText: '事件已重新进入投递队列',
    onSuccess: onClose,
  });
  const tooShort = [...reason.trim()].length < 5;
  const confirm = () => {
    const problem = retryReasonProblem(reason);
    if (problem) {
      message.warning(problem);
      return;
    }
    void command.submit({ documentId: event.documentId, reason: reason.trim() });
  };
  return (
    <CommandDialog
      open
      onClose={onClose}
      title="重试 Outbox 事件"
      description="只改变投递状态，事件类型和业务负载保持不可变。"
      running={command.running}
      confirm={{ label: '确认重试', disabled: tooShort, onConfirm: confirm }}
    >
      <div className="flex flex-col gap-3">
        <div className="flex flex-col gap-1">
          <span className={`text-xs ${mutedText}`}>事件 ID</span>
          <input
            readOnly
            aria-label="事件 ID"
            value={event.eventId || event.documentId}
            className="h-8 rounded border border-slate-200 bg-slate-50 px-2 font-mono text-sm dark:border-slate-700 dark:bg-slate-800"
          />
        </div>
        <ReasonField
          label="重试原因"
          value={reason}
          onChange={setReason}
          problemText={null}
          hint="请填写 5 至 3000 个字符，作为本次人工重试的审计依据。"
          disabled={command.running}
          autoFocus
        />
      </div>
    </CommandDialog>
  );
}
