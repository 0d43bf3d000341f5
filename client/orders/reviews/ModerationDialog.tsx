import { useState } from 'react';
import { CommandDialog, ReasonField, reasonProblem, useCommand } from '@/core/command';
import { reviewKeys, sendModeration } from './api';
import {
  MODERATION_NOTICES,
  MODERATION_REASON_MAX,
  MODERATION_SUCCESS,
  MODERATION_TITLES,
  moderationSubmission,
  reviewOrderNo,
  type ModerationKind,
} from './model/reviewRules';
import type { Review } from './model/reviewTypes';
import { Fact, Notice } from './ReviewParts';

export interface ModerationDialogProps {
  kind: ModerationKind;
  review: Review;
  onClose: () => void;
}

/** Hides, shows again or soft-deletes one review, against the version the list showed. */
export function ModerationDialog({ kind, review, onClose }: ModerationDialogProps) {
  const [reason, setReason] = useState('');
  const title = MODERATION_TITLES[kind];
  const command = useCommand({
    send: sendModeration,
    invalidates: [reviewKeys.all],
    conflict: {
      codes: ['ORDER_VERSION_CONFLICT'],
      // The invalidated lists are what is read again.
      reread: [],
      text: '评价版本已变化，列表已刷新，请重新确认',
      tone: 'warning',
      onConflict: onClose,
    },
    failureText: '评价处理失败',
    successText: MODERATION_SUCCESS[kind],
    onSuccess: onClose,
  });
  const ready = reasonProblem(reason, 5, MODERATION_REASON_MAX) === null;
  return (
    <CommandDialog
      open
      onClose={onClose}
      title={title}
      description={`${review.serviceProvider?.displayName ?? '—'} · ${review.rating} 星`}
      running={command.running}
      confirm={{
        label: `确认${title}`,
        destructive: kind === 'delete',
        disabled: !ready,
        onConfirm: () => void command.submit(moderationSubmission(kind, review, reason)),
      }}
    >
      <div className="flex flex-col gap-3">
        <Notice tone={kind === 'delete' ? 'warn' : 'info'}>{MODERATION_NOTICES[kind]}</Notice>
        {kind !== 'delete' ? (
          <Notice>
            隐藏或恢复会携带列表快照版本；若其他管理员已先行处理，服务端将拒绝覆盖并自动刷新列表。
          </Notice>
        ) : null}
        <div className="grid grid-cols-2 gap-3">
          <Fact name="关联订单">{reviewOrderNo(review) ?? '订单编号暂不可用'}</Fact>
          <Fact name="列表快照版本">{`v${review.version}`}</Fact>
        </div>
        <ReasonField
          label="处理原因"
          placeholder="说明事实依据，处理记录将写入审计"
          max={MODERATION_REASON_MAX}
          value={reason}
          onChange={setReason}
          autoFocus
        />
      </div>
    </CommandDialog>
  );
}
