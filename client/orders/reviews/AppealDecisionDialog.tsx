import { useId, useState } from 'react';
import { CommandDialog, ReasonField, useCommand } from '@/core/command';
import { label, useDictionary } from '@/core/dictionaries';
import { formatDateTime } from '@/core/time';
import { Select } from '@/core/ui';
import { fieldSurface, focusRing, mutedText } from '@/core/ui/tokens';
import { appealKeys, decideAppeal, reviewKeys } from './api';
import {
  APPEAL_ACTIONS,
  DECISION_CONTENT_MAX,
  DECISION_REASON_MAX,
  decisionBody,
  decisionReady,
  openDecisionForm,
  setsContent,
  setsRating,
  type DecisionForm,
} from './model/appealRules';
import type { ReviewAppeal } from './model/reviewTypes';
import { Fact } from './ReviewParts';

export interface AppealDecisionDialogProps {
  appeal: ReviewAppeal;
  onClose: () => void;
}

/** Rejects an appeal, or upholds it and applies an action to its review. */
export function AppealDecisionDialog({ appeal, onClose }: AppealDecisionDialogProps) {
  const id = useId();
  const actions = useDictionary('REVIEW_APPEAL_ACTION');
  const decisions = useDictionary('REVIEW_APPEAL_DECISION');
  const [form, setForm] = useState<DecisionForm>(() => openDecisionForm(appeal));
  const set = (change: Partial<DecisionForm>) => setForm((current) => ({ ...current, ...change }));
  const command = useCommand({
    send: decideAppeal,
    invalidates: [appealKeys.all, reviewKeys.all],
    conflict: {
      codes: ['ORDER_VERSION_CONFLICT'],
      // The invalidated lists are what is read again.
      reread: [],
      text: '申诉已被其他管理员处理，列表已刷新',
      tone: 'warning',
      onConflict: onClose,
    },
    failureText: '申诉处理失败',
    successText: (_result, input) =>
      input.body.decision === 'UPHOLD' ? '申诉已判定成立并执行处理' : '申诉已驳回',
    onSuccess: onClose,
  });
  const upholding = form.decision === 'UPHOLD';
  const original = appeal.originalContentSnapshot?.trim();

  return (
    <CommandDialog
      open
      onClose={onClose}
      title="处理评价申诉"
      description={`${appeal.appealNo} · 按提交时间从早到晚处理`}
      size="lg"
      running={command.running}
      confirm={{
        label: '提交裁决',
        disabled: !decisionReady(form),
        onConfirm: () =>
          void command.submit({
            appealId: appeal.documentId,
            body: decisionBody(form, appeal.version),
          }),
      }}
    >
      <div className="flex flex-col gap-3 text-sm">
        <div className="grid grid-cols-2 gap-3 rounded border border-slate-200 p-2 dark:border-slate-700">
          <Fact name="打手诉求">
            {appeal.expectedAction ? label(actions, appeal.expectedAction) : '—'}
          </Fact>
          <div className="flex flex-col gap-0.5">
            <span>{`原评分：${appeal.originalRatingSnapshot ?? '—'} 星`}</span>
            <span>{`申诉时间：${formatDateTime(appeal.submittedAt)}`}</span>
          </div>
          <p className="col-span-2 whitespace-pre-wrap">{appeal.reason}</p>
          {original ? <p className="col-span-2">{`原评价：${original}`}</p> : null}
        </div>

        <Select
          label="处理结论"
          options={(['REJECT', 'UPHOLD'] as const).map((value) => ({
            value,
            label: label(decisions, value),
          }))}
          value={form.decision}
          onChange={(value) => set({ decision: value === 'UPHOLD' ? 'UPHOLD' : 'REJECT' })}
        />

        {upholding ? (
          <>
            <Select
              label="实际处理动作"
              options={APPEAL_ACTIONS.map((value) => ({ value, label: label(actions, value) }))}
              value={form.action}
              onChange={(value) => {
                const action = APPEAL_ACTIONS.find((candidate) => candidate === value);
                if (action) set({ action });
              }}
            />
            {setsRating(form.action) ? (
              <div className="flex flex-col gap-1">
                <label htmlFor={`${id}-rating`} className={`text-xs ${mutedText}`}>
                  处理后星级
                </label>
                <input
                  id={`${id}-rating`}
                  type="number"
                  min={1}
                  max={5}
                  step={1}
                  className={`h-8 w-32 px-2 text-sm ${fieldSurface} ${focusRing}`}
                  value={form.rating}
                  onChange={(event) => set({ rating: event.target.value })}
                />
              </div>
            ) : null}
            {setsContent(form.action) ? (
              <div className="flex flex-col gap-1">
                <label htmlFor={`${id}-content`} className={`text-xs ${mutedText}`}>
                  处理后评价文字
                </label>
                <textarea
                  id={`${id}-content`}
                  className={`min-h-16 p-2 text-sm ${fieldSurface} ${focusRing}`}
                  maxLength={DECISION_CONTENT_MAX}
                  value={form.content}
                  onChange={(event) => set({ content: event.target.value })}
                />
              </div>
            ) : null}
            <p className={`text-xs ${mutedText}`}>
              成立后会按所选动作更新评价，并同步冲正或重算打手成长值与评分聚合。
            </p>
          </>
        ) : null}

        <ReasonField
          label="裁决原因"
          placeholder="记录核查结论与事实依据"
          max={DECISION_REASON_MAX}
          value={form.reason}
          onChange={(reason) => set({ reason })}
        />
      </div>
    </CommandDialog>
  );
}
