import { useState } from 'react';
import * as Dialog from '@radix-ui/react-dialog';
import { isApiError, newIdempotencyKey } from '@/core/api';
import { getHost } from '@/core/host';
import { Button, COPY_FAILED_TEXT, message } from '@/core/ui';
import type { ServiceValue } from '../model/types';

export const REVEAL_CONTEXT_LOST = '订单或敏感字段上下文已失效，请重新打开查看弹窗';

export interface RevealTarget {
  orderId: string;
  version: number;
  value: ServiceValue;
}

export interface RevealDialogProps {
  target: RevealTarget | null;
  reveal: (input: {
    orderId: string;
    valueId: string;
    reason: string;
    expectedVersion: number;
    idempotencyKey: string;
  }) => Promise<string>;
  /** A 409 means the order changed: the detail is read again. */
  onConflict: () => void;
  onClose: () => void;
}

/**
 * The audited reveal of one sensitive order value; the value lives only in this dialog. The
 * caller keys it by order and value so another target starts with empty state.
 */
export function RevealDialog({ target, reveal, onConflict, onClose }: RevealDialogProps) {
  const [reason, setReason] = useState('');
  const [revealed, setRevealed] = useState<string | null>(null);
  const [running, setRunning] = useState(false);
  // One key per submission: a retry of the same reason and version keeps it, another body
  // gets a new one.
  const [attempt, setAttempt] = useState<{ body: string; key: string } | null>(null);

  const clearAndClose = () => {
    setReason('');
    setRevealed(null);
    onClose();
  };

  const submit = async () => {
    if (!target || !target.orderId || !target.value.documentId) {
      message.error(REVEAL_CONTEXT_LOST);
      return;
    }
    const input = {
      orderId: target.orderId,
      valueId: target.value.documentId,
      reason: reason.trim(),
      expectedVersion: target.version,
    };
    const body = JSON.stringify(input);
    const idempotencyKey = attempt?.body === body ? attempt.key : newIdempotencyKey();
    setAttempt({ body, key: idempotencyKey });
    setRunning(true);
    try {
      const value = await reveal({ ...input, idempotencyKey });
      setRevealed(value);
    } catch (error) {
      if (isApiError(error) && error.status === 409) onConflict();
      message.error(error instanceof Error && error.message ? error.message : '敏感资料查看失败');
    } finally {
      setRunning(false);
    }
  };

  return (
    <Dialog.Root
      open={target !== null}
      onOpenChange={(open) => (!open && !running ? clearAndClose() : undefined)}
    >
      <Dialog.Portal>
        <Dialog.Overlay className="fixed inset-0 z-50 bg-black/40" />
        <Dialog.Content className="fixed left-1/2 top-1/2 z-50 w-[460px] max-w-[95vw] -translate-x-1/2 -translate-y-1/2 rounded-lg bg-white p-5 shadow-xl dark:bg-slate-900">
          <Dialog.Title className="text-base font-semibold">查看敏感资料</Dialog.Title>
          <Dialog.Description className="text-xs text-slate-500">
            本次查看会写入审计；结果仅在当前窗口临时展示。
          </Dialog.Description>
          <div className="mt-3 flex flex-col gap-2 text-sm">
            <div>字段名：{target?.value.label}</div>
            {revealed === null ? (
              <label className="flex flex-col gap-1">
                <span className="text-xs text-slate-500">查看用途（必填）</span>
                <textarea
                  className="min-h-20 rounded-md border border-slate-300 p-2 text-sm dark:border-slate-600 dark:bg-slate-900"
                  placeholder="请说明查看敏感资料的具体业务原因"
                  maxLength={500}
                  value={reason}
                  onChange={(e) => setReason(e.target.value)}
                />
              </label>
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
          <div className="mt-4 flex justify-end gap-2">
            <Button variant="secondary" disabled={running} onClick={clearAndClose}>
              关闭并清除
            </Button>
            {revealed === null ? (
              <Button disabled={reason.trim() === '' || running} onClick={() => void submit()}>
                确认查看
              </Button>
            ) : null}
          </div>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
