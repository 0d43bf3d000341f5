import { useState } from 'react';
import { CommandDialog, ReasonField, useCommand } from '@/core/command';
import { message } from '@/core/ui';
import { mutedText } from '@/core/ui/tokens';
import { catalogKeys, changePackageStatus, copyPackage, deletePackage } from '../api';
import { Field, inputClass } from '../components/controls';
import type { ServicePackage } from '../model/catalogTypes';

export function PackageCopyDialog({ pkg, onClose }: { pkg: ServicePackage; onClose: () => void }) {
  const [code, setCode] = useState(`${pkg.packageCode}_COPY`);
  const [name, setName] = useState(`${pkg.name} 副本`);
  const command = useCommand({
    send: copyPackage,
    invalidates: [catalogKeys.all],
    failureText: '套餐复制失败',
    successText: '套餐及自定义字段已复制，新套餐默认下架',
    onSuccess: onClose,
  });
  const submit = () => {
    if (code.trim() === '' || name.trim() === '') {
      message.error('请填写新套餐代码和名称');
      return;
    }
    void command.submit({
      packageId: pkg.documentId,
      body: { newPackageCode: code.trim(), newName: name.trim() },
    });
  };
  return (
    <CommandDialog
      open
      onClose={onClose}
      title="复制套餐"
      description="复制当前配置和字段，新套餐使用独立代码且默认下架。"
      running={command.running}
      confirm={{ label: '复制', onConfirm: submit }}
    >
      <div className="flex flex-col gap-3">
        <Field label="新套餐代码">
          {(id) => (
            <input
              id={id}
              className={`${inputClass} font-mono`}
              value={code}
              disabled={command.running}
              onChange={(event) => setCode(event.target.value.toUpperCase())}
            />
          )}
        </Field>
        <Field label="新套餐名称">
          {(id) => (
            <input
              id={id}
              className={inputClass}
              value={name}
              disabled={command.running}
              onChange={(event) => setName(event.target.value)}
            />
          )}
        </Field>
      </div>
    </CommandDialog>
  );
}

export function PackageStatusDialog({
  pkg,
  onClose,
}: {
  pkg: ServicePackage;
  onClose: () => void;
}) {
  const [reason, setReason] = useState('');
  const delisting = pkg.status === 'ENABLED';
  const action = delisting ? '下架' : '上架';
  const command = useCommand({
    send: changePackageStatus,
    invalidates: [catalogKeys.all],
    conflict: { reread: [catalogKeys.all] },
    failureText: '套餐状态更新失败',
    successText: '套餐状态已更新',
    onSuccess: onClose,
  });
  const submit = () => {
    if (reason.trim() === '') {
      message.warning(`请填写本次${action}原因`);
      return;
    }
    void command.submit({
      packageId: pkg.documentId,
      body: { reason: reason.trim(), status: delisting ? 'DISABLED' : 'ENABLED' },
    });
  };
  return (
    <CommandDialog
      open
      onClose={onClose}
      title={delisting ? '下架套餐' : '重新上架套餐'}
      description={
        delisting
          ? '下架后客户端将不再展示并暂停下单；历史订单与配置版本继续保留。'
          : '重新上架后，套餐将恢复进入可售状态。未绑定特定游戏/属性的独立套餐也可正常销售。'
      }
      running={command.running}
      confirm={{
        label: delisting ? '确认下架' : '确认重新上架',
        destructive: delisting,
        onConfirm: submit,
      }}
    >
      <div className="flex flex-col gap-3">
        <p className="text-sm">
          {pkg.name} <span className={`font-mono text-xs ${mutedText}`}>{pkg.packageCode}</span>
        </p>
        <ReasonField
          label="操作原因说明"
          value={reason}
          onChange={setReason}
          min={1}
          max={1000}
          problemText={null}
          disabled={command.running}
          placeholder="请填写上下架的具体原因，此记录将写入系统审计日志"
        />
      </div>
    </CommandDialog>
  );
}

export function PackageDeleteDialog({
  pkg,
  onClose,
}: {
  pkg: ServicePackage;
  onClose: () => void;
}) {
  const [reason, setReason] = useState('');
  const command = useCommand({
    send: deletePackage,
    invalidates: [catalogKeys.all],
    conflict: { reread: [catalogKeys.all] },
    failureText: '套餐删除失败',
    successText: '套餐已删除',
    onSuccess: onClose,
  });
  const submit = () => {
    if ([...reason.trim()].length < 5) {
      message.warning('删除原因至少填写 5 个字');
      return;
    }
    void command.submit({ packageId: pkg.documentId, body: { reason: reason.trim() } });
  };
  return (
    <CommandDialog
      open
      onClose={onClose}
      title="删除套餐"
      description={`将永久删除套餐「${pkg.name}」。若该套餐已有历史订单或关联业务，后端将拦截并返回引用说明。`}
      running={command.running}
      confirm={{ label: '确认删除', destructive: true, onConfirm: submit }}
    >
      <div className="flex flex-col gap-3 text-sm">
        <p className="rounded border border-amber-300 bg-amber-50 p-3 text-amber-800 dark:bg-amber-950 dark:text-amber-200">
          <span className="font-medium">注意：</span>
          删除操作不可撤销。如果仅需暂停该套餐对外销售，建议使用「下架」功能。
        </p>
        <ReasonField
          label="删除原因（至少 5 个字）"
          value={reason}
          onChange={setReason}
          min={5}
          max={3000}
          problemText={null}
          disabled={command.running}
          placeholder="请详细说明删除此套餐的业务原因"
        />
      </div>
    </CommandDialog>
  );
}
