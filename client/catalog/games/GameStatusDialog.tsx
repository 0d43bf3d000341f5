import { useState } from 'react';
import { CommandDialog, ReasonField, useCommand } from '@/core/command';
import { message } from '@/core/ui';
import { mutedText } from '@/core/ui/tokens';
import { catalogKeys, changeGameStatus } from '../api';
import type { Game } from '../model/catalogTypes';
import { oppositeStatus } from '../model/gameRules';

export function GameStatusDialog({ game, onClose }: { game: Game; onClose: () => void }) {
  const [reason, setReason] = useState('');
  const to = oppositeStatus(game.status);
  const disabling = to === 'DISABLED';
  const command = useCommand({
    send: changeGameStatus,
    invalidates: [catalogKeys.all],
    conflict: { reread: [catalogKeys.all] },
    failureText: '状态更新失败',
    successText: (result) =>
      (result.data?.status ?? to) === 'ENABLED' ? '游戏商品已启用' : '游戏商品已停用',
    onSuccess: onClose,
  });
  const submit = () => {
    if (reason.trim() === '') {
      message.warning('请填写本次启停操作的原因');
      return;
    }
    void command.submit({ gameId: game.documentId, body: { reason: reason.trim(), status: to } });
  };
  return (
    <CommandDialog
      open
      onClose={onClose}
      title={disabling ? '停用游戏大类' : '启用游戏大类'}
      description={
        disabling
          ? '停用后，客户端将隐藏该游戏入口且禁止下单；历史订单快照不受影响。'
          : '启用要求游戏本身或其属性至少绑定一个已启用的服务类型。启用后，客户端将开放该游戏大类入口。'
      }
      running={command.running}
      confirm={{
        label: disabling ? '确认停用' : '确认启用',
        destructive: disabling,
        onConfirm: submit,
      }}
    >
      <div className="flex flex-col gap-3">
        <p className="text-sm">
          {game.name} <span className={`font-mono text-xs ${mutedText}`}>{game.code}</span>
        </p>
        <ReasonField
          label="变更原因"
          value={reason}
          onChange={setReason}
          min={1}
          max={1000}
          problemText={null}
          disabled={command.running}
          placeholder="请填写本次启停操作的具体业务原因，将记录进操作审计日志..."
        />
      </div>
    </CommandDialog>
  );
}
