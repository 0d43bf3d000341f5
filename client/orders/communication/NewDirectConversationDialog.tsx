import { useState } from 'react';
import { CommandDialog, useCommand } from '@/core/command';
import { isApiError } from '@/core/api';
import { Button } from '@/core/ui';
import { centerKeys, createDirectConversation, lookupUser } from './api';
import { directTargetNumber } from './rules';
import type { Conversation, UserLookup } from './types';

export interface NewDirectConversationDialogProps {
  allowed: boolean;
  onClose: () => void;
  onOpened: (conversation: Conversation) => void;
}

const NUMBER_PROBLEM = '请输入 V 或 D 开头并带至少 5 位数字的业务编号';

function userName(user: UserLookup): string {
  return user.profile?.displayName?.trim() || user.profile?.nickname?.trim() || user.businessNo;
}

/** "新建一对一会话": look the owner or provider up by number, then open the conversation. */
export function NewDirectConversationDialog({
  allowed,
  onClose,
  onOpened,
}: NewDirectConversationDialogProps) {
  const [number, setNumber] = useState('');
  const [subject, setSubject] = useState('');
  const [problem, setProblem] = useState<string | null>(null);
  const [found, setFound] = useState<UserLookup | null>(null);
  const [looking, setLooking] = useState(false);

  const command = useCommand({
    send: (input: { targetBusinessId: string; subject?: string }, key) =>
      createDirectConversation(input, key),
    invalidates: [centerKeys.queueSummary, centerKeys.conversations],
    failureText: '一对一会话创建失败',
    successText: (result) =>
      result.created
        ? '一对一会话已创建'
        : result.reopened
          ? '历史一对一会话已重新开启'
          : '已打开该用户现有的一对一会话',
    onSuccess: (result) => onOpened(result.conversation),
  });

  const search = async () => {
    const target = directTargetNumber(number);
    setFound(null);
    if (!target) {
      setProblem(NUMBER_PROBLEM);
      return;
    }
    setProblem(null);
    setLooking(true);
    try {
      setFound(await lookupUser(target));
    } catch (error) {
      setProblem(isApiError(error) && error.message ? error.message : '用户查询失败');
    } finally {
      setLooking(false);
    }
  };

  const typed = directTargetNumber(number);
  const blocked = Boolean(found?.blocked || found?.profile?.blocked);
  const matches = found !== null && typed === found.businessNo.toUpperCase();
  const startProblem = !allowed
    ? '当前账号或通讯配置不允许新建一对一会话'
    : !matches
      ? '请先查询并确认目标用户'
      : null;

  return (
    <CommandDialog
      open
      onClose={onClose}
      title="新建一对一会话"
      description="输入老板 V 号或打手 D 号，确认身份后即可主动发起不依赖订单的会话。"
      running={command.running}
      confirm={{
        label: '发起会话',
        disabled: startProblem !== null || blocked,
        onConfirm: () =>
          void command.submit({
            targetBusinessId: found?.businessNo ?? '',
            ...(subject.trim() ? { subject: subject.trim() } : {}),
          }),
      }}
    >
      <div className="flex flex-col gap-3 text-sm">
        <label className="flex flex-col gap-1">
          <span className="text-xs text-slate-500">目标业务编号</span>
          <div className="flex gap-2">
            <input
              className="h-8 flex-1 rounded border border-slate-300 px-2 dark:border-slate-600 dark:bg-slate-900"
              aria-label="目标业务编号"
              value={number}
              maxLength={32}
              placeholder="例如 V12345 或 D12345"
              onChange={(event) => {
                setNumber(event.target.value.toUpperCase());
                setProblem(null);
              }}
              onKeyDown={(event) => {
                if (event.key === 'Enter') {
                  event.preventDefault();
                  void search();
                }
              }}
            />
            <Button onClick={() => void search()} disabled={looking}>
              查询
            </Button>
          </div>
          {problem ? <span className="text-xs text-rose-600">{problem}</span> : null}
        </label>
        {found ? (
          <div className="flex items-center gap-2 rounded border border-slate-200 p-2 dark:border-slate-700">
            <span className="font-medium">{userName(found)}</span>
            <span className="rounded bg-slate-100 px-1.5 text-xs dark:bg-slate-800">
              {found.accountType === 'OWNER' ? '老板' : '打手'}
            </span>
            <span className="text-xs text-slate-500">{found.businessNo}</span>
            {blocked ? <span className="text-xs text-rose-600">账号已停用</span> : null}
          </div>
        ) : null}
        <label className="flex flex-col gap-1">
          <span className="text-xs text-slate-500">会话主题（可选）</span>
          <input
            className="h-8 rounded border border-slate-300 px-2 dark:border-slate-600 dark:bg-slate-900"
            aria-label="会话主题（可选）"
            value={subject}
            maxLength={100}
            placeholder="例如：订单回访、账号协助或风险提醒"
            onChange={(event) => setSubject(event.target.value)}
          />
        </label>
        {startProblem && found ? (
          <span className="text-xs text-amber-600">{startProblem}</span>
        ) : null}
      </div>
    </CommandDialog>
  );
}
