import { describe, expect, it } from 'vitest';
import type { PermissionSet } from '@/core/session/permissions';
import type { OwnerReassignmentRequest, ServiceProviderChangeRequest } from '../../model/types';
import {
  changeStatusBadge,
  createChangeProblem,
  designatedActions,
  effectiveTab,
  ownerActions,
  rateText,
  sharesSummary,
} from './requests';

const perms = (...codes: string[]): PermissionSet => ({
  permissions: new Set(codes),
  status: 'ready',
  error: null,
  generation: 1,
});
const NOW = Date.parse('2026-12-16T12:00:00Z');

describe('request tabs', () => {
  it.each<[string, string[], string | null]>([
    ['owner', ['assignment.reassignment.manage'], 'owner'],
    ['owner', ['assignment.manage'], 'designated'],
    ['designated', ['assignment.reassignment.manage'], 'owner'],
    ['collaboration', ['assignment.reassignment.manage'], 'owner'],
    ['collaboration', ['assignment.manage'], 'collaboration'],
    ['owner', [], null],
  ])('%s with %j shows %s', (chosen, codes, shown) => {
    expect(effectiveTab(chosen as 'owner', perms(...codes))).toBe(shown);
  });
});

const change = (extra: Partial<ServiceProviderChangeRequest>): ServiceProviderChangeRequest => ({
  documentId: 'c1',
  requestNo: 'SC1',
  orderId: 'o1',
  order: { documentId: 'o1', status: 'PENDING_ASSIGNMENT' },
  status: 'APPROVED',
  expiresAt: '2026-12-15T12:00:00Z',
  forcedAt: null,
  ...extra,
});

describe('change requests', () => {
  const dispatcher = perms('assignment.manage', 'order.read');
  it('an expired unforced approval has lapsed and cannot be dispatched', () => {
    const lapsed = change({});
    expect(changeStatusBadge(lapsed, NOW)).toEqual({ lapsed: true });
    expect(designatedActions(lapsed, dispatcher, NOW).dispatch).toBe(false);
  });
  it('a forced approval stays executable after its expiry', () => {
    const forced = change({ forcedAt: '2026-12-15T10:00:00Z' });
    expect(changeStatusBadge(forced, NOW)).toEqual({ lapsed: false, variant: 'outline' });
    expect(designatedActions(forced, dispatcher, NOW).dispatch).toBe(true);
  });
  it('dispatch needs the order waiting for dispatch and both rights', () => {
    const usable = change({ expiresAt: '2026-12-17T12:00:00Z' });
    expect(designatedActions(usable, perms('assignment.manage'), NOW).dispatch).toBe(false);
    const started = change({
      order: { documentId: 'o1', status: 'WAITING_START' },
      expiresAt: '2026-12-17T12:00:00Z',
    });
    expect(designatedActions(started, dispatcher, NOW).dispatch).toBe(false);
  });
});

const owner = (status: string, orderStatus: string): OwnerReassignmentRequest => ({
  documentId: 'r1',
  requestNo: 'RR1',
  version: 1,
  order: { documentId: 'o1', status: orderStatus },
  status,
});

describe('owner request actions', () => {
  const all = perms('assignment.reassignment.manage', 'assignment.manage', 'order.read');
  it.each<[string, string, { review: boolean; execute: boolean }]>([
    ['PENDING', 'IN_PROGRESS', { review: true, execute: false }],
    ['APPROVED', 'WAITING_START', { review: false, execute: true }],
    ['APPROVED', 'IN_PROGRESS', { review: false, execute: true }],
    ['APPROVED', 'PLATFORM_REVIEW', { review: false, execute: false }],
    ['REJECTED', 'IN_PROGRESS', { review: false, execute: false }],
  ])('%s on an order %s', (status, orderStatus, expected) => {
    expect(ownerActions(owner(status, orderStatus), all)).toEqual(expected);
  });
});

describe('collaboration texts', () => {
  it('shows rates as bps/100 with two decimals and zh-CN grouping', () => {
    expect(rateText(3333)).toBe('33.33%');
    expect(rateText(10000)).toBe('100.00%');
    expect(rateText(12345678)).toBe('123,456.78%');
  });
  it('lists up to three shares with fallbacks', () => {
    expect(
      sharesSummary({
        documentId: 'x',
        requestNo: 'CR1',
        version: 1,
        order: null,
        requestType: 'ADJUST_SHARES',
        status: 'PENDING_ADMIN_REVIEW',
        collaborationShares: [
          {
            serviceProviderId: 'a',
            serviceProvider: { documentId: 'a', displayName: '阿杰', serviceProviderNo: 'D1' },
            rateBps: 7000,
          },
          {
            serviceProviderId: 'b',
            serviceProvider: { documentId: 'b', displayName: '', serviceProviderNo: 'D2' },
            rateBps: 2000,
          },
          { serviceProviderId: 'c', serviceProvider: null, rateBps: 1000 },
          { serviceProviderId: 'd', serviceProvider: null, rateBps: 0 },
        ],
      }),
    ).toBe('阿杰 70.00%，D2 20.00%，历史参与人 10.00%');
  });
});

describe('create change request rules', () => {
  const ok = {
    orderNo: 'KR1',
    resolved: 'ready' as const,
    designated: true,
    orderStatus: 'PENDING_ASSIGNMENT',
    candidates: 'ready' as const,
    proposedId: 'p',
    proposedIsCandidate: true,
    reason: '指定打手请假了',
  };
  it.each<[Partial<typeof ok>, string | null]>([
    [{}, null],
    [{ orderNo: ' ' }, '请先输入订单编号'],
    [{ resolved: 'none' as never }, '请先按订单编号读取订单'],
    [{ resolved: 'reading' as never }, '正在读取订单最新版本'],
    [{ resolved: 'failed' as never }, '订单读取失败，请核对订单编号'],
    [{ designated: false }, '该订单没有老板指定打手，不能发起指定打手更换申请'],
    [{ orderStatus: 'COMPLETED' }, '当前订单状态不支持发起指定打手更换申请'],
    [{ candidates: 'loading' as never }, '正在读取可用打手'],
    [{ candidates: 'failed' as never }, '可用打手读取失败'],
    [{ proposedId: null as never }, '请选择拟更换的打手'],
    [{ proposedIsCandidate: false }, '所选打手当前不符合该订单承接条件'],
    [{ reason: '一二三四' }, '申请原因至少填写 5 个字'],
  ])('%j → %s', (change, message) => {
    expect(createChangeProblem({ ...ok, ...change })).toBe(message);
  });
});
