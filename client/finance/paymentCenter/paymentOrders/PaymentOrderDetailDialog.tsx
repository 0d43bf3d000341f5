import { label, useDictionary } from '@/core/dictionaries';
import { formatMinorAmount } from '@/core/money';
import { formatDateTime } from '@/core/time';
import { Button, DialogFrame } from '@/core/ui';
import type { PaymentOrder } from '../api';
import { Field, FieldGrid } from '../components/PaymentFrame';
import { partyText } from '../model/withdrawalRules';

/** One payment order, read-only. */
export function PaymentOrderDetailDialog({
  order: p,
  onClose,
}: {
  order: PaymentOrder;
  onClose: () => void;
}) {
  const statuses = useDictionary('PAYMENT_ORDER_STATUS');
  const scenes = useDictionary('PAYMENT_ORDER_SCENE');
  const channels = useDictionary('PAYMENT_CHANNEL');
  const requested = useDictionary('PAYMENT_REQUEST_CHANNEL');
  const accountTypes = useDictionary('ACCOUNT_TYPE');
  const currencies = useDictionary('CURRENCY');
  const actions = useDictionary('PAYMENT_AVAILABLE_ACTION');
  return (
    <DialogFrame
      open
      onClose={onClose}
      title="支付单详情"
      size="lg"
      footer={
        <Button variant="secondary" onClick={onClose}>
          关闭
        </Button>
      }
    >
      <FieldGrid>
        <Field label="支付单号">{p.paymentNo}</Field>
        <Field label="状态">{label(statuses, p.status)}</Field>
        <Field label="支付标题">{p.subjectSnapshot}</Field>
        <Field label="支付场景">{label(scenes, p.scene)}</Field>
        <Field label="关联订单">
          {p.order ? `${p.order.orderNo} · ${p.order.title}` : '余额充值'}
        </Field>
        <Field label="付款人">
          {p.payer ? `${partyText(p.payer)} · ${label(accountTypes, p.payer.accountType)}` : null}
        </Field>
        <Field label="请求 / 实际渠道">
          {`${label(requested, p.requestedChannel)} / ${label(channels, p.channel)}`}
        </Field>
        <Field label="订单总额">{formatMinorAmount(p.totalAmountMinor)}</Field>
        <Field label="本渠道支付金额">{formatMinorAmount(p.amountMinor)}</Field>
        <Field label="钱包余额承担">{formatMinorAmount(p.balanceAmountMinor)}</Field>
        <Field label="支付宝承担">{formatMinorAmount(p.externalAmountMinor)}</Field>
        <Field label="累计退款">{formatMinorAmount(p.refundedAmountMinor)}</Field>
        <Field label="币种">{label(currencies, p.currency)}</Field>
        <Field label="发起时间">{formatDateTime(p.initiatedAt)}</Field>
        <Field label="支付截止时间">{formatDateTime(p.expiresAt)}</Field>
        <Field label="支付完成时间">{formatDateTime(p.paidAt)}</Field>
        <Field label="关闭时间">{formatDateTime(p.closedAt)}</Field>
        <Field label="最近退款时间">{formatDateTime(p.lastRefundedAt)}</Field>
        <Field label="最近有效通知">
          {`${formatDateTime(p.lastNotifiedAt)} · ${p.notifyCount} 次`}
        </Field>
        <Field label="付款端可用操作">
          {p.availableActions.length > 0
            ? p.availableActions.map((a) => label(actions, a)).join('、')
            : '无'}
        </Field>
        <Field label="支付宝交易号">{p.channelTradeNo}</Field>
        <Field label="失败详情">
          {p.failureMessage || p.failureCode
            ? `${p.failureMessage ?? '—'} ${p.failureCode ?? ''}`.trim()
            : null}
        </Field>
      </FieldGrid>
    </DialogFrame>
  );
}
