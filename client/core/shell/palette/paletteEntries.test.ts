import { describe, expect, it } from 'vitest';
import type { PermissionSet } from '@/core/session/permissions';
import type { AdminUser } from '@/core/session/sessionStore';
import {
  groupPathOf,
  matchScore,
  numberShape,
  paletteList,
  searchEntries,
  staticEntries,
  type PaletteAccess,
  type PaletteEntry,
} from './paletteEntries';
import { ROUTES, findRoute } from '../routeTable';

const ready = (codes: string[]): PermissionSet => ({
  permissions: new Set(codes),
  status: 'ready',
  error: null,
  generation: 1,
});
const operator: AdminUser = { id: 7, roles: [{ code: 'dispatcher' }] };
const superAdmin: AdminUser = { id: 1, roles: [{ code: 'strapi-super-admin' }] };
const everything: PaletteAccess = { permissions: ready(['*']), user: superAdmin };

const labels = (entries: readonly PaletteEntry[]) => entries.map((e) => e.label);
const screen = (label: string, groupPath: string[] = []): PaletteEntry => ({
  kind: 'screen',
  id: label,
  label,
  groupPath,
  path: '/x',
});

describe('matching', () => {
  it.each([
    { query: '订单', label: '订单管理', matches: true },
    { query: 'ddgl', label: '订单管理', matches: true },
    { query: 'DDGL', label: '订单管理', matches: true },
    { query: 'dingdan', label: '订单管理', matches: true },
    { query: 'txsp', label: '提现审批', matches: true },
    { query: 'txsp', label: '订单管理', matches: false },
    { query: 'xyz', label: '订单管理', matches: false },
    { query: '结算中心', label: '结算批次', groupPath: ['财务与增长', '结算中心'], matches: true },
    { query: 'cwyzz', label: '结算批次', groupPath: ['财务与增长', '结算中心'], matches: true },
  ])('"$query" against $label: $matches', ({ query, label, groupPath, matches }) => {
    expect(matchScore(screen(label, groupPath), query) > 0).toBe(matches);
  });

  it('ranks a label match above a group match and keeps the table order among equals', () => {
    const entries = [
      screen('打手劳务', ['财务与增长', '结算中心']),
      screen('结算批次', ['财务与增长', '结算中心']),
      screen('推荐佣金', ['财务与增长', '结算中心']),
    ];
    expect(labels(searchEntries(entries, '结算'))).toEqual(['结算批次', '打手劳务', '推荐佣金']);
    expect(labels(searchEntries(entries, 'js'))).toEqual(['结算批次', '打手劳务', '推荐佣金']);
  });

  it('finds the order list by the initials "ddgl" first among every screen', () => {
    const { results } = paletteList('ddgl', everything, []);
    expect(results[0]).toMatchObject({ kind: 'screen', path: '/order-operations/orders' });
  });
});

describe('business numbers', () => {
  it.each([
    ['KR202612011000', 'order'],
    [' kr202612011000 ', 'order'],
    ['202612011000', 'order'],
    ['V10001', 'owner'],
    ['v100012', 'owner'],
    ['D20001', 'provider'],
    ['V1234', null],
    ['KR12345', null],
    ['订单管理', null],
    ['ddgl', null],
    ['KR 2026120110', null],
  ])('%j is %s', (text, shape) => {
    expect(numberShape(text)).toBe(shape);
  });

  it('offers "打开订单" for an order number, the filtered list for owner and provider numbers', () => {
    expect(paletteList('KR202612011000', everything, []).results[0]).toMatchObject({
      kind: 'order',
      label: '打开订单 KR202612011000',
      orderNo: 'KR202612011000',
    });
    expect(paletteList('v10001', everything, []).results[0]).toMatchObject({
      kind: 'orders-of',
      path: '/order-operations/orders?ownerNo=V10001',
    });
    expect(paletteList('D20001', everything, []).results[0]).toMatchObject({
      kind: 'orders-of',
      path: '/order-operations/orders?serviceProviderNo=D20001',
    });
  });

  it('offers no number entry to an operator who may not read orders', () => {
    const access = { permissions: ready(['withdrawal.read']), user: operator };
    expect(paletteList('KR202612011000', access, []).results).toEqual([]);
    expect(paletteList('V10001', access, []).results).toEqual([]);
  });
});

describe('permission filtering', () => {
  const paths = (access: PaletteAccess) =>
    staticEntries(access).flatMap((e) => ('path' in e ? [`${e.kind}:${e.path}`] : []));

  it('shows only home while permissions load', () => {
    const loading: PermissionSet = { ...ready([]), status: 'loading' };
    expect(paths({ permissions: loading, user: operator })).toEqual(['screen:/home']);
  });

  it('shows the screens of the operator codes, with the order-number intent under order.read', () => {
    expect(
      paths({ permissions: ready(['order.read', 'withdrawal.read']), user: operator }),
    ).toEqual([
      'screen:/home',
      'screen:/order-operations/orders',
      'screen:/finance-operations/payments/withdrawals',
      'intent:/order-operations/orders',
    ]);
    // Monitoring alone opens the list (any of its codes) but not the number search.
    expect(paths({ permissions: ready(['order.monitor']), user: operator })).toEqual([
      'screen:/home',
      'screen:/order-operations/orders',
      'screen:/order-operations/orders/views/anomalies',
    ]);
  });

  it('keeps super-administrator screens to super administrators', () => {
    const role = '/system-management/role-permissions';
    expect(paths({ permissions: ready(['*']), user: operator })).not.toContain(`screen:${role}`);
    expect(paths(everything)).toContain(`screen:${role}`);
  });

  it('lists every openable screen once, with its group path, and no parameter route', () => {
    const entries = staticEntries(everything).filter((e) => e.kind === 'screen');
    expect(new Set(entries.map((e) => e.id)).size).toBe(entries.length);
    expect(entries.some((e) => 'path' in e && e.path.includes(':'))).toBe(false);
    expect(entries.find((e) => e.label === '待派单')?.groupPath).toEqual(['订单运营', '订单管理']);
    expect(entries.find((e) => e.label === '提现审批')?.groupPath).toEqual([
      '财务与增长',
      '支付中心',
    ]);
    expect(groupPathOf(findRoute('/home', ROUTES)!)).toEqual([]);
  });
});

describe('recent screens in the empty field', () => {
  it('come first, in their order, skipping screens the admin may no longer open', () => {
    const access = { permissions: ready(['order.read']), user: operator };
    const { recent, results } = paletteList('', access, [
      '/finance-operations/payments/withdrawals',
      '/order-operations/orders',
      '/nowhere',
      '/home',
    ]);
    expect(labels(recent)).toEqual(['订单管理', '首页']);
    expect(labels(results)).toEqual(['按订单编号搜索']);
  });
});
