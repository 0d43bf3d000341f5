import { describe, expect, it, vi } from 'vitest';
import { ApiError } from '@/core/api/errors';
import { AccountOperations, type AdminCall, type SessionOperationKey } from './accountOperations';
import { SessionStore } from './sessionStore';

const me = { id: 5, email: 'ops@krov.local', roles: [{ code: 'dispatcher' }] };

/** A fake Admin API: one reply (or failure) per operation key. */
function api(replies: Partial<Record<SessionOperationKey, unknown>>) {
  const call = vi.fn<AdminCall>(async (key) => {
    const reply = replies[key];
    if (reply instanceof Error) throw reply;
    return reply;
  });
  const sessions = new SessionStore(null);
  return { call, sessions, accounts: new AccountOperations(call, sessions, () => 'device-1') };
}

const refused = (status: number) =>
  new ApiError({ status, code: `HTTP_${status}`, message: '请求参数不正确' });

describe('account operations', () => {
  it('signs in: sends the device id, stores the token and the user from /users/me', async () => {
    const { accounts, call, sessions } = api({
      login: { data: { token: 'tok', user: { id: 5 } } },
      user: { data: me },
    });
    const session = await accounts.signIn('ops@krov.local', 'pw', true);
    expect(session).toEqual({ token: 'tok', user: me });
    expect(sessions.currentSession()).toEqual({ token: 'tok', user: me });
    expect(call).toHaveBeenCalledWith('login', {
      auth: false,
      body: { email: 'ops@krov.local', password: 'pw', deviceId: 'device-1', rememberMe: true },
    });
  });

  it('takes accessToken when token is absent', async () => {
    const { accounts } = api({
      login: { data: { accessToken: 'tok2', user: { id: 5 } } },
      user: { data: me },
    });
    expect((await accounts.signIn('a', 'b')).token).toBe('tok2');
  });

  it.each([
    [refused(400), 'LOGIN_FAILED', '账号或密码错误'],
    [refused(401), 'LOGIN_FAILED', '账号或密码错误'],
    [
      new ApiError({ status: 429, code: 'RATE_LIMITED', message: '请求过于频繁，请稍后重试' }),
      'RATE_LIMITED',
      '请求过于频繁，请稍后重试',
    ],
  ])('maps a refused sign-in (%#)', async (error, code, message) => {
    const { accounts } = api({ login: error });
    await expect(accounts.signIn('a', 'b')).rejects.toMatchObject({ code, message });
  });

  it.each([
    ['sign-in', (a: AccountOperations) => a.signIn('a', 'b'), 'login', 'LOGIN_RESPONSE_INVALID'],
    [
      'registration',
      (a: AccountOperations) => a.registerFirstAdmin('a', 'b', '', 'c', false),
      'registerFirstAdmin',
      'REGISTRATION_RESPONSE_INVALID',
    ],
  ] as const)('a %s reply without token or user fails with 502', async (_name, run, key, code) => {
    const { accounts, sessions } = api({ [key]: { data: { user: { id: 1 } } } });
    await expect(run(accounts)).rejects.toMatchObject({ status: 502, code });
    expect(sessions.currentSession()).toBeNull();
  });

  it('a failing /users/me after sign-in leaves no session', async () => {
    const { accounts, sessions } = api({
      login: { data: { token: 'tok', user: { id: 5 } } },
      user: refused(500),
    });
    await expect(accounts.signIn('a', 'b')).rejects.toBeInstanceOf(ApiError);
    expect(sessions.currentSession()).toBeNull();
  });

  it('sign-out with the server unreachable still clears the local session', async () => {
    const { accounts, sessions } = api({
      logout: new ApiError({ status: 0, code: 'NETWORK_ERROR', message: 'x' }),
    });
    sessions.replace({ token: 't', user: me });
    await expect(accounts.signOut()).rejects.toBeInstanceOf(ApiError);
    expect(sessions.currentSession()).toBeNull();
  });

  it('a reset reply without token leaves the operator signed out', async () => {
    const { accounts, sessions, call } = api({ resetPassword: { data: { ok: true } } });
    expect(await accounts.resetPassword(' tok ', 'Secret123')).toBeNull();
    expect(sessions.currentSession()).toBeNull();
    expect(call).toHaveBeenCalledWith('resetPassword', {
      auth: false,
      retryOnUnauthorized: false,
      body: { resetPasswordToken: 'tok', password: 'Secret123' },
    });
  });

  it('restores a session with the renewed token sent explicitly', async () => {
    const { accounts, call, sessions } = api({
      accessToken: { data: { token: 'fresh' } },
      user: { data: me },
    });
    await accounts.restoreSession();
    expect(call).toHaveBeenLastCalledWith('user', {
      auth: false,
      retryOnUnauthorized: false,
      headers: { Authorization: 'Bearer fresh' },
    });
    expect(sessions.currentSession()).toEqual({ token: 'fresh', user: me });
  });

  it.each([
    [{ data: ['a', 'b'] }, ['a', 'b']],
    [{ data: { permissions: ['c'] } }, ['c']],
    [{ data: null }, []],
  ])('reads permission codes from %j', async (reply, codes) => {
    const { accounts } = api({ permissions: reply });
    expect(await accounts.loadPermissions()).toEqual(codes);
  });

  it('sends an empty last name of a registration as null', async () => {
    const { accounts, call } = api({
      registerInvitation: { data: { token: 't', user: { id: 9 } } },
      user: { data: me },
    });
    await accounts.registerInvitation('inv', '小岚', '  ', 'Secret123', false);
    expect(call.mock.calls[0]?.[1].body).toEqual({
      registrationToken: 'inv',
      userInfo: { firstname: '小岚', lastname: null, password: 'Secret123' },
      deviceId: 'device-1',
      rememberMe: false,
    });
  });
});
