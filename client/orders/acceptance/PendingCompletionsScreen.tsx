import { useState } from 'react';
import { FilterBar, PagedTable, usePagedList, type Column, type FilterField } from '@/core/list';
import { has, usePermissions } from '@/core/session';
import { formatDateTime } from '@/core/time';
import { Button } from '@/core/ui';
import { WorkbenchFrame } from '../workbench/WorkbenchFrame';
import { acceptanceKeys, fetchPendingCompletions, type PendingCompletion } from './api';
import { CompletionReviewDialog } from './CompletionReviewDialog';
import {
  applyPendingFilter,
  DEFAULT_PENDING_FILTER,
  type PendingCompletionFilter,
} from './model/acceptanceFilters';

const FIELDS: readonly FilterField<PendingCompletionFilter>[] = [
  {
    kind: 'text',
    key: 'serviceProviderNo',
    label: '打手编号',
    placeholder: '输入 D 开头打手编号',
  },
  { kind: 'text', key: 'gameId', label: '游戏 ID', placeholder: '输入游戏文档 ID' },
  {
    kind: 'dateRange',
    from: 'from',
    to: 'to',
    label: '提交时间范围',
    startLabel: '提交时间从',
    endLabel: '提交时间至',
  },
];

const COLUMNS: readonly Column<PendingCompletion>[] = [
  {
    id: 'order',
    header: '订单 / 完工申请',
    cell: (row) => (
      <div className="flex flex-col">
        <span className="font-mono text-slate-800 dark:text-slate-100">{row.orderNo || '—'}</span>
        <span className="font-mono text-xs text-slate-500">{row.submissionNo}</span>
      </div>
    ),
  },
  { id: 'attempt', header: '申请次数', cell: (row) => `第 ${row.attemptNo ?? 1} 次` },
  {
    id: 'description',
    header: '完工说明',
    cell: (row) => (
      <p className="line-clamp-2 max-w-md" title={row.description ?? undefined}>
        {row.description || '—'}
      </p>
    ),
  },
  { id: 'evidence', header: '凭证', cell: (row) => `${row.evidence?.length ?? 0} 个文件` },
  { id: 'submittedAt', header: '提交时间', cell: (row) => formatDateTime(row.submittedAt) },
];

export default function PendingCompletionsScreen() {
  const permissions = usePermissions();
  const list = usePagedList({
    key: acceptanceKeys.pending,
    fetch: fetchPendingCompletions,
    defaults: DEFAULT_PENDING_FILTER,
    toQuery: applyPendingFilter,
    enabled: has(permissions, 'acceptance.manage') && has(permissions, 'order.read'),
  });
  const [reviewing, setReviewing] = useState<PendingCompletion | null>(null);

  return (
    <WorkbenchFrame
      title="待平台初验"
      subtitle="核验完工说明与交付凭证，通过后进入老板验收，驳回后退回履约。"
      refresh={{
        tooltip: '刷新当前队列',
        label: '刷新待平台初验',
        busy: list.busy,
        onRefresh: list.refresh,
      }}
    >
      <FilterBar list={list} fields={FIELDS} idPrefix="acceptance-pending" />
      <PagedTable
        list={list}
        label="客服待验收列表"
        columns={COLUMNS}
        rowKey={(row) => row.documentId}
        rowProps={(row) => ({ 'data-submission-no': row.submissionNo })}
        texts={{
          loading: '正在读取待验收申请…',
          failed: '待验收申请读取失败',
          empty: '当前没有待客服初验的完工申请',
        }}
        rowActions={(row) => (
          <Button size="sm" onClick={() => setReviewing(row)}>
            查看
          </Button>
        )}
        onRowOpen={setReviewing}
        noun="个完工申请"
        footerId="acceptance-pending-footer"
      />
      {reviewing ? (
        <CompletionReviewDialog
          key={reviewing.documentId}
          submission={reviewing}
          onClose={() => setReviewing(null)}
        />
      ) : null}
    </WorkbenchFrame>
  );
}
