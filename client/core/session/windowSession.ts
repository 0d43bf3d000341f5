// What each window does with its session besides signing in: the main window's hand-over
// listeners, restore after a reload, session expiry and permission refresh.
import type { Host } from '@/core/host';
import type { AccountOperations } from './accountOperations';
import { HANDOFF_EVENTS, returnToLogin, type HandoffPayload } from './handoff';
import type { PermissionStore } from './permissions';
import { SESSION_EXPIRED_EVENT, type SessionStore } from './sessionStore';

export const PERMISSIONS_REFRESH_EVENT = 'krov:admin-permissions-refresh-requested';
export const PERMISSION_REFRESH_INTERVAL_MS = 60_000;
export const PERMISSION_REFRESH_MIN_GAP_MS = 500;
export const SESSION_EXPIRED_TEXT = '登录状态已失效，请重新登录';
export const MAIN_RELOADED_TEXT = '主窗口已重新载入，请重新登录';

export interface WindowSessionDeps<D> {
  host: Host;
  sessions: SessionStore;
  permissions: PermissionStore;
  accounts: Pick<AccountOperations, 'restoreSession'>;
  dictionaries: { prime(list: readonly D[], loadedAt: number): void; reset(): void };
  clearReadCache(): void;
  /** Background failures go to the developer console. */
  log(tag: string, error: unknown): void;
  now?: () => number;
  win?: Window;
}

/** Resets what a session brought into this window: permissions, dictionaries, read cache. */
export function forgetSessionResources<D>(deps: WindowSessionDeps<D>): void {
  deps.permissions.reset();
  deps.dictionaries.reset();
  deps.clearReadCache();
}

/**
 * Main window start-up. Returns a stop function (tests; the window itself never stops).
 */
export function startMainWindowSession<D>(deps: WindowSessionDeps<D>): () => void {
  const { host, sessions, permissions } = deps;
  const win = deps.win ?? window;
  const now = deps.now ?? Date.now;
  const stops: (() => void)[] = [];
  // Expiry is handled once per session.
  let expiryHandled = false;

  stops.push(
    host.listen<HandoffPayload<D>>(HANDOFF_EVENTS.established, (payload) => {
      deps.clearReadCache();
      deps.dictionaries.prime(payload.dictionaries ?? [], payload.loadedAt);
      permissions.setReady(payload.permissions ?? []);
      sessions.replace(payload.session);
      expiryHandled = false;
      host
        .emit(HANDOFF_EVENTS.acknowledged, payload.transferId, 'login')
        .catch((error: unknown) => deps.log('session', error));
    }),
  );
  stops.push(
    host.listen(HANDOFF_EVENTS.probe, () => {
      host
        .emit(HANDOFF_EVENTS.ready, null, 'login')
        .catch((error: unknown) => deps.log('session', error));
    }),
  );
  host
    .emit(HANDOFF_EVENTS.ready, null, 'login')
    .catch((error: unknown) => deps.log('session', error));

  // A visible main window without a session was reloaded: take the session back from the server.
  let restoring = false;
  const restoreIfReloaded = async () => {
    if (restoring || sessions.currentSession()) return;
    let visible = false;
    try {
      visible = await host.window().isVisible();
    } catch {
      visible = false;
    }
    if (!visible || sessions.currentSession()) return;
    restoring = true;
    try {
      await deps.accounts.restoreSession();
      expiryHandled = false;
      await permissions.load(true);
    } catch {
      sessions.clear(false);
      forgetSessionResources(deps);
      await returnToLogin(host, MAIN_RELOADED_TEXT).catch((error: unknown) =>
        deps.log('session', error),
      );
    } finally {
      restoring = false;
    }
  };
  void restoreIfReloaded();

  const onExpired = () => {
    if (expiryHandled) return;
    expiryHandled = true;
    forgetSessionResources(deps);
    returnToLogin(host, SESSION_EXPIRED_TEXT).catch((error: unknown) => deps.log('session', error));
  };
  win.addEventListener(SESSION_EXPIRED_EVENT, onExpired);
  stops.push(() => win.removeEventListener(SESSION_EXPIRED_EVENT, onExpired));

  // Permission refresh.
  const refresh = () => {
    if (!sessions.currentSession()) return;
    permissions.load(true).catch((error: unknown) => deps.log('permissions', error));
  };
  win.addEventListener(PERMISSIONS_REFRESH_EVENT, refresh);
  stops.push(() => win.removeEventListener(PERMISSIONS_REFRESH_EVENT, refresh));

  const timer = setInterval(() => {
    if (win.document.visibilityState === 'visible') refresh();
  }, PERMISSION_REFRESH_INTERVAL_MS);
  stops.push(() => clearInterval(timer));

  let lastForeground = Number.NEGATIVE_INFINITY;
  const onForeground = () => {
    if (win.document.visibilityState !== 'visible') return;
    const at = now();
    if (at - lastForeground < PERMISSION_REFRESH_MIN_GAP_MS) return;
    lastForeground = at;
    refresh();
    void restoreIfReloaded();
  };
  win.document.addEventListener('visibilitychange', onForeground);
  win.addEventListener('focus', onForeground);
  stops.push(() => {
    win.document.removeEventListener('visibilitychange', onForeground);
    win.removeEventListener('focus', onForeground);
  });

  return () => {
    for (const stop of stops.reverse()) stop();
  };
}

/** Sign-in window: on expiry, forget the session's resources and tell the operator. */
export function startLoginWindowSession<D>(
  deps: WindowSessionDeps<D>,
  warn: (text: string) => void,
): () => void {
  const win = deps.win ?? window;
  const onExpired = () => {
    forgetSessionResources(deps);
    warn(SESSION_EXPIRED_TEXT);
  };
  win.addEventListener(SESSION_EXPIRED_EVENT, onExpired);
  return () => win.removeEventListener(SESSION_EXPIRED_EVENT, onExpired);
}
