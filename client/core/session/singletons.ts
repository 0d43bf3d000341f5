// The window's session singletons, bound to the request pipeline.
import { request } from '@/core/api/request';
import { AccountOperations, type AdminCall } from './accountOperations';
import { deviceId } from './deviceId';
import { PermissionStore } from './permissions';
import { sessionStore } from './sessionStore';

const adminCall: AdminCall = (key, options) => request(key, { encryption: 'auto', ...options });

export const accounts = new AccountOperations(adminCall, sessionStore, () => deviceId());

/** The operator's permission codes in this window. */
export const permissionStore = new PermissionStore(() => accounts.loadPermissions());

export { sessionStore };
