import { useDeferredValue, useMemo, useState } from 'react';
import * as Tabs from '@radix-ui/react-tabs';
import { useQuery, useQueryClient } from '@tanstack/react-query';
import { Crown, Lock, Search, Shield, Users, X } from 'lucide-react';
import { label, useDictionary } from '@/core/dictionaries';
import { Button } from '@/core/ui';
import { fieldSurface, focusRing, mutedText } from '@/core/ui/tokens';
import { ScreenHeader, WithTooltip } from '../components/ScreenHeader';
import { fetchPermissionCatalog, fetchRole, fetchRoles, fetchRoleTemplates, roleKeys } from './api';
import { DeleteRoleDialog } from './DeleteRoleDialog';
import { PermissionTree } from './PermissionTree';
import { RoleEditorDialog } from './RoleEditorDialog';
import { permissionTree } from './model/permissionSelection';
import {
  deleteBlockedReason,
  filterRoles,
  roleTabCounts,
  selectedRole,
  type RoleTab,
} from './model/roleList';
import type { AdminRole, PermissionDefinition } from './model/types';

type Editing = { role: AdminRole | null; opening: number } | null;

export default function RolesScreen() {
  const queryClient = useQueryClient();
  const kinds = useDictionary('ROLE_KIND');
  const roles = useQuery({ queryKey: roleKeys.list, queryFn: ({ signal }) => fetchRoles(signal) });
  const catalog = useQuery({
    queryKey: roleKeys.catalog,
    queryFn: ({ signal }) => fetchPermissionCatalog(signal),
  });
  const templates = useQuery({
    queryKey: roleKeys.templates,
    queryFn: ({ signal }) => fetchRoleTemplates(signal),
  });
  const [search, setSearch] = useState('');
  const [tab, setTab] = useState<RoleTab>('all');
  const [selectedId, setSelectedId] = useState<string | null>(null);
  const [editing, setEditing] = useState<Editing>(null);
  const [deleting, setDeleting] = useState<AdminRole | null>(null);

  const all = roles.data ?? [];
  const counts = roleTabCounts(all);
  const shown = filterRoles(all, search, tab);
  const listed = selectedRole(all, selectedId);
  const detail = useQuery({
    queryKey: roleKeys.detail(listed ? String(listed.id) : ''),
    queryFn: ({ signal }) => fetchRole(String(listed?.id), signal),
    enabled: listed !== null,
    placeholderData: listed ?? undefined,
  });
  const current = detail.data ?? listed;
  const busy = roles.isFetching || catalog.isFetching || templates.isFetching || detail.isFetching;
  const openEditor = (role: AdminRole | null) =>
    setEditing((before) => ({ role, opening: (before?.opening ?? 0) + 1 }));

  return (
    <div className="flex min-h-full flex-col gap-3 p-4">
      <ScreenHeader
        title="角色权限"
        tag="仅超级管理员可见"
        description="维护系统岗位与自定义岗位权限范围；账号关联请前往管理员账号页面。"
        actions={
          <Button
            variant="primary"
            disabled={!catalog.data || !templates.data}
            onClick={() => openEditor(null)}
          >
            新建自定义岗位
          </Button>
        }
        refresh={{
          label: '刷新角色权限数据',
          tooltip: '刷新全部数据',
          busy,
          onRefresh: () => void queryClient.invalidateQueries({ queryKey: roleKeys.all }),
        }}
      />
      <div className="flex min-h-0 flex-1 gap-3">
        <aside className="flex w-72 shrink-0 flex-col gap-2">
          <div className="relative">
            <Search className="absolute left-2 top-2 h-4 w-4 text-slate-400" aria-hidden />
            <input
              aria-label="搜索岗位"
              className={`h-8 w-full pl-7 pr-7 text-sm ${fieldSurface} ${focusRing}`}
              placeholder="搜索名称或编码..."
              value={search}
              onChange={(event) => setSearch(event.target.value)}
            />
            {search ? (
              <button
                type="button"
                aria-label="清除搜索"
                className="absolute right-2 top-2"
                onClick={() => setSearch('')}
              >
                <X className="h-4 w-4 text-slate-400" aria-hidden />
              </button>
            ) : null}
          </div>
          <Tabs.Root value={tab} onValueChange={(value) => setTab(value as RoleTab)}>
            <Tabs.List
              aria-label="岗位类型"
              className="flex gap-1 rounded bg-slate-100 p-1 dark:bg-slate-800"
            >
              {(
                [
                  ['all', `全部 (${counts.all})`],
                  ['system', `系统 (${counts.system})`],
                  ['custom', `自定义 (${counts.custom})`],
                ] as const
              ).map(([value, text]) => (
                <Tabs.Trigger
                  key={value}
                  value={value}
                  className="flex-1 rounded px-2 py-0.5 text-xs data-[state=active]:bg-white data-[state=active]:font-medium dark:data-[state=active]:bg-slate-900"
                >
                  {text}
                </Tabs.Trigger>
              ))}
            </Tabs.List>
          </Tabs.Root>
          <ul aria-label="岗位列表" className="flex min-h-0 flex-1 flex-col gap-1 overflow-auto">
            {roles.isPending ? <li className={`p-2 text-sm ${mutedText}`}>正在读取岗位…</li> : null}
            {!roles.isPending && shown.length === 0 ? (
              <li className={`p-2 text-sm ${mutedText}`}>没有找到符合条件的岗位</li>
            ) : null}
            {shown.map((role) => {
              const active = current !== null && String(role.id) === String(current.id);
              return (
                <li key={role.id}>
                  <button
                    type="button"
                    aria-current={active || undefined}
                    data-role-code={role.code}
                    className={`flex w-full items-center gap-2 rounded px-2 py-1.5 text-left text-sm ${focusRing} ${
                      active
                        ? 'bg-emerald-50 dark:bg-emerald-950'
                        : 'hover:bg-slate-50 dark:hover:bg-slate-800'
                    }`}
                    onClick={() => setSelectedId(String(role.id))}
                  >
                    {role.kind === 'SUPER_ADMIN' ? (
                      <Crown className="h-4 w-4 text-rose-500" aria-hidden />
                    ) : (
                      <Shield className="h-4 w-4 text-slate-400" aria-hidden />
                    )}
                    <span className="min-w-0 flex-1">
                      <span className="block truncate font-medium">{role.name}</span>
                      <span className={`text-xs ${mutedText}`}>{label(kinds, role.kind)}</span>
                    </span>
                    {role.kind !== 'CUSTOM' ? (
                      <Lock className="h-3.5 w-3.5 text-slate-400" aria-label="锁定只读岗位" />
                    ) : null}
                    <span className={`text-xs tabular-nums ${mutedText}`}>
                      {role.permissionKeys.length} 项
                    </span>
                  </button>
                </li>
              );
            })}
          </ul>
          <footer className={`flex justify-between text-xs ${mutedText}`}>
            <span>共 {counts.all} 个岗位</span>
            <span>
              自定义 {counts.custom} / 系统 {counts.system}
            </span>
          </footer>
        </aside>
        <section className="min-w-0 flex-1 rounded border border-slate-200 p-3 dark:border-slate-700">
          {current ? (
            <RoleDetail
              role={current}
              kindLabel={label(kinds, current.kind)}
              catalog={catalog.data ?? []}
              onEdit={() => openEditor(current)}
              onDelete={() => setDeleting(current)}
            />
          ) : (
            <div className="flex h-full flex-col items-center justify-center gap-1 text-center">
              <p className="text-sm font-medium">请在左侧选择一个岗位</p>
              <p className={`text-xs ${mutedText}`}>
                选择后可查看岗位的生效权限明细、关联账号及配置信息
              </p>
            </div>
          )}
        </section>
      </div>
      {editing && catalog.data && templates.data ? (
        <RoleEditorDialog
          key={editing.opening}
          role={editing.role}
          catalog={catalog.data}
          templates={templates.data}
          onClose={() => setEditing(null)}
          onSaved={(role) => setSelectedId(String(role.id))}
        />
      ) : null}
      {deleting ? (
        <DeleteRoleDialog
          role={deleting}
          onClose={() => setDeleting(null)}
          onDeleted={() => setSelectedId(null)}
        />
      ) : null}
    </div>
  );
}

function RoleDetail({
  role,
  kindLabel,
  catalog,
  onEdit,
  onDelete,
}: {
  role: AdminRole;
  kindLabel: string;
  catalog: readonly PermissionDefinition[];
  onEdit: () => void;
  onDelete: () => void;
}) {
  const [filter, setFilter] = useState('');
  const [onlyActive, setOnlyActive] = useState(false);
  const deferredFilter = useDeferredValue(filter);
  const groups = useMemo(
    () => permissionTree(catalog, role.permissionKeys, deferredFilter, onlyActive),
    [catalog, role.permissionKeys, deferredFilter, onlyActive],
  );
  const blocked = deleteBlockedReason(role);
  const empty = filter.trim()
    ? { title: '没有匹配的权限项', hint: '尝试调整或清空搜索关键词' }
    : onlyActive
      ? { title: '当前岗位尚未配置任何生效权限' }
      : { title: '暂无可分配的权限' };
  return (
    <div className="flex flex-col gap-3" aria-label="岗位详情">
      <div className="flex flex-wrap items-start justify-between gap-2">
        <div>
          <div className="flex items-center gap-2">
            <h2 className="text-base font-semibold">{role.name}</h2>
            <span className="rounded bg-slate-100 px-1.5 text-xs dark:bg-slate-800">
              {kindLabel}
            </span>
            {!role.editable ? (
              <span className="rounded bg-amber-50 px-1.5 text-xs text-amber-700 dark:bg-amber-950 dark:text-amber-300">
                系统固化·只读
              </span>
            ) : null}
          </div>
          <p className={`text-sm ${mutedText}`}>{role.description || '暂无岗位业务说明。'}</p>
          <p className={`text-xs ${mutedText}`}>
            编码: {role.code} · ID: {String(role.id)}
          </p>
        </div>
        <div className="flex items-center gap-2">
          <span
            className={`inline-flex items-center gap-1 text-sm ${mutedText}`}
            title="当前分配了此岗位的后台账号数量"
          >
            <Users className="h-4 w-4" aria-hidden />
            {role.usersCount} 个账号
          </span>
          {role.editable ? (
            <>
              <Button onClick={onEdit}>编辑岗位</Button>
              <WithTooltip text={blocked}>
                <Button variant="danger" disabled={blocked !== null} onClick={onDelete}>
                  删除
                </Button>
              </WithTooltip>
            </>
          ) : null}
        </div>
      </div>
      <div className="flex flex-col gap-2">
        <div className="flex flex-wrap items-center justify-between gap-2">
          <h3 className="text-sm font-semibold">
            生效权限快照
            <span className={`ml-2 text-xs font-normal ${mutedText}`}>
              共 {role.permissionKeys.length} 项生效
            </span>
          </h3>
          <div className="flex items-center gap-2">
            <div className="relative">
              <input
                aria-label="筛选权限"
                className={`h-7 w-56 px-2 pr-6 text-xs ${fieldSurface} ${focusRing}`}
                placeholder="筛选权限名称或 Key..."
                value={filter}
                onChange={(event) => setFilter(event.target.value)}
              />
              {filter ? (
                <button
                  type="button"
                  aria-label="清除筛选"
                  className="absolute right-1.5 top-1.5"
                  onClick={() => setFilter('')}
                >
                  <X className="h-3.5 w-3.5 text-slate-400" aria-hidden />
                </button>
              ) : null}
            </div>
            <Button size="sm" onClick={() => setOnlyActive((value) => !value)}>
              {onlyActive ? '显示全部权限' : '仅看已生效'}
            </Button>
          </div>
        </div>
        <p className={`text-xs ${mutedText}`}>
          {role.kind === 'SUPER_ADMIN'
            ? '超级管理员默认拥有系统全部注册业务的读写管理权限。'
            : '分组按模块折叠，可搜索快速定位权限项或过滤生效权限。'}
        </p>
        <PermissionTree
          groups={groups}
          selection={role.permissionKeys}
          catalog={catalog}
          empty={empty}
        />
      </div>
    </div>
  );
}
