import { useState } from 'react';
import { CommandDialog, ReasonField, useCommand } from '@/core/command';
import { catalogKeys, deleteAttributeNode } from '../api';
import type { AttributeNode } from '../model/catalogTypes';

export function NodeDeleteDialog({
  gameId,
  node,
  onClose,
  onDeleted,
}: {
  gameId: string;
  node: AttributeNode;
  onClose: () => void;
  onDeleted: () => void;
}) {
  const [reason, setReason] = useState('');
  const command = useCommand({
    send: deleteAttributeNode,
    invalidates: [catalogKeys.all],
    failureText: '属性删除失败',
    successText: '属性及其子树已删除，打手相关绑定已自动解除',
    onSuccess: () => {
      onDeleted();
      onClose();
    },
  });
  return (
    <CommandDialog
      open
      onClose={onClose}
      title="删除属性及其全部子树"
      description={`此操作将彻底删除属性「${node.name}」及其下所有层级的子属性。`}
      running={command.running}
      confirm={{
        label: '确认删除',
        destructive: true,
        disabled: [...reason.trim()].length < 5,
        onConfirm: () =>
          void command.submit({
            gameId,
            attributeId: node.documentId,
            body: { reason: reason.trim() },
          }),
      }}
    >
      <div className="flex flex-col gap-3 text-sm">
        <div className="rounded border border-amber-300 bg-amber-50 p-3 text-amber-800 dark:bg-amber-950 dark:text-amber-200">
          <p className="font-medium">⚠️ 级联删除影响说明：</p>
          <ul className="list-disc pl-5">
            <li>若后端检测到仍有套餐或服务类型正在依赖此属性，删除请求将被拒绝；</li>
            <li>删除成功后，后端将自动解除所有打手（服务商）相关的属性绑定记录；</li>
            <li>此操作不可逆，请谨慎确认。</li>
          </ul>
        </div>
        <ReasonField
          label="删除原因 (至少 5 个字) "
          value={reason}
          onChange={setReason}
          min={5}
          max={1000}
          subject="删除原因"
          disabled={command.running}
          placeholder="请详细说明删除此属性的原因，以便审计日志溯源..."
        />
      </div>
    </CommandDialog>
  );
}
