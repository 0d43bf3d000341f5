import { useCallback, useDeferredValue, useMemo, useState } from 'react';
import { useQueryClient } from '@tanstack/react-query';
import { X } from 'lucide-react';
import { CommandDialog, useCommand } from '@/core/command';
import { message } from '@/core/ui';
import { fieldSurface, focusRing, mutedText } from '@/core/ui/tokens';
import { Required } from '../components/ScreenHeader';
import { roleKeys, saveRole, type RoleSnapshotInput } from './api';
import { PermissionTree } from './PermissionTree';
import {
  normalisePermissionSelection,
  permissionTree,
  toggleGroup,
  togglePermission,
  toggleTemplate,
  type TemplateChoice,
} from './model/permissionSelection';
import { roleTextWarning } from './model/roleList';
import type { AdminRole, PermissionDefinition, RoleTemplate } from './model/types';

export interface RoleEditorDialogProps {
  /** null: a new custom role. */
  role: AdminRole | null;
  catalog: readonly PermissionDefinition[];
  templates: readonly RoleTemplate[];
  onClose: () => void;
  onSaved: (role: AdminRole) => void;
}

export function RoleEditorDialog({
  role,
  catalog,
  templates,
  onClose,
  onSaved,
}: RoleEditorDialogProps) {
  const queryClient = useQueryClient();
  const [name, setName] = useState(role?.name ?? '');
  const [description, setDescription] = useState(role?.description ?? '');
  // An existing role starts with no template checked.
  const [choice, setChoice] = useState<TemplateChoice>(() => ({
    codes: [],
    keys: normalisePermissionSelection(role?.permissionKeys ?? [], catalog),
  }));
  const [search, setSearch] = useState('');
  const deferredSearch = useDeferredValue(search);
  const groups = useMemo(
    () => permissionTree(catalog, choice.keys, deferredSearch, false),
    [catalog, choice.keys, deferredSearch],
  );
  const availableCount = catalog.filter((p) => p.available).length;
  // Stable, so the rows the filter keeps are not drawn again.
  const togglePermissionKey = useCallback(
    (key: string, checked: boolean) =>
      setChoice((current) => ({
        ...current,
        keys: togglePermission(current.keys, key, checked, catalog),
      })),
    [catalog],
  );
  const toggleGroupKeys = useCallback(
    (group: string) =>
      setChoice((current) => ({ ...current, keys: toggleGroup(current.keys, catalog, group) })),
    [catalog],
  );

  const command = useCommand({
    send: saveRole,
    invalidates: [roleKeys.list],
    conflict: {
      codes: ['ADMIN_ROLE_VERSION_CONFLICT'],
      reread: [roleKeys.all],
      text: '岗位已被其他管理员修改，已重新加载最新版本',
      tone: 'warning',
    },
    failureText: '岗位保存失败',
    successText: role ? '岗位权限已更新' : '自定义岗位已创建',
    onSuccess: (saved) => {
      queryClient.setQueryData(roleKeys.detail(String(saved.id)), saved);
      onSaved(saved);
      onClose();
    },
  });

  const submit = () => {
    const warning = roleTextWarning(name, description);
    if (warning) {
      message.warning(warning);
      return;
    }
    const input: RoleSnapshotInput = {
      name: name.trim(),
      description: description.trim() === '' ? null : description.trim(),
      recommendedRoleCodes: choice.codes,
      permissionKeys: choice.keys,
    };
    if (role) {
      input.id = String(role.id);
      input.expectedUpdatedAt = role.updatedAt;
    }
    void command.submit(input);
  };

  return (
    <CommandDialog
      open
      onClose={onClose}
      size="xl"
      title={role ? `编辑岗位：${role.name}` : '新建自定义岗位'}
      description="提交的是完整权限快照。系统会自动补齐读取权限，并由后端校验职责冲突与乐观锁版本。"
      running={command.running}
      confirm={{ label: role ? '保存岗位配置' : '创建岗位', onConfirm: submit }}
    >
      <div className="flex flex-col gap-4">
        <section className="flex flex-col gap-2">
          <h3 className="text-sm font-semibold">基本信息</h3>
          <label className="flex flex-col gap-1 text-xs">
            <span className="flex justify-between">
              <span>
                <Required>岗位名称</Required>
              </span>
              <span className={`tabular-nums ${mutedText}`}>{[...name.trim()].length}/80</span>
            </span>
            <input
              className={`h-8 px-2 text-sm ${fieldSurface} ${focusRing}`}
              placeholder="例如：游戏履约主管、客服运营专员"
              value={name}
              onChange={(event) => setName(event.target.value)}
            />
            <span className={mutedText}>2-80 个字符，不可与已有岗位重名。</span>
          </label>
          <label className="flex flex-col gap-1 text-xs">
            <span className="flex justify-between">
              <span>岗位说明</span>
              <span className={`tabular-nums ${mutedText}`}>
                {[...description.trim()].length}/500
              </span>
            </span>
            <textarea
              className={`min-h-16 p-2 text-sm ${fieldSurface} ${focusRing}`}
              placeholder="描述此岗位在业务流程中的职责范畴、工作边界与定位..."
              value={description}
              onChange={(event) => setDescription(event.target.value)}
            />
          </label>
        </section>
        <section className="flex flex-col gap-2" aria-label="套用系统岗位模板">
          <h3 className="text-sm font-semibold">
            套用系统岗位模板
            {choice.codes.length > 0 ? (
              <span className="ml-2 text-xs font-normal text-emerald-700">
                已套用 {choice.codes.length} 个
              </span>
            ) : null}
          </h3>
          <p className={`text-xs ${mutedText}`}>勾选模板可将该岗位的预设权限一键合并至当前快照。</p>
          {templates.length === 0 ? (
            <p className={`text-sm ${mutedText}`}>暂无可套用的系统模板</p>
          ) : (
            <div className="grid grid-cols-2 gap-2">
              {templates.map((template) => (
                <label
                  key={template.code}
                  className="flex items-start gap-2 rounded border border-slate-200 p-2 text-sm dark:border-slate-700"
                >
                  <input
                    type="checkbox"
                    className="mt-1"
                    aria-label={template.name}
                    checked={choice.codes.includes(template.code)}
                    onChange={(event) =>
                      setChoice((current) =>
                        toggleTemplate(current, template, event.target.checked, catalog),
                      )
                    }
                  />
                  <span>
                    <span className="font-medium">{template.name}</span>
                    <span className={`ml-2 text-xs ${mutedText}`}>
                      {template.permissions.length} 项权限
                    </span>
                    <span className={`block text-xs ${mutedText}`}>{template.description}</span>
                  </span>
                </label>
              ))}
            </div>
          )}
        </section>
        <section className="flex flex-col gap-2" aria-label="权限快照配置">
          <div className="flex flex-wrap items-center justify-between gap-2">
            <h3 className="text-sm font-semibold">
              <Required>权限快照配置</Required>
              <span className={`ml-2 text-xs font-normal ${mutedText}`}>
                已选 {choice.keys.length} / 可用 {availableCount} 项
              </span>
            </h3>
            <div className="relative">
              <input
                aria-label="搜索可分配权限"
                className={`h-7 w-80 px-2 pr-6 text-xs ${fieldSurface} ${focusRing}`}
                placeholder="搜索权限名称、分组或 Key (例如: esports.order)..."
                value={search}
                onChange={(event) => setSearch(event.target.value)}
              />
              {search ? (
                <button
                  type="button"
                  aria-label="清除权限搜索"
                  className="absolute right-1.5 top-1.5"
                  onClick={() => setSearch('')}
                >
                  <X className="h-3.5 w-3.5 text-slate-400" aria-hidden />
                </button>
              ) : null}
            </div>
          </div>
          <p className={`text-xs ${mutedText}`}>
            勾选管理权限会自动联动补齐读取权限；提交时全量保存当前权限快照。
          </p>
          <PermissionTree
            groups={groups}
            selection={choice.keys}
            catalog={catalog}
            onToggle={togglePermissionKey}
            onToggleGroup={toggleGroupKeys}
            empty={
              search.trim()
                ? { title: '没有匹配的权限项', hint: '尝试调整或清空搜索关键词' }
                : { title: '暂无可分配的权限' }
            }
          />
        </section>
      </div>
    </CommandDialog>
  );
}
