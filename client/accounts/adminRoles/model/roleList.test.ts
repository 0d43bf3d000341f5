import { describe, expect, it } from 'vitest';
import {
  deleteBlockedReason,
  filterRoles,
  roleTabCounts,
  roleTextWarning,
  selectedRole,
} from './roleList';
import type { AdminRole } from './types';

const role = (
  id: number,
  kind: string,
  name: string,
  extra: Partial<AdminRole> = {},
): AdminRole => ({
  id,
  code: `code-${id}`,
  name,
  description: null,
  kind,
  permissionKeys: [],
  editable: kind === 'CUSTOM',
  deletable: kind === 'CUSTOM',
  usersCount: 0,
  updatedAt: '2026-12-16T00:00:00.000Z',
  ...extra,
});

const ROLES = [
  role(1, 'SUPER_ADMIN', '超级管理员'),
  role(2, 'SYSTEM_RECOMMENDED', '调度专员', { description: '派单与改派' }),
  role(3, 'CUSTOM', '游戏履约主管'),
];

describe('role list', () => {
  it('counts the whole list per tab', () => {
    expect(roleTabCounts(ROLES)).toEqual({ all: 3, system: 2, custom: 1 });
  });
  it.each([
    ['', 'all', [1, 2, 3]],
    ['', 'system', [1, 2]],
    ['', 'custom', [3]],
    ['派单', 'all', [2]],
    ['CODE-3', 'all', [3]],
    ['调度', 'custom', []],
  ] as const)('search %j on %s', (search, tab, ids) => {
    expect(filterRoles(ROLES, search, tab).map((r) => r.id)).toEqual(ids);
  });
  it('selects the first role when none or a vanished one is selected', () => {
    expect(selectedRole(ROLES, null)?.id).toBe(1);
    expect(selectedRole(ROLES, '9')?.id).toBe(1);
    expect(selectedRole(ROLES, '3')?.id).toBe(3);
    expect(selectedRole([], '3')).toBeNull();
  });
});

describe('role editor checks', () => {
  it.each([
    ['甲', '', '岗位名称至少 2 个字符'],
    ['  甲  ', '', '岗位名称至少 2 个字符'],
    ['甲乙', '', null],
    ['岗'.repeat(80), '', null],
    ['岗'.repeat(81), '', '岗位名称最多 80 个字符'],
    ['甲乙', '说'.repeat(501), '岗位说明最多 500 个字符'],
  ])('%j / description of %#', (name, description, warning) => {
    expect(roleTextWarning(name, description)).toBe(warning);
  });
  it.each([
    [
      role(3, 'CUSTOM', 'x', { usersCount: 1, deletable: false }),
      '当前关联 1 个账号，需解绑后方可删除',
    ],
    [role(2, 'SYSTEM_RECOMMENDED', 'x'), '该岗位受系统保护不可删除'],
    [role(3, 'CUSTOM', 'x'), null],
  ])('delete blocked %#', (r, reason) => {
    expect(deleteBlockedReason(r)).toBe(reason);
  });
});
