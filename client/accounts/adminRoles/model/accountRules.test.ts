import { describe, expect, it } from 'vitest';
import {
  accountCommandWarning,
  accountDisplayName,
  accountMenu,
  filterRoleChoices,
  invitationState,
  roleChoiceDescription,
  toggleShownRoles,
  type AccountForm,
} from './accountRules';
import type { AdminAccount, AdminRole } from './types';

const account = (extra: Partial<AdminAccount>): AdminAccount => ({
  id: 7,
  email: 'a@krov.local',
  firstname: '周',
  lastname: '调度',
  status: 'ACTIVE',
  isActive: true,
  registrationCompleted: true,
  roles: [],
  invitationExpiresAt: null,
  updatedAt: '2026-12-16T00:00:00.000Z',
  ...extra,
});

describe('account menu', () => {
  const labels = (a: AdminAccount, self: string | number | null = 1) =>
    accountMenu(a, self).map((i) => (i.disabled ? `${i.label}(disabled)` : i.label));
  it.each([
    [
      'pending',
      account({ status: 'PENDING', isActive: false, registrationCompleted: false }),
      ['编辑资料', '分配岗位', '重新签发邀请', '撤销邀请'],
    ],
    [
      'expired',
      account({ status: 'EXPIRED', isActive: false, registrationCompleted: false }),
      ['编辑资料', '分配岗位', '重新签发邀请', '撤销邀请'],
    ],
    ['active', account({}), ['编辑资料', '分配岗位', '重置密码', '停用账号']],
    [
      'disabled',
      account({ status: 'DISABLED', isActive: false }),
      ['编辑资料', '分配岗位', '启用账号'],
    ],
  ])('%s', (_name, a, expected) => {
    expect(labels(a)).toEqual(expected);
  });
  it("disables the status toggle on one's own account, comparing ids as text", () => {
    expect(labels(account({}), '7')).toContain('停用账号(disabled)');
    expect(labels(account({ id: '7' }), 7)).toContain('停用账号(disabled)');
  });
  it('names an account without a name', () => {
    expect(accountDisplayName({ firstname: null, lastname: '' })).toBe('未填写姓名');
    expect(accountDisplayName({ firstname: '周', lastname: '调度' })).toBe('周调度');
  });
});

describe('checks on "确认"', () => {
  const ok: AccountForm = {
    reason: '新同事入职',
    firstname: '周',
    email: 'a@b.cn',
    roleIds: ['2'],
  };
  const at = account({});
  it.each([
    [
      'a four-character reason first',
      'invite',
      { ...ok, reason: '四个字啊', firstname: '' },
      null,
      '请填写至少 5 个字的操作原因',
    ],
    ['a blank name', 'invite', { ...ok, firstname: '  ' }, null, '请填写管理员姓名'],
    [
      'an e-mail without a dot after the at sign',
      'invite',
      { ...ok, email: 'a@b' },
      null,
      '请填写有效的管理员邮箱',
    ],
    [
      'an e-mail with a blank',
      'invite',
      { ...ok, email: 'a b@c.cn' },
      null,
      '请填写有效的管理员邮箱',
    ],
    ['no role', 'invite', { ...ok, roleIds: [] }, null, '请至少选择一个岗位'],
    ['a valid invitation', 'invite', ok, null, null],
    [
      'an account without updatedAt',
      'edit',
      ok,
      account({ updatedAt: null }),
      '账号缺少更新时间，请刷新后重试',
    ],
    ['an edit with a bad e-mail', 'edit', { ...ok, email: 'x' }, at, '请填写有效的管理员邮箱'],
    [
      'roles without a role',
      'roles',
      { reason: '调整岗位职责', roleIds: [] },
      at,
      '请至少选择一个岗位',
    ],
    [
      'a 7-byte password',
      'password',
      { reason: '忘记密码了', password: 'Abcdef1', confirmPassword: 'Abcdef1' },
      at,
      '密码需包含大小写字母和数字，长度为 8-72 字节',
    ],
    [
      'a 72-byte password',
      'password',
      {
        reason: '忘记密码了',
        password: 'Aa1' + 'x'.repeat(69),
        confirmPassword: 'Aa1' + 'x'.repeat(69),
      },
      at,
      null,
    ],
    [
      'a 73-byte password',
      'password',
      {
        reason: '忘记密码了',
        password: 'Aa1' + 'x'.repeat(70),
        confirmPassword: 'Aa1' + 'x'.repeat(70),
      },
      at,
      '密码需包含大小写字母和数字，长度为 8-72 字节',
    ],
    [
      'non-ASCII counts its UTF-8 bytes (70 + 3)',
      'password',
      {
        reason: '忘记密码了',
        password: 'Aa1' + 'x'.repeat(67) + '密',
        confirmPassword: 'Aa1' + 'x'.repeat(67) + '密',
      },
      at,
      '密码需包含大小写字母和数字，长度为 8-72 字节',
    ],
    [
      'no digit',
      'password',
      { reason: '忘记密码了', password: 'Abcdefgh', confirmPassword: 'Abcdefgh' },
      at,
      '密码需包含大小写字母和数字，长度为 8-72 字节',
    ],
    [
      'a different confirmation',
      'password',
      { reason: '忘记密码了', password: 'Abcdefg1', confirmPassword: 'Abcdefg2' },
      at,
      '两次输入的密码不一致',
    ],
    ['a status change', 'disable', { reason: '员工已离职' }, at, null],
  ] as const)('%s', (_name, action, form, target, warning) => {
    expect(accountCommandWarning(action, form, target)).toBe(warning);
  });
});

describe('role chooser', () => {
  const role = (
    id: number,
    name: string,
    kind: string,
    description: string | null = null,
  ): AdminRole => ({
    id,
    code: `r${id}`,
    name,
    description,
    kind,
    permissionKeys: [],
    editable: false,
    deletable: false,
    usersCount: 0,
    updatedAt: '',
  });
  const ROLES = [
    role(1, '超级管理员', 'SUPER_ADMIN'),
    role(2, '调度专员', 'SYSTEM_RECOMMENDED', '派单'),
    role(3, '客服专员', 'SYSTEM_RECOMMENDED', '售后'),
    role(4, '履约主管', 'CUSTOM'),
  ];
  it.each([
    ['专员', [2, 3]],
    ['custom', [4]],
    ['售后', [3]],
    ['', [1, 2, 3, 4]],
  ])('search %j', (search, ids) => {
    expect(filterRoleChoices(ROLES, search).map((r) => r.id)).toEqual(ids);
  });
  it('"全选" adds the shown roles keeping earlier choices, then "取消全选" removes only them', () => {
    const shown = filterRoleChoices(ROLES, '专员');
    const chosen = toggleShownRoles(['4'], shown);
    expect(chosen).toEqual(['4', '2', '3']);
    expect(toggleShownRoles(chosen, shown)).toEqual(['4']);
  });
  it('describes roles without a description by kind', () => {
    expect(roleChoiceDescription(ROLES[0]!)).toBe('拥有全部后台管理权限');
    expect(roleChoiceDescription(ROLES[3]!)).toBe('未填写岗位说明');
    expect(roleChoiceDescription(ROLES[1]!)).toBe('派单');
  });
  it.each([
    [account({ status: 'PENDING', registrationCompleted: false }), '等待完成注册', true],
    [account({ status: 'EXPIRED', registrationCompleted: false }), '需要重新签发', true],
    [account({}), '已完成首次注册', false],
  ])('invitation state %#', (a, text, showsEnd) => {
    expect(invitationState(a)).toEqual({ text, showsEnd });
  });
});
