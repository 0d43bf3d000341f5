import { describe, expect, it } from 'vitest';
import type { PermissionSet } from '@/core/session/permissions';
import type { AdminUser } from '@/core/session/sessionStore';
import { allowed } from './access';
import { buildBreadcrumbs, buildMenu, expandedByDefault } from './menu';
import {
  ROUTES,
  findRoute,
  pathTo,
  resolveRedirect,
  routeTabs,
  type RouteEntry,
} from './routeTable';

const ready = (codes: string[]): PermissionSet => ({
  permissions: new Set(codes),
  status: 'ready',
  error: null,
  generation: 1,
});
const loading: PermissionSet = {
  permissions: new Set(),
  status: 'loading',
  error: null,
  generation: 1,
};
const operator: AdminUser = { id: 7, roles: [{ code: 'dispatcher' }] };
const superAdmin: AdminUser = { id: 1, roles: [{ code: 'strapi-super-admin' }] };

const labels = (model: ReturnType<typeof buildMenu>) => [
  ...model.topLevel.map((p) => p.label),
  ...model.groups.map((g) => [
    g.label,
    ...g.entries.map((e) =>
      e.kind === 'page' ? e.label : [e.label, ...e.items.map((i) => i.label)],
    ),
  ]),
];

describe('allowed', () => {
  const superOnly: RouteEntry = { path: '/x', permission: { codes: [], superAdminOnly: true } };
  it.each([
    ['super-admin-only route, super admin', superOnly, ready([]), superAdmin, true],
    ['super-admin-only route, "*" without the role', superOnly, ready(['*']), operator, false],
    ['no rule while loading', { path: '/y' }, loading, operator, true],
    ['rule while loading', { path: '/y', permission: { codes: ['a'] } }, loading, operator, false],
    [
      'all: missing one',
      { path: '/y', permission: { codes: ['a', 'b'] } },
      ready(['a']),
      operator,
      false,
    ],
    [
      'any: one present',
      { path: '/y', permission: { codes: ['a', 'b'], mode: 'any' as const } },
      ready(['b']),
      operator,
      true,
    ],
  ])('%s', (_name, route, set, user, expected) => {
    expect(allowed(route, set, user)).toBe(expected);
  });
});

describe('menu', () => {
  it('shows only "首页" while permissions load', () => {
    expect(labels(buildMenu(loading, operator, '/home'))).toEqual(['首页']);
  });

  it('orders groups and merges pages and sub-groups by order', () => {
    const model = buildMenu(ready(['*']), superAdmin, '/home');
    expect(model.groups.map((g) => g.label)).toEqual([
      '商品管理',
      '订单运营',
      '财务与增长',
      '权限管理',
      '系统管理',
    ]);
    const orders = model.groups.find((g) => g.id === 'order-operations')!;
    expect(orders.entries.map((e) => e.label)).toEqual([
      '订单管理',
      '客服验收',
      '评价管理',
      '报价工作台',
      '售后处理',
      '订单与客服沟通',
    ]);
    const system = model.groups.find((g) => g.id === 'system-management')!;
    // At order 0 the sub-group "配置域" follows no page; "安全配置" (1) comes before "字典管理" (3).
    expect(system.entries.map((e) => e.label)).toEqual([
      '配置域',
      '安全配置',
      '字典管理',
      '操作审计',
      '错误提示中心',
      '通知中心',
      '运维中心',
    ]);
  });

  it('leaves out groups without entries, e.g. finance for an operator without finance codes', () => {
    const model = buildMenu(ready(['order.read', 'assignment.manage']), operator, '/home');
    expect(model.groups.map((g) => g.id)).toEqual(['order-operations']);
  });

  it('marks the longest matching menu path active', () => {
    const model = buildMenu(ready(['*']), superAdmin, '/order-operations/orders/views/pending');
    expect(model.activePath).toBe('/order-operations/orders');
    expect(buildMenu(ready(['*']), superAdmin, '/order-operations/ordersx').activePath).toBeNull();
  });

  it('expands groups except the catalog, configuration domains, and sub-groups holding the active entry', () => {
    const model = buildMenu(ready(['*']), superAdmin, '/order-operations/reviews/appeals');
    const open = Object.fromEntries(
      model.groups.flatMap((g) => [
        [g.id, expandedByDefault(g)],
        ...g.entries.flatMap((e) => (e.kind === 'subgroup' ? [[e.id, expandedByDefault(e)]] : [])),
      ]),
    );
    expect(open).toMatchObject({
      'catalog-management': false,
      'order-operations': true,
      'review-management': true,
      'customer-acceptance': false,
      'configuration-domains': true,
      'security-configuration': false,
      'settlement-management': false,
    });
  });
});

describe('breadcrumbs', () => {
  it.each([
    ['/home', [['首页']]],
    [
      '/order-operations/orders/views/pending',
      [['首页', '/home'], ['订单运营'], ['订单管理', '/order-operations/orders'], ['待派单']],
    ],
    [
      '/finance-operations/payments/ledger',
      [['首页', '/home'], ['财务与增长'], ['支付中心'], ['资金流水']],
    ],
    [
      '/product-management/games/g-1/attributes',
      [['首页', '/home'], ['商品管理'], ['游戏管理', '/product-management'], ['属性结构工作台']],
    ],
    [
      '/order-operations/orders/o-9',
      [['首页', '/home'], ['订单运营'], ['订单管理', '/order-operations/orders'], ['订单详情']],
    ],
    ['/nowhere', [['首页', '/home'], ['当前页面']]],
  ])('%s', (path, expected) => {
    expect(
      buildBreadcrumbs(path).map((item) => (item.to ? [item.label, item.to] : [item.label])),
    ).toEqual(expected);
  });
});

describe('route table', () => {
  it('has unique paths, and every breadcrumb parent exists', () => {
    const paths = ROUTES.map((r) => r.path);
    expect(new Set(paths).size).toBe(paths.length);
    for (const route of ROUTES) {
      if (route.breadcrumb) expect(paths).toContain(route.breadcrumb.parentPath);
    }
  });

  it('applies redirects and matches parameter routes after literal ones', () => {
    expect(resolveRedirect('/order-operations/customer-acceptance')).toBe(
      '/order-operations/customer-acceptance/pending',
    );
    expect(resolveRedirect('/home')).toBe('/home');
    expect(findRoute('/order-operations/orders/views/pending')?.breadcrumb?.label).toBe('待派单');
    expect(findRoute('/order-operations/orders/A1')?.breadcrumb?.label).toBe('订单详情');
  });
});

describe('route paths and tabs', () => {
  it('fills and encodes the parameters of a path', () => {
    expect(pathTo('/order-operations/orders/:orderId', { orderId: 'a/b c' })).toBe(
      '/order-operations/orders/a%2Fb%20c',
    );
    expect(pathTo('/product-management/games/:gameId/attributes', { gameId: 'g1' })).toBe(
      '/product-management/games/g1/attributes',
    );
    expect(pathTo('/home')).toBe('/home');
  });

  it('lists the order workbench tabs in order, the all tab shown to order.read only', () => {
    expect(
      routeTabs('order-workbench').map((tab) => [tab.key, tab.label, tab.path, tab.permission]),
    ).toEqual([
      ['all', '全部订单', '/order-operations/orders', { codes: ['order.read'], mode: 'any' }],
      [
        'pending',
        '待派单',
        '/order-operations/orders/views/pending',
        { codes: ['assignment.manage'], mode: 'all' },
      ],
      [
        'anomalies',
        '异常监控',
        '/order-operations/orders/views/anomalies',
        { codes: ['order.monitor'], mode: 'all' },
      ],
      [
        'reassignment-requests',
        '改派请求',
        '/order-operations/orders/views/reassignment-requests',
        { codes: ['assignment.reassignment.manage', 'assignment.manage'], mode: 'any' },
      ],
    ]);
  });
});
