// Commission plans: the form, its checks in order, the coupled switches, and the binding change.
import { bpsToPercentText, formatBps, parsePercentToBps } from '@/core/money';
import type { CommissionBinding, CommissionPlan } from '../api';

export interface PlanForm {
  code: string;
  name: string;
  rate: string;
  enabled: boolean;
  isDefault: boolean;
}

/** A new plan starts enabled and not default; an edit starts from the plan. */
export function planFormOf(plan: CommissionPlan | null): PlanForm {
  if (!plan) return { code: '', name: '', rate: '', enabled: true, isDefault: false };
  return {
    code: plan.planCode,
    name: plan.name,
    rate: bpsToPercentText(plan.rateBps),
    enabled: plan.status === 'ENABLED',
    isDefault: plan.isDefault,
  };
}

/** The code as typed, upper-cased. */
export const upperCode = (text: string) => text.toUpperCase();

const CODE = /^[A-Z][A-Z0-9_-]{1,49}$/;

/** The first failing check on save; `current` is the plan being edited (null for a new one). */
export function planProblem(form: PlanForm, current: CommissionPlan | null): string | null {
  if (!CODE.test(form.code.trim().toUpperCase())) {
    return '方案代码需为 2-50 位大写字母、数字、下划线或中划线，并以字母开头';
  }
  const name = [...form.name.trim()].length;
  if (name === 0) return '请填写方案名称';
  if (name > 100) return '方案名称不能超过 100 个字符';
  const bps = parsePercentToBps(form.rate);
  if (bps === null || bps < 1) return '佣金比例需为 0.01%-100%，最多保留两位小数';
  if (form.isDefault && !form.enabled) return '默认方案必须保持启用';
  if (current?.isDefault && !form.isDefault) return '请先将其他启用方案设为默认方案';
  return null;
}

/** Switching "默认方案" on also switches "启用" on. */
export function withDefault(form: PlanForm, on: boolean): PlanForm {
  return on ? { ...form, isDefault: true, enabled: true } : { ...form, isDefault: false };
}

/** "启用" is locked while the plan is default. */
export const enabledLocked = (form: PlanForm) => form.isDefault;

/** The current default cannot be un-defaulted in its own dialog. */
export const defaultLocked = (current: CommissionPlan | null) => current?.isDefault === true;

export function planBody(form: PlanForm, current: CommissionPlan | null): Record<string, unknown> {
  const body: Record<string, unknown> = {
    name: form.name.trim(),
    rateBps: parsePercentToBps(form.rate),
    status: form.enabled ? 'ENABLED' : 'DISABLED',
    isDefault: form.isDefault,
  };
  if (current) body.expectedVersion = current.version;
  else body.planCode = form.code.trim().toUpperCase();
  return body;
}

/** The line under an effective plan that is not the bound one; null otherwise. */
export function fallbackLine(binding: CommissionBinding): string | null {
  const bound = binding.commissionRatePlan;
  if (!bound || !binding.effectivePlan) return null;
  if (bound.documentId === binding.effectivePlan.documentId) return null;
  return `原专属方案“${bound.name}”已停用，当前回退默认方案`;
}

/** A plan as its choice reads: name · rate (· 默认). */
export function planChoiceLabel(plan: CommissionPlan): string {
  return `${plan.name} · ${formatBps(plan.rateBps)}${plan.isDefault ? ' · 默认' : ''}`;
}

/** The save button of a binding change: already bound to the chosen plan, or save. */
export function bindingSaveState(
  binding: CommissionBinding,
  planId: string | null,
  reason: string,
): { label: string; disabled: boolean } {
  if (
    planId &&
    binding.bindingType === 'EXPLICIT' &&
    binding.commissionRatePlan?.documentId === planId
  ) {
    return { label: '当前已绑定', disabled: true };
  }
  return { label: '保存', disabled: !planId || [...reason.trim()].length < 5 };
}

export function bindingProblem(
  binding: CommissionBinding | null,
  planId: string | null,
  reason: string,
): string | null {
  if (!binding) return '未选择打手账户';
  if (!planId) return '请选择启用中的佣金方案';
  const n = [...reason.trim()].length;
  if (n < 5 || n > 3000) return '变更原因需填写 5-3000 个字符';
  return null;
}
