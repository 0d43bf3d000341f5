import { useState } from 'react';
import { CommandDialog, ReasonField, useCommand } from '@/core/command';
import { DateTimePicker } from '@/core/datepicker';
import { localToIso } from '@/core/list';
import { formatDateTime, serverNow } from '@/core/time';
import { Button, message } from '@/core/ui';
import { manageFreeze, settlementKeys, type ProviderSettlement } from './api';
import { Fact } from './components/FinanceFrame';
import {
  extensionLate,
  freezeProblem,
  quickExtension,
  type FreezeAction,
} from './model/settlementRules';

const QUICK_DAYS = [3, 7, 15, 30] as const;

/** A Date as the picker's local YYYY-MM-DDTHH:mm. */
function toLocalValue(date: Date): string {
  const pad = (n: number) => String(n).padStart(2, '0');
  return `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}T${pad(
    date.getHours(),
  )}:${pad(date.getMinutes())}`;
}

export function FreezeDialog({
  target,
  summary,
  onClose,
}: {
  target: ProviderSettlement;
  summary: React.ReactNode;
  onClose: () => void;
}) {
  const [action, setAction] = useState<FreezeAction>('EXTEND');
  const [until, setUntil] = useState('');
  const [reason, setReason] = useState('');
  const untilIso = until ? localToIso(until) : null;
  const chosen = untilIso ? new Date(untilIso) : null;
  const effective = target.effectiveFreezeUntil ?? null;
  const command = useCommand({
    send: manageFreeze,
    invalidates: [settlementKeys.all],
    conflict: { reread: [settlementKeys.all] },
    failureText: '结算操作失败',
    successText: '结算操作已提交',
    onSuccess: onClose,
  });
  const problem = freezeProblem(action, chosen, effective, reason);
  const submit = () => {
    if (problem) {
      message.error(problem);
      return;
    }
    void command.submit({
      id: target.documentId,
      action,
      freezeUntil: action === 'EXTEND' && chosen ? chosen.toISOString() : null,
      expectedVersion: target.version ?? 1,
      reason: reason.trim(),
    });
  };
  const choice = (value: FreezeAction, label: string, hint: string) => (
    <label className="flex cursor-pointer gap-2 rounded border border-slate-200 p-2 text-sm dark:border-slate-700">
      <input
        type="radio"
        name="freeze-action"
        checked={action === value}
        onChange={() => setAction(value)}
      />
      <span className="flex flex-col">
        <span className="font-medium">{label}</span>
        <span className="text-xs text-slate-500">{hint}</span>
      </span>
    </label>
  );
  return (
    <CommandDialog
      open
      onClose={onClose}
      title="管理结算冻结"
      description="可对该笔打手劳务设置延长冻结周期，或提前解除冻结完成人工结单入账。"
      running={command.running}
      confirm={{ label: '确认提交', disabled: problem !== null, onConfirm: submit }}
    >
      <div className="flex flex-col gap-3">
        {summary}
        <div className="grid grid-cols-3 gap-2">
          <Fact label="系统自动冻结至">{formatDateTime(target.automaticFreezeUntil)}</Fact>
          <Fact label="人工设置冻结至">
            {target.manualFreezeUntil ? formatDateTime(target.manualFreezeUntil) : '未设置'}
          </Fact>
          <Fact label="当前生效释放时间">
            <strong className="text-amber-600">{formatDateTime(effective)}</strong>
          </Fact>
        </div>
        <fieldset className="flex flex-col gap-2">
          <legend className="text-xs text-slate-500">冻结动作</legend>
          {choice(
            'EXTEND',
            '延长冻结时间',
            '设置新的释放时间（必须晚于当前生效时间），适用于争议待核实场景。',
          )}
          {choice(
            'RELEASE',
            '提前释放并人工结单',
            '立即解除钱包佣金冻结并将款项记为已结清，放行结算入账。',
          )}
        </fieldset>
        {action === 'EXTEND' ? (
          <div className="flex flex-col gap-2">
            <DateTimePicker label="新的释放时间" value={until} onChange={setUntil} />
            <div className="flex flex-wrap items-center gap-2 text-sm">
              快捷延期：
              {QUICK_DAYS.map((days) => (
                <Button
                  key={days}
                  size="sm"
                  variant="secondary"
                  onClick={() =>
                    setUntil(toLocalValue(quickExtension(new Date(serverNow()), effective, days)))
                  }
                >
                  +{days} 天
                </Button>
              ))}
            </div>
            {chosen && !extensionLate(chosen, effective) ? (
              <p className="text-xs text-rose-600">
                新的释放时间必须晚于当前生效释放时间（{formatDateTime(effective)}）
              </p>
            ) : null}
          </div>
        ) : (
          <div className="rounded border border-amber-300 bg-amber-50 p-2 text-sm dark:border-amber-700 dark:bg-amber-950">
            <p className="font-medium">提前释放确认</p>
            <p>提交后将立即解除对打手该笔款项的冻结，并自动完成结算放行，操作不可撤销。</p>
          </div>
        )}
        <ReasonField
          label="操作原因与说明"
          value={reason}
          onChange={setReason}
          placeholder="请详细说明本次操作的原因与依据（至少 5 个字）"
          max={3000}
          subject="冻结操作原因"
          hint="至少 5 个字，最多 3000 个字"
        />
      </div>
      <p className="mt-3 text-xs text-slate-500">业务版本：v{target.version ?? 1}</p>
    </CommandDialog>
  );
}
