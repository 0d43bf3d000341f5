import { DictionaryBadge, label, useDictionary } from '@/core/dictionaries';
import { formatMinorAmount } from '@/core/money';
import { formatDateTime } from '@/core/time';
import { Button, DialogFrame } from '@/core/ui';
import type { Withdrawal } from '../api';
import { Field, FieldGrid } from '../components/PaymentFrame';
import { partyText } from '../model/withdrawalRules';

/** The whole withdrawal, read-only. */
export function WithdrawalDetailDialog({
  withdrawal: w,
  feeRate,
  onClose,
}: {
  withdrawal: Withdrawal;
  feeRate: string;
  onClose: () => void;
}) {
  const modes = useDictionary('WITHDRAWAL_APPROVAL_MODE');
  const stages = useDictionary('WITHDRAWAL_APPROVAL_STAGE');
  const accountTypes = useDictionary('ACCOUNT_TYPE');
  const at = (name: string | null, time: string | null) =>
    `${name || '—'} · ${formatDateTime(time)}`;
  return (
    <DialogFrame
      open
      onClose={onClose}
      title="提现详情"
      size="lg"
      footer={
        <Button variant="secondary" onClick={onClose}>
          关闭
        </Button>
      }
    >
      <FieldGrid>
        <Field label="提现单号">{w.withdrawalNo}</Field>
        <Field label="状态">
          <span className="flex flex-wrap items-center gap-1">
            <DictionaryBadge code="WITHDRAWAL_STATUS" value={w.status} />
            {w.approvalStage ? <span>{label(stages, w.approvalStage)}</span> : null}
            <span>{label(modes, w.approvalMode)}</span>
          </span>
        </Field>
        <Field label="申请人">
          {`${partyText(w.requester)} · ${label(accountTypes, w.requester?.accountType) || '—'}`}
        </Field>
        <Field label="钱包账户">
          {`${w.account?.accountNo || '—'} · ${label(accountTypes, w.ownerType)}`}
        </Field>
        <Field label="申请金额">{formatMinorAmount(w.amountMinor)}</Field>
        <Field label="手续费">{`${formatMinorAmount(w.feeAmountMinor)} · ${feeRate}`}</Field>
        <Field label="实际打款">{formatMinorAmount(w.netAmountMinor)}</Field>
        <Field label="收款信息">{`支付宝 · ${w.payoutIdentityMasked}`}</Field>
        <Field label="申请时间">{formatDateTime(w.requestedAt)}</Field>
        <Field label="审批完成时间">{formatDateTime(w.reviewedAt)}</Field>
        <Field label="第一位审批人">{at(w.firstApprovedByNameSnapshot, w.firstApprovedAt)}</Field>
        <Field label="第二位复核人">{at(w.secondApprovedByNameSnapshot, w.secondApprovedAt)}</Field>
        <Field label="最终审批人">{w.reviewedByNameSnapshot}</Field>
        <Field label="审批备注">{w.reviewNote}</Field>
        <Field label="打款时间">{formatDateTime(w.paidAt)}</Field>
        <Field label="失败时间">{formatDateTime(w.failedAt)}</Field>
        <Field label="渠道资金单号">{w.channelTransferNo}</Field>
        <Field label="失败详情">
          {w.failureMessage || w.failureCode
            ? `${w.failureMessage || '—'} ${w.failureCode ?? ''}`.trim()
            : null}
        </Field>
        <Field label="业务版本">{`v${w.version}`}</Field>
      </FieldGrid>
    </DialogFrame>
  );
}
