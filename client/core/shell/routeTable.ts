// Every screen of the main window: its path, menu place, breadcrumb, access rule, tab and
// jump-list entry. Which code draws each screen lives with the app (`client/screens.ts`), so the
// core never imports a subsystem; a route without a screen there shows the "not open" frame.

export type MenuGroupId =
  | 'catalog-management'
  | 'order-operations'
  | 'finance-operations'
  | 'permission-management'
  | 'system-management';

export type MenuSubGroupId =
  | 'customer-acceptance'
  | 'review-management'
  | 'referral-management'
  | 'settlement-management'
  | 'payment-center'
  | 'configuration-domains'
  | 'security-configuration';

export interface MenuGroup {
  id: MenuGroupId;
  label: string;
  order: number;
}

export interface MenuSubGroup {
  id: MenuSubGroupId;
  groupId: MenuGroupId;
  label: string;
  order: number;
}

export interface RoutePermission {
  codes: readonly string[];
  mode?: 'any' | 'all';
  superAdminOnly?: boolean;
}

export interface JumpListEntry {
  category: 'common' | 'workbench';
  id: string;
  order: number;
  navigationIntent?: string;
  permissionOverride?: { codes: readonly string[] };
}

/** A screen's place in a tab strip shared by sibling routes (the order workbench views). */
export interface RouteTab {
  strip: 'order-workbench';
  /** The tab's key within its strip. */
  key: string;
  label: string;
  order: number;
  /** Who sees the tab, when that differs from who may open the route. */
  permission?: RoutePermission;
}

export interface RouteEntry {
  path: string;
  menu?: { groupId?: MenuGroupId; parentId?: MenuSubGroupId; label: string; order: number };
  breadcrumb?: { label: string; parentPath: string };
  permission?: RoutePermission;
  windowsJumpList?: JumpListEntry;
  tab?: RouteTab;
}

export interface RedirectRoute {
  path: string;
  to: string;
}

export const MENU_GROUPS: readonly MenuGroup[] = [
  { id: 'catalog-management', label: '商品管理', order: 10 },
  { id: 'order-operations', label: '订单运营', order: 20 },
  { id: 'finance-operations', label: '财务与增长', order: 30 },
  { id: 'permission-management', label: '权限管理', order: 80 },
  { id: 'system-management', label: '系统管理', order: 100 },
];

export const MENU_SUB_GROUPS: readonly MenuSubGroup[] = [
  { id: 'customer-acceptance', groupId: 'order-operations', label: '客服验收', order: 2 },
  { id: 'review-management', groupId: 'order-operations', label: '评价管理', order: 3 },
  { id: 'referral-management', groupId: 'finance-operations', label: '分销推荐', order: 0 },
  { id: 'settlement-management', groupId: 'finance-operations', label: '结算中心', order: 1 },
  { id: 'payment-center', groupId: 'finance-operations', label: '支付中心', order: 2 },
  { id: 'configuration-domains', groupId: 'system-management', label: '配置域', order: 0 },
  { id: 'security-configuration', groupId: 'system-management', label: '安全配置', order: 1 },
];

const CONFIGURATION_DOMAINS = [
  'infrastructure',
  'content-risk',
  'catalog',
  'security-account',
  'referral-marketing',
  'payment-settlement',
  'file-notification',
  'order-fulfillment',
  'service-provider-review',
  'operations-governance',
  'communication-support',
] as const;

/** Read or manage access to any configuration domain. */
export const CONFIGURATION_CODES: readonly string[] = CONFIGURATION_DOMAINS.flatMap((domain) => [
  `configuration.${domain}.read`,
  `configuration.${domain}.manage`,
]);

const any = (...codes: string[]): RoutePermission => ({ codes, mode: 'any' });
const all = (...codes: string[]): RoutePermission => ({ codes, mode: 'all' });
const superAdminOnly: RoutePermission = { codes: [], superAdminOnly: true };

const catalog = (label: string, order: number) =>
  ({ groupId: 'catalog-management', label, order }) as const;
const orders = (label: string, order: number, parentId?: MenuSubGroupId) =>
  ({ groupId: 'order-operations', parentId, label, order }) as const;
const finance = (parentId: MenuSubGroupId, label: string, order: number) =>
  ({ groupId: 'finance-operations', parentId, label, order }) as const;
const accounts = (label: string, order: number) =>
  ({ groupId: 'permission-management', label, order }) as const;
const system = (label: string, order: number, parentId?: MenuSubGroupId) =>
  ({ groupId: 'system-management', parentId, label, order }) as const;

const ROUTE_TABLE = [
  {
    path: '/home',
    menu: { label: '首页', order: 0 },
    windowsJumpList: { category: 'common', id: 'open-home', order: 0 },
  },
  {
    path: '/product-management',
    menu: catalog('游戏管理', 0),
    permission: any('catalog.read', 'catalog.manage'),
  },
  {
    path: '/product-management/service-types',
    menu: catalog('服务类型', 1),
    permission: any('catalog.read', 'catalog.manage'),
  },
  {
    path: '/product-management/packages',
    menu: catalog('套餐中心', 2),
    permission: any('catalog.read', 'catalog.manage'),
  },
  {
    path: '/product-management/material-library',
    menu: catalog('素材中心', 3),
    permission: any('material-library.read', 'material-library.manage'),
  },
  {
    path: '/product-management/games/:gameId/attributes',
    breadcrumb: { label: '属性结构工作台', parentPath: '/product-management' },
    permission: any('catalog.read', 'catalog.manage'),
  },
  {
    path: '/order-operations/orders',
    menu: orders('订单管理', 0),
    tab: {
      strip: 'order-workbench',
      key: 'all',
      label: '全部订单',
      order: 0,
      permission: any('order.read'),
    },
    permission: any(
      'order.read',
      'assignment.manage',
      'order.monitor',
      'assignment.reassignment.manage',
    ),
    windowsJumpList: {
      category: 'common',
      id: 'search-orders',
      order: 1,
      navigationIntent: 'focus-order-search',
      permissionOverride: { codes: ['order.read'] },
    },
  },
  {
    path: '/order-operations/orders/:orderId',
    breadcrumb: { label: '订单详情', parentPath: '/order-operations/orders' },
    permission: all('order.read'),
  },
  {
    path: '/order-operations/orders/views/pending',
    tab: { strip: 'order-workbench', key: 'pending', label: '待派单', order: 1 },
    breadcrumb: { label: '待派单', parentPath: '/order-operations/orders' },
    permission: all('assignment.manage'),
    windowsJumpList: { category: 'workbench', id: 'open-pending-dispatch', order: 1 },
  },
  {
    path: '/order-operations/orders/views/anomalies',
    tab: { strip: 'order-workbench', key: 'anomalies', label: '异常监控', order: 2 },
    breadcrumb: { label: '异常监控', parentPath: '/order-operations/orders' },
    permission: all('order.monitor'),
    windowsJumpList: { category: 'workbench', id: 'open-order-anomalies', order: 0 },
  },
  {
    path: '/order-operations/orders/views/reassignment-requests',
    tab: { strip: 'order-workbench', key: 'reassignment-requests', label: '改派请求', order: 3 },
    breadcrumb: { label: '改派请求', parentPath: '/order-operations/orders' },
    permission: any('assignment.reassignment.manage', 'assignment.manage'),
    windowsJumpList: { category: 'workbench', id: 'open-reassignment-requests', order: 5 },
  },
  {
    path: '/order-operations/customer-acceptance/pending',
    menu: orders('待平台初验', 0, 'customer-acceptance'),
    permission: all('acceptance.manage', 'order.read'),
    windowsJumpList: { category: 'workbench', id: 'open-acceptance', order: 2 },
  },
  {
    path: '/order-operations/customer-acceptance/arbitration',
    menu: orders('验收仲裁', 1, 'customer-acceptance'),
    permission: all('acceptance.manage', 'order.read'),
  },
  {
    path: '/order-operations/reviews/list',
    menu: orders('评价列表', 0, 'review-management'),
    permission: all('review.read'),
  },
  {
    path: '/order-operations/reviews/appeals',
    menu: orders('评价申诉', 1, 'review-management'),
    permission: all('review.read'),
  },
  {
    path: '/order-operations/quotes',
    menu: orders('报价工作台', 4),
    permission: any('quote.manage', 'quote.price.manage'),
    windowsJumpList: { category: 'workbench', id: 'open-quotes', order: 3 },
  },
  {
    path: '/order-operations/after-sales',
    menu: orders('售后处理', 5),
    permission: any(
      'after-sale.read',
      'after-sale.manage',
      'after-sale.refund-preview',
      'after-sale.refund-decision',
      'financial.dual-approve',
    ),
    windowsJumpList: { category: 'workbench', id: 'open-after-sales', order: 4 },
  },
  {
    path: '/order-operations/communication-center',
    menu: orders('订单与客服沟通', 6),
    permission: all('communication-center.read'),
    windowsJumpList: { category: 'common', id: 'open-communication', order: 2 },
  },
  {
    path: '/finance-operations/referrals/programs',
    menu: finance('referral-management', '推荐主体', 0),
    permission: all('referral.read'),
  },
  {
    path: '/finance-operations/referrals/relations',
    menu: finance('referral-management', '推荐关系', 1),
    permission: all('referral.read'),
  },
  {
    path: '/finance-operations/referrals/commissions',
    menu: finance('referral-management', '首单佣金', 2),
    permission: all('settlement.read'),
  },
  {
    path: '/finance-operations/settlements/provider-labor',
    menu: finance('settlement-management', '打手劳务', 0),
    permission: all('settlement.read'),
  },
  {
    path: '/finance-operations/settlements/referral-commissions',
    menu: finance('settlement-management', '推荐佣金', 1),
    permission: all('settlement.read'),
  },
  {
    path: '/finance-operations/settlements/batches',
    menu: finance('settlement-management', '结算批次', 2),
    permission: all('settlement.read'),
    windowsJumpList: { category: 'workbench', id: 'open-settlement-batches', order: 8 },
  },
  {
    path: '/finance-operations/settlements/financial-approvals',
    menu: finance('settlement-management', '财务二审', 3),
    permission: all('financial.dual-approve'),
    windowsJumpList: { category: 'workbench', id: 'open-financial-approvals', order: 7 },
  },
  {
    path: '/finance-operations/payments/commission-plans',
    menu: finance('payment-center', '佣金方案', 0),
    permission: all('commission-rate.read'),
  },
  {
    path: '/finance-operations/payments/commission-bindings',
    menu: finance('payment-center', '打手佣金绑定', 1),
    permission: all('commission-rate.read'),
  },
  {
    path: '/finance-operations/payments/withdrawals',
    menu: finance('payment-center', '提现审批', 2),
    permission: all('withdrawal.read'),
    windowsJumpList: { category: 'workbench', id: 'open-withdrawals', order: 6 },
  },
  {
    path: '/finance-operations/payments/orders',
    menu: finance('payment-center', '支付单', 3),
    permission: all('payment.read'),
  },
  {
    path: '/finance-operations/payments/fund-transfers',
    menu: finance('payment-center', '资金划转', 4),
    permission: all('payment.read'),
  },
  {
    path: '/finance-operations/payments/ledger',
    menu: finance('payment-center', '资金流水', 5),
    permission: all('payment.read'),
  },
  {
    path: '/system-management/admin-accounts',
    menu: accounts('管理员账号', 0),
    permission: superAdminOnly,
  },
  {
    path: '/system-management/owner-accounts',
    menu: accounts('老板账号', 1),
    permission: all('user.read'),
  },
  {
    path: '/system-management/service-provider-accounts',
    menu: accounts('打手账号', 2),
    permission: all('service-provider.read'),
  },
  {
    path: '/system-management/role-permissions',
    menu: accounts('角色权限', 3),
    permission: superAdminOnly,
  },
  {
    path: '/system-management/dictionaries',
    menu: system('字典管理', 3),
    permission: any('dictionary.read', 'dictionary.manage'),
  },
  {
    path: '/system-management/audit-logs',
    menu: system('操作审计', 4),
    permission: all('audit.read'),
    windowsJumpList: { category: 'workbench', id: 'open-audit-logs', order: 11 },
  },
  {
    path: '/system-management/error-messages',
    menu: system('错误提示中心', 5),
    permission: any('error-message.read', 'error-message.manage'),
  },
  {
    path: '/system-management/notifications',
    menu: system('通知中心', 6),
    permission: any('notification-center.read', 'notification-center.publish'),
    windowsJumpList: { category: 'common', id: 'open-notifications', order: 3 },
  },
  {
    path: '/system-management/operations',
    menu: system('运维中心', 7),
    permission: any('user.read', 'system.manage'),
    windowsJumpList: { category: 'workbench', id: 'open-operations', order: 9 },
  },
  {
    path: '/system-management/configuration-domains/management',
    menu: system('配置域管理', 0, 'configuration-domains'),
    permission: { codes: CONFIGURATION_CODES, mode: 'any' },
  },
  {
    path: '/system-management/configuration-domains/history',
    menu: system('配置变更历史', 1, 'configuration-domains'),
    permission: { codes: CONFIGURATION_CODES, mode: 'any' },
  },
  {
    path: '/system-management/configuration-domains/readiness',
    menu: system('依赖就绪状态', 2, 'configuration-domains'),
    permission: all('configuration.readiness.read'),
    windowsJumpList: { category: 'workbench', id: 'open-readiness', order: 10 },
  },
  {
    path: '/system-management/configuration-domains/access',
    menu: system('可访问配置域', 3, 'configuration-domains'),
    permission: { codes: CONFIGURATION_CODES, mode: 'any' },
  },
  {
    path: '/system-management/security-configuration/api-encryption',
    menu: system('接口加密', 0, 'security-configuration'),
    permission: any('api-encryption.read', 'api-encryption.manage'),
  },
] as const satisfies readonly RouteEntry[];

export const ROUTES: readonly RouteEntry[] = ROUTE_TABLE;

export const REDIRECTS: readonly RedirectRoute[] = [
  { path: '/order-operations/dispatch-monitoring', to: '/order-operations/orders' },
  {
    path: '/order-operations/dispatch-monitoring/pending',
    to: '/order-operations/orders/views/pending',
  },
  {
    path: '/order-operations/dispatch-monitoring/anomalies',
    to: '/order-operations/orders/views/anomalies',
  },
  {
    path: '/order-operations/dispatch-monitoring/reassignment-requests',
    to: '/order-operations/orders/views/reassignment-requests',
  },
  {
    path: '/order-operations/customer-acceptance',
    to: '/order-operations/customer-acceptance/pending',
  },
  { path: '/order-operations/reviews', to: '/order-operations/reviews/list' },
  { path: '/finance-operations/referrals', to: '/finance-operations/referrals/programs' },
  { path: '/finance-operations/settlements', to: '/finance-operations/settlements/provider-labor' },
  { path: '/finance-operations/payments', to: '/finance-operations/payments/commission-plans' },
  {
    path: '/system-management/configuration-domains',
    to: '/system-management/configuration-domains/management',
  },
  {
    path: '/system-management/security-configuration',
    to: '/system-management/security-configuration/api-encryption',
  },
];

export const HOME_PATH = '/home';
export const LOGIN_PATH = '/login';

/** The route's own title: its menu or breadcrumb label. */
export function routeTitle(route: RouteEntry): string {
  return route.menu?.label ?? route.breadcrumb?.label ?? '当前页面';
}

/** Whether a route pattern (":name" segments match any one segment) matches a path exactly. */
export function matchesPath(pattern: string, path: string): boolean {
  const a = pattern.split('/');
  const b = path.split('/');
  if (a.length !== b.length) return false;
  return a.every((segment, i) =>
    segment.startsWith(':') ? (b[i] ?? '').length > 0 : segment === b[i],
  );
}

/** The route whose path matches exactly; literal routes win over parameter routes. */
export function findRoute(
  path: string,
  routes: readonly RouteEntry[] = ROUTES,
): RouteEntry | undefined {
  const exact = routes.find((route) => route.path === path);
  return exact ?? routes.find((route) => matchesPath(route.path, path));
}

/** Where a redirect route goes, applied to an address before opening it. */
export function resolveRedirect(path: string): string {
  return REDIRECTS.find((redirect) => redirect.path === path)?.to ?? path;
}

/** Every path of the route table, as written there. */
export type RoutePath = (typeof ROUTE_TABLE)[number]['path'];

/** The ":name" parameters of a path pattern. */
export type PathParams<P extends string> = P extends `${string}:${infer Name}/${infer Rest}`
  ? Name | PathParams<`/${Rest}`>
  : P extends `${string}:${infer Name}`
    ? Name
    : never;

type ParamsArgument<P extends string> = [PathParams<P>] extends [never]
  ? []
  : [params: Record<PathParams<P>, string>];

/**
 * The address of a screen, from its path in the route table with its parameters filled in
 * (URL-encoded): `pathTo('/order-operations/orders/:orderId', { orderId })`. A path that is not
 * in the table, or a missing parameter, does not compile.
 */
export function pathTo<P extends RoutePath>(pattern: P, ...[params]: ParamsArgument<P>): string {
  if (!params) return pattern;
  const values: Record<string, string> = params;
  return pattern.replace(/:([A-Za-z]+)/g, (_, name: string) =>
    encodeURIComponent(values[name] ?? ''),
  );
}

/** The tabs of a strip, in order, each with its route's path. */
export function routeTabs(strip: RouteTab['strip'], routes: readonly RouteEntry[] = ROUTES) {
  return routes
    .flatMap((route) => (route.tab?.strip === strip ? [{ ...route.tab, route }] : []))
    .sort((a, b) => a.order - b.order)
    .map(({ route, ...tab }) => ({
      ...tab,
      path: route.path,
      permission: tab.permission ?? route.permission,
    }));
}
