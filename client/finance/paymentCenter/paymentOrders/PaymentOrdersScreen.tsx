import { useState } from 'react';
import { DictionaryBadge, label, options, useDictionary } from '@/core/dictionaries';
import { FilterBar, PagedTable, usePagedList, type Column, type FilterField } from '@/core/list';
import { formatMinorAmount } from '@/core/money';
import { has, usePermissions } from '@/core/session';
import { formatDateTime } from '@/core/time';
import { Button, message } from '@/core/ui';
import { fetchPaymentOrders, paymentKeys, type PaymentOrder } from '../api';
import { PaymentFrame, TwoLines } from '../components/PaymentFrame';
import {
  applyPaymentOrderFilter,
  DEFAULT_PAYMENT_ORDER_FILTER,
  type PaymentOrderFilter,
} from '../model/filters';
import { partyText } from '../model/withdrawalRules';
import { PaymentOrderDetailDialog } from './PaymentOrderDetailDialog';

const STATUSES = ['PENDING', 'SUCCEEDED', 'PARTIALLY_REFUNDED', 'REFUNDED', 'FAILED', 'CLOSED'];
const SCENES = ['ORDER_PAYMENT', 'RECHARGE'];
const CHANNELS = ['BALANCE', 'ALIPAY'];

/** An order payment names its order; a recharge has none. */
export const paymentSubject = (p: PaymentOrder) => p.order?.orderNo ?? '余额充值';

export default function PaymentOrdersScreen() {
  const permissions = usePermissions();
  const statuses = useDictionary('PAYMENT_ORDER_STATUS');
  const scenes = useDictionary('PAYMENT_ORDER_SCENE');
  const channels = useDictionary('PAYMENT_CHANNEL');
  const requested = useDictionary('PAYMENT_REQUEST_CHANNEL');
  const list = usePagedList({
    key: paymentKeys.paymentOrders,
    fetch: fetchPaymentOrders,
    defaults: DEFAULT_PAYMENT_ORDER_FILTER,
    toQuery: applyPaymentOrderFilter,
    enabled: has(permissions, 'payment.read'),
  });
  const [detail, setDetail] = useState<PaymentOrder | null>(null);

  const fields: readonly FilterField<PaymentOrderFilter>[] = [
    { kind: 'text', key: 'paymentNo', label: '支付单号', placeholder: '输入完整或部分支付单号' },
    {
      kind: 'select',
      key: 'status',
      label: '状态',
      options: options(statuses, STATUSES, [{ value: 'ALL', label: '全部状态' }]),
    },
    {
      kind: 'select',
      key: 'scene',
      label: '支付场景',
      options: options(scenes, SCENES, [{ value: 'ALL', label: '全部场景' }]),
    },
    {
      kind: 'select',
      key: 'channel',
      label: '实际渠道',
      options: options(channels, CHANNELS, [{ value: 'ALL', label: '全部渠道' }]),
    },
    {
      kind: 'dateRange',
      from: 'from',
      to: 'to',
      label: '发起日期',
      startLabel: '开始日期',
      endLabel: '结束日期',
      withTime: false,
    },
  ];

  const columns: Column<PaymentOrder>[] = [
    { id: 'no', header: '支付单号', cell: (p) => <span className="font-mono">{p.paymentNo}</span> },
    {
      id: 'scene',
      header: '场景 / 业务对象',
      cell: (p) => (
        <TwoLines
          main={`${label(scenes, p.scene)} · ${paymentSubject(p)}`}
          sub={p.order?.title ?? p.subjectSnapshot}
        />
      ),
    },
    {
      id: 'channel',
      header: '请求 / 实际渠道',
      cell: (p) => (
        <TwoLines
          main={label(requested, p.requestedChannel)}
          sub={`实际 ${label(channels, p.channel)}`}
        />
      ),
    },
    {
      id: 'amounts',
      header: '总额 / 钱包 / 支付宝 / 退款',
      cell: (p) => (
        <TwoLines
          main={`总额 ${formatMinorAmount(p.totalAmountMinor)}`}
          sub={`钱包 ${formatMinorAmount(p.balanceAmountMinor)} · 支付宝${formatMinorAmount(p.externalAmountMinor)} · 已退${formatMinorAmount(p.refundedAmountMinor)}`}
        />
      ),
    },
    {
      id: 'status',
      header: '状态',
      cell: (p) => (
        <div className="flex flex-col gap-0.5">
          <DictionaryBadge code="PAYMENT_ORDER_STATUS" value={p.status} />
          {p.failureMessage ? (
            <span className="text-xs text-rose-600">{p.failureMessage}</span>
          ) : null}
        </div>
      ),
    },
    {
      id: 'times',
      header: '发起 / 完成 / 关闭',
      cell: (p) => (
        <TwoLines
          main={formatDateTime(p.initiatedAt)}
          sub={`支付 ${formatDateTime(p.paidAt)} · 关闭${formatDateTime(p.closedAt)}`}
        />
      ),
    },
    {
      id: 'payer',
      header: '付款人',
      cell: (p) => <TwoLines main={partyText(p.payer)} sub={p.channelTradeNo || '无渠道单号'} />,
    },
  ];

  return (
    <PaymentFrame
      title="支付单"
      description="只读核对订单支付与余额充值，完整展示请求渠道、实际渠道和组合支付分摊。"
      refreshLabel="刷新支付单"
      busy={list.busy}
      onRefresh={list.refresh}
    >
      <FilterBar
        list={list}
        fields={fields}
        idPrefix="payment-orders"
        onInvalidRange={() => message.warning('发起开始日期不能晚于结束日期')}
      />
      <PagedTable
        list={list}
        label="支付单"
        columns={columns}
        rowKey={(p) => p.documentId}
        rowProps={(p) => ({ 'data-payment-no': p.paymentNo })}
        texts={{
          loading: '正在读取支付单…',
          failed: '支付单读取失败',
          empty: '暂无支付单',
          retry: '读取失败，点击重试',
        }}
        actionsHeader="详情"
        onRowOpen={setDetail}
        rowActions={(p) => (
          <Button
            size="sm"
            variant="secondary"
            aria-label={`查看 ${p.paymentNo}`}
            onClick={() => setDetail(p)}
          >
            查看
          </Button>
        )}
        noun="个支付单"
      />
      {detail ? <PaymentOrderDetailDialog order={detail} onClose={() => setDetail(null)} /> : null}
    </PaymentFrame>
  );
}
