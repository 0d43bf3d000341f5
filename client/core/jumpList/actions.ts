// Taskbar jump-list actions: their names, the payloads that carry them and the access rule of
// the screen each one opens.
import type { PendingWindowsJumpListAction } from '@/core/host';
import { ALL_PERMISSIONS, type PermissionSet } from '@/core/session/permissions';
import type { RouteEntry } from '@/core/shell/routeTable';

export const JUMP_LIST_ACTIONS = [
  'open-home',
  'search-orders',
  'open-communication',
  'open-notifications',
  'open-order-anomalies',
  'open-pending-dispatch',
  'open-acceptance',
  'open-quotes',
  'open-after-sales',
  'open-reassignment-requests',
  'open-withdrawals',
  'open-financial-approvals',
  'open-settlement-batches',
  'open-operations',
  'open-readiness',
  'open-audit-logs',
] as const;

export type JumpListAction = (typeof JUMP_LIST_ACTIONS)[number];

export const JUMP_LIST_QUEUED_EVENT = 'krov:windows-jump-list-action-queued';
export const MAX_WORKBENCH_TASKS = 3;

const KNOWN: ReadonlySet<string> = new Set(JUMP_LIST_ACTIONS);

export function isJumpListAction(value: unknown): value is JumpListAction {
  return typeof value === 'string' && KNOWN.has(value);
}

export interface QueuedAction {
  readonly id: string;
  readonly action: JumpListAction;
}

/** An object with `id` of 1 to 32 decimal digits and a known `action`, else null. */
export function parseQueuedAction(value: unknown): QueuedAction | null {
  if (value === null || typeof value !== 'object') return null;
  const { id, action } = value as Partial<PendingWindowsJumpListAction>;
  if (typeof id !== 'string' || !/^\d{1,32}$/.test(id) || !isJumpListAction(action)) return null;
  return { id, action };
}

export type JumpListRoute = RouteEntry & {
  windowsJumpList: NonNullable<RouteEntry['windowsJumpList']>;
};

export function jumpListRoutes(routes: readonly RouteEntry[]): JumpListRoute[] {
  return routes.filter((route): route is JumpListRoute => route.windowsJumpList !== undefined);
}

/**
 * The rule of a jump-list entry: its override codes (all of them) when it has some, else the
 * route's rule. Super-admin-only entries need "*"; "*" passes everything.
 */
export function passesJumpListRule(route: JumpListRoute, set: PermissionSet): boolean {
  const codes = set.permissions;
  if (codes.has(ALL_PERMISSIONS)) return true;
  const override = route.windowsJumpList.permissionOverride;
  const rule = override ? { codes: override.codes, mode: 'all' as const } : route.permission;
  if (!rule) return true;
  if ('superAdminOnly' in rule && rule.superAdminOnly) return false;
  return rule.mode === 'any'
    ? rule.codes.some((code) => codes.has(code))
    : rule.codes.every((code) => codes.has(code));
}

/** Common entries the operator passes, then the first three workbench entries, by order. */
export function wantedTasks(routes: readonly RouteEntry[], set: PermissionSet): JumpListAction[] {
  const passing = jumpListRoutes(routes)
    .filter((route) => passesJumpListRule(route, set))
    .sort((a, b) => a.windowsJumpList.order - b.windowsJumpList.order);
  const ids = (category: 'common' | 'workbench') =>
    passing
      .filter((route) => route.windowsJumpList.category === category)
      .map((route) => route.windowsJumpList.id)
      .filter(isJumpListAction);
  const list = [...ids('common'), ...ids('workbench').slice(0, MAX_WORKBENCH_TASKS)];
  return [...new Set(list)];
}
