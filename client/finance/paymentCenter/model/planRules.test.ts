import { describe, expect, it } from 'vitest';
import type { CommissionBinding, CommissionPlan } from '../api';
import {
  bindingSaveState,
  fallbackLine,
  planBody,
  planFormOf,
  planProblem,
  upperCode,
  withDefault,
  type PlanForm,
} from './planRules';

const plan = (over: Partial<CommissionPlan> = {}): CommissionPlan => ({
  documentId: 'p1',
  planCode: 'GOLD',
  name: '金牌打手方案',
  rateBps: 8050,
  status: 'ENABLED',
  isDefault: false,
  version: 2,
  ...over,
});

const form = (over: Partial<PlanForm> = {}): PlanForm => ({
  code: 'A1',
  name: '方案',
  rate: '80',
  enabled: true,
  isDefault: false,
  ...over,
});

describe('plan checks, first failing wins', () => {
  it.each([
    [form({ code: 'A' }), null, '方案代码需为 2-50 位大写字母、数字、下划线或中划线，并以字母开头'],
    [
      form({ code: '1AB' }),
      null,
      '方案代码需为 2-50 位大写字母、数字、下划线或中划线，并以字母开头',
    ],
    [form({ code: 'a1' }), null, null],
    [form({ name: '  ' }), null, '请填写方案名称'],
    [form({ name: 'x'.repeat(101) }), null, '方案名称不能超过 100 个字符'],
    [form({ rate: '0' }), null, '佣金比例需为 0.01%-100%，最多保留两位小数'],
    [form({ rate: '100.001' }), null, '佣金比例需为 0.01%-100%，最多保留两位小数'],
    [form({ rate: '100.01' }), null, '佣金比例需为 0.01%-100%，最多保留两位小数'],
    [form({ isDefault: true, enabled: false }), null, '默认方案必须保持启用'],
    [form({ isDefault: false }), plan({ isDefault: true }), '请先将其他启用方案设为默认方案'],
  ])('%j editing %j → %s', (f, current, problem) => {
    expect(planProblem(f, current)).toBe(problem);
  });

  it('upper-cases the code and carries the rate in basis points', () => {
    expect(upperCode('a1-b_c')).toBe('A1-B_C');
    expect(planBody(form({ code: 'a1', rate: '0.01' }), null)).toMatchObject({
      planCode: 'A1',
      rateBps: 1,
    });
    expect(planBody(form({ rate: '100' }), null)).toMatchObject({ rateBps: 10000 });
    expect(planBody(form({ rate: '80.5' }), plan())).toEqual({
      name: '方案',
      rateBps: 8050,
      status: 'ENABLED',
      isDefault: false,
      expectedVersion: 2,
    });
  });

  it('edits a rate without trailing zeros', () => {
    expect(planFormOf(plan()).rate).toBe('80.5');
    expect(planFormOf(plan({ rateBps: 8000 })).rate).toBe('80');
    expect(planFormOf(null)).toMatchObject({ enabled: true, isDefault: false });
  });

  it('switches a plan on when it becomes default', () => {
    expect(withDefault(form({ enabled: false }), true)).toMatchObject({
      enabled: true,
      isDefault: true,
    });
    expect(withDefault(form({ isDefault: true }), false)).toMatchObject({
      enabled: true,
      isDefault: false,
    });
  });
});

describe('bindings', () => {
  const binding = (over: Partial<CommissionBinding> = {}): CommissionBinding => ({
    serviceProviderId: 'sp1',
    serviceProviderNo: 'D20001',
    displayName: '老K打野',
    bindingType: 'EXPLICIT',
    commissionRatePlan: plan(),
    effectivePlan: plan(),
    profileVersion: 3,
    ...over,
  });

  it('says when the bound plan was disabled and the default is in force', () => {
    expect(fallbackLine(binding())).toBeNull();
    expect(
      fallbackLine(
        binding({
          effectivePlan: plan({ documentId: 'p2', name: '标准入驻方案', isDefault: true }),
        }),
      ),
    ).toBe('原专属方案“金牌打手方案”已停用，当前回退默认方案');
    expect(fallbackLine(binding({ bindingType: 'DEFAULT', commissionRatePlan: null }))).toBeNull();
  });

  it.each([
    [
      'the bound plan again',
      binding(),
      'p1',
      '升级方案说明',
      { label: '当前已绑定', disabled: true },
    ],
    [
      'a default binding',
      binding({ bindingType: 'DEFAULT', commissionRatePlan: null }),
      'p1',
      '升级方案说明',
      { label: '保存', disabled: false },
    ],
    ['another plan', binding(), 'p2', '升级方案说明', { label: '保存', disabled: false }],
    ['a short reason', binding(), 'p2', 'abcd ', { label: '保存', disabled: true }],
    ['no plan', binding(), null, '升级方案说明', { label: '保存', disabled: true }],
  ])('%s', (_name, b, planId, reason, state) => {
    expect(bindingSaveState(b, planId, reason)).toEqual(state);
  });
});
