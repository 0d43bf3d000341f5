import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { at, DEMO_PASSWORD, startDevapi, type Devapi } from './lib/devapi';

let api: Devapi;
beforeAll(async () => {
  api = await startDevapi();
});
afterAll(() => api.stop());

describe('sign-in and session', () => {
  it('signs in, reads the user with role codes and the permission codes', async () => {
    const { token } = await api.login('admin@krov.local');
    const me = await api.call('GET', '/admin/users/me', { token });
    expect(me.status).toBe(200);
    expect(at(me.json, 'data.email')).toBe('admin@krov.local');
    expect(at(me.json, 'data.roles.0.code')).toBe('strapi-super-admin');
    expect(me.headers.get('date')).toBeTruthy();
    expect(me.headers.get('x-request-id')).toBe(at(me.json, 'requestId'));

    const perms = await api.call('GET', '/esports/v1/operators/me/permissions', { token });
    expect(at(perms.json, 'data.permissions')).toEqual(['*']);
  });

  it('keeps the refresh session in an HttpOnly SameSite=Strict cookie, persistent only when remembered', async () => {
    const remembered = await api.call('POST', '/admin/login', {
      body: { email: 'support@krov.local', password: DEMO_PASSWORD, rememberMe: true },
    });
    const cookie = remembered.headers.get('set-cookie') ?? '';
    expect(cookie).toMatch(/HttpOnly/);
    expect(cookie).toMatch(/SameSite=Strict/);
    expect(cookie).toMatch(/Max-Age=2592000/);
    const browser = await api.call('POST', '/admin/login', {
      body: { email: 'support@krov.local', password: DEMO_PASSWORD },
    });
    expect(browser.headers.get('set-cookie')).not.toMatch(/Max-Age/);
  });

  it('renews an expired access token from the cookie and ends it on logout', async () => {
    const { token, cookie } = await api.login('dispatcher@krov.local', true);
    await api.call('POST', '/dev/v1/clock/advance', { body: { seconds: 16 * 60 } });
    const expired = await api.call('GET', '/admin/users/me', { token });
    expect(expired.status).toBe(401);
    expect(at(expired.json, 'error.code')).toBe('UNAUTHORIZED');

    const renewed = await api.call('POST', '/admin/access-token', { cookie });
    expect(renewed.status).toBe(200);
    const fresh = String(at(renewed.json, 'data.token'));
    expect((await api.call('GET', '/admin/users/me', { token: fresh })).status).toBe(200);

    const out = await api.call('POST', '/admin/logout', {
      token: fresh,
      cookie,
      body: { deviceId: 'http-test-device' },
    });
    expect(out.status).toBe(204);
    expect((await api.call('POST', '/admin/access-token', { cookie })).status).toBe(401);
    expect((await api.call('GET', '/admin/users/me', { token: fresh })).status).toBe(401);
  });

  it('answers 401 without a token and 403 with the missing codes', async () => {
    expect((await api.call('GET', '/esports/v1/dashboard/todos')).status).toBe(401);
    const { token } = await api.login('finance@krov.local');
    const denied = await api.call('GET', '/admin/communication-center/v1/capabilities', { token });
    expect(denied.status).toBe(403);
    expect(at(denied.json, 'error')).toMatchObject({
      code: 'FORBIDDEN',
      message: '当前账号没有操作权限',
      details: { required: ['communication-center.read'] },
    });
  });

  it('shows each role only the to-dos it may act on', async () => {
    const dispatcher = await api.login('dispatcher@krov.local');
    const todos = await api.call('GET', '/esports/v1/dashboard/todos', { token: dispatcher.token });
    expect(Object.keys(at(todos.json, 'data.todos') as object).sort()).toEqual([
      'pendingDispatch',
      'pendingQuotes',
      'progressRisks',
    ]);
    expect(at(todos.json, 'data.generatedAt')).toMatch(/^\d{4}-\d{2}-\d{2}T/);
    const support = await api.login('support@krov.local');
    const supportTodos = await api.call('GET', '/esports/v1/dashboard/todos', {
      token: support.token,
    });
    expect(Object.keys(at(supportTodos.json, 'data.todos') as object).sort()).toEqual([
      'activeAfterSales',
      'pendingCompletions',
    ]);
  });

  it('limits repeated failed sign-ins with 429 and Retry-After', async () => {
    for (let i = 0; i < 5; i += 1) {
      const failed = await api.call('POST', '/admin/login', {
        body: { email: 'auditor@krov.local', password: 'Wrong-password-1' },
      });
      expect(failed.status).toBe(400);
    }
    const limited = await api.call('POST', '/admin/login', {
      body: { email: 'auditor@krov.local', password: DEMO_PASSWORD },
    });
    expect(limited.status).toBe(429);
    expect(Number(limited.headers.get('retry-after'))).toBeGreaterThan(0);
  });

  it('resets a forgotten password through the one-time token in the outbox', async () => {
    const unknown = await api.call('POST', '/admin/forgot-password', {
      body: { email: 'nobody@krov.local' },
    });
    const known = await api.call('POST', '/admin/forgot-password', {
      body: { email: 'finance2@krov.local' },
    });
    expect([unknown.status, unknown.text]).toEqual([known.status, known.text]);
    const outbox = await api.call('GET', '/dev/v1/mail-outbox?recipient=finance2%40krov.local');
    const mails = at(outbox.json, 'data') as { token: string }[];
    expect(mails).toHaveLength(1);
    const token = mails[0]!.token;

    const weak = await api.call('POST', '/admin/reset-password', {
      body: { resetPasswordToken: token, password: 'short' },
    });
    expect(at(weak.json, 'error.code')).toBe('PASSWORD_POLICY_VIOLATION');
    const reset = await api.call('POST', '/admin/reset-password', {
      body: { resetPasswordToken: token, password: 'NewSecret2027' },
    });
    expect(reset.status).toBe(200);
    expect(at(reset.json, 'data.user.email')).toBe('finance2@krov.local');
    const reused = await api.call('POST', '/admin/reset-password', {
      body: { resetPasswordToken: token, password: 'NewSecret2028' },
    });
    expect(at(reused.json, 'error.code')).toBe('RESET_TOKEN_INVALID');
    const old = await api.call('POST', '/admin/login', {
      body: { email: 'finance2@krov.local', password: DEMO_PASSWORD },
    });
    expect(old.status).toBe(400);
  });

  it.each([
    ['/admin/forgot-password', { email: 'not-an-email' }],
    [
      '/admin/register-admin',
      { email: 'not-an-email', firstname: '岚', lastname: null, password: 'Welcome2026' },
    ],
  ])('%s refuses a malformed address with a clear error', async (path, body) => {
    const refused = await api.call('POST', path, { body });
    expect(refused.status).toBe(400);
    expect(at(refused.json, 'error.code')).toBe('VALIDATION_ERROR');
    expect(at(refused.json, 'error.message')).toBe('邮箱格式不正确');
  });

  it('registers an invited administrator and refuses a first administrator when one exists', async () => {
    const invite = await api.call('POST', '/dev/v1/admin-invitations', {
      body: { email: 'newcomer@krov.local', firstname: '新', roleCode: 'auditor' },
    });
    const registrationToken = String(at(invite.json, 'data.registrationToken'));
    const info = await api.call(
      'GET',
      `/admin/registration-info?registrationToken=${encodeURIComponent(registrationToken)}`,
    );
    expect(at(info.json, 'data')).toMatchObject({ email: 'newcomer@krov.local', firstname: '新' });
    const registered = await api.call('POST', '/admin/register', {
      body: {
        registrationToken,
        userInfo: { firstname: '新', lastname: '同事', password: 'Welcome2026' },
        rememberMe: false,
      },
    });
    expect(registered.status).toBe(200);
    expect(at(registered.json, 'data.user.roles.0.code')).toBe('auditor');

    const first = await api.call('POST', '/admin/register-admin', {
      body: { email: 'root@krov.local', firstname: '根', lastname: null, password: 'Welcome2026' },
    });
    expect(first.status).toBe(403);
  });
});

describe('a store seeded minimal', () => {
  it('lets the first administrator register exactly once', async () => {
    const empty = await startDevapi(['--seed=minimal']);
    try {
      const body = {
        email: ' Founder@krov.local ',
        firstname: '创始',
        lastname: null,
        password: 'Founder2026',
        rememberMe: true,
      };
      const created = await empty.call('POST', '/admin/register-admin', { body });
      expect(created.status).toBe(200);
      expect(at(created.json, 'data.user.email')).toBe('founder@krov.local');
      expect(at(created.json, 'data.user.roles.0.code')).toBe('strapi-super-admin');
      const again = await empty.call('POST', '/admin/register-admin', { body });
      expect(again.status).toBe(403);
    } finally {
      await empty.stop();
    }
  });
});
