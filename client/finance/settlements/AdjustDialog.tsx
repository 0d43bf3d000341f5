import { useState } from 'react';
import { CommandDialog, ReasonField, useCommand } from '@/core/command';
import { options as dictionaryOptions, useDictionary } from '@/core/dictionaries';
import { formatMinorAmount } from '@/core/money';
import { Select, message } from '@/core/ui';
import { fieldSurface, focusRing } from '@/core/ui/tokens';
import { settlementKeys, type AdjustInput, type AdjustResult } from './api';
import { adjustmentPreview, adjustmentProblem, adjustmentReady } from './model/settlementRules';

/** The texts of the two adjustment dialogs (labor settlement, referral commission). */
export interface AdjustTexts {
  title: string;
  description: string;
  deltaLabel: string;
  reasonCodeLabel: string;
  reasonLabel: string;
  successText: string;
  failureText: string;
  missingText: string;
  /** The reason line under the field; the counter follows it. */
  reasonLine: (count: number) => string;
  withVersion: boolean;
}

export interface AdjustDialogProps {
  target: { documentId: string; finalAmountMinor: string; version?: number | null } | null;
  summary: React.ReactNode;
  texts: AdjustTexts;
  send: (input: AdjustInput, key: string) => Promise<AdjustResult>;
  onClose: () => void;
}

const inputClass = `h-8 w-full px-2 text-sm ${fieldSurface} ${focusRing}`;

/** "调账": the change in yuan, its preview, the reason code and the reason. */
export function AdjustDialog({ target, summary, texts, send, onClose }: AdjustDialogProps) {
  const reasons = useDictionary('SETTLEMENT_ADJUSTMENT_REASON');
  const [delta, setDelta] = useState('');
  const [reasonCode, setReasonCode] = useState('MANUAL_CORRECTION');
  const [reason, setReason] = useState('');
  const current = target?.finalAmountMinor ?? '0';
  const preview = adjustmentPreview(current, delta);
  const command = useCommand({
    send,
    invalidates: [settlementKeys.all],
    conflict: { reread: [settlementKeys.all] },
    failureText: texts.failureText,
    successText: (result: AdjustResult) =>
      result?.financialApproval?.documentId
        ? `高额调账已进入二审，审批 ID：${result.financialApproval.documentId}`
        : texts.successText,
    onSuccess: onClose,
  });
  const submit = () => {
    if (!target) {
      message.error(texts.missingText);
      return;
    }
    const problem = adjustmentProblem(current, delta, reason);
    if (problem) {
      message.error(problem);
      return;
    }
    void command.submit({
      id: target.documentId,
      beforeAmountMinor: current,
      deltaAmountMinor: (BigInt(preview.after ?? '0') - BigInt(current)).toString(),
      reasonCode,
      reason: reason.trim(),
    });
  };
  const tone =
    preview.tone === 'up'
      ? 'text-emerald-600 dark:text-emerald-400'
      : preview.tone === 'down'
        ? 'text-red-600 dark:text-red-400'
        : 'text-slate-500';
  const count = [...reason.trim()].length;
  return (
    <CommandDialog
      open
      onClose={onClose}
      title={texts.title}
      description={texts.description}
      running={command.running}
      confirm={{
        label: '确认提交',
        disabled: !adjustmentReady(current, delta, reason),
        onConfirm: submit,
      }}
    >
      <div className="flex flex-col gap-3">
        {summary}
        <label className="flex flex-col gap-1 text-sm">
          调整前金额（只读）
          <input className={inputClass} readOnly value={formatMinorAmount(current)} />
        </label>
        <label className="flex flex-col gap-1 text-sm">
          {texts.deltaLabel}
          <input
            className={inputClass}
            value={delta}
            placeholder="例如 50 或 -20"
            onChange={(event) => setDelta(event.target.value)}
          />
        </label>
        <div className="flex flex-col gap-1 text-sm">
          调整后金额（只读）
          <output aria-label="调整后金额" className={`font-semibold ${tone}`}>
            {preview.after === null ? '—' : formatMinorAmount(preview.after)}
          </output>
        </div>
        <Select
          label={texts.reasonCodeLabel}
          options={dictionaryOptions(reasons)}
          value={reasonCode}
          onChange={(value) => setReasonCode(value ?? 'MANUAL_CORRECTION')}
        />
        <ReasonField
          label={texts.reasonLabel}
          value={reason}
          onChange={setReason}
          placeholder="请详细说明本次操作的原因与依据（至少 5 个字）"
          max={2000}
          subject="调账原因"
          hint={texts.reasonLine(count)}
        />
      </div>
      {texts.withVersion ? (
        <p className="mt-3 text-xs text-slate-500">业务版本：v{target?.version ?? 1}</p>
      ) : null}
    </CommandDialog>
  );
}
