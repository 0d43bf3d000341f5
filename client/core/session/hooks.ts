import { useEffect, useSyncExternalStore } from 'react';
import type { PermissionSet, PermissionStore } from './permissions';
import type { AdminSession, SessionStore } from './sessionStore';
import { permissionStore, sessionStore } from './singletons';

export function useSessionOf(store: SessionStore): AdminSession | null {
  return useSyncExternalStore(
    (notify) => store.subscribe(notify),
    () => store.currentSession(),
  );
}

/** The permission set; reading it while nothing was loaded starts a load. */
export function usePermissionsOf(
  store: PermissionStore,
  sessions: SessionStore = sessionStore,
): PermissionSet {
  const set = useSyncExternalStore(
    (notify) => store.subscribe(notify),
    () => store.current(),
  );
  useEffect(() => {
    if (set.status === 'idle' && sessions.currentSession()) store.load().catch(() => undefined);
  }, [set.status, store, sessions]);
  return set;
}

export const useSession = () => useSessionOf(sessionStore);
export const usePermissions = () => usePermissionsOf(permissionStore);
