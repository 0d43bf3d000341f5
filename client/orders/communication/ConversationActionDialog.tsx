import { useMemo, useState } from 'react';
import { useQuery } from '@tanstack/react-query';
import { CommandDialog, ReasonField, useCommand } from '@/core/command';
import { Select } from '@/core/ui';
import { centerKeys, closeConversation, fetchAssignees, transferConversation } from './api';
import type { Conversation } from './types';

export type ConversationAction = 'transfer' | 'close';

export interface ConversationActionDialogProps {
  action: ConversationAction;
  conversation: Conversation;
  onClose: () => void;
  /** After a successful close the selection is cleared. */
  onClosed: () => void;
  /** After a failure the conversation is read again. */
  onFailed: () => void;
}

const REASON_MAX = 200;

/** "转派…" or "关闭…": a reason of up to 200 characters, and for a transfer the target. */
export function ConversationActionDialog({
  action,
  conversation,
  onClose,
  onClosed,
  onFailed,
}: ConversationActionDialogProps) {
  const kind = conversation.type === 'DIRECT' ? '主动会话' : '客服会话';
  const transfer = action === 'transfer';
  const [reason, setReason] = useState('');
  const assignees = useQuery({
    queryKey: centerKeys.assignees,
    queryFn: ({ signal }) => fetchAssignees(signal),
    enabled: transfer,
  });
  const candidates = useMemo(() => assignees.data ?? [], [assignees.data]);
  const [chosen, setTarget] = useState<string | null>(null);
  // Until the operator chooses, the first assignee who is not the current one.
  const target =
    chosen ?? candidates.find((a) => a.adminId !== conversation.assigneeAdminId)?.adminId ?? null;

  const invalidates = [
    centerKeys.queueSummary,
    centerKeys.conversations,
    centerKeys.conversation(conversation.id),
  ];
  const command = useCommand({
    send: (
      input: { id: string; reason: string; expectedVersion: number; assigneeAdminId?: string },
      key,
    ) =>
      input.assigneeAdminId
        ? transferConversation({ ...input, assigneeAdminId: input.assigneeAdminId }, key)
        : closeConversation(input, key),
    invalidates,
    failureText: '会话操作失败',
    failureMessage: (_error, own) => {
      onFailed();
      return own || '会话操作失败';
    },
    successText: transfer ? '会话已成功转派' : '会话已成功关闭',
    onSuccess: () => {
      onClose();
      if (!transfer) onClosed();
    },
  });
  const trimmed = reason.trim();
  const ready =
    trimmed.length > 0 && Array.from(trimmed).length <= REASON_MAX && (!transfer || target);
  return (
    <CommandDialog
      open
      onClose={onClose}
      title={`${transfer ? '转派' : '关闭'}${kind}`}
      description={
        transfer
          ? '将当前会话转交给其他客服处理，转派后将完整保留历史沟通记录。'
          : '结束当前沟通并归档会话，请确认用户诉求已处理完毕。'
      }
      running={command.running}
      confirm={{
        label: '确认提交',
        disabled: !ready,
        destructive: !transfer,
        onConfirm: () =>
          void command.submit({
            id: conversation.id,
            reason: trimmed,
            expectedVersion: conversation.version,
            ...(transfer && target ? { assigneeAdminId: target } : {}),
          }),
      }}
    >
      {transfer ? (
        <div className="mb-3">
          <Select
            label="目标客服"
            placeholder="选择具备读写权限的客服"
            options={candidates.map((a) => ({ value: a.adminId, label: a.displayName }))}
            value={target}
            onChange={setTarget}
          />
        </div>
      ) : null}
      <ReasonField
        label={transfer ? '转派原因' : '关闭原因'}
        value={reason}
        onChange={setReason}
        min={1}
        max={REASON_MAX}
        placeholder="请详细描述转派或关闭的原因，以便进行审计与追溯"
      />
    </CommandDialog>
  );
}
