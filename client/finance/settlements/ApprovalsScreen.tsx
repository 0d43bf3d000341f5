import { useState } from 'react';
import {
  FilterBar,
  FilterFieldBox,
  PagedTable,
  usePagedList,
  type Column,
  type FilterField,
} from '@/core/list';
import {
  DictionaryBadge,
  label,
  options as dictionaryOptions,
  useDictionary,
} from '@/core/dictionaries';
import { formatMinorAmount } from '@/core/money';
import { has, usePermissions } from '@/core/session';
import { formatDateTime } from '@/core/time';
import { Button, Select, message } from '@/core/ui';
import { ApprovalDialog } from './ApprovalDialog';
import { fetchApprovals, settlementKeys, type FinancialApproval } from './api';
import { FinanceFrame } from './components/FinanceFrame';
import { applyApprovalFilter, DEFAULT_APPROVAL_FILTER, type ApprovalFilter } from './model/filters';

const FIELDS: readonly FilterField<ApprovalFilter>[] = [
  { kind: 'text', key: 'approvalNo', label: '审批编号', placeholder: '输入审批编号' },
  {
    kind: 'dateRange',
    from: 'from',
    to: 'to',
    label: '第一审批时间',
    startLabel: '第一审批开始时间',
    endLabel: '第一审批结束时间',
    withTime: true,
  },
];

export default function ApprovalsScreen() {
  const permissions = usePermissions();
  const types = useDictionary('SETTLEMENT_ADJUSTMENT_TARGET_TYPE');
  const statuses = useDictionary('FINANCIAL_APPROVAL_STATUS');
  const reasons = useDictionary('SETTLEMENT_ADJUSTMENT_REASON');
  const [viewing, setViewing] = useState<string | null>(null);
  const list = usePagedList({
    key: settlementKeys.approvals,
    fetch: fetchApprovals,
    defaults: DEFAULT_APPROVAL_FILTER,
    toQuery: applyApprovalFilter,
    enabled: has(permissions, 'financial.dual-approve'),
  });

  const columns: Column<FinancialApproval>[] = [
    {
      id: 'number',
      header: '审批编号',
      cell: (a) => <span className="font-mono">{a.approvalNo}</span>,
    },
    {
      id: 'target',
      header: '目标',
      cell: (a) => (
        <div className="flex flex-col">
          <span>{label(types, a.targetType)}</span>
          <span className="font-mono text-xs text-slate-500">
            {a.target?.businessNo ?? a.targetDocumentId}
          </span>
        </div>
      ),
    },
    { id: 'before', header: '调整前', cell: (a) => formatMinorAmount(a.beforeAmountMinor) },
    { id: 'delta', header: '调整额', cell: (a) => formatMinorAmount(a.deltaAmountMinor) },
    { id: 'after', header: '调整后', cell: (a) => formatMinorAmount(a.afterAmountMinor) },
    {
      id: 'first',
      header: '第一审批 / 原因',
      cell: (a) => (
        <div className="flex flex-col">
          <span>{a.firstApprovedByName ?? '—'}</span>
          <span className="text-xs text-slate-500">
            {a.reasonCode ? label(reasons, a.reasonCode) : ''} {a.reason ?? ''}
          </span>
        </div>
      ),
    },
    {
      id: 'status',
      header: '状态 / 时间',
      cell: (a) => (
        <div className="flex flex-col gap-0.5 text-xs">
          <DictionaryBadge code="FINANCIAL_APPROVAL_STATUS" value={a.status} />
          <span>{formatDateTime(a.firstApprovedAt)}</span>
        </div>
      ),
    },
  ];

  return (
    <FinanceFrame
      title="财务二审"
      description="高额调账由不同管理员完成二审；批准后才实际改变结算金额。"
      refresh={{ label: '刷新财务二审', busy: list.busy, onRefresh: list.refresh }}
    >
      <FilterBar
        list={list}
        fields={FIELDS}
        idPrefix="financial-approvals"
        onInvalidRange={() => message.error('开始时间不能晚于结束时间')}
      >
        <FilterFieldBox label="目标类型">
          <Select
            aria-label="目标类型"
            options={dictionaryOptions(
              types,
              ['SERVICE_PROVIDER_SETTLEMENT', 'REFERRAL_COMMISSION'],
              [{ value: 'ALL', label: '全部类型' }],
            )}
            value={list.edited.targetType}
            onChange={(targetType) => list.set('targetType', targetType ?? 'ALL')}
          />
        </FilterFieldBox>
        <FilterFieldBox label="状态">
          <Select
            aria-label="状态"
            options={dictionaryOptions(statuses, ['PENDING_SECOND', 'APPROVED', 'REJECTED'])}
            value={list.edited.status}
            onChange={(status) => list.set('status', status ?? 'PENDING_SECOND')}
          />
        </FilterFieldBox>
      </FilterBar>
      <PagedTable
        list={list}
        label="财务二审"
        columns={columns}
        rowKey={(a) => a.documentId}
        rowProps={(a) => ({ 'data-approval-no': a.approvalNo })}
        texts={{
          loading: '正在读取财务二审…',
          failed: '财务二审读取失败',
          empty: '暂无财务二审记录',
          retry: '读取失败，点击重试',
        }}
        rowActions={(a) => (
          <Button size="sm" variant="secondary" onClick={() => setViewing(a.documentId)}>
            查看
          </Button>
        )}
        noun="条财务二审"
      />
      {viewing ? <ApprovalDialog approvalId={viewing} onClose={() => setViewing(null)} /> : null}
    </FinanceFrame>
  );
}
