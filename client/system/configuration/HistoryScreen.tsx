import { FilterBar, PagedTable, usePagedList, type Column, type FilterField } from '@/core/list';
import { usePermissions } from '@/core/session';
import { mutedText } from '@/core/ui/tokens';
import { domainSchema } from '../configuration-schema';
import { accessibleDomains } from '../configuration-permissions';
import { configurationKeys, fetchHistory, type HistoryEntry } from './api';
import { ConfigurationFrame } from './ConfigurationFrame';
import {
  applyHistoryFilter,
  DEFAULT_HISTORY_FILTER,
  HISTORY_PAGE_SIZES,
  historyTime,
  type HistoryFilter,
} from './model/history';

const COLUMNS: readonly Column<HistoryEntry>[] = [
  {
    id: 'version',
    header: '版本',
    cell: (row) => (
      <div className="flex flex-col">
        <span className="font-medium">v{row.version}</span>
        <span className={`text-xs ${mutedText}`}>结构 v{row.schemaVersion}</span>
      </div>
    ),
  },
  {
    id: 'domain',
    header: '配置域',
    cell: (row) => domainSchema(row.domainCode)?.name ?? row.domainCode,
  },
  {
    id: 'operator',
    header: '操作人',
    cell: (row) => (
      <div className="flex flex-col">
        <span>{row.updatedByNameSnapshot || '系统'}</span>
        <span className={`text-xs ${mutedText}`}>
          {row.updatedByAdminId ? `ID ${row.updatedByAdminId}` : '系统初始化'}
        </span>
      </div>
    ),
  },
  { id: 'time', header: '修改时间', cell: (row) => historyTime(row.updatedAtBusiness) },
  {
    id: 'snapshot',
    header: '配置快照',
    cell: (row) => `${Object.keys(row.settings ?? {}).length} 项`,
  },
];

/** "配置变更历史": every saved version of the domains the admin may access. */
export default function HistoryScreen() {
  const permissions = usePermissions();
  const domains = accessibleDomains(permissions);
  const fields: readonly FilterField<HistoryFilter>[] = [
    {
      kind: 'select',
      key: 'domainCode',
      label: '配置域',
      clearable: true,
      placeholder: '全部配置域',
      options: domains.map((d) => ({ value: d.code, label: d.name })),
    },
  ];
  const list = usePagedList({
    key: configurationKeys.history,
    fetch: fetchHistory,
    defaults: DEFAULT_HISTORY_FILTER,
    toQuery: applyHistoryFilter,
    enabled: permissions.status === 'ready' && domains.length > 0,
  });
  return (
    <ConfigurationFrame
      title="配置变更历史"
      text="查看系统全域配置项的调整审计记录、历史版本快照与操作人员轨迹。"
      refresh={{ label: '刷新', busy: list.busy, onRefresh: list.refresh }}
    >
      <div className="rounded border border-slate-200 bg-white dark:border-slate-700 dark:bg-slate-900">
        <FilterBar list={list} fields={fields} idPrefix="configuration-history" />
        <PagedTable
          list={list}
          label="配置变更历史"
          columns={COLUMNS}
          rowKey={(row) => row.historyNo}
          texts={{
            loading: '正在读取配置变更历史…',
            failed: '无法读取配置变更历史',
            empty: '当前筛选条件下暂无变更历史',
            retry: '重新加载历史记录',
          }}
          noun="条记录"
          pageSizes={HISTORY_PAGE_SIZES}
        />
      </div>
    </ConfigurationFrame>
  );
}
