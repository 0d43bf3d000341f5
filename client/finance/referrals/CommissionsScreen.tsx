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
import { formatBps, formatMinorAmount } from '@/core/money';
import { has, usePermissions } from '@/core/session';
import { formatDateTime } from '@/core/time';
import { Button, message } from '@/core/ui';
import { StatusSelect } from '../settlements/components/cells';
import { FinanceFrame } from '../settlements/components/FinanceFrame';
import {
  applyCommissionFilter,
  DEFAULT_COMMISSION_FILTER,
  SETTLEMENT_STATUSES,
  type CommissionFilter,
} from '../settlements/model/filters';
import { datedFileName } from '../settlements/model/settlementRules';
import {
  exportCommissions,
  fetchCommissions,
  referralKeys,
  type FirstOrderCommission,
} from './api';

const FIELDS: readonly FilterField<CommissionFilter>[] = [
  { kind: 'text', key: 'programId', label: '推荐计划 ID', placeholder: '输入推荐计划文档 ID' },
  { kind: 'text', key: 'ownerNo', label: '老板编号', placeholder: '输入 V 开头老板编号' },
  {
    kind: 'dateRange',
    from: 'from',
    to: 'to',
    label: '生成时间',
    startLabel: '开始时间',
    endLabel: '结束时间',
    withTime: true,
  },
];

export default function CommissionsScreen() {
  const permissions = usePermissions();
  const statuses = useDictionary('REFERRAL_COMMISSION_STATUS');
  const [exporting, setExporting] = useState(false);
  const list = usePagedList({
    key: referralKeys.commissions,
    fetch: fetchCommissions,
    defaults: DEFAULT_COMMISSION_FILTER,
    toQuery: applyCommissionFilter,
    enabled: has(permissions, 'settlement.read'),
  });
  const runExport = async () => {
    setExporting(true);
    try {
      // The applied filter, never what is typed but not yet applied.
      const blob = await exportCommissions(list.applied);
      saveBlob(blob, datedFileName('推荐佣金', new Date()));
      message.success('推荐佣金已导出');
    } catch (error) {
      message.error(error instanceof Error && error.message ? error.message : '导出失败');
    } finally {
      setExporting(false);
    }
  };
  const columns: Column<FirstOrderCommission>[] = [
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
    { id: 'rate', header: '比例', cell: (c) => formatBps(c.rateBps, 2) },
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
          <DictionaryBadge code="REFERRAL_COMMISSION_STATUS" value={c.status} />
          <span>生成：{formatDateTime(c.generatedAt)}</span>
          {c.settledAt ? <span>结算：{formatDateTime(c.settledAt)}</span> : null}
        </div>
      ),
    },
  ];
  return (
    <FinanceFrame
      title="首单佣金"
      description="按推荐关系历史快照记录首单佣金，规则调整不追溯既有佣金。"
      refresh={{ label: '刷新首单佣金', busy: list.busy, onRefresh: list.refresh }}
      actions={
        <Button
          variant="secondary"
          disabled={!has(permissions, 'settlement.export') || exporting}
          onClick={() => void runExport()}
        >
          导出
        </Button>
      }
    >
      <FilterBar list={list} fields={FIELDS} idPrefix="first-order-commissions">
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
        label="首单佣金列表"
        columns={columns}
        rowKey={(c) => c.documentId}
        rowProps={(c) => ({ 'data-commission-no': c.commissionNo })}
        texts={{
          loading: '正在读取首单佣金…',
          failed: '首单佣金读取失败',
          empty: '暂无首单佣金',
          retry: '读取失败，点击重试',
        }}
        noun="条佣金记录"
      />
    </FinanceFrame>
  );
}
