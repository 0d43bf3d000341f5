import { useState } from 'react';
import { label, useDictionary } from '@/core/dictionaries';
import { Button } from '@/core/ui';
import { fieldSurface, focusRing, mutedText } from '@/core/ui/tokens';
import {
  allShownChosen,
  filterRoleChoices,
  roleChoiceDescription,
  toggleShownRoles,
} from './model/accountRules';
import type { AdminRole } from './model/types';

export interface RoleChooserProps {
  roles: readonly AdminRole[];
  chosen: readonly string[];
  onChange: (chosen: string[]) => void;
  disabled?: boolean;
}

/** Roles as check boxes with a search, "全选"/"取消全选" over the shown ones and "清空". */
export function RoleChooser({ roles, chosen, onChange, disabled }: RoleChooserProps) {
  const kinds = useDictionary('ROLE_KIND');
  const [search, setSearch] = useState('');
  const shown = filterRoleChoices(roles, search);
  const flip = (id: string, on: boolean) =>
    onChange(on ? [...chosen, id] : chosen.filter((value) => value !== id));
  return (
    <div className="flex flex-col gap-2">
      <div className="flex items-center gap-2">
        <input
          aria-label="搜索岗位"
          className={`h-8 flex-1 px-2 text-sm ${fieldSurface} ${focusRing}`}
          placeholder="搜索岗位名称或说明…"
          value={search}
          onChange={(event) => setSearch(event.target.value)}
        />
        <Button
          size="sm"
          disabled={disabled || shown.length === 0}
          onClick={() => onChange(toggleShownRoles(chosen, shown))}
        >
          {allShownChosen(chosen, shown) ? '取消全选' : '全选'}
        </Button>
        {chosen.length > 0 ? (
          <Button size="sm" variant="ghost" disabled={disabled} onClick={() => onChange([])}>
            清空
          </Button>
        ) : null}
      </div>
      <span className="self-start rounded bg-emerald-50 px-1.5 text-xs text-emerald-700 dark:bg-emerald-950 dark:text-emerald-300">
        已选择 {chosen.length} 个岗位
      </span>
      <ul className="flex max-h-60 flex-col gap-1 overflow-auto">
        {roles.length === 0 ? <li className={`text-sm ${mutedText}`}>暂无可分配岗位</li> : null}
        {roles.length > 0 && shown.length === 0 ? (
          <li className={`text-sm ${mutedText}`}>未找到匹配 “{search}” 的岗位</li>
        ) : null}
        {shown.map((role) => {
          const id = String(role.id);
          return (
            <li key={id}>
              <label className="flex items-start gap-2 rounded border border-slate-200 p-2 text-sm dark:border-slate-700">
                <input
                  type="checkbox"
                  className="mt-1"
                  aria-label={`选择岗位 ${role.name}`}
                  checked={chosen.includes(id)}
                  disabled={disabled}
                  onChange={(event) => flip(id, event.target.checked)}
                />
                <span className="min-w-0">
                  <span className="font-medium">{role.name}</span>
                  <span className={`ml-2 text-xs ${mutedText}`}>{label(kinds, role.kind)}</span>
                  <span className={`block text-xs ${mutedText}`}>
                    {roleChoiceDescription(role)}
                  </span>
                </span>
              </label>
            </li>
          );
        })}
      </ul>
    </div>
  );
}
