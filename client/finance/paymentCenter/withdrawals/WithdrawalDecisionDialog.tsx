import { useState } from 'react';
import { CommandDialog, ReasonField, useCommand } from '@/core/command';
import { label, useDictionary } from '@/core/dictionaries';
import { formatMinorAmount } from '@/core/money';
import { message } from '@/core/ui';
import { mutedText } from '@/core/ui/tokens';
import { decideWithdrawal, paymentKeys, type Withdrawal, type WithdrawalDecision } from '../api';
import { Field, FieldGrid } from '../components/PaymentFrame';
import {
  DECISION_TITLES,
  decisionBody,
  decisionOutcomeText,
  NOTE_MAX,
  partyText,
  REJECT_MAX,
  rejectionLiveLine,
} from '../model/withdrawalRules';

/** First approval, second review or rejection of one withdrawal. */
export function WithdrawalDecisionDialog({
  withdrawal: w,
  action,
  onClose,
}: {
  withdrawal: Withdrawal | null;
  action: WithdrawalDecision;
  onClose: () => void;
}) {
  const accountTypes = useDictionary('ACCOUNT_TYPE');
  const [text, setText] = useState('');
  const reject = action === 'reject';
  const command = useCommand({
    send: decideWithdrawal,
    invalidates: [paymentKeys.all],
    conflict: {
      codes: ['WITHDRAWAL_STATE_CONFLICT'],
      reread: [paymentKeys.all],
      text: '提现状态或版本已变化，已刷新列表，请重新核对',
      tone: 'warning',
      onConflict: onClose,
    },
    failureText: '提现审批失败',
    successText: (reply, input) => decisionOutcomeText(input.action, reply),
    onSuccess: onClose,
  });
  const live = reject ? rejectionLiveLine(text) : null;

  const submit = () => {
    if (!w) {
      message.error('未选择提现审批');
      return;
    }
    const built = decisionBody(action, w.version, text);
    if ('problem' in built) {
      message.error(built.problem);
      return;
    }
    void command.submit({ id: w.documentId, action, body: built.body });
  };

  return (
    <CommandDialog
      open
      onClose={onClose}
      title={DECISION_TITLES[action]}
      description={
        w ? `${w.withdrawalNo} · 到账 ${formatMinorAmount(w.netAmountMinor)}` : undefined
      }
      running={command.running}
      confirm={{
        label: '确认',
        destructive: reject,
        disabled: reject && live !== null,
        onConfirm: submit,
      }}
    >
      {w ? (
        <div className="flex flex-col gap-4">
          <FieldGrid>
            <Field label="申请人">{`${partyText(w.requester)} · ${label(accountTypes, w.ownerType)}`}</Field>
            <Field label="当前版本">{`v${w.version}`}</Field>
            <Field label="申请金额 / 手续费 / 实际打款">
              {[w.amountMinor, w.feeAmountMinor, w.netAmountMinor]
                .map(formatMinorAmount)
                .join(' / ')}
            </Field>
            <Field label="脱敏收款身份">{`支付宝 · ${w.payoutIdentityMasked}`}</Field>
          </FieldGrid>
          {action === 'approve' ? (
            <p className={`text-sm ${mutedText}`}>
              提交时后端会读取实时财务配置与申请金额，决定直接进入打款队列或转交另一位管理员独立复核。
            </p>
          ) : null}
          {action === 'second-approve' ? (
            <p className={`text-sm ${mutedText}`}>
              第一位审批人：{w.firstApprovedByNameSnapshot || '未知'}
              。当前复核管理员必须与第一位审批人不同。
            </p>
          ) : null}
          {reject ? (
            <ReasonField
              label="驳回原因"
              placeholder="请填写 5-3000 个字符的具体驳回原因"
              value={text}
              onChange={setText}
              min={5}
              max={REJECT_MAX}
              problemText={live}
            />
          ) : (
            <ReasonField
              label="审核备注（可选）"
              placeholder="可填写审批依据，最多 2000 个字符"
              value={text}
              onChange={setText}
              min={0}
              max={NOTE_MAX}
              problemText={null}
            />
          )}
        </div>
      ) : null}
    </CommandDialog>
  );
}
