import { useState } from 'react';
import { CommandDialog, ReasonField, useCommand } from '@/core/command';
import { formatMinorAmount } from '@/core/money';
import { formatDateTime } from '@/core/time';
import { message } from '@/core/ui';
import { decideTransfer, paymentKeys, type FundTransfer } from '../api';
import { Field, FieldGrid } from '../components/PaymentFrame';
import { partyLabel, transferDecisionProblem } from '../model/transferRules';
import { PasswordInput } from './PasswordInput';

/** The second review (with the reviewer's own password) or the rejection of a held transfer. */
export function TransferDecisionDialog({
  transfer: t,
  approve,
  onClose,
}: {
  transfer: FundTransfer;
  approve: boolean;
  onClose: () => void;
}) {
  const [reason, setReason] = useState('');
  const [password, setPassword] = useState('');
  const command = useCommand({
    send: decideTransfer,
    invalidates: [paymentKeys.all],
    conflict: { reread: [paymentKeys.all] },
    failureText: '资金划转复核失败',
    successText: approve ? '资金划转已复核通过' : '资金划转已驳回',
    onSuccess: onClose,
  });
  const submit = async () => {
    const problem = transferDecisionProblem(approve, reason, password);
    if (problem) {
      message.error(problem);
      return;
    }
    const body: Record<string, unknown> = { expectedVersion: t.version, reason: reason.trim() };
    if (approve) body.paymentPassword = password;
    setPassword('');
    await command.submit({ id: t.documentId, approve, body });
  };
  const subject = approve ? '复核原因' : '驳回原因';
  return (
    <CommandDialog
      open
      onClose={onClose}
      title={approve ? '独立复核资金划转' : '驳回资金划转'}
      description={t.transferNo}
      running={command.running}
      confirm={{
        label: `确认${approve ? '通过' : '驳回'}`,
        destructive: !approve,
        onConfirm: () => void submit(),
      }}
    >
      <div className="flex flex-col gap-4">
        <FieldGrid>
          <Field label="划出账户">{`${partyLabel(t.source)} · ${t.source.accountNo}`}</Field>
          <Field label="收款方">
            {`${partyLabel(t.destination)} · ${t.destination?.accountNo ?? '平台收款事实'}`}
          </Field>
          <Field label="划转金额 / 双审阈值快照">
            {`${formatMinorAmount(t.amountMinor)} / ${formatMinorAmount(t.dualApprovalThresholdMinorSnapshot)}`}
          </Field>
          <Field label="发起管理员 / 时间">
            {`${t.initiatedByAdminName} / ${formatDateTime(t.initiatedAt)}`}
          </Field>
          <Field label="原始划转原因">{t.reason}</Field>
        </FieldGrid>
        <ReasonField
          label={subject}
          placeholder="必填 5-2000 个字符，说明本次复核依据"
          min={5}
          max={2000}
          value={reason}
          onChange={setReason}
          problemText={null}
        />
        {approve ? (
          <PasswordInput
            id="transfer-review-password"
            label="复核人支付密码"
            placeholder="输入复核管理员的 6 位支付密码"
            value={password}
            onChange={setPassword}
          />
        ) : null}
      </div>
    </CommandDialog>
  );
}
