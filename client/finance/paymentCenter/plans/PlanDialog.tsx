import { useId, useState } from 'react';
import * as Switch from '@radix-ui/react-switch';
import { CommandDialog, useCommand } from '@/core/command';
import { message } from '@/core/ui';
import { mutedText } from '@/core/ui/tokens';
import { paymentKeys, savePlan, type CommissionPlan } from '../api';
import { LabeledInput } from '../components/PaymentFrame';
import {
  defaultLocked,
  enabledLocked,
  planBody,
  planFormOf,
  planProblem,
  upperCode,
  withDefault,
  type PlanForm,
} from '../model/planRules';

function Toggle({
  label,
  checked,
  disabled,
  onChange,
}: {
  label: string;
  checked: boolean;
  disabled: boolean;
  onChange: (on: boolean) => void;
}) {
  const id = useId();
  return (
    <div className="flex items-center gap-2">
      <Switch.Root
        id={id}
        checked={checked}
        disabled={disabled}
        onCheckedChange={onChange}
        className="relative h-5 w-9 rounded-full bg-slate-300 outline-none data-[state=checked]:bg-emerald-600 disabled:opacity-50"
      >
        <Switch.Thumb className="block h-4 w-4 translate-x-0.5 rounded-full bg-white transition-transform data-[state=checked]:translate-x-[18px]" />
      </Switch.Root>
      <label htmlFor={id} className="text-sm">
        {label}
      </label>
    </div>
  );
}

/** Creates a plan, or edits one against its version. */
export function PlanDialog({
  plan,
  onClose,
}: {
  plan: CommissionPlan | null;
  onClose: () => void;
}) {
  const [form, setForm] = useState<PlanForm>(() => planFormOf(plan));
  const set = (change: Partial<PlanForm>) => setForm((current) => ({ ...current, ...change }));
  const command = useCommand({
    send: savePlan,
    invalidates: [paymentKeys.all],
    failureText: '佣金方案保存失败',
    successText: plan ? '佣金方案已更新' : '佣金方案已创建',
    onSuccess: onClose,
  });
  const submit = () => {
    const problem = planProblem(form, plan);
    if (problem) {
      message.error(problem);
      return;
    }
    void command.submit({ id: plan?.documentId ?? null, body: planBody(form, plan) });
  };
  return (
    <CommandDialog
      open
      onClose={onClose}
      title={plan ? '编辑佣金方案' : '新建佣金方案'}
      description="比例按百分比录入；默认方案用于未单独绑定方案的打手。"
      running={command.running}
      confirm={{ label: '保存', onConfirm: submit }}
    >
      <div className="flex flex-col gap-3">
        <LabeledInput
          id="plan-code"
          label="方案代码"
          maxLength={50}
          placeholder="例如：STANDARD_2026"
          readOnly={plan !== null}
          value={form.code}
          onChange={(code) => set({ code: upperCode(code) })}
        />
        <LabeledInput
          id="plan-name"
          label="方案名称"
          maxLength={100}
          placeholder="例如：标准佣金方案"
          value={form.name}
          onChange={(name) => set({ name })}
        />
        <div className="flex flex-col gap-1">
          <label htmlFor="plan-rate" className={`text-xs ${mutedText}`}>
            打手所得比例（%）
          </label>
          <input
            id="plan-rate"
            type="number"
            min={0.01}
            max={100}
            step={0.01}
            placeholder="例如：80"
            className="h-8 w-full rounded-md border border-slate-300 bg-white px-2 text-sm dark:border-slate-600 dark:bg-slate-900"
            value={form.rate}
            onChange={(event) => set({ rate: event.target.value })}
          />
        </div>
        <div className="flex gap-6">
          <Toggle
            label="启用"
            checked={form.enabled}
            disabled={enabledLocked(form)}
            onChange={(enabled) => set({ enabled })}
          />
          <Toggle
            label="默认方案"
            checked={form.isDefault}
            disabled={defaultLocked(plan)}
            onChange={(on) => setForm((current) => withDefault(current, on))}
          />
        </div>
        {plan?.isDefault ? (
          <p className={`text-xs ${mutedText}`}>
            当前默认方案不能直接停用或取消默认，请先将其他启用方案设为默认。
          </p>
        ) : null}
      </div>
    </CommandDialog>
  );
}
