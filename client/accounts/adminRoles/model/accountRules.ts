// Admin accounts: the menu an account offers, the checks on "确认" and the role chooser.
import type { AdminAccount, AdminRole } from './types';

export function accountDisplayName(account: Pick<AdminAccount, 'firstname' | 'lastname'>) {
  const name = `${account.firstname ?? ''}${account.lastname ?? ''}`;
  return name === '' ? '未填写姓名' : name;
}

export type AccountAction =
  'edit' | 'roles' | 'reissue' | 'revoke' | 'password' | 'disable' | 'enable';

export interface AccountMenuItem {
  action: AccountAction;
  label: string;
  disabled?: boolean;
  /** Drawn after a separator. */
  separated?: boolean;
}

/** The account's menu; the status toggle is disabled on the signed-in admin's own account. */
export function accountMenu(account: AdminAccount, selfId: string | number | null | undefined) {
  const items: AccountMenuItem[] = [
    { action: 'edit', label: '编辑资料' },
    { action: 'roles', label: '分配岗位' },
  ];
  if (!account.registrationCompleted) items.push({ action: 'reissue', label: '重新签发邀请' });
  if (account.status === 'PENDING' || account.status === 'EXPIRED') {
    items.push({ action: 'revoke', label: '撤销邀请' });
  }
  if (account.status === 'ACTIVE') items.push({ action: 'password', label: '重置密码' });
  if (account.registrationCompleted) {
    items.push({
      action: account.isActive ? 'disable' : 'enable',
      label: account.isActive ? '停用账号' : '启用账号',
      disabled: selfId !== null && selfId !== undefined && String(selfId) === String(account.id),
      separated: true,
    });
  }
  return items;
}

/** Length in bytes of the text's UTF-8 form. */
export const utf8Length = (text: string) => new TextEncoder().encode(text).length;

const EMAIL = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;

export interface AccountForm {
  reason: string;
  firstname?: string;
  email?: string;
  roleIds?: readonly string[];
  password?: string;
  confirmPassword?: string;
}

function profileWarning(form: AccountForm): string | null {
  if ((form.firstname ?? '').trim() === '') return '请填写管理员姓名';
  if (!EMAIL.test((form.email ?? '').trim())) return '请填写有效的管理员邮箱';
  return null;
}

/** The first failing check of "确认", as a warning; null when the command may be sent. */
export function accountCommandWarning(
  action: AccountAction | 'invite',
  form: AccountForm,
  account: Pick<AdminAccount, 'updatedAt'> | null,
): string | null {
  if ([...form.reason.trim()].length < 5) return '请填写至少 5 个字的操作原因';
  if (action === 'invite') {
    return (
      profileWarning(form) ?? ((form.roleIds ?? []).length === 0 ? '请至少选择一个岗位' : null)
    );
  }
  if (!account?.updatedAt) return '账号缺少更新时间，请刷新后重试';
  if (action === 'edit') return profileWarning(form);
  if (action === 'roles' && (form.roleIds ?? []).length === 0) return '请至少选择一个岗位';
  if (action === 'password') {
    const password = form.password ?? '';
    const bytes = utf8Length(password);
    if (
      bytes < 8 ||
      bytes > 72 ||
      !/[a-z]/.test(password) ||
      !/[A-Z]/.test(password) ||
      !/\d/.test(password)
    ) {
      return '密码需包含大小写字母和数字，长度为 8-72 字节';
    }
    if (form.confirmPassword !== password) return '两次输入的密码不一致';
  }
  return null;
}

/** Roles matching the chooser's search by name, description or kind, ignoring case. */
export function filterRoleChoices(roles: readonly AdminRole[], search: string) {
  const needle = search.trim().toLowerCase();
  if (!needle) return [...roles];
  return roles.filter((role) =>
    [role.name, role.description ?? '', role.kind].some((text) =>
      text.toLowerCase().includes(needle),
    ),
  );
}

/** "全选" adds every shown role; when all shown are chosen it reads "取消全选" and removes them. */
export function toggleShownRoles(chosen: readonly string[], shown: readonly AdminRole[]) {
  const shownIds = shown.map((role) => String(role.id));
  if (allShownChosen(chosen, shown)) return chosen.filter((id) => !shownIds.includes(id));
  return [...chosen, ...shownIds.filter((id) => !chosen.includes(id))];
}

export function allShownChosen(chosen: readonly string[], shown: readonly AdminRole[]) {
  return shown.length > 0 && shown.every((role) => chosen.includes(String(role.id)));
}

/** What the chooser shows under a role without a description. */
export function roleChoiceDescription(role: AdminRole) {
  if (role.description) return role.description;
  return role.kind === 'SUPER_ADMIN' ? '拥有全部后台管理权限' : '未填写岗位说明';
}

/** The "邀请状态" column: a line and, for open invitations, their end. */
export function invitationState(account: AdminAccount): { text: string; showsEnd: boolean } {
  if (account.status === 'PENDING') return { text: '等待完成注册', showsEnd: true };
  if (account.status === 'EXPIRED') return { text: '需要重新签发', showsEnd: true };
  return {
    text: account.registrationCompleted ? '已完成首次注册' : '暂无有效邀请',
    showsEnd: false,
  };
}
