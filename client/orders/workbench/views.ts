// The workbench views: their tabs come from the route table.
import { allowed } from '@/core/shell/access';
import { routeTabs } from '@/core/shell/routeTable';
import type { PermissionSet } from '@/core/session';

export type WorkbenchView = 'all' | 'pending' | 'anomalies' | 'reassignment-requests';

export interface WorkbenchTab {
  view: string;
  label: string;
  path: string;
}

/** Tabs the operator may see, in their fixed order; none while permissions load. */
export function visibleTabs(permissions: PermissionSet): WorkbenchTab[] {
  return routeTabs('order-workbench')
    .filter((tab) => allowed(tab, permissions, null))
    .map(({ key, label, path }) => ({ view: key, label, path }));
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
