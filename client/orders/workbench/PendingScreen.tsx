import { has, usePermissions } from '@/core/session';
import { Select } from '@/core/ui';
import { fetchPendingDispatch, orderKeys } from '../api';
import {
  applyPendingFilter,
  DEFAULT_PENDING_FILTER,
  type PendingFilter,
} from '../model/orderFilters';
import { CreatedRangeFilter, Field, FilterBar, TextFilters, type TextFieldSpec } from './FilterBar';
import { PagedOrderList } from './PagedOrderList';
import { CREATED_RANGE, useWorkbenchFilter } from './useWorkbenchFilter';
import { WorkbenchFrame } from './WorkbenchFrame';

const TEXT_FIELDS: readonly TextFieldSpec<PendingFilter>[] = [
  { key: 'gameId', label: '游戏 ID' },
  { key: 'serviceTypeId', label: '服务类型 ID' },
];

export default function PendingScreen() {
  const permissions = usePermissions();
  const filter = useWorkbenchFilter({
    defaults: DEFAULT_PENDING_FILTER,
    toQuery: applyPendingFilter,
    range: CREATED_RANGE,
    key: orderKeys.pending,
    fetcher: fetchPendingDispatch,
    enabled: has(permissions, 'assignment.manage'),
  });
  const { edited, set, paged } = filter;

  return (
    <WorkbenchFrame
      view="pending"
      title="待派单"
      subtitle="处理待派单订单，写操作始终使用最新订单版本和幂等命令。"
      refresh={{
        tooltip: '刷新当前队列',
        label: '刷新待派单',
        busy: filter.busy,
        onRefresh: () => void paged.query.refetch(),
      }}
    >
      <FilterBar
        busy={filter.busy}
        submitDisabled={filter.reversed}
        onSubmit={filter.submit}
        onReset={filter.reset}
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
        <TextFilters idPrefix="pending" fields={TEXT_FIELDS} values={edited} onChange={set} />
        <CreatedRangeFilter
          label="创建时间"
          startLabel="创建开始时间"
          endLabel="创建结束时间"
          field={filter.rangeField}
          showInvalidText
        />
      </FilterBar>
      <PagedOrderList paged={paged} emptyText="当前没有待派单订单" footerId="dispatch-pending" />
    </WorkbenchFrame>
  );
}
