import { useState } from 'react';
import { CommandDialog, ReasonField, useCommand } from '@/core/command';
import { mutedText } from '@/core/ui/tokens';
import { catalogKeys, changeServiceTypeStatus, deleteServiceType } from '../api';
import type { ServiceType } from '../model/catalogTypes';
import { oppositeStatus } from '../model/gameRules';
import { references, statusReason } from '../model/serviceTypeRules';

export function ServiceTypeStatusDialog({
  type,
  onClose,
}: {
  type: ServiceType;
  onClose: () => void;
}) {
  const [reason, setReason] = useState('');
  const to = oppositeStatus(type.status);
  const disabling = to === 'DISABLED';
  const action = disabling ? '停用' : '启用';
  const command = useCommand({
    send: changeServiceTypeStatus,
    invalidates: [catalogKeys.all],
    conflict: { reread: [catalogKeys.all] },
    failureText: '状态变更失败',
    successText: `服务类型「${type.name}」已成功${action}`,
    onSuccess: onClose,
  });
  return (
    <CommandDialog
      open
      onClose={onClose}
      title={disabling ? '停用服务类型' : '启用服务类型'}
      description={
        disabling
          ? '停用后，所有挂载了该服务类型的游戏及属性将禁止新增该服务下的定制订单。'
          : '启用后，挂载了该服务类型的游戏及套餐将正常对外提供服务。'
      }
      running={command.running}
      confirm={{
        label: disabling ? '确认停用' : '确认启用',
        destructive: disabling,
        onConfirm: () =>
          void command.submit({
            serviceTypeId: type.documentId,
            body: { reason: statusReason(reason, to), status: to },
          }),
      }}
    >
      <div className="flex flex-col gap-3">
        <p className="text-sm">
          {type.name} <span className={`font-mono text-xs ${mutedText}`}>{type.code}</span>
        </p>
        <ReasonField
          label="变更原因说明 (选填)"
          value={reason}
          onChange={setReason}
          min={0}
          max={1000}
          problemText={null}
          disabled={command.running}
          placeholder="填写本次状态变更的业务原因..."
        />
      </div>
    </CommandDialog>
  );
}

export function ServiceTypeDeleteDialog({
  type,
  onClose,
}: {
  type: ServiceType;
  onClose: () => void;
}) {
  const [reason, setReason] = useState('');
  const refs = references(type);
  const short = [...reason.trim()].length < 5;
  const command = useCommand({
    send: deleteServiceType,
    invalidates: [catalogKeys.all],
    conflict: { reread: [catalogKeys.all] },
    failureText: '删除失败',
    successText: `服务类型「${type.name}」已删除`,
    onSuccess: onClose,
  });
  return (
    <CommandDialog
      open
      onClose={onClose}
      title="删除服务类型"
      description={`此操作将彻底删除「${type.name}」。`}
      running={command.running}
      confirm={{
        label: '确认删除',
        destructive: true,
        disabled: short || refs.total > 0,
        onConfirm: () =>
          void command.submit({
            serviceTypeId: type.documentId,
            body: { reason: reason.trim() },
          }),
      }}
    >
      <div className="flex flex-col gap-3 text-sm">
        {refs.total > 0 ? (
          <div className="rounded border border-amber-300 bg-amber-50 p-3 text-amber-800 dark:bg-amber-950 dark:text-amber-200">
            <p className="font-medium">⚠️ 存在目录引用阻止删除：</p>
            <p>
              当前该类型仍被关联于 {refs.games} 个游戏、{refs.attributes} 项属性及 {refs.packages}{' '}
              种套餐。 后端将直接拒绝删除请求，请先前往对应详情解除绑定。
            </p>
          </div>
        ) : (
          <div className="rounded border border-emerald-300 bg-emerald-50 p-3 text-emerald-800 dark:bg-emerald-950 dark:text-emerald-200">
            <p className="font-medium">✅ 独立安全删除：</p>
            <p>当前无游戏、属性或套餐挂载。删除后，后端将自动清除打手技能中对应的历史绑定记录。</p>
          </div>
        )}
        <ReasonField
          label="删除原因 (至少 5 个字) "
          value={reason}
          onChange={setReason}
          min={5}
          max={1000}
          subject="删除原因"
          disabled={command.running}
          placeholder="请详细说明删除此服务类型的原因..."
        />
      </div>
    </CommandDialog>
  );
}
