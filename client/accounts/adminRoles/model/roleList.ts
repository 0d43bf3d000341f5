// The role list's search, tabs and the editor's text checks.
import type { AdminRole } from './types';

export type RoleTab = 'all' | 'system' | 'custom';

const isCustom = (role: AdminRole) => role.kind === 'CUSTOM';

/** Counts of the whole list, whatever the search. */
export function roleTabCounts(roles: readonly AdminRole[]) {
  const custom = roles.filter(isCustom).length;
  return { all: roles.length, system: roles.length - custom, custom };
}

export function filterRoles(roles: readonly AdminRole[], search: string, tab: RoleTab) {
  const needle = search.trim().toLowerCase();
  return roles.filter((role) => {
    if (tab === 'custom' && !isCustom(role)) return false;
    if (tab === 'system' && isCustom(role)) return false;
    if (!needle) return true;
    return [role.name, role.code, role.description ?? ''].some((text) =>
      text.toLowerCase().includes(needle),
    );
  });
}

/** The selected role, or the first when none is selected or the selected one is gone. */
export function selectedRole(
  roles: readonly AdminRole[],
  selectedId: string | null,
): AdminRole | null {
  return roles.find((role) => String(role.id) === selectedId) ?? roles[0] ?? null;
}

/** The first failing check of the editor's texts, as a warning. */
export function roleTextWarning(name: string, description: string): string | null {
  const length = [...name.trim()].length;
  if (length < 2) return '岗位名称至少 2 个字符';
  if (length > 80) return '岗位名称最多 80 个字符';
  if ([...description.trim()].length > 500) return '岗位说明最多 500 个字符';
  return null;
}

/** Why "删除" is disabled, as its tooltip; null when it may be used. */
export function deleteBlockedReason(role: AdminRole): string | null {
  if (role.usersCount > 0) return `当前关联 ${role.usersCount} 个账号，需解绑后方可删除`;
  if (!role.deletable) return '该岗位受系统保护不可删除';
  return null;
}
