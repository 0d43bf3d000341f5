import { options as dictionaryOptions, useDictionary } from '@/core/dictionaries';
import { has, usePermissions } from '@/core/session';
import { Select } from '@/core/ui';
import { fetchAnomalies, orderKeys } from '../api';
import {
  ANOMALY_TYPES,
  applyAnomalyFilter,
  DEFAULT_ANOMALY_FILTER,
  type AnomalyFilter,
} from '../model/orderFilters';
import { Field, FilterBar, TextFilters, type TextFieldSpec } from './FilterBar';
import { PagedOrderList } from './PagedOrderList';
import { useWorkbenchFilter } from './useWorkbenchFilter';
import { WorkbenchFrame } from './WorkbenchFrame';

const TEXT_FIELDS: readonly TextFieldSpec<AnomalyFilter>[] = [
  { key: 'serviceProviderNo', label: '打手编号', placeholder: '输入 D 开头打手编号' },
  { key: 'gameId', label: '游戏 ID' },
];

function isAnomalyChoice(value: string | null): value is AnomalyFilter['anomaly'] {
  return value === 'ALL' || ANOMALY_TYPES.some((type) => type === value);
}

export default function AnomaliesScreen() {
  const permissions = usePermissions();
  const riskDictionary = useDictionary('MONITOR_RISK_TYPE');
  const filter = useWorkbenchFilter({
    defaults: DEFAULT_ANOMALY_FILTER,
    toQuery: applyAnomalyFilter,
    key: orderKeys.anomalies,
    fetcher: fetchAnomalies,
    enabled: has(permissions, 'order.monitor'),
  });
  const { edited, set, paged } = filter;

  return (
    <WorkbenchFrame
      view="anomalies"
      title="异常监控"
      subtitle="集中处理长时间无进度、临近截止和逾期订单。"
      refresh={{
        tooltip: '刷新',
        label: '刷新异常监控',
        busy: filter.busy,
        onRefresh: () => void paged.query.refetch(),
      }}
    >
      <FilterBar busy={filter.busy} onSubmit={filter.submit} onReset={filter.reset}>
        <Field label="异常类型">
          <Select
            aria-label="异常类型"
            options={dictionaryOptions(riskDictionary, ANOMALY_TYPES, [
              { value: 'ALL', label: '全部异常' },
            ])}
            value={edited.anomaly}
            onChange={(value) => set('anomaly', isAnomalyChoice(value) ? value : 'ALL')}
          />
        </Field>
        <TextFilters idPrefix="anomalies" fields={TEXT_FIELDS} values={edited} onChange={set} />
      </FilterBar>
      <PagedOrderList
        paged={paged}
        emptyText="当前没有进度异常订单"
        showAnomaly
        footerId="dispatch-anomalies"
      />
    </WorkbenchFrame>
  );
}
