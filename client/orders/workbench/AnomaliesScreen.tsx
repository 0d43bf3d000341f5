import { useState } from 'react';
import { options as dictionaryOptions, useDictionary } from '@/core/dictionaries';
import { has, usePermissions } from '@/core/session';
import { Button, Select } from '@/core/ui';
import { fetchAnomalies, orderKeys } from '../api';
import {
  ANOMALY_TYPES,
  applyAnomalyFilter,
  DEFAULT_ANOMALY_FILTER,
  type AnomalyFilter,
  type AppliedQuery,
} from '../model/orderFilters';
import { PagedOrderList } from './PagedOrderList';
import { usePagedOrders } from './usePagedOrders';
import { Field, fieldClass, WorkbenchFrame } from './WorkbenchFrame';

export default function AnomaliesScreen() {
  const permissions = usePermissions();
  const riskDictionary = useDictionary('MONITOR_RISK_TYPE');
  const [edited, setEdited] = useState<AnomalyFilter>(DEFAULT_ANOMALY_FILTER);
  const [applied, setApplied] = useState<AppliedQuery>({});
  const paged = usePagedOrders(
    orderKeys.anomalies,
    fetchAnomalies,
    applied,
    has(permissions, 'order.monitor'),
  );
  const { query, setPage } = paged;
  const set = <K extends keyof AnomalyFilter>(key: K, value: AnomalyFilter[K]) =>
    setEdited((current) => ({ ...current, [key]: value }));

  return (
    <WorkbenchFrame
      view="anomalies"
      title="异常监控"
      subtitle="集中处理长时间无进度、临近截止和逾期订单。"
      refresh={{
        tooltip: '刷新',
        label: '刷新异常监控',
        busy: query.isFetching,
        onRefresh: () => void query.refetch(),
      }}
    >
      <form
        className="flex flex-wrap items-end gap-3 border-b border-slate-100 p-3 dark:border-slate-800"
        onSubmit={(event) => {
          event.preventDefault();
          setApplied(applyAnomalyFilter(edited));
          setPage(1);
        }}
      >
        <Field label="异常类型">
          <Select
            aria-label="异常类型"
            options={dictionaryOptions(riskDictionary, ANOMALY_TYPES, [
              { value: 'ALL', label: '全部异常' },
            ])}
            value={edited.anomaly}
            onChange={(value) => set('anomaly', (value ?? 'ALL') as AnomalyFilter['anomaly'])}
          />
        </Field>
        <Field label="打手编号" htmlFor="anomaly-provider-no">
          <input
            id="anomaly-provider-no"
            className={fieldClass}
            placeholder="输入 D 开头打手编号"
            value={edited.serviceProviderNo}
            onChange={(e) => set('serviceProviderNo', e.target.value)}
          />
        </Field>
        <Field label="游戏 ID" htmlFor="anomaly-game-id">
          <input
            id="anomaly-game-id"
            className={fieldClass}
            value={edited.gameId}
            onChange={(e) => set('gameId', e.target.value)}
          />
        </Field>
        <div className="flex gap-2">
          <Button type="submit" disabled={query.isFetching}>
            查询
          </Button>
          <Button
            type="button"
            variant="secondary"
            disabled={query.isFetching}
            onClick={() => {
              setEdited(DEFAULT_ANOMALY_FILTER);
              setApplied(applyAnomalyFilter(DEFAULT_ANOMALY_FILTER));
              setPage(1);
            }}
          >
            重置
          </Button>
        </div>
      </form>
      <PagedOrderList
        paged={paged}
        emptyText="当前没有进度异常订单"
        showAnomaly
        footerId="dispatch-anomalies"
      />
    </WorkbenchFrame>
  );
}
