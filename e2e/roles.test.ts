// Roles and permissions in the real app against the demo devapi: a custom role from a template,
// a held role that cannot be deleted, and a signed-in admin whose role loses a permission.
import { describe, expect, it } from 'vitest';
import { appAgainstDevApi } from './appUnderTest';
import type { HostSession } from './lib/host';
import { waitFor } from './lib/processes';
import {
  DEMO_PASSWORD,
  clickText,
  devControl,
  signIn,
  signOut,
  waitForText,
  waitVisible,
} from './signInFlow';

const ROLES = '/system-management/role-permissions';

function go(host: HostSession, path: string) {
  return host.run('main', 'location.hash = "#" + arguments[0];', path);
}

const checked = (host: HostSession, name: string) =>
  host.run<boolean>(
    'main',
    'return document.querySelector(`[role=dialog] input[aria-label="${arguments[0]}"]`)?.checked === true;',
    name,
  );

const menuText = (host: HostSession) =>
  host.run<string>('main', 'return document.querySelector("nav")?.innerText ?? "";');

describe('roles and permissions', () => {
  const app = appAgainstDevApi({ signInAs: 'admin@krov.local' });

  it('saves a custom role from a template with a manage key and its read', async () => {
    const { host } = app;
    await go(host, ROLES);
    await waitForText(host, 'main', '生效权限快照');
    await clickText(host, 'main', 'button', '新建自定义岗位');
    await waitForText(host, 'main', '套用系统岗位模板');
    await host.type(
      'main',
      '[role=dialog] input[placeholder="例如：游戏履约主管、客服运营专员"]',
      '审计报价专员',
    );
    await host.click('main', '[role=dialog] input[aria-label="只读审计"]');
    expect(await checked(host, '查看字典')).toBe(true);
    expect(await checked(host, '查看报价')).toBe(false);
    await host.click('main', '[role=dialog] input[aria-label="报价管理"]');
    expect(await checked(host, '查看报价')).toBe(true);
    await clickText(host, 'main', '[role=dialog] button', '创建岗位');
    await waitForText(host, 'main', '自定义岗位已创建');

    const stored = await app.api.readStore<{ code: string }>(
      `SELECT rp.code FROM role_permissions rp JOIN roles r ON r.id = rp.role_id
       WHERE r.name = ? ORDER BY rp.code`,
      '审计报价专员',
    );
    const codes = stored.map((r) => r.code);
    expect(codes).toContain('quote.read');
    expect(codes).toContain('quote.manage');
    expect(codes).toContain('dictionary.read');
    expect(codes).not.toContain('dictionary.manage');
  });

  it('keeps "删除" of a held role disabled, saying why', async () => {
    const { host } = app;
    const made = await devControl<{ roleCode: string }>(app.api.origin, 'POST', '/dev/v1/admins', {
      email: 'held@krov.local',
      password: DEMO_PASSWORD,
      permissionCodes: ['order.read'],
    });
    await clickText(host, 'main', 'button', '刷新角色权限数据');
    await waitForText(host, 'main', 'held@krov.local');
    await host.click('main', `[data-role-code="${made.roleCode}"]`);
    await waitForText(host, 'main', `编码: ${made.roleCode}`);
    const state = await host.run<{ disabled: boolean; tooltip: string | null }>(
      'main',
      `const button = [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === '删除');
       return { disabled: button.disabled, tooltip: button.parentElement.getAttribute('aria-label') };`,
    );
    expect(state).toEqual({ disabled: true, tooltip: '当前关联 1 个账号，需解绑后方可删除' });
  });

  it('takes "订单管理" away from a signed-in admin without a reload when the role loses it', async () => {
    const { host, api } = app;
    const email = 'narrow@krov.local';
    const made = await devControl<{ roleCode: string }>(api.origin, 'POST', '/dev/v1/admins', {
      email,
      password: DEMO_PASSWORD,
      permissionCodes: ['order.read', 'communication-center.read'],
    });
    await signOut(host);
    await signIn(host, email, DEMO_PASSWORD);
    await waitVisible(host, 'main');
    expect(await menuText(host)).toContain('订单管理');
    await go(host, '/order-operations/orders');
    await waitFor('the order list', () =>
      host
        .run<boolean>('main', 'return document.querySelector("tr[data-order-no]") !== null;')
        .then((shown) => (shown ? true : undefined)),
    );

    // The super administrator takes order.read out of the admin's role over HTTP.
    const login = await fetch(`${api.origin}/admin/login`, {
      method: 'POST',
      headers: { 'content-type': 'application/json' },
      body: JSON.stringify({ email: 'admin@krov.local', password: DEMO_PASSWORD }),
    });
    const token = ((await login.json()) as { data: { token: string } }).data.token;
    const roles = await fetch(`${api.origin}/esports/v1/rbac/roles`, {
      headers: { authorization: `Bearer ${token}` },
    });
    const role = (
      (await roles.json()) as { data: { roles: Record<string, unknown>[] } }
    ).data.roles.find((r) => r.code === made.roleCode)!;
    const update = await fetch(`${api.origin}/esports/v1/rbac/roles/${String(role.id)}`, {
      method: 'PATCH',
      headers: { 'content-type': 'application/json', authorization: `Bearer ${token}` },
      body: JSON.stringify({
        name: role.name,
        description: null,
        recommendedRoleCodes: [],
        permissionKeys: ['communication-center.read'],
        expectedUpdatedAt: role.updatedAt,
        reason: '收回订单查看权限',
      }),
    });
    expect(update.status).toBe(200);

    await waitFor('"订单管理" to leave the menu', async () =>
      (await menuText(host)).includes('订单管理') ? undefined : true,
    );
    expect(
      await host.run<boolean>(
        'main',
        'return document.querySelector("tr[data-order-no]") === null;',
      ),
    ).toBe(true);
  });
});
