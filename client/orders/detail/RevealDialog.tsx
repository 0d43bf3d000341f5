import { useState } from 'react';
import { CommandDialog, ReasonField, reasonProblem, useCommand } from '@/core/command';
import { getHost } from '@/core/host';
import { Button, COPY_FAILED_TEXT, message } from '@/core/ui';
import { orderKeys } from '../api';
import type { ServiceValue } from '../model/types';

export const REVEAL_CONTEXT_LOST = '订单或敏感字段上下文已失效，请重新打开查看弹窗';
const REASON_MAX = 500;

export interface RevealTarget {
  orderId: string;
  version: number;
  value: ServiceValue;
}

export interface RevealInput {
  orderId: string;
  valueId: string;
  reason: string;
  expectedVersion: number;
  idempotencyKey: string;
}

export interface RevealDialogProps {
  target: RevealTarget | null;
  reveal: (input: RevealInput) => Promise<string>;
  onClose: () => void;
}

/**
 * The audited reveal of one sensitive order value; the value lives only in this dialog. The
 * caller keys it by order and value so another target starts with empty state.
 */
export function RevealDialog({ target, reveal, onClose }: RevealDialogProps) {
  const [reason, setReason] = useState('');
  const [revealed, setRevealed] = useState<string | null>(null);
  const command = useCommand({
    send: (input: Omit<RevealInput, 'idempotencyKey'>, idempotencyKey) =>
      reveal({ ...input, idempotencyKey }),
    // A 409 means the order changed: the detail is read again.
    conflict: { reread: target ? [orderKeys.detail(target.orderId)] : [] },
    failureText: '敏感资料查看失败',
    onSuccess: (value) => setRevealed(value),
  });

  const clearAndClose = () => {
    setReason('');
    setRevealed(null);
    onClose();
  };

  const submit = () => {
    if (!target || !target.orderId || !target.value.documentId) {
      message.error(REVEAL_CONTEXT_LOST);
      return;
    }
    void command.submit({
      orderId: target.orderId,
      valueId: target.value.documentId,
      reason: reason.trim(),
      expectedVersion: target.version,
    });
  };

  return (
    <CommandDialog
      open={target !== null}
      onClose={clearAndClose}
      title="查看敏感资料"
      description="本次查看会写入审计；结果仅在当前窗口临时展示。"
      running={command.running}
      cancelLabel="关闭并清除"
      confirm={
        revealed === null
          ? {
              label: '确认查看',
              disabled: reasonProblem(reason, 1, REASON_MAX) !== null,
              onConfirm: submit,
            }
          : undefined
      }
    >
      <div className="flex flex-col gap-2">
        <div>字段名：{target?.value.label}</div>
        {revealed === null ? (
          <ReasonField
            label="查看用途（必填）"
            placeholder="请说明查看敏感资料的具体业务原因"
            min={1}
            max={REASON_MAX}
            value={reason}
            onChange={setReason}
          />
        ) : (
          <div className="flex flex-col gap-2 rounded border border-amber-200 bg-amber-50 p-2 dark:border-amber-700 dark:bg-amber-950">
            <span className="text-xs text-amber-700 dark:text-amber-300">
              敏感内容，请勿传播或截图
            </span>
            <span className="break-all font-mono" data-testid="revealed-value">
              {revealed}
            </span>
            <Button
              variant="secondary"
              size="sm"
              onClick={() =>
                void getHost()
                  .clipboardWriteText(revealed)
                  .then(
                    () => message.success('敏感资料已复制，请妥善使用'),
                    () => message.error(COPY_FAILED_TEXT),
                  )
              }
            >
              复制内容
            </Button>
          </div>
        )}
      </div>
    </CommandDialog>
  );
}
