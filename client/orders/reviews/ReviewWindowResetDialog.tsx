import { useEffect, useId, useRef, useState } from 'react';
import { CommandDialog, ReasonField, useCommand } from '@/core/command';
import { formatDateTime } from '@/core/time';
import { Button } from '@/core/ui';
import { fieldSurface, focusRing, mutedText } from '@/core/ui/tokens';
import { findOrderByNumber, orderKeys } from '../api';
import { OrderStatusBadge } from '../components/StatusBadge';
import type { OrderDetail } from '../model/types';
import { resetReviewWindow } from './api';
import {
  EMPTY_RESET_FORM,
  editResetOrderNo,
  resetConfirmEnabled,
  resetEligible,
  type ResetForm,
} from './model/reviewRules';
import { Notice } from './ReviewParts';

type Reading = { state: 'idle' } | { state: 'reading' } | { state: 'failed'; text: string };

export interface ReviewWindowResetDialogProps {
  onClose: () => void;
  /** The order lookup by number; the order screens' unless a test stands in. */
  findOrder?: (orderNo: string) => Promise<OrderDetail>;
}

/**
 * Gives an unreviewed finished order a new full review period. The order is read by its number
 * and the reset is checked against the version read; the caller mounts it anew for each opening.
 */
export function ReviewWindowResetDialog({
  onClose,
  findOrder = findOrderByNumber,
}: ReviewWindowResetDialogProps) {
  const id = useId();
  const [form, setForm] = useState<ResetForm>(EMPTY_RESET_FORM);
  const [reading, setReading] = useState<Reading>({ state: 'idle' });
  // Only the latest read counts; closing the dialog drops every answer.
  const latestRead = useRef(0);
  useEffect(() => () => void (latestRead.current += 1), []);

  const read = (orderNo: string) => {
    const trimmed = orderNo.trim();
    if (!trimmed) return;
    const readId = ++latestRead.current;
    setReading({ state: 'reading' });
    findOrder(trimmed).then(
      (order) => {
        if (readId !== latestRead.current) return;
        setReading({ state: 'idle' });
        setForm((current) => ({ ...current, order }));
      },
      (error: unknown) => {
        if (readId !== latestRead.current) return;
        setReading({
          state: 'failed',
          text: error instanceof Error ? error.message : String(error),
        });
        setForm((current) => ({ ...current, order: null }));
      },
    );
  };

  const order = form.order;
  const command = useCommand({
    send: resetReviewWindow,
    // Every read of the order, by id and through the lookup by number, is under this family.
    invalidates: [orderKeys.all],
    conflict: {
      codes: ['ORDER_VERSION_CONFLICT'],
      reread: [],
      text: '订单版本已变化，已读取最新状态，请重新确认',
      tone: 'warning',
      // The dialog stays and shows the order as it is now.
      onConflict: () => read(order?.orderNo ?? form.orderNo),
    },
    failureText: '评价期限重置失败',
    successText: (result) => `评价期限已重置至 ${formatDateTime(result.reviewDeadlineAt)}`,
    onSuccess: onClose,
  });

  const eligible = order ? resetEligible(order) : false;
  return (
    <CommandDialog
      open
      onClose={onClose}
      title="重置订单评价期限"
      description="只适用于尚未评价的已完成或部分退款订单，并从当前时间重新计算完整评价周期。"
      running={command.running}
      confirm={{
        label: '确认重置',
        disabled: !resetConfirmEnabled(form) || reading.state === 'reading',
        onConfirm: () => {
          if (!order) return;
          void command.submit({
            orderId: order.documentId,
            body: { expectedVersion: order.version, reason: form.reason.trim() },
          });
        },
      }}
    >
      <div className="flex flex-col gap-3 text-sm">
        <div className="flex flex-col gap-1">
          <label htmlFor={`${id}-order-no`} className={`text-xs ${mutedText}`}>
            订单编号
          </label>
          <div className="flex gap-2">
            <input
              id={`${id}-order-no`}
              className={`h-8 w-full px-2 text-sm ${fieldSurface} ${focusRing}`}
              placeholder="输入订单编号后读取最新订单"
              value={form.orderNo}
              autoFocus
              onChange={(event) =>
                setForm((current) => editResetOrderNo(current, event.target.value))
              }
              onKeyDown={(event) => {
                if (event.key === 'Enter') {
                  event.preventDefault();
                  read(form.orderNo);
                }
              }}
            />
            <Button
              variant="secondary"
              disabled={!form.orderNo.trim() || reading.state === 'reading'}
              onClick={() => read(form.orderNo)}
            >
              读取
            </Button>
          </div>
        </div>
        {reading.state === 'failed' ? (
          <p className="text-rose-600" role="alert">
            {reading.text}
          </p>
        ) : null}
        {order ? (
          <div
            className="flex flex-col gap-1 rounded border border-slate-200 p-2 dark:border-slate-700"
            data-testid="review-reset-order"
          >
            <div className="flex flex-wrap items-center gap-2">
              <span className="font-medium">{order.orderNo}</span>
              <OrderStatusBadge status={order.status} />
            </div>
            <div>{order.title}</div>
            <div className={mutedText}>
              {`订单版本 v${order.version}`} · {order.review ? '已有评价' : '尚未评价'}
            </div>
          </div>
        ) : null}
        {order && !eligible ? (
          <Notice tone="warn">当前订单不符合“已完成/部分退款且尚未评价”的重置条件。</Notice>
        ) : null}
        <ReasonField
          label="重置原因"
          value={form.reason}
          disabled={!eligible}
          onChange={(reason) => setForm((current) => ({ ...current, reason }))}
        />
      </div>
    </CommandDialog>
  );
}
