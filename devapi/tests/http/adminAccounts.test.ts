import { randomUUID } from 'node:crypto';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { at, startDevapi, type Devapi } from './lib/devapi';
import { sealRequest, type Bootstrap } from './lib/seal';
import { openSocket } from './lib/wss';

let api: Devapi;
let admin: string;
let adminId: number;
let roleIds: Record<string, number>;
beforeAll(async () => {
  api = await startDevapi();
  admin = (await api.login('admin@krov.local')).token;
  adminId = at(
    (await api.call('GET', '/admin/users/me', { token: admin })).json,
    'data.id',
  ) as number;
  const roles = at(
    (await api.call('GET', '/esports/v1/rbac/roles', { token: admin })).json,
    'data.roles',
  ) as { id: number; code: string }[];
  roleIds = Object.fromEntries(roles.map((r) => [r.code, r.id]));
});
afterAll(() => api.stop());

interface Account {
  id: number;
  email: string;
  status: string;
  isActive: boolean;
  registrationCompleted: boolean;
  roles: { id: number; name: string }[];
  invitationExpiresAt: string | null;
  updatedAt: string;
}
interface Issue {
  registrationToken: string;
  invitationExpiresAt: string;
  account: Account;
}

const USERS = '/esports/v1/rbac/admin-users';
const REASON = '新同事入职开通';

const call = (method: string, path: string, body?: unknown, token = admin) =>
  api.call(method, path, { token, ...(body === undefined ? {} : { body }) });

async function invite(email: string, roles = ['dispatcher']) {
  const reply = await call('POST', USERS, {
    email,
    firstname: '新',
    lastname: null,
    roleIds: roles.map((code) => roleIds[code]),
    reason: REASON,
  });
  expect(reply.status).toBe(200);
  return at(reply.json, 'data') as Issue;
}

async function account(email: string) {
  const reply = await call('GET', `${USERS}?search=${encodeURIComponent(email)}`);
  return (at(reply.json, 'data') as Account[]).find((a) => a.email === email) as Account;
}

const register = (token: string) =>
  api.call('POST', '/admin/register', {
    body: {
      registrationToken: token,
      userInfo: { firstname: '新', lastname: '同事', password: 'Newcomer2026' },
    },
  });

/** The bootstrap and the server's time (its clock runs ahead once a test advanced it). */
async function bootstrap() {
  const reply = await api.call('GET', '/admin/api-encryption/v1/bootstrap');
  return {
    bootstrap: at(reply.json, 'data') as Bootstrap,
    timestamp: Date.parse(reply.headers.get('date') ?? ''),
  };
}

/** The password reset is sealed, as the console sends it. */
async function resetPassword(target: Account, password: string) {
  const path = `${USERS}/${target.id}/reset-password`;
  const authorization = `Bearer ${admin}`;
  const sealed = await sealRequest({
    ...(await bootstrap()),
    operationId: 'admin_post_admin_esports_v1_rbac_admin_users_adminUserId_reset_password',
    method: 'POST',
    pathAndSearch: path,
    body: { password, expectedUpdatedAt: target.updatedAt, reason: '员工忘记密码' },
    authorization,
  });
  const reply = await api.call('POST', path, {
    ...(sealed.body === undefined ? {} : { rawBody: sealed.body }),
    headers: { ...sealed.headers, authorization },
  });
  return {
    status: reply.status,
    body: JSON.parse(await sealed.open(reply.status, reply.headers, reply.text)) as unknown,
  };
}

describe('admin account life', () => {
  it('invites, expires, re-issues, registers and then refuses the old token', async () => {
    const issued = await invite('life@krov.local');
    expect(issued.account).toMatchObject({
      status: 'PENDING',
      isActive: false,
      registrationCompleted: false,
    });
    const days = (Date.parse(issued.invitationExpiresAt) - Date.now()) / 86_400_000;
    expect(Math.round(days)).toBe(7);
    const stored = await api.readStore<{ token_hash: string }>(
      "SELECT token_hash FROM one_time_tokens WHERE purpose = 'INVITATION' AND user_id = ?",
      issued.account.id,
    );
    expect(stored.map((r) => r.token_hash)).not.toContain(issued.registrationToken);

    await api.call('POST', '/dev/v1/clock/advance', { body: { seconds: 8 * 86_400 } });
    // Eight days on, the super administrator signs in again.
    admin = (await api.login('admin@krov.local')).token;
    const expired = await account('life@krov.local');
    expect(expired.status).toBe('EXPIRED');
    expect(expired.invitationExpiresAt).toBe(issued.invitationExpiresAt);
    expect((await register(issued.registrationToken)).status).toBe(400);

    const again = await call('POST', `${USERS}/${expired.id}/invitation`, {
      expectedUpdatedAt: expired.updatedAt,
      reason: '邀请过期重新签发',
    });
    expect(again.status).toBe(200);
    const reissued = at(again.json, 'data') as Issue;
    expect(reissued.account.status).toBe('PENDING');
    const info = await api.call(
      'GET',
      `/admin/registration-info?registrationToken=${reissued.registrationToken}`,
    );
    expect(at(info.json, 'data.email')).toBe('life@krov.local');

    const joined = await register(reissued.registrationToken);
    expect(joined.status).toBe(200);
    const me = at(joined.json, 'data.user') as { roles: { code: string }[] };
    expect(me.roles.map((r) => r.code)).toEqual(['dispatcher']);
    expect((await account('life@krov.local')).status).toBe('ACTIVE');
    expect((await register(reissued.registrationToken)).status).toBe(400);
  });

  it('re-issue voids the old token; revoke voids the current one and leaves no end', async () => {
    const first = await invite('revoke@krov.local');
    const pending = await account('revoke@krov.local');
    const second = at(
      (
        await call('POST', `${USERS}/${pending.id}/invitation`, {
          expectedUpdatedAt: pending.updatedAt,
          reason: '令牌泄露重新签发',
        })
      ).json,
      'data',
    ) as Issue;
    expect((await register(first.registrationToken)).status).toBe(400);
    const current = await account('revoke@krov.local');
    const revoked = await call('DELETE', `${USERS}/${current.id}/invitation`, {
      expectedUpdatedAt: current.updatedAt,
      reason: '取消本次邀请',
    });
    expect(revoked.status).toBe(200);
    expect(at(revoked.json, 'data')).toMatchObject({
      status: 'EXPIRED',
      invitationExpiresAt: null,
    });
    expect((await register(second.registrationToken)).status).toBe(400);
  });

  it('refuses a stale stamp, a taken e-mail, no role and conflicting duties', async () => {
    const target = await account('dispatcher@krov.local');
    const stale = await call('PATCH', `${USERS}/${target.id}`, {
      email: target.email,
      firstname: '周',
      lastname: null,
      expectedUpdatedAt: '2020-01-01T00:00:00.000Z',
      reason: '修改显示名称',
    });
    expect([stale.status, at(stale.json, 'error.code')]).toEqual([
      409,
      'ADMIN_USER_VERSION_CONFLICT',
    ]);
    expect(at(stale.json, 'error.message')).toBeTruthy();

    const base = { firstname: '新', lastname: null, reason: REASON };
    const cases: [Record<string, unknown>, number, string][] = [
      [
        { email: 'dispatcher@krov.local', roleIds: [roleIds.dispatcher] },
        422,
        'ADMIN_USER_EMAIL_EXISTS',
      ],
      [{ email: 'norole@krov.local', roleIds: [] }, 400, 'VALIDATION_ERROR'],
      [{ email: 'bad-address', roleIds: [roleIds.dispatcher] }, 400, 'VALIDATION_ERROR'],
      [
        {
          email: 'duty@krov.local',
          roleIds: [roleIds['finance-first-approver'], roleIds['finance-second-approver']],
        },
        422,
        'ADMIN_ROLE_DUTY_CONFLICT',
      ],
    ];
    for (const [body, status, code] of cases) {
      const reply = await call('POST', USERS, { ...base, ...body });
      expect([body.email, reply.status, at(reply.json, 'error.code')]).toEqual([
        body.email,
        status,
        code,
      ]);
    }
  });

  it('disables only others, ends their sessions and sockets, and resets only active accounts', async () => {
    const me = await account('admin@krov.local');
    const self = await call('PATCH', `${USERS}/${adminId}`, {
      isActive: false,
      expectedUpdatedAt: me.updatedAt,
      reason: '尝试停用自己',
    });
    expect(self.status).toBe(403);

    const support = await api.login('support@krov.local');
    const ticket = at(
      (
        await api.call('POST', '/admin/communication-center/v1/realtime-ticket', {
          token: support.token,
          headers: { 'idempotency-key': randomUUID() },
        })
      ).json,
      'data',
    ) as { ticket: string; websocketUrl: string };
    const url = new URL(ticket.websocketUrl);
    url.searchParams.set('ticket', ticket.ticket);
    const socket = await openSocket(url.toString(), api.certificatePath);

    const target = await account('support@krov.local');
    const disabled = await call('PATCH', `${USERS}/${target.id}`, {
      isActive: false,
      expectedUpdatedAt: target.updatedAt,
      reason: '员工已离职停用',
    });
    expect(disabled.status).toBe(200);
    expect(at(disabled.json, 'data')).toMatchObject({ status: 'DISABLED', isActive: false });
    await socket.closed;
    expect((await api.call('GET', '/admin/users/me', { token: support.token })).status).toBe(401);
    const off = at(disabled.json, 'data') as Account;
    expect((await resetPassword(off, 'Support2026x')).status).toBe(409);

    const pending = (await invite('reset@krov.local')).account;
    expect((await resetPassword(pending, 'Support2026x')).status).toBe(409);

    const enabled = await call('PATCH', `${USERS}/${off.id}`, {
      isActive: true,
      expectedUpdatedAt: off.updatedAt,
      reason: '员工返岗重新启用',
    });
    expect(at(enabled.json, 'data.roles')).toEqual(target.roles);
    const fresh = await api.login('support@krov.local');
    const active = at(enabled.json, 'data') as Account;
    expect((await resetPassword(active, 'short')).status).toBe(400);
    expect((await resetPassword(active, 'Support2026x')).status).toBe(200);
    expect((await api.call('GET', '/admin/users/me', { token: fresh.token })).status).toBe(401);
  });

  it('tells the admin when its roles are replaced', async () => {
    const dispatcher = await api.login('dispatcher@krov.local');
    const ticket = at(
      (
        await api.call('POST', '/admin/communication-center/v1/realtime-ticket', {
          token: dispatcher.token,
          headers: { 'idempotency-key': randomUUID() },
        })
      ).json,
      'data',
    ) as { ticket: string; websocketUrl: string };
    const url = new URL(ticket.websocketUrl);
    url.searchParams.set('ticket', ticket.ticket);
    const socket = await openSocket(url.toString(), api.certificatePath);
    const target = await account('dispatcher@krov.local');
    const replaced = await api.call('PUT', `${USERS}/${target.id}/roles`, {
      token: admin,
      headers: { 'idempotency-key': randomUUID() },
      body: {
        roleIds: [roleIds.dispatcher, roleIds.auditor],
        expectedUpdatedAt: target.updatedAt,
        reason: '兼任只读审计',
      },
    });
    expect(replaced.status).toBe(200);
    expect(JSON.parse(await socket.nextText())).toMatchObject({
      eventType: 'admin.permissions.changed',
      data: { reason: 'ROLE_ASSIGNMENT_CHANGED' },
    });
    const mine = await api.call('GET', '/esports/v1/operators/me/permissions', {
      token: dispatcher.token,
    });
    expect(at(mine.json, 'data.permissions')).toContain('audit.read');
    socket.close();

    const last = await call('PUT', `${USERS}/${adminId}/roles`, {
      roleIds: [roleIds.auditor],
      expectedUpdatedAt: (await account('admin@krov.local')).updatedAt,
      reason: '去掉超级管理员',
    });
    expect([last.status, at(last.json, 'error.code')]).toEqual([409, 'ADMIN_LAST_SUPER_ADMIN']);
  });

  it('keeps tokens and passwords out of the audit log and is for super administrators only', async () => {
    const rows = await api.readStore<{
      module: string;
      before_summary: string | null;
      after_summary: string | null;
    }>(
      "SELECT module, before_summary, after_summary FROM audit_logs WHERE module IN ('ACCOUNT', 'RBAC')",
    );
    expect(rows.length).toBeGreaterThan(5);
    const text = JSON.stringify(rows);
    expect(text).not.toContain('Support2026x');
    expect(text).not.toMatch(/registrationToken|password_hash/);
    const dispatcher = (await api.login('dispatcher@krov.local')).token;
    expect((await call('GET', USERS, undefined, dispatcher)).status).toBe(403);
    expect((await call('POST', USERS, {}, dispatcher)).status).toBe(403);
  });
});
