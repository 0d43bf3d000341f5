import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { at, DEMO_PASSWORD, startDevapi, type Devapi } from './lib/devapi';
import { openSocket } from './lib/wss';

let api: Devapi;
let admin: string;
beforeAll(async () => {
  api = await startDevapi();
  admin = (await api.login('admin@krov.local')).token;
});
afterAll(() => api.stop());

interface Role {
  id: number;
  code: string;
  name: string;
  kind: string;
  permissionKeys: string[];
  editable: boolean;
  deletable: boolean;
  usersCount: number;
  updatedAt: string;
}

const ROLES = '/esports/v1/rbac/roles';
const key = () => ({ 'idempotency-key': crypto.randomUUID() });

async function roles(token = admin) {
  const reply = await api.call('GET', ROLES, { token });
  expect(reply.status).toBe(200);
  return at(reply.json, 'data.roles') as Role[];
}

const create = (body: Record<string, unknown>) =>
  api.call('POST', ROLES, {
    token: admin,
    headers: key(),
    body: { description: null, recommendedRoleCodes: [], reason: '管理端创建自定义岗位', ...body },
  });

const update = (role: Role, body: Record<string, unknown>, expectedUpdatedAt = role.updatedAt) =>
  api.call('PATCH', `${ROLES}/${role.id}`, {
    token: admin,
    headers: key(),
    body: {
      name: role.name,
      description: null,
      recommendedRoleCodes: [],
      permissionKeys: role.permissionKeys,
      expectedUpdatedAt,
      reason: '管理端更新自定义岗位',
      ...body,
    },
  });

describe('roles and the permission catalogue', () => {
  it('lists every kind with its flags; the super administrator holds the whole catalogue', async () => {
    const catalogue = at(
      (await api.call('GET', '/esports/v1/rbac/permissions', { token: admin })).json,
      'data.permissions',
    ) as { key: string; available: boolean }[];
    const list = await roles();
    const superAdmin = list.find((r) => r.kind === 'SUPER_ADMIN');
    expect(superAdmin?.permissionKeys).toEqual(catalogue.map((p) => p.key));
    expect(superAdmin?.permissionKeys).not.toContain('*');
    for (const r of list) {
      expect(r.editable).toBe(r.kind === 'CUSTOM');
      if (r.kind !== 'CUSTOM') expect(r.deletable).toBe(false);
    }
    expect(list.find((r) => r.code === 'dispatcher')?.usersCount).toBe(1);
    const templates = at(
      (await api.call('GET', '/esports/v1/rbac/recommended-roles', { token: admin })).json,
      'data.roles',
    ) as { code: string; permissions: { key: string; available: boolean }[] }[];
    expect(templates.map((t) => t.code)).toContain('dispatcher');
    expect(templates.every((t) => t.permissions.every((p) => p.available))).toBe(true);
  });

  it('stores the normalised snapshot, keeps names unique and 2 to 80 long', async () => {
    const reply = await create({
      name: '  履约主管  ',
      permissionKeys: ['catalog.manage', 'nope.read', 'live-room.read', 'order.read'],
    });
    expect(reply.status).toBe(200);
    const role = at(reply.json, 'data') as Role;
    expect(role).toMatchObject({
      name: '履约主管',
      kind: 'CUSTOM',
      editable: true,
      deletable: true,
    });
    expect(role.permissionKeys).toEqual(['order.read', 'catalog.read', 'catalog.manage']);
    const stored = await api.readStore<{ code: string }>(
      'SELECT code FROM role_permissions WHERE role_id = ? ORDER BY code',
      role.id,
    );
    expect(stored.map((r) => r.code)).toEqual(['catalog.manage', 'catalog.read', 'order.read']);

    const refusals: [Record<string, unknown>, number, string][] = [
      [{ name: '履约主管', permissionKeys: [] }, 422, 'ADMIN_ROLE_NAME_EXISTS'],
      [{ name: '甲', permissionKeys: [] }, 400, 'VALIDATION_ERROR'],
      [{ name: '岗'.repeat(81), permissionKeys: [] }, 400, 'VALIDATION_ERROR'],
      [
        { name: '结算复核', permissionKeys: ['financial.dual-approve', 'settlement.manage'] },
        422,
        'ADMIN_ROLE_DUTY_CONFLICT',
      ],
      [
        {
          name: '退款复核',
          permissionKeys: ['financial.dual-approve', 'after-sale.refund-decision'],
        },
        422,
        'ADMIN_ROLE_DUTY_CONFLICT',
      ],
    ];
    for (const [body, status, code] of refusals) {
      const refused = await create(body);
      expect([refused.status, at(refused.json, 'error.code')]).toEqual([status, code]);
    }
    const duty = await create({
      name: '结算复核',
      permissionKeys: ['financial.dual-approve', 'settlement.manage'],
    });
    expect(at(duty.json, 'error.message')).toContain('financial.dual-approve');
    expect(at(duty.json, 'error.message')).toContain('settlement.manage');
  });

  it('updates against the last stamp, strictly later each time; system roles stay read-only', async () => {
    const role = at(
      (await create({ name: '版本岗位', permissionKeys: ['order.read'] })).json,
      'data',
    ) as Role;
    const first = await update(role, { permissionKeys: ['order.read', 'quote.manage'] });
    expect(first.status).toBe(200);
    const saved = at(first.json, 'data') as Role;
    expect(saved.permissionKeys).toEqual(['order.read', 'quote.read', 'quote.manage']);
    const second = at((await update(saved, { name: '版本岗位二' })).json, 'data') as Role;
    expect(Date.parse(second.updatedAt)).toBeGreaterThan(Date.parse(saved.updatedAt));
    expect(Date.parse(saved.updatedAt)).toBeGreaterThan(Date.parse(role.updatedAt));

    const stale = await update(role, { name: '过期修改' });
    expect([stale.status, at(stale.json, 'error.code')]).toEqual([
      409,
      'ADMIN_ROLE_VERSION_CONFLICT',
    ]);

    const system = (await roles()).find((r) => r.code === 'auditor') as Role;
    const refused = await update(system, { name: '改名审计' });
    expect(refused.status).toBe(403);
  });

  it('deletes only a custom role nobody holds, against its stamp, and audits each write', async () => {
    const role = at((await create({ name: '临时岗位', permissionKeys: [] })).json, 'data') as Role;
    const remove = (expectedUpdatedAt: string, id: number | string = role.id) =>
      api.call('DELETE', `${ROLES}/${id}`, {
        token: admin,
        headers: key(),
        body: { expectedUpdatedAt, reason: '岗位已不再使用' },
      });
    expect((await remove('2020-01-01T00:00:00.000Z')).status).toBe(409);
    const held = (await roles()).find((r) => r.code === 'dispatcher') as Role;
    const heldRefusal = await remove(held.updatedAt, held.id);
    expect(heldRefusal.status).toBe(403);
    expect((await remove(role.updatedAt)).status).toBe(204);
    expect((await api.call('GET', `${ROLES}/${role.id}`, { token: admin })).status).toBe(404);

    const audit = await api.readStore<{ module: string; action: string; reason: string }>(
      "SELECT module, action, reason FROM audit_logs WHERE target_type = 'admin-role' AND target_id = ?",
      String(role.id),
    );
    expect(audit).toEqual([
      { module: 'RBAC', action: 'ADMIN_ROLE_CREATED', reason: '管理端创建自定义岗位' },
      { module: 'RBAC', action: 'ADMIN_ROLE_DELETED', reason: '岗位已不再使用' },
    ]);
  });

  it('refuses a role held by admins and tells its holders when its snapshot changes', async () => {
    const email = 'holder@krov.local';
    const made = await api.call('POST', '/dev/v1/admins', {
      body: {
        email,
        password: DEMO_PASSWORD,
        permissionCodes: ['order.read', 'communication-center.read'],
      },
    });
    expect(made.status).toBe(200);
    const roleCode = at(made.json, 'data.roleCode') as string;
    const holder = (await api.login(email)).token;
    const ticket = at(
      (
        await api.call('POST', '/admin/communication-center/v1/realtime-ticket', {
          token: holder,
          headers: key(),
        })
      ).json,
      'data',
    ) as { ticket: string; websocketUrl: string };
    const url = new URL(ticket.websocketUrl);
    url.searchParams.set('ticket', ticket.ticket);
    const socket = await openSocket(url.toString(), api.certificatePath);

    const role = (await roles()).find((r) => r.code === roleCode) as Role;
    expect(role.deletable).toBe(false);
    const held = await api.call('DELETE', `${ROLES}/${role.id}`, {
      token: admin,
      body: { expectedUpdatedAt: role.updatedAt, reason: '岗位已不再使用' },
    });
    expect([held.status, at(held.json, 'error.code')]).toEqual([409, 'ADMIN_ROLE_IN_USE']);

    expect((await update(role, { permissionKeys: ['communication-center.read'] })).status).toBe(
      200,
    );
    const frame = JSON.parse(await socket.nextText()) as { eventType: string; data: unknown };
    expect(frame).toMatchObject({
      eventType: 'admin.permissions.changed',
      data: { reason: 'ROLE_PERMISSIONS_CHANGED' },
    });
    const mine = await api.call('GET', '/esports/v1/operators/me/permissions', { token: holder });
    expect(at(mine.json, 'data.permissions')).toEqual(['communication-center.read']);
    socket.close();
  });

  it('is for super administrators only', async () => {
    const dispatcher = (await api.login('dispatcher@krov.local')).token;
    for (const [method, path] of [
      ['GET', ROLES],
      ['GET', '/esports/v1/rbac/permissions'],
      ['GET', '/esports/v1/rbac/recommended-roles'],
      ['POST', ROLES],
    ] as const) {
      const reply = await api.call(method, path, {
        token: dispatcher,
        ...(method === 'POST' ? { body: {} } : {}),
      });
      expect([path, reply.status]).toEqual([path, 403]);
    }
  });
});
