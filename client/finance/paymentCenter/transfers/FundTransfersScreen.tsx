import { useState } from 'react';
import { Lock, Plus } from 'lucide-react';
import { DictionaryBadge, options, useDictionary } from '@/core/dictionaries';
import { FilterBar, PagedTable, usePagedList, type Column, type FilterField } from '@/core/list';
import { formatMinorAmount } from '@/core/money';
import { has, hasAny, usePermissions, useSession } from '@/core/session';
import { formatDateTime } from '@/core/time';
import { Button, message } from '@/core/ui';
import { fetchTransfers, paymentKeys, usePaymentPasswordStatus, type FundTransfer } from '../api';
import { PaymentFrame, TwoLines } from '../components/PaymentFrame';
import {
  applyTransferFilter,
  DEFAULT_TRANSFER_FILTER,
  type TransferFilter,
} from '../model/filters';
import {
  DESTINATION_TYPES,
  partyLabel,
  TRANSFER_STATUSES,
  transferRowState,
} from '../model/transferRules';
import { PaymentPasswordDialog } from './PaymentPasswordDialog';
import { TransferCreateDialog } from './TransferCreateDialog';
import { TransferDecisionDialog } from './TransferDecisionDialog';

type Open =
  | { kind: 'create' }
  | { kind: 'password' }
  | { kind: 'decide'; transfer: FundTransfer; approve: boolean }
  | null;

export default function FundTransfersScreen() {
  const permissions = usePermissions();
  const session = useSession();
  const statuses = useDictionary('FUND_TRANSFER_STATUS');
  const destinations = useDictionary('FUND_TRANSFER_DESTINATION_TYPE');
  const canTransfer = has(permissions, 'payment.transfer');
  const canManagePassword = has(permissions, 'payment.credential.manage');
  const canDecide = has(permissions, 'financial.dual-approve');
  const password = usePaymentPasswordStatus(
    hasAny(permissions, ['payment.transfer', 'payment.credential.manage']),
  );
  const list = usePagedList({
    key: paymentKeys.transfers,
    fetch: fetchTransfers,
    defaults: DEFAULT_TRANSFER_FILTER,
    toQuery: applyTransferFilter,
    enabled: has(permissions, 'payment.read'),
  });
  const [open, setOpen] = useState<Open>(null);
  const configured = password.data?.configured === true;

  const startTransfer = () => {
    if (password.isError) {
      message.error('无法确认支付密码状态，请刷新后重试');
      return;
    }
    if (!configured) {
      message.warning('请先设置当前管理员的支付密码');
      setOpen({ kind: 'password' });
      return;
    }
    setOpen({ kind: 'create' });
  };

  const fields: readonly FilterField<TransferFilter>[] = [
    { kind: 'text', key: 'transferNo', label: '划转单号', placeholder: '输入完整或部分划转单号' },
    {
      kind: 'select',
      key: 'status',
      label: '状态',
      options: options(statuses, TRANSFER_STATUSES, [{ value: 'ALL', label: '全部状态' }]),
    },
    {
      kind: 'select',
      key: 'destinationType',
      label: '收款方',
      options: options(destinations, DESTINATION_TYPES, [{ value: 'ALL', label: '全部收款方' }]),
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

  const columns: Column<FundTransfer>[] = [
    {
      id: 'no',
      header: '划转单号',
      cell: (t) => <span className="font-mono">{t.transferNo}</span>,
    },
    {
      id: 'source',
      header: '划出打手',
      cell: (t) => <TwoLines main={partyLabel(t.source)} sub={t.source.accountNo} />,
    },
    {
      id: 'destination',
      header: '收款方',
      cell: (t) => (
        <TwoLines
          main={partyLabel(t.destination)}
          sub={t.destination ? t.destination.accountNo : '平台收款事实'}
        />
      ),
    },
    { id: 'amount', header: '金额', cell: (t) => formatMinorAmount(t.amountMinor) },
    {
      id: 'status',
      header: '状态 / 阈值快照',
      cell: (t) => (
        <div className="flex flex-col gap-0.5">
          <DictionaryBadge
            code="FUND_TRANSFER_STATUS"
            value={t.status}
            className={t.status === 'REJECTED' ? 'ring-1 ring-rose-300' : ''}
          />
          <span className="text-xs text-slate-500">
            双审阈值 {formatMinorAmount(t.dualApprovalThresholdMinorSnapshot)}
          </span>
        </div>
      ),
    },
    {
      id: 'reason',
      header: '原因',
      cell: (t) => (
        <div className="flex max-w-64 flex-col gap-0.5">
          <span className="line-clamp-2" title={t.reason}>
            {t.reason}
          </span>
          {t.decisionReason ? (
            <span className="text-xs text-slate-500">复核：{t.decisionReason}</span>
          ) : null}
        </div>
      ),
    },
    {
      id: 'people',
      header: '发起 / 复核',
      cell: (t) => (
        <TwoLines
          main={`${t.initiatedByAdminName} · ${formatDateTime(t.initiatedAt)}`}
          sub={t.reviewedByAdminName ? `复核 ${t.reviewedByAdminName}` : undefined}
        />
      ),
    },
  ];

  return (
    <PaymentFrame
      title="资金划转"
      description="打手余额可划转至其他打手或平台；高额申请冻结后由另一位管理员独立复核。"
      refreshLabel="刷新资金划转"
      busy={list.busy}
      onRefresh={() => {
        list.refresh();
        void password.refetch();
      }}
      actions={
        <>
          {password.data?.lockedUntil ? (
            <span className="inline-flex items-center gap-1 rounded bg-rose-50 px-2 py-1 text-xs text-rose-700 dark:bg-rose-950 dark:text-rose-300">
              <Lock className="h-3 w-3" aria-hidden />
              支付密码锁定至 {formatDateTime(password.data.lockedUntil)}
            </span>
          ) : null}
          {canManagePassword ? (
            <Button
              variant="secondary"
              disabled={password.isPending}
              onClick={() => setOpen({ kind: 'password' })}
            >
              {configured ? '重置支付密码' : '设置支付密码'}
            </Button>
          ) : null}
          {canTransfer ? (
            <Button disabled={password.isPending} onClick={startTransfer}>
              <Plus className="h-4 w-4" aria-hidden />
              新建划转
            </Button>
          ) : null}
        </>
      }
    >
      <FilterBar
        list={list}
        fields={fields}
        idPrefix="fund-transfers"
        onInvalidRange={() => message.warning('发起开始日期不能晚于结束日期')}
      />
      <PagedTable
        list={list}
        label="资金划转"
        columns={columns}
        rowKey={(t) => t.documentId}
        rowProps={(t) => ({ 'data-transfer-no': t.transferNo })}
        texts={{
          loading: '正在读取资金划转…',
          failed: '资金划转读取失败',
          empty: '暂无资金划转记录',
          retry: '读取失败，点击重试',
        }}
        rowActions={(t) => {
          const state = transferRowState(t, session?.user.id);
          if (state === 'own') {
            return <span className="text-xs text-slate-500">本人发起，等待其他管理员复核</span>;
          }
          if (state !== 'decide' || !canDecide) return null;
          return (
            <div className="flex gap-1">
              <Button
                size="sm"
                variant="secondary"
                onClick={() => setOpen({ kind: 'decide', transfer: t, approve: true })}
              >
                独立复核
              </Button>
              <Button
                size="sm"
                variant="danger"
                onClick={() => setOpen({ kind: 'decide', transfer: t, approve: false })}
              >
                驳回
              </Button>
            </div>
          );
        }}
        noun="笔划转"
      />
      {open?.kind === 'create' ? <TransferCreateDialog onClose={() => setOpen(null)} /> : null}
      {open?.kind === 'password' ? (
        <PaymentPasswordDialog reset={configured} onClose={() => setOpen(null)} />
      ) : null}
      {open?.kind === 'decide' ? (
        <TransferDecisionDialog
          transfer={open.transfer}
          approve={open.approve}
          onClose={() => setOpen(null)}
        />
      ) : null}
    </PaymentFrame>
  );
}
