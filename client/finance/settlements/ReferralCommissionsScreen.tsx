import { useState } from 'react';
import {
  FilterBar,
  FilterFieldBox,
  PagedTable,
  usePagedList,
  type Column,
  type FilterField,
} from '@/core/list';
import { DictionaryBadge, options as dictionaryOptions, useDictionary } from '@/core/dictionaries';
import { saveBlob } from '@/core/download/saveBlob';
import { formatMinorAmount } from '@/core/money';
import { has, usePermissions } from '@/core/session';
import { formatDateTime } from '@/core/time';
import { Button, message } from '@/core/ui';
import {
  adjustCommission,
  exportSettlements,
  fetchReferralCommissions,
  settlementKeys,
  type ReferralCommission,
} from './api';
import { AdjustDialog, type AdjustTexts } from './AdjustDialog';
import { StatusSelect } from './components/cells';
import { Fact, FinanceFrame } from './components/FinanceFrame';
import {
  applyCommissionFilter,
  DEFAULT_COMMISSION_FILTER,
  exportQuery,
  SETTLEMENT_STATUSES,
  type CommissionFilter,
} from './model/filters';
import { datedFileName } from './model/settlementRules';

const ADJUST_TEXTS: AdjustTexts = {
  title: '调整推荐佣金',
  description: '金额按元录入，提交时精确转换为人民币分。',
  deltaLabel: '增减金额（元，可负数）',
  reasonCodeLabel: '原因',
  reasonLabel: '操作原因',
  successText: '推荐佣金调账已提交',
  failureText: '推荐佣金调账失败',
  missingText: '未选择推荐佣金',
  reasonLine: (count) => `至少 5 个字，最多 2000 个字；当前 ${count} 个字。`,
  withVersion: false,
};

const FIELDS: readonly FilterField<CommissionFilter>[] = [
  { kind: 'text', key: 'programId', label: '推荐计划 ID', placeholder: '输入推荐计划文档 ID' },
  { kind: 'text', key: 'ownerNo', label: '老板编号', placeholder: '输入 V 开头老板编号' },
  {
    kind: 'dateRange',
    from: 'from',
    to: 'to',
    label: '生成时间范围',
    startLabel: '生成时间从',
    endLabel: '生成时间至',
    withTime: true,
  },
];

/** Referral commissions may be adjusted while pending or frozen. */
const adjustable = (c: ReferralCommission) => c.status === 'PENDING' || c.status === 'FROZEN';

export default function ReferralCommissionsScreen() {
  const permissions = usePermissions();
  const statuses = useDictionary('REFERRAL_COMMISSION_STATUS');
  const [adjusting, setAdjusting] = useState<ReferralCommission | null>(null);
  const [exporting, setExporting] = useState(false);
  const list = usePagedList({
    key: settlementKeys.commissions,
    fetch: fetchReferralCommissions,
    defaults: DEFAULT_COMMISSION_FILTER,
    toQuery: applyCommissionFilter,
    enabled: has(permissions, 'settlement.read'),
  });
  // The export has no owner condition: a list narrowed by owner is never exported wider.
  const ownerApplied = Boolean(list.applied.ownerNo);

  const runExport = async () => {
    setExporting(true);
    try {
      const blob = await exportSettlements(exportQuery(list.applied, 'REFERRAL'));
      saveBlob(blob, datedFileName('推荐佣金结算', new Date()));
      message.success('推荐佣金结算已导出');
    } catch (error) {
      message.error(error instanceof Error && error.message ? error.message : '结算导出失败');
    } finally {
      setExporting(false);
    }
  };

  const columns: Column<ReferralCommission>[] = [
    {
      id: 'number',
      header: '佣金编号',
      cell: (c) => <span className="font-mono">{c.commissionNo}</span>,
    },
    {
      id: 'order',
      header: '订单编号',
      cell: (c) => <span className="font-mono">{c.orderNo || '—'}</span>,
    },
    { id: 'base', header: '计算基数', cell: (c) => formatMinorAmount(c.baseAmountMinor) },
    {
      id: 'final',
      header: '最终金额',
      cell: (c) => <strong>{formatMinorAmount(c.finalAmountMinor)}</strong>,
    },
    {
      id: 'status',
      header: '状态 / 时间',
      cell: (c) => (
        <div className="flex flex-col gap-0.5 text-xs">
          <span className="flex flex-wrap gap-1">
            <DictionaryBadge code="SETTLEMENT_STATUS" value={c.status} />
            {c.financialApprovalStatus === 'PENDING_SECOND' ? (
              <span className="rounded bg-amber-100 px-1.5 text-amber-700">待二审</span>
            ) : null}
          </span>
          <span>生成：{formatDateTime(c.generatedAt)}</span>
          {c.settledAt ? <span>结算：{formatDateTime(c.settledAt)}</span> : null}
        </div>
      ),
    },
  ];

  return (
    <FinanceFrame
      title="推荐佣金"
      description="维护推荐佣金结算与调账；高额调账二审通过后才改变金额。"
      refresh={{ label: '刷新推荐佣金结算', busy: list.busy, onRefresh: list.refresh }}
      actions={
        <Button
          variant="secondary"
          disabled={!has(permissions, 'settlement.export') || exporting || ownerApplied}
          onClick={() => void runExport()}
        >
          导出
        </Button>
      }
    >
      {ownerApplied ? (
        <p className="px-3 pt-2 text-xs text-amber-600">
          结算导出接口没有老板编号条件；为避免导出范围大于当前列表，按老板筛选时暂不允许导出。
        </p>
      ) : null}
      <FilterBar list={list} fields={FIELDS} idPrefix="referral-settlements">
        <FilterFieldBox label="状态">
          <StatusSelect
            value={list.edited.status}
            options={dictionaryOptions(
              statuses,
              [...SETTLEMENT_STATUSES],
              [{ value: 'ALL', label: '全部状态' }],
            )}
            onChange={(status) => list.replace({ ...list.edited, status })}
          />
        </FilterFieldBox>
      </FilterBar>
      <PagedTable
        list={list}
        label="推荐佣金结算"
        columns={columns}
        rowKey={(c) => c.documentId}
        rowProps={(c) => ({ 'data-commission-no': c.commissionNo })}
        texts={{
          loading: '正在读取推荐佣金…',
          failed: '推荐佣金读取失败',
          empty: '暂无推荐佣金',
          retry: '读取失败，点击重试',
        }}
        rowActions={(c) => (
          <Button
            size="sm"
            variant="secondary"
            disabled={
              !has(permissions, 'settlement.manage') ||
              !adjustable(c) ||
              c.financialApprovalStatus === 'PENDING_SECOND'
            }
            onClick={() => setAdjusting(c)}
          >
            调账
          </Button>
        )}
        noun="条推荐佣金"
      />
      {adjusting ? (
        <AdjustDialog
          target={adjusting}
          summary={
            <div className="grid grid-cols-2 gap-2 rounded border border-slate-200 p-2 dark:border-slate-700">
              <Fact label="佣金编号">{adjusting.commissionNo}</Fact>
              <Fact label="订单编号">{adjusting.orderNo || '—'}</Fact>
            </div>
          }
          texts={ADJUST_TEXTS}
          send={adjustCommission}
          onClose={() => setAdjusting(null)}
        />
      ) : null}
    </FinanceFrame>
  );
}
