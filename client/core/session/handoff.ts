// Handing the session from the sign-in window to the main window, and back.
import { ApiError } from '@/core/api/errors';
import type { Host, WindowControl } from '@/core/host';
import type { AdminSession, SessionStore } from './sessionStore';

export const HANDOFF_EVENTS = {
  probe: 'krov:admin-session-bridge-probe',
  ready: 'krov:admin-session-bridge-ready',
  established: 'krov:admin-session-established',
  acknowledged: 'krov:admin-session-established-ack',
  returnToLogin: 'krov:return-to-login',
} as const;

export const HANDOFF_WAIT_MS = 5000;

export interface HandoffPayload<D = unknown> {
  session: AdminSession;
  permissions: string[];
  dictionaries: D[];
  loadedAt: number;
  transferId: string;
}

export interface ReturnToLoginPayload {
  message?: string;
}

export const abortedError = () =>
  new ApiError({ status: 0, code: 'REQUEST_ABORTED', message: '请求已取消' });

/** The window by label, asked of the host; fails at once with `missing` when it does not exist. */
async function windowOf(host: Host, label: string, missing: string): Promise<WindowControl> {
  const control = await host.findWindow(label);
  if (!control) throw new Error(missing);
  return control;
}

/** Listens first, so an answer sent right after our own event cannot be missed. */
function waitFor<T>(
  host: Host,
  event: string,
  accept: (payload: T) => boolean,
  signal: AbortSignal,
  timeoutMs: number,
): Promise<void> {
  return new Promise<void>((resolve, reject) => {
    if (signal.aborted) {
      reject(abortedError());
      return;
    }
    const finish = (error?: Error) => {
      unlisten();
      clearTimeout(timer);
      signal.removeEventListener('abort', onAbort);
      if (error) reject(error);
      else resolve();
    };
    const onAbort = () => finish(abortedError());
    const unlisten = host.listen<T>(event, (payload) => {
      if (accept(payload)) finish();
    });
    const timer = setTimeout(() => finish(new Error('主窗口会话通道尚未就绪')), timeoutMs);
    signal.addEventListener('abort', onAbort);
  });
}

export interface HandoffDeps<D> {
  host: Host;
  sessions: SessionStore;
  loadPermissionCodes(): Promise<string[]>;
  loadDictionaries(): Promise<D[]>;
  now?: () => number;
  newTransferId?: () => string;
  waitMs?: number;
}

/** Sign-in window: hands the session to the main window, shows it and hides this window. */
export async function handOff<D>(
  deps: HandoffDeps<D>,
  session: AdminSession,
  signal: AbortSignal,
): Promise<void> {
  const { host, sessions } = deps;
  const waitMs = deps.waitMs ?? HANDOFF_WAIT_MS;
  const main = await windowOf(host, 'main', '主窗口尚未创建');
  try {
    const ready = waitFor(host, HANDOFF_EVENTS.ready, () => true, signal, waitMs);
    ready.catch(() => undefined);
    await host.emit(HANDOFF_EVENTS.probe, null, 'main');
    await ready;

    const [permissions, dictionaries] = await Promise.all([
      deps.loadPermissionCodes(),
      deps.loadDictionaries(),
    ]);
    if (signal.aborted) throw abortedError();
    const current = sessions.currentSession();
    if (!current) {
      throw new ApiError({
        status: 401,
        code: 'ADMIN_SESSION_UNAVAILABLE',
        message: '登录状态已失效，请重新登录',
      });
    }
    if (String(current.user.id) !== String(session.user.id)) {
      throw new ApiError({
        status: 0,
        code: 'ADMIN_SESSION_CHANGED',
        message: '登录账号已发生变化，请重试',
      });
    }

    const payload: HandoffPayload<D> = {
      session: current,
      permissions,
      dictionaries,
      loadedAt: (deps.now ?? Date.now)(),
      transferId: (deps.newTransferId ?? (() => crypto.randomUUID()))(),
    };
    const acknowledged = waitFor<unknown>(
      host,
      HANDOFF_EVENTS.acknowledged,
      (id) => id === payload.transferId,
      signal,
      waitMs,
    );
    acknowledged.catch(() => undefined);
    await host.emit(HANDOFF_EVENTS.established, payload, 'main');
    await acknowledged;

    await main.show();
    await main.setFocus();
    await host.window().hide();
  } catch (error) {
    await main.hide().catch(() => undefined);
    throw error;
  }
}

/** Main window: shows the sign-in window (with an optional warning) and hides this one. */
export async function returnToLogin(host: Host, message?: string): Promise<void> {
  const login = await windowOf(host, 'login', '登录窗口尚未创建');
  const payload: ReturnToLoginPayload = message === undefined ? {} : { message };
  await host.emit(HANDOFF_EVENTS.returnToLogin, payload, 'login');
  await login.center();
  await login.show();
  await host.window().hide();
  await login.setFocus();
}
