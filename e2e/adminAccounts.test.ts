// Admin accounts in the real app against the demo devapi: an invitation made on the screen is
// redeemed in the sign-in window, and the new admin's menu is exactly what its role opens.
import { describe, expect, it } from 'vitest';
import { MENU_GROUPS, ROUTES, type RouteEntry } from '../client/core/shell/routeTable';
import { appAgainstDevApi } from './appUnderTest';
import { dialogField } from './lib/dialogs';
import type { HostSession } from './lib/host';
import { waitFor } from './lib/processes';
import {
  clickText,
  retype,
  signOut,
  waitVisible,
  waitForSignInForm,
  waitForText,
} from './signInFlow';

const ACCOUNTS = '/system-management/admin-accounts';
const EMAIL = 'dispatch.new@krov.local';

/** Menu groups and links the main window shows now. */
async function menu(host: HostSession) {
  return host.run<{ groups: string[]; paths: string[] }>(
    'main',
    `const nav = document.querySelector('nav[aria-label=管理菜单]');
     return {
       groups: [...nav.querySelectorAll(':scope > [role=group]')].map((g) => g.getAttribute('aria-label')),
       paths: [...nav.querySelectorAll('a[href]')].map((a) => a.getAttribute('href').replace(/^#/, '')),
     };`,
  );
}

/** The routes a holder of `codes` (not a super administrator) may open from the menu. */
function menuRoutesFor(codes: readonly string[]): RouteEntry[] {
  const has = (code: string) => codes.includes(code);
  return ROUTES.filter((route) => {
    if (!route.menu) return false;
    const rule = route.permission;
    if (rule?.superAdminOnly) return false;
    if (!rule || rule.codes.length === 0) return true;
    return rule.mode === 'any' ? rule.codes.some(has) : rule.codes.every(has);
  });
}

describe('admin accounts', () => {
  const app = appAgainstDevApi({ signInAs: 'admin@krov.local' });

  it('invites a dispatcher whose token registers in the sign-in window with exactly that menu', async () => {
    const { host, api } = app;
    await host.run('main', 'location.hash = "#" + arguments[0];', ACCOUNTS);
    await waitForText(host, 'main', '个账号');
    await clickText(host, 'main', 'button', '创建邀请');
    await waitForText(host, 'main', '初始岗位分配');
    await host.type('main', await dialogField(host, '姓名'), '新调度');
    await host.type('main', await dialogField(host, '登录邮箱'), EMAIL);
    await host.type('main', await dialogField(host, '操作原因'), '新同事入职开通调度账号');
    await host.click('main', '[role=dialog] input[aria-label="选择岗位 调度专员"]');
    await clickText(host, 'main', '[role=dialog] button', '确认');
    await waitForText(host, 'main', '邀请令牌已生成');
    const token = await host.run<string>(
      'main',
      `return [...document.querySelectorAll('[role=dialog] textarea')].find((t) => t.readOnly)?.value ?? '';`,
    );
    expect(token.length).toBeGreaterThanOrEqual(32);
    const [stored] = await api.readStore<{ hashed: number }>(
      `SELECT COUNT(*) AS hashed FROM one_time_tokens t JOIN admin_users u ON u.id = t.user_id
       WHERE u.email = ? AND t.token_hash <> ?`,
      EMAIL,
      token,
    );
    expect(stored?.hashed).toBe(1);
    await clickText(host, 'main', '[role=dialog] button', '关闭');
    await waitFor('the token dialog closed', () =>
      host
        .run<boolean>('main', 'return !document.body.innerText.includes("邀请令牌已生成");')
        .then((closed) => (closed ? true : undefined)),
    );
    await waitFor('the new account in the list', () =>
      host
        .run<boolean>(
          'main',
          `return document.querySelector('tr[data-account-email="${EMAIL}"]') !== null;`,
        )
        .then((shown) => (shown ? true : undefined)),
    );

    await signOut(host);
    await waitForSignInForm(host);
    await clickText(host, 'login', 'button', '邀请注册');
    await retype(host, 'login', 'input[name=invitation-token]', token);
    await clickText(host, 'login', 'button[type=submit]', '验证邀请');
    await waitForText(host, 'login', EMAIL);
    await retype(host, 'login', 'input[name=new-password]', 'Dispatch2026');
    await retype(host, 'login', 'input[name=repeat-password]', 'Dispatch2026');
    await clickText(host, 'login', 'button[type=submit]', '完成注册并登录');
    await waitVisible(host, 'main');
    await waitFor("the new admin's menu", () =>
      menu(host).then((m) => (m.groups.includes('订单运营') ? true : undefined)),
    );

    const [role] = await api.readStore<{ id: number }>(
      "SELECT id FROM roles WHERE code = 'dispatcher'",
    );
    const codes = (
      await api.readStore<{ code: string }>(
        'SELECT code FROM role_permissions WHERE role_id = ?',
        role!.id,
      )
    ).map((r) => r.code);
    const expected = menuRoutesFor(codes);
    const shown = await menu(host);
    const expectedGroups = MENU_GROUPS.filter((g) =>
      expected.some((r) => r.menu?.groupId === g.id),
    ).map((g) => g.label);
    expect(shown.groups).toEqual(expectedGroups);
    // Every link shown is one the role opens; the open groups show all of theirs.
    const expectedPaths = expected.map((r) => r.path);
    expect(shown.paths.filter((p) => !expectedPaths.includes(p))).toEqual([]);
    const orderPaths = expected
      .filter((r) => r.menu?.groupId === 'order-operations' && !r.menu.parentId)
      .map((r) => r.path);
    expect(orderPaths.filter((p) => !shown.paths.includes(p))).toEqual([]);
    expect(shown.paths).not.toContain(ACCOUNTS);
  });
});
