import { useMemo, useState } from 'react';
import * as DropdownMenu from '@radix-ui/react-dropdown-menu';
import { useQuery, useQueryClient } from '@tanstack/react-query';
import { MoreHorizontal } from 'lucide-react';
import { DictionaryBadge, options, useDictionary } from '@/core/dictionaries';
import { FilterBar, PagedTable, usePagedList, type Column, type FilterField } from '@/core/list';
import { useSession } from '@/core/session';
import { formatDateTime } from '@/core/time';
import { Button, layer } from '@/core/ui';
import { mutedText } from '@/core/ui/tokens';
import { ScreenHeader } from '../components/ScreenHeader';
import {
  AssignRolesDialog,
  EditProfileDialog,
  InviteDialog,
  PasswordDialog,
  ReasonActionDialog,
  TokenDialog,
  type IssuedToken,
} from './AccountDialogs';
import { accountKeys, fetchAdminAccounts, fetchRoles, roleKeys } from './api';
import {
  accountDisplayName,
  accountMenu,
  invitationState,
  type AccountAction,
} from './model/accountRules';
import {
  applyAccountFilter,
  DEFAULT_ACCOUNT_FILTER,
  type AccountFilter,
} from './model/accountFilter';
import type { AdminAccount } from './model/types';

const ACCOUNT_STATUSES = ['PENDING', 'EXPIRED', 'ACTIVE', 'DISABLED'];

type Open = { kind: 'invite' } | { kind: AccountAction; account: AdminAccount } | null;

const COLUMNS: readonly Column<AdminAccount>[] = [
  {
    id: 'account',
    header: '账号',
    cell: (row) => (
      <div>
        <div className="font-medium">{accountDisplayName(row)}</div>
        <div className={`text-xs ${mutedText}`}>{row.email}</div>
      </div>
    ),
  },
  {
    id: 'status',
    header: '状态',
    cell: (row) => <DictionaryBadge code="ACCOUNT_STATUS" value={row.status} />,
  },
  {
    id: 'roles',
    header: '岗位',
    cell: (row) => {
      const names = row.roles.map((role) => role.name);
      const more = names.length - 2;
      return (
        <span>
          {names.slice(0, 2).join('、')}
          {more > 0 ? ` +${more}` : ''}
        </span>
      );
    },
  },
  {
    id: 'invitation',
    header: '邀请状态',
    cell: (row) => {
      const state = invitationState(row);
      return (
        <div>
          <div>{state.text}</div>
          {state.showsEnd ? (
            <div className={`text-xs ${mutedText}`}>
              到期：{formatDateTime(row.invitationExpiresAt)}
            </div>
          ) : null}
        </div>
      );
    },
  },
  { id: 'updatedAt', header: '更新时间', cell: (row) => formatDateTime(row.updatedAt) },
];

export default function AdminAccountsScreen() {
  const queryClient = useQueryClient();
  const session = useSession();
  const statuses = useDictionary('ACCOUNT_STATUS');
  const roles = useQuery({ queryKey: roleKeys.list, queryFn: ({ signal }) => fetchRoles(signal) });
  const [open, setOpen] = useState<Open>(null);
  const [token, setToken] = useState<IssuedToken | null>(null);
  const list = usePagedList({
    key: accountKeys.list,
    fetch: fetchAdminAccounts,
    defaults: DEFAULT_ACCOUNT_FILTER,
    toQuery: applyAccountFilter,
    enabled: true,
  });
  const fields = useMemo<readonly FilterField<AccountFilter>[]>(
    () => [
      { kind: 'text', key: 'search', label: '账号搜索', placeholder: '姓名或邮箱' },
      {
        kind: 'select',
        key: 'status',
        label: '账号状态',
        options: options(statuses, ACCOUNT_STATUSES, [{ value: 'ALL', label: '全部状态' }]),
      },
      {
        kind: 'select',
        key: 'roleId',
        label: '所属岗位',
        options: [
          { value: 'ALL', label: '全部岗位' },
          ...(roles.data ?? []).map((role) => ({ value: String(role.id), label: role.name })),
        ],
      },
    ],
    [statuses, roles.data],
  );
  const close = () => setOpen(null);
  // A new token replaces the dialog that asked for it.
  const issued = (next: IssuedToken) => {
    setOpen(null);
    setToken(next);
  };

  return (
    <div className="flex min-h-full flex-col gap-3 p-4">
      <ScreenHeader
        title="管理员账号"
        description="管理邀请注册、账号资料、岗位、启停状态和密码重置。所有操作仅限 Super Admin。"
        actions={
          <Button variant="primary" onClick={() => setOpen({ kind: 'invite' })}>
            创建邀请
          </Button>
        }
        refresh={{
          label: '刷新管理员账号',
          tooltip: '刷新',
          busy: list.busy,
          onRefresh: () => {
            list.refresh();
            void queryClient.invalidateQueries({ queryKey: roleKeys.list });
          },
        }}
      />
      <div className="rounded border border-slate-200 dark:border-slate-700">
        <section aria-label="管理员账号筛选条件">
          <FilterBar list={list} fields={fields} idPrefix="admin-accounts" />
        </section>
        <PagedTable
          list={list}
          label="管理员账号列表"
          columns={COLUMNS}
          rowKey={(row) => String(row.id)}
          rowProps={(row) => ({ 'data-account-email': row.email })}
          texts={{
            loading: '正在读取管理员账号…',
            failed: '无法读取管理员账号',
            empty: '当前筛选条件下暂无管理员账号',
          }}
          actionsHeader="操作"
          rowActions={(row) => (
            <AccountMenu
              account={row}
              selfId={session?.user.id}
              onChoose={(action) => setOpen({ kind: action, account: row })}
            />
          )}
          noun="个账号"
          footerId="admin-accounts-footer"
        />
      </div>
      {open?.kind === 'invite' ? <InviteDialog onClose={close} onIssued={issued} /> : null}
      {open?.kind === 'edit' ? <EditProfileDialog account={open.account} onClose={close} /> : null}
      {open?.kind === 'roles' ? <AssignRolesDialog account={open.account} onClose={close} /> : null}
      {open?.kind === 'password' ? <PasswordDialog account={open.account} onClose={close} /> : null}
      {open &&
      (open.kind === 'reissue' ||
        open.kind === 'revoke' ||
        open.kind === 'disable' ||
        open.kind === 'enable') ? (
        <ReasonActionDialog
          action={open.kind}
          account={open.account}
          onClose={close}
          onIssued={issued}
        />
      ) : null}
      {token ? <TokenDialog token={token} onClose={() => setToken(null)} /> : null}
    </div>
  );
}

function AccountMenu({
  account,
  selfId,
  onChoose,
}: {
  account: AdminAccount;
  selfId: string | number | null | undefined;
  onChoose: (action: AccountAction) => void;
}) {
  return (
    <DropdownMenu.Root modal={false}>
      <DropdownMenu.Trigger asChild>
        <Button size="icon" variant="ghost" aria-label={`管理账号 ${account.email}`}>
          <MoreHorizontal className="h-4 w-4" aria-hidden />
        </Button>
      </DropdownMenu.Trigger>
      <DropdownMenu.Portal>
        <DropdownMenu.Content
          align="end"
          sideOffset={4}
          className={`${layer.menu} min-w-[140px] rounded border border-slate-200 bg-white p-1 shadow-lg dark:border-slate-700 dark:bg-slate-900`}
        >
          {accountMenu(account, selfId).map((item) => (
            <div key={item.action}>
              {item.separated ? (
                <DropdownMenu.Separator className="my-1 h-px bg-slate-200 dark:bg-slate-700" />
              ) : null}
              <DropdownMenu.Item
                disabled={item.disabled}
                onSelect={() => onChoose(item.action)}
                className="flex cursor-pointer items-center rounded px-2 py-1.5 text-sm outline-none data-[disabled]:cursor-not-allowed data-[disabled]:opacity-50 data-[highlighted]:bg-slate-100 dark:data-[highlighted]:bg-slate-800"
              >
                {item.label}
              </DropdownMenu.Item>
            </div>
          ))}
        </DropdownMenu.Content>
      </DropdownMenu.Portal>
    </DropdownMenu.Root>
  );
}
