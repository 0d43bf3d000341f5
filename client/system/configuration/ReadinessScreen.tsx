import { useState } from 'react';
import { useQuery } from '@tanstack/react-query';
import { DictionaryBadge } from '@/core/dictionaries';
import { Button, PageLoading } from '@/core/ui';
import { mutedText } from '@/core/ui/tokens';
import { configurationKeys, fetchReadiness, type ReadinessReport } from './api';
import { ConfigurationFrame } from './ConfigurationFrame';
import { localDateTime } from './model/effects';
import {
  configuredText,
  DEPENDENCY_GROUPS,
  filterCount,
  matchesFilter,
  readinessSummary,
  statusExplanation,
  type ReadinessFilter,
} from './model/readiness';
import { SummaryCard, ViewSwitch } from './ViewSwitch';

const STATUS_DICTIONARY = 'CONFIGURATION_DEPENDENCY_STATUS';

const FILTERS: readonly { value: ReadinessFilter; label: string }[] = [
  { value: 'all', label: '全部' },
  { value: 'notReady', label: '未就绪' },
  { value: 'ready', label: '就绪' },
  { value: 'managed', label: '托管/配置' },
];

type View = 'cards' | 'list';

/** "依赖就绪状态": the dependencies of the platform and whether they are ready. */
export default function ReadinessScreen() {
  const query = useQuery({
    queryKey: configurationKeys.readiness,
    queryFn: ({ signal }) => fetchReadiness(signal),
  });
  const [filter, setFilter] = useState<ReadinessFilter>('all');
  const [view, setView] = useState<View>('cards');
  const report = query.data;
  return (
    <ConfigurationFrame
      title="依赖就绪状态"
      text="实时巡检系统基础设施、网络网关及第三方外部服务连接就绪度"
      aside={<span className={`text-xs ${mutedText}`}>{localDateTime(report?.checkedAt)}</span>}
      refresh={{
        label: '重新检测',
        tooltip: '向后端发起全量依赖健康探测',
        busy: query.isFetching,
        onRefresh: () => void query.refetch(),
      }}
    >
      {query.isPending ? (
        <div className="flex flex-col items-center gap-2 py-10">
          <PageLoading />
          <span className={`text-sm ${mutedText}`}>正在探测服务依赖与环境就绪状态…</span>
        </div>
      ) : !report ? (
        <div className="flex flex-col items-center gap-2 py-10 text-sm">
          <span>未获取到依赖就绪检测数据</span>
          <Button variant="secondary" onClick={() => void query.refetch()}>
            重新检测
          </Button>
        </div>
      ) : (
        <Report
          report={report}
          filter={filter}
          setFilter={setFilter}
          view={view}
          setView={setView}
        />
      )}
    </ConfigurationFrame>
  );
}

function Report({
  report,
  filter,
  setFilter,
  view,
  setView,
}: {
  report: ReadinessReport;
  filter: ReadinessFilter;
  setFilter: (filter: ReadinessFilter) => void;
  view: View;
  setView: (view: View) => void;
}) {
  const summary = readinessSummary(report);
  const [base, network, external] = DEPENDENCY_GROUPS;
  const groups = DEPENDENCY_GROUPS.map((group) => ({
    group,
    items: group.items.filter((item) => matchesFilter(filter, report.dependencies[item.key])),
  })).filter((g) => g.items.length > 0);
  return (
    <>
      <div className="grid gap-3 md:grid-cols-4">
        <SummaryCard
          title="核心状态"
          value={`${summary.percent}%`}
          tag={report.overallReady ? '运行正常' : '存在阻塞'}
          note={report.overallReady ? '基础与网络稳定可用' : `${summary.notReady} 项关键服务未就绪`}
        />
        <SummaryCard
          title="运行底座 (DB/Redis/OSS)"
          value={`${summary.baseReady} / ${base!.items.length} 就绪`}
          tag="核心必需"
          note="存储与缓存读写正常"
        />
        <SummaryCard
          title="部署与网关环境"
          value={`${summary.declared} / ${network!.items.length} 声明`}
          tag="网关托管"
          note="域名与安全端口策略"
        />
        <SummaryCard
          title="外部扩展服务"
          value={`${external!.items.length} 项外设`}
          tag="按需配置"
          note="短信与机审通道"
        />
      </div>
      <div className="flex flex-wrap items-center justify-between gap-2">
        <div className="flex flex-wrap gap-2" role="group" aria-label="就绪状态筛选">
          {FILTERS.map((f) => {
            const count = filterCount(f.value, report);
            const shown = f.value !== 'notReady' || count > 0;
            return (
              <Button
                key={f.value}
                size="sm"
                variant={filter === f.value ? 'primary' : 'secondary'}
                aria-pressed={filter === f.value}
                onClick={() => setFilter(f.value)}
              >
                {f.label}
                {shown && (f.value === 'all' || f.value === 'notReady') ? ` ${count}` : ''}
              </Button>
            );
          })}
        </div>
        <ViewSwitch
          value={view}
          options={[
            { value: 'cards', label: '紧凑卡片视图' },
            { value: 'list', label: '清单明细列表' },
          ]}
          onChange={setView}
        />
      </div>
      {groups.length === 0 ? (
        <p className={`py-8 text-center text-sm ${mutedText}`}>没有匹配当前筛选条件的依赖项</p>
      ) : view === 'cards' ? (
        groups.map(({ group, items }) => (
          <section key={group.id} aria-label={group.title} className="flex flex-col gap-2">
            <div className="flex items-baseline gap-2">
              <h2 className="text-sm font-semibold">{group.title}</h2>
              <span className={`text-xs ${mutedText}`}>{group.description}</span>
              <span className={`text-xs ${mutedText}`}>
                {items.length} / {group.items.length} 项
              </span>
            </div>
            <div className="grid gap-2 md:grid-cols-2 xl:grid-cols-4">
              {items.map((item) => {
                const state = report.dependencies[item.key];
                return (
                  <article
                    key={item.key}
                    aria-label={item.label}
                    className="flex flex-col gap-1 rounded border border-slate-200 bg-white p-3 text-sm dark:border-slate-700 dark:bg-slate-900"
                  >
                    <div className="flex items-center justify-between gap-2">
                      <span className="font-medium">{item.label}</span>
                      <DictionaryBadge code={STATUS_DICTIONARY} value={state?.status} />
                    </div>
                    <span className={`font-mono text-xs ${mutedText}`}>{item.key}</span>
                    <span className={`text-xs ${mutedText}`}>{item.description}</span>
                    <span className="text-xs">
                      配置：{configuredText(state?.configured, 'cards')}
                    </span>
                    <span className="text-xs">{statusExplanation(state)}</span>
                  </article>
                );
              })}
            </div>
          </section>
        ))
      ) : (
        <table className="w-full text-sm" aria-label="依赖清单">
          <thead>
            <tr className={`text-left text-xs ${mutedText}`}>
              <th className="px-3 py-2">依赖项目</th>
              <th className="px-3 py-2">当前就绪状态</th>
              <th className="px-3 py-2">配置情况</th>
              <th className="px-3 py-2">状态说明</th>
            </tr>
          </thead>
          {groups.map(({ group, items }) => (
            <tbody key={group.id}>
              <tr>
                <th
                  colSpan={4}
                  className="bg-slate-50 px-3 py-1.5 text-left text-xs dark:bg-slate-800"
                >
                  {group.title} ({items.length} 项)
                </th>
              </tr>
              {items.map((item) => {
                const state = report.dependencies[item.key];
                return (
                  <tr key={item.key} className="border-t border-slate-100 dark:border-slate-800">
                    <td className="px-3 py-2">{item.label}</td>
                    <td className="px-3 py-2">
                      <DictionaryBadge code={STATUS_DICTIONARY} value={state?.status} />
                    </td>
                    <td className="px-3 py-2">{configuredText(state?.configured, 'list')}</td>
                    <td className="px-3 py-2">{statusExplanation(state)}</td>
                  </tr>
                );
              })}
            </tbody>
          ))}
        </table>
      )}
    </>
  );
}
