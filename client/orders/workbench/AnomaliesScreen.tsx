import { useState } from 'react';
import { Button } from '@/core/ui';
import { DispatchDialogs, type DispatchTarget } from '../dispatch';
import { anomalyDefaultAction } from '../model/orderActions';
import { options as dictionaryOptions, useDictionary } from '@/core/dictionaries';
import { FilterBar, usePagedList, type FilterField } from '@/core/list';
import { has, usePermissions } from '@/core/session';
import { fetchAnomalies, orderKeys } from '../api';
import {
  ANOMALY_TYPES,
  applyAnomalyFilter,
  DEFAULT_ANOMALY_FILTER,
  type AnomalyFilter,
} from '../model/orderFilters';
import { PagedOrderList } from './PagedOrderList';
import { WorkbenchFrame } from './WorkbenchFrame';

export default function AnomaliesScreen() {
  const permissions = usePermissions();
  const riskDictionary = useDictionary('MONITOR_RISK_TYPE');
  const [dispatching, setDispatching] = useState<DispatchTarget | null>(null);
  const list = usePagedList({
    key: orderKeys.anomalies,
    fetch: fetchAnomalies,
    defaults: DEFAULT_ANOMALY_FILTER,
    toQuery: applyAnomalyFilter,
    enabled: has(permissions, 'order.monitor'),
  });
  const fields: readonly FilterField<AnomalyFilter>[] = [
    {
      kind: 'select',
      key: 'anomaly',
      label: '异常类型',
      options: dictionaryOptions(riskDictionary, ANOMALY_TYPES, [
        { value: 'ALL', label: '全部异常' },
      ]),
    },
    {
      kind: 'text',
      key: 'serviceProviderNo',
      label: '打手编号',
      placeholder: '输入 D 开头打手编号',
    },
    { kind: 'text', key: 'gameId', label: '游戏 ID' },
  ];

  return (
    <WorkbenchFrame
      view="anomalies"
      title="异常监控"
      subtitle="集中处理长时间无进度、临近截止和逾期订单。"
      refresh={{
        tooltip: '刷新',
        label: '刷新异常监控',
        busy: list.busy,
        onRefresh: list.refresh,
      }}
    >
      <FilterBar list={list} fields={fields} idPrefix="anomalies" />
      <PagedOrderList
        list={list}
        emptyText="当前没有进度异常订单"
        showAnomaly
        footerId="dispatch-anomalies"
        renderActions={(order) => {
          const action = anomalyDefaultAction(order.status, permissions);
          return action ? (
            <Button variant="secondary" size="sm" onClick={() => setDispatching({ order, action })}>
              处理
            </Button>
          ) : null;
        }}
      />
      <DispatchDialogs target={dispatching} onClose={() => setDispatching(null)} />
    </WorkbenchFrame>
  );
}
