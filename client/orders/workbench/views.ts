// The four views of the order workbench and who may see each tab.
import { hasAny, type PermissionSet } from '@/core/session';

export type WorkbenchView = 'all' | 'pending' | 'anomalies' | 'reassignment-requests';

export interface WorkbenchTab {
  view: WorkbenchView;
  label: string;
  path: string;
  codes: readonly string[];
}

export const WORKBENCH_TABS: readonly WorkbenchTab[] = [
  { view: 'all', label: '全部订单', path: '/order-operations/orders', codes: ['order.read'] },
  {
    view: 'pending',
    label: '待派单',
    path: '/order-operations/orders/views/pending',
    codes: ['assignment.manage'],
  },
  {
    view: 'anomalies',
    label: '异常监控',
    path: '/order-operations/orders/views/anomalies',
    codes: ['order.monitor'],
  },
  {
    view: 'reassignment-requests',
    label: '改派请求',
    path: '/order-operations/orders/views/reassignment-requests',
    codes: ['assignment.reassignment.manage', 'assignment.manage'],
  },
];

/** Tabs the operator may see, in their fixed order; none while permissions load. */
export function visibleTabs(permissions: PermissionSet): WorkbenchTab[] {
  if (permissions.status !== 'ready') return [];
  return WORKBENCH_TABS.filter((tab) => hasAny(permissions, tab.codes));
}

export const FOCUS_ORDER_SEARCH_INTENT = 'focus-order-search';

/**
 * Whether the navigation state carries the focus-order-search intent, as the jump list sends
 * it: { desktopOrderSearchIntent: { intent: "focus-order-search", requestId } }.
 */
export function hasFocusIntent(state: unknown): boolean {
  if (typeof state !== 'object' || state === null) return false;
  const intent: unknown = (state as Record<string, unknown>).desktopOrderSearchIntent;
  if (typeof intent !== 'object' || intent === null) return false;
  return (intent as Record<string, unknown>).intent === FOCUS_ORDER_SEARCH_INTENT;
}
