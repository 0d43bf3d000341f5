import { hasAll, hasAny, type PermissionSet } from '@/core/session/permissions';
import { isSuperAdmin, type AdminUser } from '@/core/session/sessionStore';
import type { RouteEntry } from './routeTable';

/** Whether the operator may open a route. */
export function allowed(
  route: Pick<RouteEntry, 'permission'>,
  permissions: PermissionSet,
  user: AdminUser | null | undefined,
): boolean {
  const rule = route.permission;
  if (rule?.superAdminOnly && !isSuperAdmin(user)) return false;
  if (!rule || rule.codes.length === 0) return true;
  if (permissions.status !== 'ready') return false;
  return rule.mode === 'any' ? hasAny(permissions, rule.codes) : hasAll(permissions, rule.codes);
}
