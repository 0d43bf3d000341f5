import { memo, useState } from 'react';
import { ChevronDown, ChevronRight } from 'lucide-react';
import { Button } from '@/core/ui';
import { mutedText } from '@/core/ui/tokens';
import {
  groupFullyChosen,
  isManageKey,
  type PermissionGroupView,
} from './model/permissionSelection';
import type { PermissionDefinition } from './model/types';

export interface PermissionTreeProps {
  groups: readonly PermissionGroupView[];
  selection: readonly string[];
  catalog: readonly PermissionDefinition[];
  /** Absent: the tree is read-only. */
  onToggle?: (key: string, checked: boolean) => void;
  onToggleGroup?: (group: string) => void;
  empty: { title: string; hint?: string };
}

/** The permission tree: groups as collapsible sections, a check box per permission. */
export const PermissionTree = memo(function PermissionTree({
  groups,
  selection,
  catalog,
  onToggle,
  onToggleGroup,
  empty,
}: PermissionTreeProps) {
  const [collapsed, setCollapsed] = useState<ReadonlySet<string>>(new Set());
  const chosen = new Set(selection);
  const editing = onToggle !== undefined;
  if (groups.length === 0) {
    return (
      <div className="py-8 text-center text-sm">
        <p className="text-slate-700 dark:text-slate-200">{empty.title}</p>
        {empty.hint ? <p className={mutedText}>{empty.hint}</p> : null}
      </div>
    );
  }
  const flip = (group: string) =>
    setCollapsed((current) => {
      const next = new Set(current);
      if (next.has(group)) next.delete(group);
      else next.add(group);
      return next;
    });
  return (
    <div className="flex flex-col gap-2">
      {groups.map((view) => {
        const open = !collapsed.has(view.group);
        const toggleable = editing && catalog.some((p) => p.group === view.group && p.available);
        return (
          <section
            key={view.group}
            aria-label={view.group}
            className="rounded border border-slate-200 dark:border-slate-700"
          >
            <header className="flex items-center justify-between gap-2 bg-slate-50 px-2 py-1 dark:bg-slate-800">
              <button
                type="button"
                className="flex items-center gap-1 text-sm font-medium"
                aria-expanded={open}
                onClick={() => flip(view.group)}
              >
                {open ? (
                  <ChevronDown className="h-4 w-4" aria-hidden />
                ) : (
                  <ChevronRight className="h-4 w-4" aria-hidden />
                )}
                {view.group}
                <span className={`ml-1 tabular-nums text-xs ${mutedText}`}>
                  {view.selectedCount}/{view.shownCount}
                </span>
              </button>
              {toggleable ? (
                <Button size="sm" variant="ghost" onClick={() => onToggleGroup?.(view.group)}>
                  {groupFullyChosen(selection, catalog, view.group) ? '清空本组' : '全选本组'}
                </Button>
              ) : null}
            </header>
            {open ? (
              <ul className="divide-y divide-slate-100 dark:divide-slate-800">
                {view.permissions.map((p) => (
                  <PermissionRow
                    key={p.key}
                    permission={p}
                    checked={chosen.has(p.key)}
                    onToggle={onToggle}
                  />
                ))}
              </ul>
            ) : null}
          </section>
        );
      })}
    </div>
  );
});

/** One permission; kept as it was while the filter changes around it. */
const PermissionRow = memo(function PermissionRow({
  permission: p,
  checked,
  onToggle,
}: {
  permission: PermissionDefinition;
  checked: boolean;
  onToggle: ((key: string, checked: boolean) => void) | undefined;
}) {
  const editing = onToggle !== undefined;
  return (
    <li className="flex items-start gap-2 px-3 py-1.5">
      <input
        type="checkbox"
        className="mt-1"
        aria-label={p.name}
        checked={checked}
        disabled={!editing || !p.available}
        onChange={(event) => onToggle?.(p.key, event.target.checked)}
      />
      <div className="min-w-0 flex-1">
        <div className="flex flex-wrap items-center gap-1.5 text-sm">
          <span className={p.available ? '' : 'text-slate-400 line-through'}>{p.name}</span>
          <code className={`text-xs ${mutedText}`}>{p.key}</code>
          {isManageKey(p.key) ? (
            <span className="rounded bg-indigo-50 px-1 text-xs text-indigo-700 dark:bg-indigo-950 dark:text-indigo-300">
              管理级
            </span>
          ) : null}
          {!p.available ? (
            <span className="rounded bg-slate-100 px-1 text-xs text-slate-500 dark:bg-slate-800">
              模块未启用
            </span>
          ) : null}
        </div>
        <p className={`text-xs ${mutedText}`}>
          {p.description}
          {editing && isManageKey(p.key) ? '（自动包含读取权限）' : ''}
        </p>
      </div>
    </li>
  );
});
