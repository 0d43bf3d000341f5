import { useState } from 'react';
import { DateRangePicker, INVALID_RANGE_TEXT } from '@/core/datepicker';
import { has, usePermissions } from '@/core/session';
import { Button, Select } from '@/core/ui';
import { fetchPendingDispatch, orderKeys } from '../api';
import {
  applyPendingFilter,
  DEFAULT_PENDING_FILTER,
  rangeReversed,
  type AppliedQuery,
  type PendingFilter,
} from '../model/orderFilters';
import { PagedOrderList } from './PagedOrderList';
import { usePagedOrders } from './usePagedOrders';
import { Field, fieldClass, WorkbenchFrame } from './WorkbenchFrame';

export default function PendingScreen() {
  const permissions = usePermissions();
  const [edited, setEdited] = useState<PendingFilter>(DEFAULT_PENDING_FILTER);
  const [applied, setApplied] = useState<AppliedQuery>({});
  const paged = usePagedOrders(
    orderKeys.pending,
    fetchPendingDispatch,
    applied,
    has(permissions, 'assignment.manage'),
  );
  const { query, setPage } = paged;
  const reversed = rangeReversed(edited.from, edited.to);
  const set = <K extends keyof PendingFilter>(key: K, value: PendingFilter[K]) =>
    setEdited((current) => ({ ...current, [key]: value }));

  return (
    <WorkbenchFrame
      view="pending"
      title="待派单"
      subtitle="处理待派单订单，写操作始终使用最新订单版本和幂等命令。"
      refresh={{
        tooltip: '刷新当前队列',
        label: '刷新待派单',
        busy: query.isFetching,
        onRefresh: () => void query.refetch(),
      }}
    >
      <form
        className="flex flex-wrap items-end gap-3 border-b border-slate-100 p-3 dark:border-slate-800"
        onSubmit={(event) => {
          event.preventDefault();
          if (reversed) return;
          setApplied(applyPendingFilter(edited));
          setPage(1);
        }}
      >
        <Field label="指定打手">
          <Select
            aria-label="指定打手"
            options={[
              { value: 'ALL', label: '全部订单' },
              { value: 'ONLY', label: '仅老板指定' },
            ]}
            value={edited.designated}
            onChange={(value) => set('designated', value === 'ONLY' ? 'ONLY' : 'ALL')}
          />
        </Field>
        <Field label="游戏 ID" htmlFor="pending-game-id">
          <input
            id="pending-game-id"
            className={fieldClass}
            value={edited.gameId}
            onChange={(e) => set('gameId', e.target.value)}
          />
        </Field>
        <Field label="服务类型 ID" htmlFor="pending-service-type-id">
          <input
            id="pending-service-type-id"
            className={fieldClass}
            value={edited.serviceTypeId}
            onChange={(e) => set('serviceTypeId', e.target.value)}
          />
        </Field>
        <Field label="创建时间">
          <DateRangePicker
            withTime
            startLabel="创建开始时间"
            endLabel="创建结束时间"
            invalid={reversed}
            value={{ start: edited.from, end: edited.to }}
            onChange={(range) =>
              setEdited((current) => ({ ...current, from: range.start, to: range.end }))
            }
          />
          {reversed ? <p className="text-xs text-rose-600">{INVALID_RANGE_TEXT}</p> : null}
        </Field>
        <div className="flex gap-2">
          <Button type="submit" disabled={reversed || query.isFetching}>
            查询
          </Button>
          <Button
            type="button"
            variant="secondary"
            disabled={query.isFetching}
            onClick={() => {
              setEdited(DEFAULT_PENDING_FILTER);
              setApplied(applyPendingFilter(DEFAULT_PENDING_FILTER));
              setPage(1);
            }}
          >
            重置
          </Button>
        </div>
      </form>
      <PagedOrderList paged={paged} emptyText="当前没有待派单订单" footerId="dispatch-pending" />
    </WorkbenchFrame>
  );
}
