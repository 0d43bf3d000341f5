import { useState } from 'react';
import { FilterBar, usePagedList, type FilterField } from '@/core/list';
import { has, usePermissions } from '@/core/session';
import { Button } from '@/core/ui';
import type { OrderSummary } from '../model/types';
import { PagedOrderList } from '../workbench/PagedOrderList';
import { WorkbenchFrame } from '../workbench/WorkbenchFrame';
import { acceptanceKeys, fetchArbitrationOrders } from './api';
import { ArbitrationDialog } from './ArbitrationDialog';
import {
  applyArbitrationFilter,
  DEFAULT_ARBITRATION_FILTER,
  type ArbitrationFilter,
} from './model/acceptanceFilters';

const FIELDS: readonly FilterField<ArbitrationFilter>[] = [
  { kind: 'text', key: 'keyword', label: '订单编号 / 标题', placeholder: '输入订单编号或标题' },
  { kind: 'text', key: 'serviceProviderNo', label: '打手编号' },
  { kind: 'text', key: 'gameId', label: '游戏 ID' },
];

export default function ArbitrationScreen() {
  const permissions = usePermissions();
  const list = usePagedList({
    key: acceptanceKeys.arbitration,
    fetch: fetchArbitrationOrders,
    defaults: DEFAULT_ARBITRATION_FILTER,
    toQuery: applyArbitrationFilter,
    enabled: has(permissions, 'acceptance.manage') && has(permissions, 'order.read'),
  });
  const [arbitrating, setArbitrating] = useState<OrderSummary | null>(null);

  return (
    <WorkbenchFrame
      title="验收仲裁"
      subtitle="读取订单与交付凭证后裁定返工或完成；职责隔离由后端强制校验。"
      refresh={{
        tooltip: '刷新当前队列',
        label: '刷新验收仲裁',
        busy: list.busy,
        onRefresh: list.refresh,
      }}
    >
      <FilterBar list={list} fields={FIELDS} idPrefix="acceptance-arbitration" />
      <PagedOrderList
        list={list}
        emptyText="当前没有需要客服仲裁的订单"
        noun="个仲裁订单"
        footerId="acceptance-arbitration-footer"
        renderActions={(order) => (
          <Button size="sm" onClick={() => setArbitrating(order)}>
            核验并裁定
          </Button>
        )}
      />
      {arbitrating ? (
        <ArbitrationDialog
          key={arbitrating.documentId}
          order={arbitrating}
          onClose={() => setArbitrating(null)}
        />
      ) : null}
    </WorkbenchFrame>
  );
}
