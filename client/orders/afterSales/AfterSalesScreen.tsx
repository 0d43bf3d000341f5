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
import { hasAny, usePermissions } from '@/core/session';
import { formatDateTime } from '@/core/time';
import { Button, Select } from '@/core/ui';
import { WorkbenchFrame } from '../workbench/WorkbenchFrame';
import { afterSaleKeys, fetchCases, type AfterSaleCase } from './api';
import { CaseActionDialog } from './CaseActionDialog';
import { CaseDetailDialog } from './CaseDetailDialog';
import { AFTER_SALE_STATUSES, ISSUE_TYPES, caseVersion, type ActionMode } from './model/caseAction';
import { applyCaseFilter, DEFAULT_CASE_FILTER, type CaseFilter } from './model/caseFilter';

const FIELDS: readonly FilterField<CaseFilter>[] = [
  { kind: 'text', key: 'keyword', label: '售后编号 / 订单号', placeholder: '输入售后编号或订单号' },
];

const READ_CODES = [
  'after-sale.read',
  'after-sale.manage',
  'after-sale.refund-preview',
  'after-sale.refund-decision',
  'financial.dual-approve',
];

export default function AfterSalesScreen() {
  const permissions = usePermissions();
  const statuses = useDictionary('AFTER_SALE_STATUS');
  const issues = useDictionary('AFTER_SALE_ISSUE_TYPE');
  const list = usePagedList({
    key: afterSaleKeys.list,
    fetch: fetchCases,
    defaults: DEFAULT_CASE_FILTER,
    toQuery: applyCaseFilter,
    enabled: hasAny(permissions, READ_CODES),
  });
  const [detailOf, setDetailOf] = useState<string | null>(null);
  // Each opening mounts a new action dialog, so its fields start from their defaults.
  const [action, setAction] = useState<{ mode: ActionMode; c: AfterSaleCase; n: number } | null>(
    null,
  );

  // The selects apply at once; the keyword waits for "查询".
  const choose = (change: Partial<CaseFilter>) => list.replace({ ...list.edited, ...change });

  const columns: Column<AfterSaleCase>[] = [
    {
      id: 'case',
      header: '售后单号',
      cell: (c) => (
        <div className="flex flex-col">
          <span className="font-mono">{c.caseNo}</span>
          <span className="text-xs text-slate-500">v{caseVersion(c)}</span>
        </div>
      ),
    },
    {
      id: 'order',
      header: '订单 / 问题分类',
      cell: (c) => (
        <div className="flex flex-col">
          <span className="font-mono">{c.orderNo || '—'}</span>
          <span className="text-xs text-slate-500">
            {c.issueType
              ? (issues?.items.find((i) => i.value === c.issueType)?.label ?? c.issueType)
              : '未分类'}
          </span>
        </div>
      ),
    },
    {
      id: 'status',
      header: '工单状态',
      cell: (c) => <DictionaryBadge code="AFTER_SALE_STATUS" value={c.status} />,
    },
    {
      id: 'assignee',
      header: '责任客服',
      cell: (c) => c.assignedAdminNameSnapshot || '未领取',
    },
    { id: 'openedAt', header: '提交时间', cell: (c) => formatDateTime(c.openedAt) },
  ];

  return (
    <WorkbenchFrame
      title="售后处理中心"
      subtitle="围绕整笔订单调查；退款必须先预演，再以相同 planHash 固化结论，高额退款由不同管理员二审。"
      refresh={{
        tooltip: '刷新售后列表',
        label: '刷新售后列表',
        busy: list.busy,
        onRefresh: list.refresh,
      }}
    >
      <FilterBar list={list} fields={FIELDS} idPrefix="after-sales">
        <FilterFieldBox label="状态">
          <Select
            aria-label="状态"
            options={dictionaryOptions(statuses, AFTER_SALE_STATUSES, [
              { value: 'ALL', label: '全部状态' },
            ])}
            value={list.edited.status}
            onChange={(status) => choose({ status: status ?? 'ALL' })}
          />
        </FilterFieldBox>
        <FilterFieldBox label="问题类型">
          <Select
            aria-label="问题类型"
            clearable
            placeholder="全部问题类型"
            options={dictionaryOptions(issues, ISSUE_TYPES)}
            value={list.edited.issueType || null}
            onChange={(issueType) => choose({ issueType: issueType ?? '' })}
          />
        </FilterFieldBox>
      </FilterBar>
      <PagedTable
        list={list}
        label="售后列表"
        columns={columns}
        rowKey={(c) => c.documentId}
        rowProps={(c) => ({ 'data-case-no': c.caseNo })}
        texts={{
          loading: '正在读取售后单…',
          failed: '售后单读取失败',
          empty: '暂无相关售后单据',
          retry: '重试',
        }}
        rowActions={(c) => (
          <Button size="sm" variant="secondary" onClick={() => setDetailOf(c.documentId)}>
            详情
          </Button>
        )}
        onRowOpen={(c) => setDetailOf(c.documentId)}
        noun="个售后单"
        footerId="after-sales-footer"
      />
      {detailOf ? (
        <CaseDetailDialog
          caseId={detailOf}
          onClose={() => setDetailOf(null)}
          onAction={(mode, c) => {
            setDetailOf(null);
            setAction((current) => ({ mode, c, n: (current?.n ?? 0) + 1 }));
          }}
        />
      ) : null}
      {action ? (
        <CaseActionDialog
          key={action.n}
          mode={action.mode}
          afterSale={action.c}
          onClose={() => setAction(null)}
        />
      ) : null}
    </WorkbenchFrame>
  );
}
