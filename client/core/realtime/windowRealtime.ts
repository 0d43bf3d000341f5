// The main window's one realtime channel, bound to the Admin API, the session, the permission
// set, the read cache and the window's online and focus signals.
import { request } from '@/core/api/request';
import { createThrottledDiagnostic } from '@/core/diagnostics';
import { getHost } from '@/core/host';
import { has } from '@/core/session/permissions';
import { windowQueryClient } from '@/core/session/readCache';
import { accounts, permissionStore, sessionStore } from '@/core/session/singletons';
import { serverNow } from '@/core/time/clock';
import { installCacheHandoff } from './cacheHandoff';
import { browserSocketFactory, type Scheduler } from './client';
import { RealtimeLifecycle } from './lifecycle';
import { DIAGNOSTIC_INTERVAL_MS, DIAGNOSTIC_TAG, RealtimeManager } from './manager';

export interface WindowRealtime {
  readonly manager: RealtimeManager;
  readonly lifecycle: RealtimeLifecycle;
}

const windowScheduler: Scheduler = {
  setTimeout: (callback, ms) => window.setTimeout(callback, ms),
  clearTimeout: (handle) => window.clearTimeout(handle as number),
};

const localNow = () => performance.now();
const report = createThrottledDiagnostic(DIAGNOSTIC_TAG, DIAGNOSTIC_INTERVAL_MS, localNow);

function dataOf(envelope: unknown): unknown {
  return envelope !== null && typeof envelope === 'object'
    ? (envelope as { data?: unknown }).data
    : undefined;
}

function reloadPermissions(): void {
  if (!sessionStore.currentSession()) return;
  permissionStore.load(true).catch((error: unknown) => report('permissions-reload', error));
}

/**
 * A role change also re-reads the user, whose roles decide the super-administrator-only routes.
 */
function reloadAccess(): void {
  reloadPermissions();
  if (!sessionStore.currentSession()) return;
  accounts.loadMe().catch((error: unknown) => report('user-reload', error));
}

let instance: WindowRealtime | null = null;

/** The window's channel and lifecycle, created on first use. */
export function windowRealtime(): WindowRealtime {
  if (instance) return instance;
  const manager = new RealtimeManager({
    requestTicket: async (signal) =>
      dataOf(await request('communicationRealtimeTicket', { encryption: 'auto', signal })),
    openSocket: browserSocketFactory(),
    scheduler: windowScheduler,
    random: Math.random,
    now: serverNow,
    localNow,
    accessRevoked: reloadPermissions,
    report,
  });
  const lifecycle = new RealtimeLifecycle({
    manager,
    readCapabilities: async () =>
      dataOf(await request('communicationCapabilities', { encryption: 'auto' })),
    // No permission reload on focus here: the window session already does that.
    scheduler: windowScheduler,
    localNow,
  });
  instance = { manager, lifecycle };
  return instance;
}

function currentAccess() {
  const session = sessionStore.currentSession();
  const set = permissionStore.current();
  const userId = session?.user.id;
  return {
    userId: userId === undefined || userId === null ? null : String(userId),
    permissionStatus: set.status,
    permissions: {
      communication: has(set, 'communication-center.read'),
      inbox: has(set, 'notification-center.read'),
      announcements:
        has(set, 'notification-center.read') || has(set, 'notification-center.publish'),
    },
  };
}

/**
 * Runs the channel in the main window until the returned function is called; the sign-in window
 * never runs it. Leaving the session stops the client and resets its store.
 */
export function startWindowRealtime(realtime: WindowRealtime = windowRealtime()): () => void {
  if (getHost().label !== 'main') return () => {};
  const { manager, lifecycle } = realtime;
  const update = () => lifecycle.update(currentAccess());
  const stopSession = sessionStore.subscribe(update);
  const stopPermissions = permissionStore.subscribe(update);
  const stopPermissionEvents = manager.subscribeEvent(['admin.permissions.changed'], reloadAccess);
  const stopHandoff = installCacheHandoff({
    manager,
    queryClient: windowQueryClient(),
    scheduler: windowScheduler,
    report,
  });
  const online = () => lifecycle.setOnline(true);
  const offline = () => lifecycle.setOnline(false);
  const focus = () => lifecycle.foreground();
  const visibility = () => {
    if (document.visibilityState === 'visible') lifecycle.foreground();
  };
  window.addEventListener('online', online);
  window.addEventListener('offline', offline);
  window.addEventListener('focus', focus);
  document.addEventListener('visibilitychange', visibility);
  lifecycle.setOnline(navigator.onLine);
  update();
  return () => {
    window.removeEventListener('online', online);
    window.removeEventListener('offline', offline);
    window.removeEventListener('focus', focus);
    document.removeEventListener('visibilitychange', visibility);
    stopSession();
    stopPermissions();
    stopPermissionEvents();
    stopHandoff();
    lifecycle.update({ ...currentAccess(), userId: null });
  };
}
