import { useState } from 'react';
import { CommandDialog, ReasonField, useCommand } from '@/core/command';
import { message } from '@/core/ui';
import { catalogKeys, deleteGame } from '../api';
import type { Game } from '../model/catalogTypes';

export function GameDeleteDialog({ game, onClose }: { game: Game; onClose: () => void }) {
  const [reason, setReason] = useState('');
  const command = useCommand({
    send: deleteGame,
    invalidates: [catalogKeys.all],
    conflict: { reread: [catalogKeys.all] },
    failureText: '删除游戏商品失败',
    successText: '游戏已删除，打手相关游戏与属性绑定已自动解除',
    onSuccess: onClose,
  });
  const submit = () => {
    if ([...reason.trim()].length < 5) {
      message.warning('删除原因至少填写 5 个字');
      return;
    }
    void command.submit({ gameId: game.documentId, body: { reason: reason.trim() } });
  };
  return (
    <CommandDialog
      open
      onClose={onClose}
      title="删除游戏"
      description={`将删除“${game.name}”及其属性树，并自动解除打手相关绑定；独立套餐和服务类型会继续保留。`}
      running={command.running}
      confirm={{ label: '确认删除', destructive: true, onConfirm: submit }}
    >
      <ReasonField
        label="删除原因（至少 5 个字）"
        value={reason}
        onChange={setReason}
        min={5}
        max={3000}
        problemText={null}
        disabled={command.running}
      />
    </CommandDialog>
  );
}
