// Session, account operations and permissions of this window.
export { accounts, permissionStore, sessionStore } from './singletons';
export { clearReadCache, windowQueryClient } from './readCache';
export {
  SESSION_EXPIRED_EVENT,
  SUPER_ADMIN_ROLE_CODE,
  displayName,
  isSuperAdmin,
  type AdminSession,
  type AdminUser,
} from './sessionStore';
export { has, hasAll, hasAny, type PermissionSet, type PermissionStatus } from './permissions';
export { usePermissions, useSession } from './hooks';
