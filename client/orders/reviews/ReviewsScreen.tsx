import { useState } from 'react';
import { useNavigate } from 'react-router';
import { options, useDictionary } from '@/core/dictionaries';
import { FilterBar, PagedTable, usePagedList, type Column, type FilterField } from '@/core/list';
import { has, usePermissions } from '@/core/session';
import { formatDateTime } from '@/core/time';
import { Button } from '@/core/ui';
import { mutedText } from '@/core/ui/tokens';
import { TextBadge } from '../components/StatusBadge';
import { detailRoute } from '../model/orderCells';
import { WorkbenchFrame } from '../workbench/WorkbenchFrame';
import { fetchReviews, reviewKeys } from './api';
import { ModerationDialog } from './ModerationDialog';
import {
  DEFAULT_REVIEW_FILTER,
  REVIEW_STATUSES,
  applyReviewFilter,
  reviewOrderNo,
  reviewRowActions,
  type ModerationKind,
  type ReviewFilter,
} from './model/reviewRules';
import type { Review } from './model/reviewTypes';
import { ReviewStatusBadge, StarRating } from './ReviewParts';
import { ReviewWindowResetDialog } from './ReviewWindowResetDialog';

const RATING_OPTIONS = [
  { value: 'ALL', label: '全部星级' },
  ...[5, 4, 3, 2, 1].map((n) => ({ value: String(n), label: `${n} 星` })),
];

const ACTION_TEXTS: Record<ModerationKind, { text: string; name: string }> = {
  hide: { text: '隐藏评价', name: '隐藏评价' },
  restore: { text: '恢复公开', name: '恢复评价' },
  delete: { text: '软删除', name: '软删除评价' },
};

export default function ReviewsScreen() {
  const permissions = usePermissions();
  const navigate = useNavigate();
  const canReadOrder = has(permissions, 'order.read');
  const canModerate = has(permissions, 'review.moderate');
  const canReset = has(permissions, 'review.window.reset') && canReadOrder;
  const statuses = useDictionary('REVIEW_STATUS');
  const list = usePagedList({
    key: reviewKeys.list,
    fetch: fetchReviews,
    defaults: DEFAULT_REVIEW_FILTER,
    toQuery: applyReviewFilter,
    enabled: has(permissions, 'review.read'),
  });
  const [moderating, setModerating] = useState<{ kind: ModerationKind; review: Review } | null>(
    null,
  );
  const [resetting, setResetting] = useState(false);

  const fields: readonly FilterField<ReviewFilter>[] = [
    {
      kind: 'text',
      key: 'serviceProviderNo',
      label: '打手编号',
      placeholder: '输入 D 开头打手编号',
    },
    { kind: 'select', key: 'rating', label: '星级', options: RATING_OPTIONS },
    {
      kind: 'select',
      key: 'status',
      label: '评价状态',
      options: options(statuses, REVIEW_STATUSES, [{ value: 'ALL', label: '全部状态' }]),
    },
    {
      kind: 'dateRange',
      from: 'from',
      to: 'to',
      label: '提交时间范围',
      startLabel: '提交时间从',
      endLabel: '提交时间至',
    },
  ];

  const columns: readonly Column<Review>[] = [
    {
      id: 'order',
      header: '订单',
      cell: (review) => {
        const orderNo = reviewOrderNo(review);
        const orderId = review.orderId ?? review.order?.documentId;
        if (!orderNo) return <span className={mutedText}>订单编号暂不可用</span>;
        if (!canReadOrder || !orderId) return <span className="font-mono">{orderNo}</span>;
        return (
          <button
            type="button"
            className="font-mono text-[var(--krov-accent,#059669)] hover:underline"
            aria-label={`查看订单详情: ${orderNo}`}
            onClick={() => navigate(detailRoute(orderId))}
          >
            {orderNo}
          </button>
        );
      },
    },
    {
      id: 'provider',
      header: '打手',
      cell: (review) => {
        const provider = review.serviceProvider;
        const number = provider?.serviceProviderNo;
        return (
          <div className="flex flex-col">
            <span>{provider?.displayName ?? '—'}</span>
            {number ? (
              <span className={`text-xs ${mutedText}`} title={`打手编号: ${number}`}>
                {number}
              </span>
            ) : null}
          </div>
        );
      },
    },
    {
      id: 'owner',
      header: '老板',
      cell: (review) => (
        <div className="flex flex-col gap-0.5">
          <span className="flex items-center gap-1">
            {review.owner?.nickname || '—'}
            {review.isAnonymous ? <TextBadge>匿名</TextBadge> : null}
          </span>
          <span className={`text-xs ${mutedText}`}>
            {review.owner?.ownerNo ? `#${review.owner.ownerNo}` : '—'}
          </span>
        </div>
      ),
    },
    { id: 'rating', header: '评分', cell: (review) => <StarRating rating={review.rating} /> },
    {
      id: 'content',
      header: '评价内容',
      className: 'max-w-[280px]',
      cell: (review) =>
        review.content?.trim() ? (
          <p className="line-clamp-2" title={review.content}>
            {review.content}
          </p>
        ) : (
          <span className={mutedText}>未填写文字评价</span>
        ),
    },
    {
      id: 'status',
      header: '状态',
      cell: (review) => <ReviewStatusBadge status={review.status} />,
    },
    {
      id: 'submittedAt',
      header: '提交时间',
      cell: (review) => formatDateTime(review.submittedAt),
    },
  ];

  return (
    <WorkbenchFrame
      title="评价列表"
      subtitle="评价审核会同步影响打手公开评分与成长值；隐藏可恢复，软删除永久留档。"
      refresh={{
        tooltip: '刷新当前列表',
        label: '刷新评价列表',
        busy: list.busy,
        onRefresh: list.refresh,
      }}
      actions={
        canReset ? (
          <Button variant="secondary" onClick={() => setResetting(true)}>
            重置评价期限
          </Button>
        ) : null
      }
    >
      <FilterBar list={list} fields={fields} idPrefix="reviews" />
      <PagedTable
        list={list}
        label="评价列表"
        columns={columns}
        rowKey={(review) => review.documentId}
        rowProps={(review) => ({ 'data-review-id': review.documentId })}
        texts={{
          loading: '正在读取评价…',
          failed: '',
          empty: '当前筛选条件下暂无评价',
        }}
        rowActions={
          canModerate
            ? (review) => (
                <div className="flex flex-wrap gap-1">
                  {reviewRowActions(review.status, canModerate).map((kind) => (
                    <Button
                      key={kind}
                      size="sm"
                      variant={kind === 'delete' ? 'danger' : 'secondary'}
                      aria-label={ACTION_TEXTS[kind].name}
                      onClick={() => setModerating({ kind, review })}
                    >
                      {ACTION_TEXTS[kind].text}
                    </Button>
                  ))}
                </div>
              )
            : undefined
        }
        noun="条评价"
        footerId="reviews-footer"
      />
      {moderating ? (
        <ModerationDialog
          kind={moderating.kind}
          review={moderating.review}
          onClose={() => setModerating(null)}
        />
      ) : null}
      {resetting ? <ReviewWindowResetDialog onClose={() => setResetting(false)} /> : null}
    </WorkbenchFrame>
  );
}
