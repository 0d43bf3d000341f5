import { useState } from 'react';
import { has, usePermissions } from '@/core/session';
import { Button } from '@/core/ui';
import { DispatchDialogs, type DispatchTarget } from '../dispatch';
import { FilterBar, usePagedList, type FilterField } from '@/core/list';
import { fetchPendingDispatch, orderKeys } from '../api';
import {
  applyPendingFilter,
  DEFAULT_PENDING_FILTER,
  type PendingFilter,
} from '../model/orderFilters';
import { PagedOrderList } from './PagedOrderList';
import { WorkbenchFrame } from './WorkbenchFrame';

const FIELDS: readonly FilterField<PendingFilter>[] = [
  {
    kind: 'select',
    key: 'designated',
    label: '指定打手',
    options: [
      { value: 'ALL', label: '全部订单' },
      { value: 'ONLY', label: '仅老板指定' },
    ],
  },
  { kind: 'text', key: 'gameId', label: '游戏 ID' },
  { kind: 'text', key: 'serviceTypeId', label: '服务类型 ID' },
  {
    kind: 'dateRange',
    from: 'from',
    to: 'to',
    label: '创建时间',
    startLabel: '创建开始时间',
    endLabel: '创建结束时间',
  },
];

export default function PendingScreen() {
  const permissions = usePermissions();
  const [dispatching, setDispatching] = useState<DispatchTarget | null>(null);
  const canDispatch = has(permissions, 'assignment.manage') && has(permissions, 'order.read');
  const list = usePagedList({
    key: orderKeys.pending,
    fetch: fetchPendingDispatch,
    defaults: DEFAULT_PENDING_FILTER,
    toQuery: applyPendingFilter,
    enabled: has(permissions, 'assignment.manage'),
  });

  return (
    <WorkbenchFrame
      view="pending"
      title="待派单"
      subtitle="处理待派单订单，写操作始终使用最新订单版本和幂等命令。"
      refresh={{
        tooltip: '刷新当前队列',
        label: '刷新待派单',
        busy: list.busy,
        onRefresh: list.refresh,
      }}
    >
      <FilterBar list={list} fields={FIELDS} idPrefix="pending" />
      <PagedOrderList
        list={list}
        emptyText="当前没有待派单订单"
        footerId="dispatch-pending"
        renderActions={(order) =>
          canDispatch && order.status === 'PENDING_ASSIGNMENT' ? (
            <Button
              variant="secondary"
              size="sm"
              onClick={() => setDispatching({ order, action: 'assign' })}
            >
              处理
            </Button>
          ) : null
        }
      />
      <DispatchDialogs target={dispatching} onClose={() => setDispatching(null)} />
    </WorkbenchFrame>
  );
}
