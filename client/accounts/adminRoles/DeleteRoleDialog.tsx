import { useId, useState } from 'react';
import { CommandDialog, REASON_MAX, REASON_MIN, useCommand } from '@/core/command';
import { fieldSurface, focusRing, mutedText } from '@/core/ui/tokens';
import { Required } from '../components/ScreenHeader';
import { deleteRole, roleKeys } from './api';
import type { AdminRole } from './model/types';

export function DeleteRoleDialog({
  role,
  onClose,
  onDeleted,
}: {
  role: AdminRole;
  onClose: () => void;
  onDeleted: () => void;
}) {
  const id = useId();
  const [reason, setReason] = useState('');
  const length = [...reason.trim()].length;
  const command = useCommand({
    send: deleteRole,
    invalidates: [roleKeys.all],
    conflict: { codes: ['ADMIN_ROLE_VERSION_CONFLICT'], reread: [roleKeys.list] },
    failureText: '岗位删除失败',
    successText: '自定义岗位已删除',
    onSuccess: () => {
      onDeleted();
      onClose();
    },
  });
  const held = role.usersCount > 0;
  const allowed = role.deletable && !held && length >= REASON_MIN && length <= REASON_MAX;
  return (
    <CommandDialog
      open
      onClose={onClose}
      title="删除自定义岗位"
      running={command.running}
      confirm={{
        label: '确认删除',
        destructive: true,
        disabled: !allowed,
        onConfirm: () =>
          void command.submit({
            id: String(role.id),
            expectedUpdatedAt: role.updatedAt,
            reason: reason.trim(),
          }),
      }}
    >
      <div className="flex flex-col gap-3 text-sm">
        <p className={held ? 'text-rose-600' : ''}>
          {held
            ? `当前仍关联 ${role.usersCount} 个后台账号，后端将拒绝删除。请先在用户管理中解绑这些账号。`
            : `将永久删除自定义岗位【${role.name}】及其所有权限关联。此操作不可撤销。`}
        </p>
        <div className="flex flex-col gap-1">
          <label htmlFor={id} className="text-xs">
            <Required>删除原因</Required>
          </label>
          <p className={`text-xs ${mutedText}`}>至少 5 个字符，将作为审计追溯记录。</p>
          <textarea
            id={id}
            className={`min-h-20 p-2 text-sm ${fieldSurface} ${focusRing}`}
            placeholder="请详细说明删除该自定义岗位的业务原因与审批依据..."
            maxLength={REASON_MAX}
            value={reason}
            onChange={(event) => setReason(event.target.value)}
          />
          <div className="flex justify-between text-xs">
            <span className={length < REASON_MIN ? 'text-amber-600' : 'text-emerald-700'}>
              {length < REASON_MIN ? `还需填写 ${REASON_MIN - length} 个字` : '格式符合要求'}
            </span>
            <span className={`tabular-nums ${mutedText}`}>
              {length} / {REASON_MAX}
            </span>
          </div>
        </div>
      </div>
    </CommandDialog>
  );
}
