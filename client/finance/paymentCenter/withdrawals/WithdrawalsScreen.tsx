import { useState } from 'react';
import { Eye } from 'lucide-react';
import { DictionaryBadge, label, options, useDictionary } from '@/core/dictionaries';
import { FilterBar, PagedTable, usePagedList, type Column, type FilterField } from '@/core/list';
import { formatBps, formatMinorAmount } from '@/core/money';
import { has, usePermissions } from '@/core/session';
import { formatDateTime } from '@/core/time';
import { Button, message } from '@/core/ui';
import { fetchWithdrawals, paymentKeys, type Withdrawal, type WithdrawalDecision } from '../api';
import { PaymentFrame, TwoLines } from '../components/PaymentFrame';
import {
  applyWithdrawalFilter,
  DEFAULT_WITHDRAWAL_FILTER,
  type WithdrawalFilter,
} from '../model/filters';
import {
  ACCOUNT_TYPES,
  APPROVAL_MODES,
  partyText,
  WITHDRAWAL_STATUSES,
  withdrawalRowActions,
} from '../model/withdrawalRules';
import { WithdrawalDecisionDialog } from './WithdrawalDecisionDialog';
import { WithdrawalDetailDialog } from './WithdrawalDetailDialog';

export default function WithdrawalsScreen() {
  const permissions = usePermissions();
  const statuses = useDictionary('WITHDRAWAL_STATUS');
  const modes = useDictionary('WITHDRAWAL_APPROVAL_MODE');
  const stages = useDictionary('WITHDRAWAL_APPROVAL_STAGE');
  const accountTypes = useDictionary('ACCOUNT_TYPE');
  const can = {
    approve: has(permissions, 'withdrawal.approve'),
    dualApprove: has(permissions, 'financial.dual-approve'),
  };
  const list = usePagedList({
    key: paymentKeys.withdrawals,
    fetch: fetchWithdrawals,
    defaults: DEFAULT_WITHDRAWAL_FILTER,
    toQuery: applyWithdrawalFilter,
    enabled: has(permissions, 'withdrawal.read'),
  });
  const [detail, setDetail] = useState<Withdrawal | null>(null);
  const [deciding, setDeciding] = useState<{ w: Withdrawal; action: WithdrawalDecision } | null>(
    null,
  );

  const fields: readonly FilterField<WithdrawalFilter>[] = [
    {
      kind: 'text',
      key: 'withdrawalNo',
      label: '提现单号',
      placeholder: '输入完整或部分提现单号',
    },
    {
      kind: 'select',
      key: 'status',
      label: '状态',
      options: options(statuses, WITHDRAWAL_STATUSES, [{ value: 'ALL', label: '全部状态' }]),
    },
    {
      kind: 'select',
      key: 'ownerType',
      label: '账户类型',
      options: options(accountTypes, ACCOUNT_TYPES, [{ value: 'ALL', label: '全部账户' }]),
    },
    {
      kind: 'select',
      key: 'approvalMode',
      label: '审批模式',
      options: options(modes, APPROVAL_MODES, [{ value: 'ALL', label: '全部模式' }]),
    },
    {
      kind: 'dateRange',
      from: 'from',
      to: 'to',
      label: '申请日期',
      startLabel: '开始日期',
      endLabel: '结束日期',
      withTime: false,
    },
  ];

  const columns: Column<Withdrawal>[] = [
    {
      id: 'no',
      header: '提现单号',
      cell: (w) => <span className="font-mono">{w.withdrawalNo}</span>,
    },
    {
      id: 'requester',
      header: '申请人 / 账户',
      cell: (w) => (
        <TwoLines
          main={partyText(w.requester)}
          sub={`${w.account?.accountNo || '—'} · ${label(accountTypes, w.ownerType)}账户`}
        />
      ),
    },
    {
      id: 'amounts',
      header: '申请 / 手续费 / 打款',
      cell: (w) => (
        <TwoLines
          main={formatMinorAmount(w.amountMinor)}
          sub={`手续费 ${formatMinorAmount(w.feeAmountMinor)} · 打款${formatMinorAmount(w.netAmountMinor)}`}
        />
      ),
    },
    { id: 'payee', header: '收款身份', cell: (w) => `支付宝 · ${w.payoutIdentityMasked}` },
    {
      id: 'status',
      header: '状态 / 审批模式',
      cell: (w) => (
        <div className="flex flex-col gap-0.5">
          <DictionaryBadge code="WITHDRAWAL_STATUS" value={w.status} />
          <span className="text-xs text-slate-500">
            {label(modes, w.approvalMode)}
            {w.approvalStage ? ` · ${label(stages, w.approvalStage)}` : ''}
          </span>
          {w.failureMessage ? (
            <span className="text-xs text-rose-600">{w.failureMessage}</span>
          ) : null}
        </div>
      ),
    },
    {
      id: 'times',
      header: '申请 / 审批时间',
      cell: (w) => (
        <TwoLines main={formatDateTime(w.requestedAt)} sub={formatDateTime(w.reviewedAt)} />
      ),
    },
    {
      id: 'approvers',
      header: '审批人员',
      cell: (w) => (
        <TwoLines
          main={w.firstApprovedByNameSnapshot || w.reviewedByNameSnapshot || '—'}
          sub={`复核 ${w.secondApprovedByNameSnapshot || '—'}`}
        />
      ),
    },
  ];

  return (
    <PaymentFrame
      title="提现审批"
      description="按自动、单人审批和独立复核规则处理提现，并保留手续费、审批与渠道结果。"
      refreshLabel="刷新提现审批"
      busy={list.busy}
      onRefresh={list.refresh}
    >
      <FilterBar
        list={list}
        fields={fields}
        idPrefix="withdrawals"
        onInvalidRange={() => message.warning('申请开始日期不能晚于结束日期')}
      />
      <PagedTable
        list={list}
        label="提现审批"
        columns={columns}
        rowKey={(w) => w.documentId}
        rowProps={(w) => ({ 'data-withdrawal-no': w.withdrawalNo })}
        texts={{
          loading: '正在读取提现申请…',
          failed: '提现申请读取失败',
          empty: '暂无提现申请',
          retry: '读取失败，点击重试',
        }}
        onRowOpen={setDetail}
        rowActions={(w) => (
          <div className="flex flex-wrap gap-1">
            <Button
              size="sm"
              variant="secondary"
              aria-label={`查看 ${w.withdrawalNo}`}
              onClick={() => setDetail(w)}
            >
              <Eye className="h-4 w-4" aria-hidden />
            </Button>
            {withdrawalRowActions(w, can).map((a) => (
              <Button
                key={a.action}
                size="sm"
                variant={a.destructive ? 'danger' : 'secondary'}
                disabled={!a.enabled}
                onClick={() => setDeciding({ w, action: a.action })}
              >
                {a.label}
              </Button>
            ))}
          </div>
        )}
        noun="笔提现"
      />
      {detail ? (
        <WithdrawalDetailDialog
          withdrawal={detail}
          feeRate={formatBps(detail.feeRateBpsSnapshot)}
          onClose={() => setDetail(null)}
        />
      ) : null}
      {deciding ? (
        <WithdrawalDecisionDialog
          withdrawal={deciding.w}
          action={deciding.action}
          onClose={() => setDeciding(null)}
        />
      ) : null}
    </PaymentFrame>
  );
}
