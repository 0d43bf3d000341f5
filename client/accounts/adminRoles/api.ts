// Roles, the permission catalogue and admin accounts: the operations and their cache keys.
import { request } from '@/core/api';
import { listFetcher } from '@/core/list';
import type {
  AdminAccount,
  AdminInvitationIssue,
  AdminRole,
  PermissionDefinition,
  RoleTemplate,
} from './model/types';

export const roleKeys = {
  all: ['adminRoles'] as const,
  list: ['adminRoles', 'list'] as const,
  catalog: ['adminRoles', 'catalog'] as const,
  templates: ['adminRoles', 'templates'] as const,
  detail: (id: string) => ['adminRoles', 'detail', id] as const,
};

export const accountKeys = {
  all: ['adminAccounts'] as const,
  list: ['adminAccounts', 'list'] as const,
};

type Envelope<T> = { data: T };

export async function fetchRoles(signal?: AbortSignal): Promise<AdminRole[]> {
  const envelope = await request<Envelope<{ roles: AdminRole[] }>>('rbacGetRoles', {
    encryption: 'auto',
    signal,
  });
  return envelope.data.roles;
}

export async function fetchRole(id: string, signal?: AbortSignal): Promise<AdminRole> {
  const envelope = await request<Envelope<AdminRole>>('rbacGetRole', {
    params: { roleId: id },
    encryption: 'auto',
    signal,
  });
  return envelope.data;
}

export async function fetchPermissionCatalog(signal?: AbortSignal) {
  const envelope = await request<Envelope<{ permissions: PermissionDefinition[] }>>(
    'rbacGetPermissionCatalog',
    { encryption: 'auto', signal },
  );
  return envelope.data.permissions;
}

export async function fetchRoleTemplates(signal?: AbortSignal): Promise<RoleTemplate[]> {
  const envelope = await request<Envelope<{ roles: RoleTemplate[] }>>('rbacGetRecommendedRoles', {
    encryption: 'auto',
    signal,
  });
  return envelope.data.roles;
}

export interface RoleSnapshotInput {
  /** Absent for a new role. */
  id?: string;
  expectedUpdatedAt?: string;
  name: string;
  description: string | null;
  recommendedRoleCodes: string[];
  permissionKeys: string[];
}

export async function saveRole(input: RoleSnapshotInput, idempotencyKey: string) {
  const body = {
    name: input.name,
    description: input.description,
    recommendedRoleCodes: input.recommendedRoleCodes,
    permissionKeys: input.permissionKeys,
  };
  const envelope =
    input.id === undefined
      ? await request<Envelope<AdminRole>>('rbacCreateRole', {
          body: { ...body, reason: '管理端创建自定义岗位' },
          idempotencyKey,
          encryption: 'auto',
        })
      : await request<Envelope<AdminRole>>('rbacUpdateRole', {
          params: { roleId: input.id },
          body: {
            ...body,
            expectedUpdatedAt: input.expectedUpdatedAt,
            reason: '管理端更新自定义岗位',
          },
          idempotencyKey,
          encryption: 'auto',
        });
  return envelope.data;
}

export async function deleteRole(
  input: { id: string; expectedUpdatedAt: string; reason: string },
  idempotencyKey: string,
): Promise<void> {
  await request('rbacDeleteRole', {
    params: { roleId: input.id },
    body: { expectedUpdatedAt: input.expectedUpdatedAt, reason: input.reason },
    idempotencyKey,
    encryption: 'auto',
  });
}

export const fetchAdminAccounts = listFetcher<AdminAccount>('rbacGetAdminAccounts');

interface AccountTarget {
  id: string;
  expectedUpdatedAt: string;
  reason: string;
}

export async function inviteAdmin(input: {
  email: string;
  firstname: string;
  lastname: string | null;
  roleIds: string[];
  reason: string;
}): Promise<AdminInvitationIssue> {
  const envelope = await request<Envelope<AdminInvitationIssue>>('rbacCreateAdminAccount', {
    body: input,
    encryption: 'auto',
  });
  return envelope.data;
}

export async function updateAdminProfile(
  input: AccountTarget & { email: string; firstname: string; lastname: string | null },
) {
  const { id, ...body } = input;
  await request('rbacUpdateAdminAccount', {
    params: { adminUserId: id },
    body,
    encryption: 'auto',
  });
}

export async function setAdminActive(input: AccountTarget & { isActive: boolean }) {
  const { id, ...body } = input;
  await request('rbacUpdateAdminAccount', {
    params: { adminUserId: id },
    body,
    encryption: 'auto',
  });
}

export async function replaceAdminRoles(
  input: AccountTarget & { roleIds: string[] },
  idempotencyKey: string,
) {
  const { id, ...body } = input;
  await request('rbacReplaceAdminUserRoles', {
    params: { adminUserId: id },
    body,
    idempotencyKey,
    encryption: 'auto',
  });
}

export async function reissueInvitation(input: AccountTarget): Promise<AdminInvitationIssue> {
  const { id, ...body } = input;
  const envelope = await request<Envelope<AdminInvitationIssue>>('rbacIssueAdminInvitation', {
    params: { adminUserId: id },
    body,
    encryption: 'auto',
  });
  return envelope.data;
}

export async function revokeInvitation(input: AccountTarget) {
  const { id, ...body } = input;
  await request('rbacRevokeAdminInvitation', {
    params: { adminUserId: id },
    body,
    encryption: 'auto',
  });
}

export async function resetAdminPassword(input: AccountTarget & { password: string }) {
  const { id, ...body } = input;
  await request('rbacResetAdminPassword', {
    params: { adminUserId: id },
    body,
    encryption: 'auto',
  });
}
