import { screen, waitFor, within } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { sharedDictionaries } from '@/core/dictionaries';
import { getMessages } from '@/core/ui';
import { renderScreen } from '@/test/renderScreen';
import type { AdminRole, PermissionDefinition, RoleTemplate } from './model/types';
import RolesScreen from './RolesScreen';

const saveRole = vi.fn();
vi.mock('./api', async (original) => {
  const actual = await original<typeof import('./api')>();
  return {
    ...actual,
    fetchRoles: () => Promise.resolve(ROLES),
    fetchRole: (id: string) => Promise.resolve(ROLES.find((r) => String(r.id) === id)),
    fetchPermissionCatalog: () => Promise.resolve(CATALOG),
    fetchRoleTemplates: () => Promise.resolve(TEMPLATES),
    saveRole: (input: unknown, key: string) => saveRole(input, key) as Promise<AdminRole>,
  };
});

const CATALOG: PermissionDefinition[] = [
  {
    key: 'order.read',
    name: '查看订单',
    description: '订单列表',
    group: '订单运营',
    available: true,
  },
  { key: 'quote.read', name: '查看报价', description: '报价', group: '订单运营', available: true },
  {
    key: 'quote.manage',
    name: '报价管理',
    description: '报价',
    group: '订单运营',
    available: true,
  },
  {
    key: 'live.read',
    name: '查看直播间',
    description: '直播',
    group: '直播运营',
    available: false,
  },
];
const TEMPLATES: RoleTemplate[] = [
  {
    code: 'dispatcher',
    name: '调度专员',
    description: '派单',
    permissions: [
      { key: 'order.read', available: true },
      { key: 'live.read', available: false },
    ],
  },
];
const base = {
  description: null,
  updatedAt: '2026-12-16T00:00:00.000Z',
  editable: false,
  deletable: false,
  usersCount: 0,
};
const ROLES: AdminRole[] = [
  {
    ...base,
    id: 1,
    code: 'strapi-super-admin',
    name: '超级管理员',
    kind: 'SUPER_ADMIN',
    permissionKeys: ['order.read', 'quote.read', 'quote.manage', 'live.read'],
  },
  {
    ...base,
    id: 2,
    code: 'dispatcher',
    name: '调度专员',
    kind: 'SYSTEM_RECOMMENDED',
    permissionKeys: ['order.read'],
  },
  {
    ...base,
    id: 3,
    code: 'custom-1',
    name: '履约主管',
    kind: 'CUSTOM',
    editable: true,
    usersCount: 2,
    permissionKeys: ['order.read'],
  },
];

beforeEach(() => {
  saveRole.mockReset();
  sharedDictionaries.prime([], Date.now());
});

const open = () => renderScreen(<RolesScreen />, { path: '/system-management/role-permissions' });

// Whole screens under a shared machine: a slow start is not a failure.
describe('roles screen', { timeout: 20_000 }, () => {
  it('selects the first role and shows the super administrator note without edit or delete', async () => {
    open();
    expect(
      await screen.findByText('超级管理员默认拥有系统全部注册业务的读写管理权限。'),
    ).toBeTruthy();
    expect(screen.getByText('全部 (3)')).toBeTruthy();
    expect(screen.getByText('系统 (2)')).toBeTruthy();
    expect(screen.getByText('自定义 (1)')).toBeTruthy();
    expect(screen.queryByText('编辑岗位')).toBeNull();
    expect(screen.queryByText('删除')).toBeNull();
    expect(screen.getByText('共 4 项生效')).toBeTruthy();
  });

  it('disables "删除" of a held custom role with its reason', async () => {
    const { user } = open();
    await user.click(await screen.findByText('履约主管'));
    const remove = await screen.findByText('删除');
    expect((remove as HTMLButtonElement).disabled).toBe(true);
    expect(screen.getByLabelText('当前关联 2 个账号，需解绑后方可删除')).toBeTruthy();
  });

  it('warns on a one-character name and sends the normalised snapshot of a template', async () => {
    const { user } = open();
    const create = await screen.findByText('新建自定义岗位');
    await waitFor(() => expect((create as HTMLButtonElement).disabled).toBe(false));
    await user.click(create);
    const dialog = await screen.findByRole('dialog');
    await user.type(within(dialog).getByPlaceholderText('例如：游戏履约主管、客服运营专员'), '甲');
    await user.click(within(dialog).getByText('创建岗位'));
    expect(getMessages().map((m) => [m.type, m.text])).toEqual([
      ['warning', '岗位名称至少 2 个字符'],
    ]);
    expect(saveRole).not.toHaveBeenCalled();

    await user.type(within(dialog).getByPlaceholderText('例如：游戏履约主管、客服运营专员'), '乙');
    await user.click(within(dialog).getByLabelText('调度专员'));
    await user.click(within(dialog).getByLabelText('报价管理'));
    expect(within(dialog).getByText('已选 3 / 可用 3 项')).toBeTruthy();
    saveRole.mockResolvedValue({ ...ROLES[2], id: 9, name: '甲乙' });
    await user.click(within(dialog).getByText('创建岗位'));
    await waitFor(() => expect(saveRole).toHaveBeenCalledTimes(1));
    expect(saveRole.mock.calls[0]?.[0]).toEqual({
      name: '甲乙',
      description: null,
      recommendedRoleCodes: ['dispatcher'],
      permissionKeys: ['order.read', 'quote.read', 'quote.manage'],
    });
    await waitFor(() => expect(getMessages().map((m) => m.text)).toContain('自定义岗位已创建'));
  });
});
