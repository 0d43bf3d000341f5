import { useState } from 'react';
import { useNavigate } from 'react-router';
import { label, options, useDictionary } from '@/core/dictionaries';
import { FilterBar, PagedTable, usePagedList, type Column, type FilterField } from '@/core/list';
import { has, usePermissions } from '@/core/session';
import { formatDateTime } from '@/core/time';
import { Button } from '@/core/ui';
import { mutedText } from '@/core/ui/tokens';
import { TextBadge } from '../components/StatusBadge';
import { detailRoute } from '../model/orderCells';
import { WorkbenchFrame } from '../workbench/WorkbenchFrame';
import { AppealDecisionDialog } from './AppealDecisionDialog';
import { appealKeys, fetchAppeals } from './api';
import {
  APPEAL_STATUSES,
  DEFAULT_APPEAL_FILTER,
  appealOrder,
  applyAppealFilter,
  canDecide,
  resolvedText,
  type AppealFilter,
} from './model/appealRules';
import type { ReviewAppeal } from './model/reviewTypes';
import { AppealStatusBadge } from './ReviewParts';

export default function AppealsScreen() {
  const permissions = usePermissions();
  const navigate = useNavigate();
  const canReadOrder = has(permissions, 'order.read');
  const canModerate = has(permissions, 'review.moderate');
  const statuses = useDictionary('REVIEW_APPEAL_STATUS');
  const actions = useDictionary('REVIEW_APPEAL_ACTION');
  const list = usePagedList({
    key: appealKeys.list,
    fetch: fetchAppeals,
    defaults: DEFAULT_APPEAL_FILTER,
    toQuery: applyAppealFilter,
    enabled: has(permissions, 'review.read'),
  });
  const [deciding, setDeciding] = useState<ReviewAppeal | null>(null);

  const fields: readonly FilterField<AppealFilter>[] = [
    {
      kind: 'text',
      key: 'serviceProviderNo',
      label: '打手编号',
      placeholder: '输入 D 开头打手编号',
    },
    {
      kind: 'select',
      key: 'status',
      label: '申诉状态',
      options: options(statuses, APPEAL_STATUSES, [{ value: 'ALL', label: '全部状态' }]),
    },
  ];

  const columns: readonly Column<ReviewAppeal>[] = [
    {
      id: 'appealNo',
      header: '申诉编号',
      cell: (appeal) => (
        <div className="flex flex-col">
          <span className="font-mono">{appeal.appealNo}</span>
          <span className={`text-xs ${mutedText}`}>{`#${appeal.appealIndex ?? 1}`}</span>
        </div>
      ),
    },
    {
      id: 'order',
      header: '订单',
      cell: (appeal) => {
        const order = appealOrder(appeal);
        if (!order) return '—';
        if (!canReadOrder || !order.id) return <span className="font-mono">{order.orderNo}</span>;
        const orderId = order.id;
        return (
          <button
            type="button"
            className="font-mono text-[var(--krov-accent,#059669)] hover:underline"
            aria-label={`查看订单详情: ${order.orderNo}`}
            onClick={() => navigate(detailRoute(orderId))}
          >
            {order.orderNo}
          </button>
        );
      },
    },
    {
      id: 'provider',
      header: '打手',
      cell: (appeal) => (
        <div className="flex flex-col">
          <span>{appeal.serviceProvider?.displayName ?? '—'}</span>
          <span className={`text-xs ${mutedText}`}>
            {appeal.serviceProvider?.serviceProviderNo ?? ''}
          </span>
        </div>
      ),
    },
    {
      id: 'request',
      header: '诉求与原因',
      className: 'max-w-[240px]',
      cell: (appeal) => (
        <div className="flex flex-col items-start gap-1">
          {appeal.expectedAction ? (
            <TextBadge tone="sky">{label(actions, appeal.expectedAction)}</TextBadge>
          ) : (
            <span className={`text-xs ${mutedText}`}>未说明诉求</span>
          )}
          <p className="line-clamp-2" title={appeal.reason ?? undefined}>
            {appeal.reason}
          </p>
        </div>
      ),
    },
    {
      id: 'original',
      header: '原评价',
      className: 'max-w-[200px]',
      cell: (appeal) => (
        <div className="flex flex-col">
          <span>{`${appeal.originalRatingSnapshot ?? '—'} 星`}</span>
          <span className={`line-clamp-2 text-xs ${mutedText}`}>
            {appeal.originalContentSnapshot?.trim() || '无文字'}
          </span>
        </div>
      ),
    },
    {
      id: 'result',
      header: '处理结果',
      className: 'max-w-[260px]',
      cell: (appeal) => {
        if (appeal.status === 'PENDING') return <span className={mutedText}>尚未处理</span>;
        const after = resolvedText(appeal);
        return (
          <div className="flex flex-col items-start gap-1 text-xs">
            <TextBadge tone={appeal.appliedAction ? 'emerald' : 'neutral'}>
              {label(actions, appeal.appliedAction ?? 'NONE')}
            </TextBadge>
            <span className="line-clamp-2">
              {appeal.decisionReason?.trim() || '未记录裁决原因'}
            </span>
            {after ? <span>{`处理后：${after}`}</span> : null}
            <span className={mutedText}>
              {`${appeal.decidedByNameSnapshot?.trim() || '未知处理人'} · ${formatDateTime(appeal.decidedAt)}`}
            </span>
          </div>
        );
      },
    },
    {
      id: 'status',
      header: '状态 / 版本',
      cell: (appeal) => (
        <div className="flex flex-col items-start gap-1">
          <AppealStatusBadge status={appeal.status} />
          <span className={`text-xs ${mutedText}`}>{`v${appeal.version}`}</span>
        </div>
      ),
    },
    {
      id: 'submittedAt',
      header: '提交时间',
      cell: (appeal) => formatDateTime(appeal.submittedAt),
    },
  ];

  return (
    <WorkbenchFrame
      title="评价申诉"
      subtitle="按最早提交优先处理评价申诉，成立后同步更新评分与成长值。"
      refresh={{
        tooltip: '刷新评价申诉',
        label: '刷新评价申诉',
        busy: list.busy,
        onRefresh: list.refresh,
      }}
    >
      <FilterBar list={list} fields={fields} idPrefix="review-appeals" />
      <p className={`px-3 text-xs ${mutedText}`}>待处理申诉按提交时间升序返回</p>
      <PagedTable
        list={list}
        label="评价申诉列表"
        columns={columns}
        rowKey={(appeal) => appeal.documentId}
        rowProps={(appeal) => ({ 'data-appeal-id': appeal.documentId })}
        texts={{ loading: '正在读取申诉…', failed: '', empty: '当前筛选条件下暂无评价申诉' }}
        rowActions={(appeal) =>
          canDecide(appeal, canModerate) ? (
            <Button size="sm" aria-label="处理评价申诉" onClick={() => setDeciding(appeal)}>
              处理申诉
            </Button>
          ) : null
        }
        noun="个申诉"
        footerId="review-appeals-footer"
      />
      {deciding ? (
        <AppealDecisionDialog appeal={deciding} onClose={() => setDeciding(null)} />
      ) : null}
    </WorkbenchFrame>
  );
}
