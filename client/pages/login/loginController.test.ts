import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ApiError } from '@/core/api/errors';
import { MemoryHostHub } from '@/core/host/memoryHost';
import type { RememberedAccount, RememberedLogin } from '@/core/host';
import type { AdminSession } from '@/core/session/sessionStore';
import { SessionStore } from '@/core/session/sessionStore';
import { initialForm } from './initialMode';
import { LoginController, type LoginDeps } from './loginController';
import { PASSWORD_RULE_WARNING, passwordMeetsRule } from './passwordRule';
import { readRememberedAccounts, REMEMBERED_ACCOUNTS_KEY } from './rememberedAccountList';

const API = 'http://127.0.0.1:10337';
const session: AdminSession = { token: 't1', user: { id: 3, email: 'a@krov.local' } };

function deferred<T>() {
  let resolve!: (value: T) => void;
  const promise = new Promise<T>((res) => {
    resolve = res;
  });
  return { promise, resolve };
}

const flush = async () => {
  for (let i = 0; i < 5; i += 1) await Promise.resolve();
};

function setup(options: { remembered?: RememberedAccount[]; saved?: Record<string, string> } = {}) {
  const hub = new MemoryHostHub();
  const host = hub.window('login', { visible: true });
  const saved = new Map(Object.entries(options.saved ?? {}));
  hub.handle('list_remembered_accounts', () => options.remembered ?? []);
  hub.handle('read_remembered_login', ({ account }): RememberedLogin | null =>
    saved.has(account) ? { account, password: saved.get(account)! } : null,
  );
  hub.handle('save_remembered_login', ({ account, password }) => {
    saved.set(account, password);
    return null;
  });
  hub.handle('clear_remembered_login', ({ account }) => {
    saved.delete(account);
    return null;
  });
  const sessions = new SessionStore(null);
  const notify = { success: vi.fn(), warning: vi.fn(), error: vi.fn() };
  const accounts = {
    signIn: vi.fn(async () => sessions.replace(session)),
    registrationInfo: vi.fn(),
    registerInvitation: vi.fn(),
    registerFirstAdmin: vi.fn(),
    forgotPassword: vi.fn(),
    resetPassword: vi.fn(),
    restoreSession: vi.fn(async () => {
      throw new ApiError({ status: 401, code: 'HTTP_401', message: '登录状态已失效，请重新登录' });
    }),
    signOut: vi.fn(async () => sessions.clear(false)),
  };
  const handOff = vi.fn<LoginDeps['handOff']>(async () => undefined);
  const forgetResources = vi.fn();
  const deps: LoginDeps = {
    host,
    apiBaseUrl: API,
    accounts: accounts as unknown as LoginDeps['accounts'],
    sessions,
    handOff,
    forgetResources,
    notify,
    storage: localStorage,
  };
  const controller = new LoginController(deps, { phase: 'idle' });
  return { hub, controller, accounts, handOff, notify, saved, sessions, forgetResources };
}

beforeEach(() => localStorage.clear());
afterEach(() => vi.useRealTimers());

describe('initial mode from the page address', () => {
  it.each([
    ['#/login?resetPasswordToken=abc', 'reset-password', 'abc', ''],
    ['#/login?registrationToken=inv', 'invitation-token', '', 'inv'],
    ['#/login?resetPasswordToken=&registrationToken=inv', 'invitation-token', '', 'inv'],
    ['#/login?resetPasswordToken=r&registrationToken=inv', 'reset-password', 'r', ''],
    ['#/login', 'login', '', ''],
  ])('%s', (hash, mode, resetToken, invitationToken) => {
    expect(initialForm(hash)).toEqual({ mode, resetToken, invitationToken });
  });
});

describe('password rule', () => {
  it.each([
    ['Abcdefg1', true],
    ['Abcdef1', false],
    ['abcdefg1', false],
    ['ABCDEFG1', false],
    ['Abcdefgh', false],
    [`Aa1${'x'.repeat(69)}`, true],
    [`Aa1${'x'.repeat(70)}`, false],
    // 3 + 23 × 3 bytes = 72 bytes; one more CJK character goes over.
    [`Aa1${'密'.repeat(23)}`, true],
    [`Aa1${'密'.repeat(24)}`, false],
  ])('%s → %s', (password, ok) => {
    expect(passwordMeetsRule(password)).toBe(ok);
  });
});

describe('filling remembered accounts', () => {
  it('takes the first valid account with its password and keeps the expired one listed', async () => {
    const { controller, notify } = setup({
      remembered: [
        { account: 'old@krov.local', expired: true },
        { account: 'ops@krov.local', expired: false },
      ],
      saved: { 'ops@krov.local': 'Secret123' },
    });
    await controller.fillRemembered();
    const state = controller.getState();
    expect(state).toMatchObject({
      account: 'ops@krov.local',
      password: 'Secret123',
      remember: true,
    });
    expect(state.remembered).toEqual([
      { account: 'old@krov.local', expired: true },
      { account: 'ops@krov.local', expired: false },
    ]);
    expect(notify.warning).not.toHaveBeenCalled();
    expect(readRememberedAccounts(API)).toEqual(['old@krov.local', 'ops@krov.local']);
  });

  it('a single expired account fills only the account and warns', async () => {
    const { controller, notify, hub } = setup({
      remembered: [{ account: 'old@krov.local', expired: true }],
    });
    await controller.fillRemembered();
    expect(controller.getState()).toMatchObject({
      account: 'old@krov.local',
      password: '',
      remember: false,
    });
    expect(notify.warning).toHaveBeenCalledWith('old@krov.local 的已保存密码已过期，请重新输入');
    expect(hub.calls.map((c) => c.command)).not.toContain('read_remembered_login');
  });

  it('typing while a remembered password is read keeps the typed text', async () => {
    const { controller, hub } = setup({
      remembered: [{ account: 'ops@krov.local', expired: false }],
    });
    const late = deferred<RememberedLogin | null>();
    hub.handle('read_remembered_login', () => late.promise);
    const filling = controller.fillRemembered();
    await flush();
    controller.editAccount('typed@krov.local');
    controller.editPassword('mine');
    late.resolve({ account: 'ops@krov.local', password: 'LateSecret1' });
    await filling;
    expect(controller.getState()).toMatchObject({
      account: 'typed@krov.local',
      password: 'mine',
      remember: false,
    });
  });

  it('a failing host empties the fields and asks for manual input', async () => {
    const { controller, hub, notify } = setup();
    hub.handle('list_remembered_accounts', () => Promise.reject('凭据库不可用'));
    await controller.fillRemembered();
    expect(controller.getState()).toMatchObject({ account: '', remembered: [] });
    expect(notify.warning).toHaveBeenCalledWith('无法读取系统保存的登录信息，请手动输入');
  });

  it('ignores unreadable stored account lists', async () => {
    localStorage.setItem(REMEMBERED_ACCOUNTS_KEY, '{"not":"a list"}');
    const { controller, hub } = setup();
    await controller.fillRemembered();
    expect(hub.calls[0]?.args).toEqual({ apiBaseUrl: API, accounts: [] });
  });
});

describe('signing in', () => {
  const typed = (controller: LoginController, remember: boolean) => {
    controller.editAccount(' ops@krov.local ');
    controller.editPassword('Secret123');
    controller.setRemember(remember);
  };

  it('unticked: clears the saved password but keeps the account in the list', async () => {
    const { controller, saved, accounts, handOff } = setup();
    localStorage.setItem(
      REMEMBERED_ACCOUNTS_KEY,
      JSON.stringify([{ apiBaseUrl: API, account: 'ops@krov.local' }]),
    );
    saved.set(' ops@krov.local ', 'Old12345');
    typed(controller, false);
    await controller.submit();
    expect(accounts.signIn).toHaveBeenCalledWith('ops@krov.local', 'Secret123', false);
    expect(saved.size).toBe(0);
    expect(readRememberedAccounts(API)).toEqual(['ops@krov.local']);
    expect(handOff).toHaveBeenCalledTimes(1);
    expect(controller.getState().password).toBe('');
  });

  it('ticked: saves the password and puts the account first', async () => {
    const { controller, saved } = setup();
    localStorage.setItem(
      REMEMBERED_ACCOUNTS_KEY,
      JSON.stringify([{ apiBaseUrl: API, account: 'first@krov.local' }]),
    );
    typed(controller, true);
    await controller.submit();
    expect(saved.get(' ops@krov.local ')).toBe('Secret123');
    expect(readRememberedAccounts(API)).toEqual(['ops@krov.local', 'first@krov.local']);
  });

  it('a failed save still completes the hand-over and warns', async () => {
    const { controller, hub, handOff, notify } = setup();
    hub.handle('save_remembered_login', () => Promise.reject('无法保存登录信息: locked'));
    typed(controller, true);
    await controller.submit();
    expect(handOff).toHaveBeenCalledTimes(1);
    expect(notify.warning).toHaveBeenCalledWith('登录成功，但本地登录信息更新失败');
    expect(controller.getState().busy).toBe(false);
  });

  it('wrong credentials empty the password and show the error', async () => {
    const { controller, accounts, notify, handOff } = setup();
    accounts.signIn.mockRejectedValueOnce(
      new ApiError({ status: 401, code: 'LOGIN_FAILED', message: '账号或密码错误' }),
    );
    typed(controller, false);
    await controller.submit();
    expect(notify.error).toHaveBeenCalledWith('账号或密码错误');
    expect(controller.getState()).toMatchObject({ password: '', phase: 'idle', busy: false });
    expect(handOff).not.toHaveBeenCalled();
  });

  it('a non-API failure shows the fixed text', async () => {
    const { controller, accounts, notify } = setup();
    accounts.signIn.mockRejectedValueOnce(new TypeError('boom'));
    typed(controller, false);
    await controller.submit();
    expect(notify.error).toHaveBeenCalledWith('暂时无法进入管理后台，请稍后重试');
    expect(controller.getState().password).toBe('Secret123');
  });

  it('a hand-over failing with a network error keeps the session; "重新加载" retries only it', async () => {
    const { controller, accounts, handOff, sessions } = setup();
    handOff.mockRejectedValueOnce(
      new ApiError({
        status: 0,
        code: 'NETWORK_ERROR',
        message: '无法连接 Admin 后台服务，请检查服务状态',
      }),
    );
    typed(controller, false);
    await controller.submit();
    expect(controller.getState()).toMatchObject({
      phase: 'load-error',
      loadError: { message: '无法连接 Admin 后台服务，请检查服务状态', retry: 'resources' },
    });
    expect(sessions.currentSession()).not.toBeNull();
    await controller.retry();
    expect(handOff).toHaveBeenCalledTimes(2);
    expect(accounts.signIn).toHaveBeenCalledTimes(1);
    expect(accounts.restoreSession).not.toHaveBeenCalled();
  });

  it('a hand-over refused with 401 drops the session and warns', async () => {
    const { controller, handOff, sessions, notify, forgetResources } = setup();
    handOff.mockRejectedValueOnce(
      new ApiError({
        status: 401,
        code: 'ADMIN_SESSION_UNAVAILABLE',
        message: '登录状态已失效，请重新登录',
      }),
    );
    typed(controller, false);
    await controller.submit();
    expect(sessions.currentSession()).toBeNull();
    expect(forgetResources).toHaveBeenCalled();
    expect(controller.getState().phase).toBe('idle');
    expect(notify.warning).toHaveBeenCalledWith('登录状态已失效，请重新登录');
  });

  it('is not submitted while a required field is empty', async () => {
    const { controller, accounts } = setup();
    controller.editAccount('ops@krov.local');
    await controller.submit();
    expect(accounts.signIn).not.toHaveBeenCalled();
  });
});

describe('registration and reset forms', () => {
  it.each([
    ['Secret123', 'Secret124', '两次输入的密码不一致'],
    ['secret12', 'secret12', PASSWORD_RULE_WARNING],
  ])('checks the new password (%s / %s)', async (password, repeat, warning) => {
    const { controller, accounts, notify } = setup();
    controller.goTo('first-admin');
    controller.editAccount('root@krov.local');
    controller.setField('firstname', '岚');
    controller.setField('newPassword', password);
    controller.setField('repeatPassword', repeat);
    await controller.submit();
    expect(notify.warning).toHaveBeenCalledWith(warning);
    expect(accounts.registerFirstAdmin).not.toHaveBeenCalled();
  });

  it('a reset without a session returns to the sign-in form', async () => {
    const { controller, accounts, notify, handOff } = setup();
    accounts.resetPassword.mockResolvedValueOnce(null);
    controller.goTo('reset-password');
    controller.setField('resetToken', ' tok ');
    controller.setField('newPassword', 'Secret123');
    controller.setField('repeatPassword', 'Secret123');
    await controller.submit();
    expect(accounts.resetPassword).toHaveBeenCalledWith('tok', 'Secret123');
    expect(controller.getState()).toMatchObject({ mode: 'login', newPassword: '', busy: false });
    expect(notify.success).toHaveBeenCalledWith('密码已重置，请使用新密码登录');
    expect(handOff).not.toHaveBeenCalled();
  });

  it('a blank reset token is refused with its warning', async () => {
    const { controller, accounts, notify } = setup();
    controller.goTo('reset-password');
    controller.setField('resetToken', '   ');
    controller.setField('newPassword', 'Secret123');
    controller.setField('repeatPassword', 'Secret123');
    await controller.submit();
    expect(notify.warning).toHaveBeenCalledWith('请填写密码重置令牌');
    expect(accounts.resetPassword).not.toHaveBeenCalled();
  });

  it('an invitation check fills the profile form', async () => {
    const { controller, accounts, notify } = setup();
    accounts.registrationInfo.mockResolvedValueOnce({
      email: 'new@krov.local',
      firstname: '小',
      lastname: '岚',
    });
    controller.goTo('invitation-token');
    controller.setField('invitationToken', ' inv-1 ');
    await controller.submit();
    expect(accounts.registrationInfo).toHaveBeenCalledWith('inv-1');
    expect(controller.getState()).toMatchObject({
      mode: 'invitation-register',
      firstname: '小',
      lastname: '岚',
      invitationToken: 'inv-1',
    });
    expect(notify.success).toHaveBeenCalledWith('邀请验证通过，请设置管理员资料');
  });
});

describe('return to sign-in', () => {
  it('clears the session, resets the form and shows the message', async () => {
    const { controller, sessions, notify } = setup();
    sessions.replace(session);
    controller.goTo('forgot-password');
    controller.returnedToLogin('登录状态已失效，请重新登录');
    await flush();
    expect(sessions.currentSession()).toBeNull();
    expect(controller.getState()).toMatchObject({ mode: 'login', phase: 'idle', busy: false });
    expect(notify.warning).toHaveBeenCalledWith('登录状态已失效，请重新登录');
  });
});
