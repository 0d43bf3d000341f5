// Roles, the permission catalogue and admin accounts as the Admin API returns them.

export type RoleKind = 'SUPER_ADMIN' | 'SYSTEM_RECOMMENDED' | 'CUSTOM';

export interface PermissionDefinition {
  key: string;
  name: string;
  description: string;
  group: string;
  available: boolean;
}

export interface RoleTemplate {
  code: string;
  name: string;
  description: string | null;
  permissions: readonly { key: string; available: boolean }[];
}

export interface AdminRole {
  id: string | number;
  code: string;
  name: string;
  description: string | null;
  kind: RoleKind | string;
  permissionKeys: readonly string[];
  editable: boolean;
  deletable: boolean;
  usersCount: number;
  updatedAt: string;
}

export type AccountStatus = 'PENDING' | 'EXPIRED' | 'ACTIVE' | 'DISABLED';

export interface AdminAccount {
  id: string | number;
  email: string;
  firstname: string | null;
  lastname: string | null;
  status: AccountStatus | string;
  isActive: boolean;
  registrationCompleted: boolean;
  roles: readonly { id: string | number; name: string }[];
  invitationExpiresAt: string | null;
  updatedAt: string | null;
}

export interface AdminInvitationIssue {
  registrationToken: string;
  invitationExpiresAt: string;
  account: AdminAccount;
}
