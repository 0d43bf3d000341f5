import { describe, expect, it } from 'vitest';
import {
  callerLabel,
  DEFAULT_POLICY_FILTER,
  filterPolicies,
  moduleNames,
  pageOf,
  policyCounters,
  policyStateText,
  switchTooltip,
  type EncryptionPolicy,
  type PolicyFilter,
} from './policies';

function policy(over: Partial<EncryptionPolicy>): EncryptionPolicy {
  return {
    operationId: 'op',
    summary: '接口',
    method: 'GET',
    path: '/p',
    module: 'orders',
    surface: 'admin',
    clientSurface: null,
    mode: 'OPTIONAL',
    encryptionRequired: false,
    locked: false,
    lockReason: null,
    version: 1,
    updatedAtBusiness: null,
    updatedByNameSnapshot: null,
    lastChangeReason: null,
    ...over,
  };
}

const POLICIES = [
  policy({ operationId: 'admin_orders', summary: '订单列表', path: '/esports/v1/orders' }),
  policy({ operationId: 'admin_pay', module: '支付', encryptionRequired: true }),
  policy({
    operationId: 'locked',
    mode: 'REQUIRED_LOCKED',
    encryptionRequired: true,
    locked: true,
  }),
  policy({ operationId: 'callback', mode: 'SIGNED_EXTERNAL', locked: true, module: '回调' }),
  policy({ operationId: 'owner', surface: 'app', clientSurface: 'OWNER' }),
  policy({ operationId: 'provider', surface: 'app', clientSurface: 'SERVICE_PROVIDER' }),
  policy({ operationId: 'legacy', surface: 'app', clientSurface: 'LEGACY' }),
  policy({ operationId: 'mini', surface: 'app', clientSurface: 'MINI_PROGRAM' }),
];

const ids = (filter: Partial<PolicyFilter>) =>
  filterPolicies(POLICIES, { ...DEFAULT_POLICY_FILTER, ...filter }).map((p) => p.operationId);

describe('encryption policy rules', () => {
  it('counts all, required, optional on, locked and external policies', () => {
    expect(policyCounters(POLICIES)).toEqual({
      total: 8,
      required: 2,
      optionalOn: 1,
      locked: 1,
      external: 1,
    });
  });

  it.each<[string, Partial<PolicyFilter>, string[]]>([
    ['search in the path, case-insensitively', { search: ' /ESPORTS/v1 ' }, ['admin_orders']],
    ['search in the summary', { search: '订单' }, ['admin_orders']],
    ['Admin callers', { caller: 'ADMIN' }, ['admin_orders', 'admin_pay', 'locked', 'callback']],
    ['owner app', { caller: 'OWNER' }, ['owner']],
    ['兼容端 finds LEGACY only', { caller: 'LEGACY' }, ['legacy']],
    ['optional and on', { status: 'OPTIONAL_ON' }, ['admin_pay']],
    [
      'optional and off',
      { status: 'OPTIONAL_OFF' },
      ['admin_orders', 'owner', 'provider', 'legacy', 'mini'],
    ],
    ['external', { status: 'SIGNED_EXTERNAL' }, ['callback']],
    ['one module', { module: '支付' }, ['admin_pay']],
  ])('filters by %s', (_, filter, expected) => {
    expect(ids(filter)).toEqual(expected);
  });

  it.each<[Partial<EncryptionPolicy>, string]>([
    [{ surface: 'admin' }, 'Admin'],
    [{ surface: 'app', clientSurface: 'OWNER' }, '老板端'],
    [{ surface: 'app', clientSurface: 'SERVICE_PROVIDER' }, '服务商端'],
    [{ surface: 'app', clientSurface: 'LEGACY' }, '兼容端'],
    [{ surface: 'app', clientSurface: 'MINI_PROGRAM' }, '兼容端'],
  ])('labels the caller of %o as %s', (over, text) => {
    expect(callerLabel(policy(over))).toBe(text);
  });

  it('sorts modules in Chinese collation', () => {
    expect(moduleNames(POLICIES)).toEqual(['回调', '支付', 'orders']);
  });

  it('pages with at least one page and falls back to the last page', () => {
    const rows = Array.from({ length: 45 }, (_, i) => i);
    expect(pageOf(rows, 3, 20)).toMatchObject({ page: 3, pages: 3, rows: [40, 41, 42, 43, 44] });
    expect(pageOf(rows, 9, 20).page).toBe(3);
    expect(pageOf([], 1, 20)).toEqual({ rows: [], page: 1, pages: 1 });
  });

  it('describes the state and the switch of a policy', () => {
    expect(policyStateText(POLICIES[1]!, '可选加密')).toBe('可选加密 · 已开启');
    expect(policyStateText(POLICIES[0]!, '可选加密')).toBe('可选加密 · 未开启');
    expect(policyStateText(POLICIES[2]!, '系统锁定')).toBe('系统锁定');
    expect(switchTooltip(POLICIES[2]!, true)).toBe('该策略由系统协议锁定');
    expect(switchTooltip(policy({ locked: true, lockReason: '上传不加密' }), true)).toBe(
      '上传不加密',
    );
    expect(switchTooltip(POLICIES[0]!, true)).toBe('调整该接口的报文加密要求');
    expect(switchTooltip(POLICIES[0]!, false)).toBe('当前账号仅可查看');
  });
});
