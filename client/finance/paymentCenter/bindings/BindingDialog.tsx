import { useState } from 'react';
import { CommandDialog, ReasonField, useCommand } from '@/core/command';
import { label, useDictionary } from '@/core/dictionaries';
import { formatBps } from '@/core/money';
import { Select, message } from '@/core/ui';
import { mutedText } from '@/core/ui/tokens';
import { changeBinding, paymentKeys, usePlanChoices, type CommissionBinding } from '../api';
import { bindingProblem, bindingSaveState, planChoiceLabel } from '../model/planRules';

/** Binds one provider explicitly to an enabled plan. */
export function BindingDialog({
  binding,
  onClose,
}: {
  binding: CommissionBinding | null;
  onClose: () => void;
}) {
  const bindingTypes = useDictionary('COMMISSION_RATE_BINDING_TYPE');
  const plans = usePlanChoices('ENABLED');
  const [planId, setPlanId] = useState<string | null>(binding?.effectivePlan?.documentId ?? null);
  const [reason, setReason] = useState('');
  const command = useCommand({
    send: changeBinding,
    invalidates: [paymentKeys.all],
    conflict: { reread: [paymentKeys.all] },
    failureText: '佣金方案绑定失败',
    successText: '打手佣金方案已更新',
    onSuccess: onClose,
  });
  const chosen = (plans.data ?? []).find((p) => p.documentId === planId) ?? null;
  const save = binding
    ? bindingSaveState(binding, planId, reason)
    : { label: '保存', disabled: true };
  const submit = () => {
    const problem = bindingProblem(binding, chosen ? planId : null, reason);
    if (problem || !binding || !planId) {
      message.error(problem ?? '未选择打手账户');
      return;
    }
    void command.submit({
      providerId: binding.serviceProviderId,
      planId,
      reason: reason.trim(),
      expectedVersion: binding.profileVersion,
    });
  };
  const effective = binding?.effectivePlan;
  return (
    <CommandDialog
      open
      onClose={onClose}
      title="更换打手佣金方案"
      description={
        binding
          ? `${binding.serviceProviderNo} · ${binding.displayName} · 资料 v${binding.profileVersion}`
          : undefined
      }
      running={command.running}
      confirm={{ label: save.label, disabled: save.disabled, onConfirm: submit }}
    >
      <div className="flex flex-col gap-3">
        {effective && binding ? (
          <div className="rounded-md bg-slate-50 p-2 text-sm dark:bg-slate-800">
            <p className="flex items-center gap-1.5">
              当前生效：{effective.name}
              <span className="rounded bg-slate-200 px-1.5 text-xs dark:bg-slate-700">
                {label(bindingTypes, binding.bindingType)}
              </span>
            </p>
            <p className={`text-xs ${mutedText}`}>
              {`${formatBps(effective.rateBps)} · 方案 v${effective.version}`}
            </p>
          </div>
        ) : null}
        <Select
          label="启用中的佣金方案"
          placeholder={plans.isPending ? '正在读取方案' : '请选择佣金方案'}
          options={(plans.data ?? []).map((p) => ({
            value: p.documentId,
            label: planChoiceLabel(p),
          }))}
          value={planId}
          onChange={setPlanId}
        />
        {chosen ? (
          <p className={`text-xs ${mutedText}`}>
            {`保存后建立专属绑定，比例为 ${formatBps(chosen.rateBps)}；已结算订单仍使用历史快照。`}
          </p>
        ) : null}
        <ReasonField
          label="变更原因"
          placeholder="请填写至少 5 个字符的变更依据"
          min={5}
          max={3000}
          value={reason}
          onChange={setReason}
          problemText={null}
        />
      </div>
    </CommandDialog>
  );
}
