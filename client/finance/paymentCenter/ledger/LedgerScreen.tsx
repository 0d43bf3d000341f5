import { useEffect, useRef } from 'react';
import { useSearchParams } from 'react-router';
import { label, options, useDictionary } from '@/core/dictionaries';
import { FilterBar, PagedTable, usePagedList, type Column, type FilterField } from '@/core/list';
import { formatMinorAmount } from '@/core/money';
import { has, usePermissions } from '@/core/session';
import { formatDateTime } from '@/core/time';
import { message } from '@/core/ui';
import { fetchLedger, paymentKeys, type LedgerEntry } from '../api';
import { PaymentFrame, TwoLines } from '../components/PaymentFrame';
import {
  applyLedgerFilter,
  DEFAULT_LEDGER_FILTER,
  ledgerFilterFromRoute,
  type LedgerFilter,
} from '../model/filters';

export const LEDGER_ENTRY_TYPES = [
  'RECHARGE',
  'ORDER_PAYMENT_HOLD',
  'ORDER_PAYMENT_RELEASE',
  'ORDER_PAYMENT',
  'ORDER_REFUND',
  'COMMISSION_CREDIT',
  'COMMISSION_REVERSAL',
  'COMMISSION_RELEASE',
  'WITHDRAWAL_HOLD',
  'WITHDRAWAL_RELEASE',
  'WITHDRAWAL_DEBIT',
  'FUND_TRANSFER_HOLD',
  'FUND_TRANSFER_RELEASE',
  'FUND_TRANSFER_OUT',
  'FUND_TRANSFER_IN',
];
const BUSINESS_TYPES = [
  'PAYMENT_ORDER',
  'ORDER',
  'SERVICE_PROVIDER_SETTLEMENT',
  'WITHDRAWAL',
  'FUND_TRANSFER',
];

const negative = (amount: string) => amount.startsWith('-');

export default function LedgerScreen() {
  const permissions = usePermissions();
  const entryTypes = useDictionary('PAYMENT_LEDGER_ENTRY_TYPE');
  const businessTypes = useDictionary('PAYMENT_LEDGER_BUSINESS_TYPE');
  const accountTypes = useDictionary('ACCOUNT_TYPE');
  const [params, setParams] = useSearchParams();
  const routeAccount = params.get('accountId');
  const list = usePagedList({
    key: paymentKeys.ledger,
    fetch: fetchLedger,
    defaults: DEFAULT_LEDGER_FILTER,
    initial: ledgerFilterFromRoute(routeAccount),
    toQuery: applyLedgerFilter,
    enabled: has(permissions, 'payment.read'),
  });
  // A link that names another wallet while the screen is open filters by it at once.
  const linked = useRef(routeAccount?.trim() ?? '');
  useEffect(() => {
    const next = routeAccount?.trim() ?? '';
    if (next === linked.current) return;
    linked.current = next;
    const filter = ledgerFilterFromRoute(next);
    if (filter) list.replace(filter);
  }, [routeAccount, list]);

  // "重置" also takes the wallet out of the address, so it is not applied again.
  const filterState = {
    ...list,
    reset: () => {
      list.reset();
      if (params.has('accountId')) {
        linked.current = '';
        setParams((current) => {
          const next = new URLSearchParams(current);
          next.delete('accountId');
          return next;
        });
      }
    },
  };

  const fields: readonly FilterField<LedgerFilter>[] = [
    { kind: 'text', key: 'accountId', label: '钱包资料 ID', placeholder: '从老板详情自动带入' },
    { kind: 'text', key: 'businessNo', label: '业务编号', placeholder: '输入订单、支付或提现编号' },
    {
      kind: 'select',
      key: 'entryType',
      label: '资金动作',
      options: options(entryTypes, LEDGER_ENTRY_TYPES, [{ value: 'ALL', label: '全部动作' }]),
    },
    {
      kind: 'select',
      key: 'businessType',
      label: '业务类型',
      options: options(businessTypes, BUSINESS_TYPES, [{ value: 'ALL', label: '全部业务' }]),
    },
    {
      kind: 'dateRange',
      from: 'from',
      to: 'to',
      label: '发生日期',
      startLabel: '开始日期',
      endLabel: '结束日期',
      withTime: false,
    },
  ];

  const columns: Column<LedgerEntry>[] = [
    { id: 'no', header: '流水编号', cell: (e) => <span className="font-mono">{e.entryNo}</span> },
    {
      id: 'type',
      header: '资金动作 / 说明',
      cell: (e) => <TwoLines main={label(entryTypes, e.entryType)} sub={e.description} />,
    },
    {
      id: 'account',
      header: '账户',
      cell: (e) => (
        <TwoLines
          main={e.account?.accountNo || '—'}
          sub={e.account ? `${label(accountTypes, e.account.ownerType)}账户` : '未知账户'}
        />
      ),
    },
    {
      id: 'available',
      header: '可用变动',
      cell: (e) => (
        <span className={negative(e.availableDeltaMinor) ? 'text-rose-600' : 'text-emerald-600'}>
          {formatMinorAmount(e.availableDeltaMinor)}
        </span>
      ),
    },
    {
      id: 'frozen',
      header: '冻结变动',
      cell: (e) => (
        <span className={negative(e.frozenDeltaMinor) ? 'text-rose-600' : 'text-amber-600'}>
          {formatMinorAmount(e.frozenDeltaMinor)}
        </span>
      ),
    },
    {
      id: 'after',
      header: '变动后余额',
      cell: (e) => (
        <TwoLines
          main={`可用 ${formatMinorAmount(e.availableBalanceAfterMinor)}`}
          sub={`冻结 ${formatMinorAmount(e.frozenBalanceAfterMinor)}`}
        />
      ),
    },
    {
      id: 'business',
      header: '业务类型 / 编号',
      cell: (e) => <TwoLines main={label(businessTypes, e.businessType)} sub={e.businessNo} />,
    },
    { id: 'at', header: '发生时间', cell: (e) => formatDateTime(e.occurredAt) },
  ];

  return (
    <PaymentFrame
      title="资金流水"
      description="只读追溯每一笔余额动作、变动后余额及其业务来源。"
      refreshLabel="刷新资金流水"
      busy={list.busy}
      onRefresh={list.refresh}
    >
      <FilterBar
        list={filterState}
        fields={fields}
        idPrefix="ledger"
        onInvalidRange={() => message.warning('发生开始日期不能晚于结束日期')}
      />
      <PagedTable
        list={list}
        label="资金流水"
        columns={columns}
        rowKey={(e) => e.entryNo}
        rowProps={(e) => ({ 'data-entry-no': e.entryNo })}
        texts={{
          loading: '正在读取资金流水…',
          failed: '资金流水读取失败',
          empty: '暂无资金流水',
          retry: '读取失败，点击重试',
        }}
        noun="条流水"
      />
    </PaymentFrame>
  );
}
