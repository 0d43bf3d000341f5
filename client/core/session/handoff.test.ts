import { afterEach, describe, expect, it, vi } from 'vitest';
import { MemoryHostHub } from '@/core/host/memoryHost';
import { HANDOFF_EVENTS, handOff, returnToLogin, type HandoffPayload } from './handoff';
import { PermissionStore } from './permissions';
import { SessionStore, type AdminSession } from './sessionStore';
import { startMainWindowSession } from './windowSession';

const session: AdminSession = { token: 't', user: { id: 42, email: 'a@krov.local' } };

function windows() {
  const hub = new MemoryHostHub();
  const login = hub.window('login', { visible: true });
  const main = hub.window('main');
  const loginSessions = new SessionStore(null);
  loginSessions.replace(session);
  const deps = {
    host: login,
    sessions: loginSessions,
    loadPermissionCodes: vi.fn(async () => ['order.read']),
    loadDictionaries: vi.fn(async () => [{ code: 'ORDER_STATUS', items: [] }]),
    now: () => 1_000,
    newTransferId: () => 'transfer-1',
  };
  return { hub, login, main, deps };
}

function startMain(hub: MemoryHostHub) {
  const host = hub.window('main');
  const sessions = new SessionStore(null);
  const permissions = new PermissionStore(async () => []);
  const dictionaries = { prime: vi.fn(), reset: vi.fn() };
  const stop = startMainWindowSession({
    host,
    sessions,
    permissions,
    accounts: { restoreSession: vi.fn(async () => session) },
    dictionaries,
    clearReadCache: vi.fn(),
    log: vi.fn(),
    win: window,
  });
  return { sessions, permissions, dictionaries, stop };
}

afterEach(() => vi.useRealTimers());

describe('hand-over', () => {
  it('delivers session, permissions and dictionaries; shows main and hides sign-in', async () => {
    const { hub, deps } = windows();
    const main = startMain(hub);
    await handOff(deps, session, new AbortController().signal);
    expect(main.sessions.currentSession()).toEqual(session);
    expect([...main.permissions.current().permissions]).toEqual(['order.read']);
    expect(main.dictionaries.prime).toHaveBeenCalledWith(
      [{ code: 'ORDER_STATUS', items: [] }],
      1_000,
    );
    expect(hub.window('main').state).toMatchObject({ visible: true, focused: true });
    expect(hub.window('login').state.visible).toBe(false);
    main.stop();
  });

  it("a main window starting after the probe completes the wait with its unasked 'ready'", async () => {
    const { hub, deps } = windows();
    const running = handOff(deps, session, new AbortController().signal);
    await Promise.resolve();
    const main = startMain(hub);
    await running;
    expect(main.sessions.currentSession()).toEqual(session);
    main.stop();
  });

  it('ignores an acknowledgement of another transfer and fails after 5000 ms, hiding main', async () => {
    vi.useFakeTimers();
    const { hub, deps, main } = windows();
    main.state.visible = true;
    main.listen(HANDOFF_EVENTS.probe, () => void main.emit(HANDOFF_EVENTS.ready, null, 'login'));
    main.listen<HandoffPayload>(HANDOFF_EVENTS.established, () => {
      void main.emit(HANDOFF_EVENTS.acknowledged, 'someone-else', 'login');
    });
    const result = handOff(deps, session, new AbortController().signal).catch((e: Error) => e);
    await vi.advanceTimersByTimeAsync(4_999);
    expect(main.state.visible).toBe(true);
    await vi.advanceTimersByTimeAsync(1);
    expect(((await result) as Error).message).toBe('主窗口会话通道尚未就绪');
    expect(main.state.visible).toBe(false);
    expect(hub.window('login').state.visible).toBe(true);
  });

  it.each([
    ['the session is gone', null, 'ADMIN_SESSION_UNAVAILABLE'],
    ['another account signed in', { token: 'x', user: { id: 7 } }, 'ADMIN_SESSION_CHANGED'],
  ])('fails when %s meanwhile', async (_name, replacement, code) => {
    const { hub, deps } = windows();
    const main = startMain(hub);
    deps.loadPermissionCodes.mockImplementationOnce(async () => {
      if (replacement) deps.sessions.replace(replacement);
      else deps.sessions.clear(false);
      return [];
    });
    await expect(handOff(deps, session, new AbortController().signal)).rejects.toMatchObject({
      code,
    });
    expect(main.sessions.currentSession()).toBeNull();
    main.stop();
  });

  it('a cancelled wait fails as REQUEST_ABORTED', async () => {
    const { deps } = windows();
    const controller = new AbortController();
    const running = handOff(deps, session, controller.signal);
    controller.abort();
    await expect(running).rejects.toMatchObject({ code: 'REQUEST_ABORTED' });
  });
});

describe('return to sign-in', () => {
  it('tells the sign-in window, shows it and hides the main window', async () => {
    const hub = new MemoryHostHub();
    const login = hub.window('login');
    const main = hub.window('main', { visible: true });
    const received: unknown[] = [];
    login.listen(HANDOFF_EVENTS.returnToLogin, (payload) => received.push(payload));
    await returnToLogin(main, '登录状态已失效，请重新登录');
    await returnToLogin(main);
    expect(received).toEqual([{ message: '登录状态已失效，请重新登录' }, {}]);
    expect(login.state).toMatchObject({ visible: true, focused: true });
    expect(main.state.visible).toBe(false);
  });
});

describe('a window that does not exist', () => {
  /** The outcome once pending work without timers has run: the error, or 'pending'. */
  async function settledAtOnce(work: Promise<unknown>): Promise<unknown> {
    const outcome = work.then(
      () => 'resolved',
      (error: unknown) => error,
    );
    await vi.advanceTimersByTimeAsync(0);
    return Promise.race([outcome, Promise.resolve('pending')]);
  }

  it.each([
    ['never created', () => undefined],
    ['closed', (hub: MemoryHostHub) => hub.window('main').window().close()],
  ])('hand-over fails at once with "主窗口尚未创建" when main was %s', async (_name, remove) => {
    vi.useFakeTimers();
    const hub = new MemoryHostHub();
    const login = hub.window('login', { visible: true });
    await remove(hub);
    const sessions = new SessionStore(null);
    sessions.replace(session);
    const deps = {
      host: login,
      sessions,
      loadPermissionCodes: vi.fn(async () => []),
      loadDictionaries: vi.fn(async () => []),
    };
    const outcome = await settledAtOnce(handOff(deps, session, new AbortController().signal));
    expect(outcome).toMatchObject({ message: '主窗口尚未创建' });
    expect(deps.loadPermissionCodes).not.toHaveBeenCalled();
    expect(login.state.visible).toBe(true);
  });

  it('return to sign-in fails at once with "登录窗口尚未创建", leaving main shown', async () => {
    vi.useFakeTimers();
    const hub = new MemoryHostHub();
    const main = hub.window('main', { visible: true });
    expect(await settledAtOnce(returnToLogin(main))).toMatchObject({ message: '登录窗口尚未创建' });
    expect(main.state.visible).toBe(true);
  });
});

describe('main window session', () => {
  it('on expiry resets its resources once and returns to sign-in with the message', async () => {
    const hub = new MemoryHostHub();
    const login = hub.window('login');
    hub.window('main', { visible: true });
    const received: unknown[] = [];
    login.listen(HANDOFF_EVENTS.returnToLogin, (payload) => received.push(payload));
    const main = startMain(hub);
    main.permissions.setReady(['a']);
    main.sessions.replace(session);
    window.dispatchEvent(new Event('krov:admin-session-expired'));
    window.dispatchEvent(new Event('krov:admin-session-expired'));
    await vi.waitFor(() => expect(received).toHaveLength(1));
    expect(received[0]).toEqual({ message: '登录状态已失效，请重新登录' });
    expect(main.permissions.current().status).toBe('idle');
    main.stop();
  });

  it('a visible main window whose session cannot be restored returns to sign-in', async () => {
    const hub = new MemoryHostHub();
    const login = hub.window('login');
    const host = hub.window('main', { visible: true });
    const received: unknown[] = [];
    login.listen(HANDOFF_EVENTS.returnToLogin, (payload) => received.push(payload));
    const sessions = new SessionStore(null);
    const stop = startMainWindowSession({
      host,
      sessions,
      permissions: new PermissionStore(async () => []),
      accounts: {
        restoreSession: vi.fn(async () => {
          throw new Error('offline');
        }),
      },
      dictionaries: { prime: vi.fn(), reset: vi.fn() },
      clearReadCache: vi.fn(),
      log: vi.fn(),
      win: window,
    });
    await vi.waitFor(() => expect(received).toEqual([{ message: '主窗口已重新载入，请重新登录' }]));
    stop();
  });

  it('permission refresh: on the 403 event, and only with a session', async () => {
    const hub = new MemoryHostHub();
    hub.window('login');
    const main = startMain(hub);
    const load = vi.spyOn(main.permissions, 'load');
    window.dispatchEvent(new Event('krov:admin-permissions-refresh-requested'));
    expect(load).not.toHaveBeenCalled();
    main.sessions.replace(session);
    window.dispatchEvent(new Event('krov:admin-permissions-refresh-requested'));
    expect(load).toHaveBeenCalledWith(true);
    main.stop();
  });

  it('permission refresh: every 60000 ms while visible, on focus at most every 500 ms', async () => {
    vi.useFakeTimers();
    let now = 10_000;
    const hub = new MemoryHostHub();
    hub.window('login');
    const host = hub.window('main');
    const sessions = new SessionStore(null);
    const permissions = new PermissionStore(async () => []);
    const stop = startMainWindowSession({
      host,
      sessions,
      permissions,
      accounts: { restoreSession: vi.fn(async () => session) },
      dictionaries: { prime: vi.fn(), reset: vi.fn() },
      clearReadCache: vi.fn(),
      log: vi.fn(),
      now: () => now,
      win: window,
    });
    sessions.replace(session);
    const load = vi.spyOn(permissions, 'load').mockResolvedValue(permissions.current());
    await vi.advanceTimersByTimeAsync(60_000);
    expect(load).toHaveBeenCalledTimes(1);
    window.dispatchEvent(new Event('focus'));
    now += 499;
    window.dispatchEvent(new Event('focus'));
    expect(load).toHaveBeenCalledTimes(2);
    now += 1;
    window.dispatchEvent(new Event('focus'));
    expect(load).toHaveBeenCalledTimes(3);
    stop();
  });
});
