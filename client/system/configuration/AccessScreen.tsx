import { useState } from 'react';
import { useQuery } from '@tanstack/react-query';
import { useNavigate } from 'react-router';
import { pathTo } from '@/core/shell/routeTable';
import { usePermissions } from '@/core/session';
import { Button, PageLoading } from '@/core/ui';
import { fieldSurface, focusRing, mutedText } from '@/core/ui/tokens';
import { canManageDomain } from '../configuration-permissions';
import { configurationKeys, fetchDomains } from './api';
import { ConfigurationFrame } from './ConfigurationFrame';
import { localDateTime } from './model/effects';
import {
  accessRows,
  DEFAULT_ACCESS_FILTER,
  filterIsSet,
  filterRows,
  type AccessFilter,
  type AccessRow,
} from './model/access';
import { NAV_CATEGORIES } from './model/navigation';
import { SummaryCard, ViewSwitch } from './ViewSwitch';

const DOMAIN_COUNT = 11;
type View = 'cards' | 'list';

/** "可访问配置域": the domains this admin may read or change, and their versions. */
export default function AccessScreen() {
  const permissions = usePermissions();
  const navigate = useNavigate();
  const query = useQuery({
    queryKey: configurationKeys.domains,
    queryFn: ({ signal }) => fetchDomains(signal),
  });
  const [filter, setFilter] = useState<AccessFilter>(DEFAULT_ACCESS_FILTER);
  const [view, setView] = useState<View>('cards');
  const rows = accessRows(query.data ?? [], (code) => canManageDomain(permissions, code));
  const shown = filterRows(rows, filter);
  const editable = rows.filter((r) => r.editable).length;
  const openDomain = (row: AccessRow) =>
    navigate(
      `${pathTo('/system-management/configuration-domains/management')}?activeDomain=${encodeURIComponent(row.code)}`,
    );
  const byCategory = filterRows(rows, filter, 'category');
  const byPermission = filterRows(rows, filter, 'permission');

  return (
    <ConfigurationFrame
      title="可访问配置域"
      text="当前管理员账户的配置域独立访问授权矩阵、版本状态及管控字段全景"
      refresh={{
        label: '刷新权限',
        tooltip: '从服务端重新拉取当前管理员已授权的配置域清单',
        busy: query.isFetching,
        onRefresh: () => void query.refetch(),
      }}
    >
      {query.isPending ? (
        <div className="flex flex-col items-center gap-2 py-10">
          <PageLoading />
          <span className={`text-sm ${mutedText}`}>正在校验管理员配置域权限与版本数据…</span>
        </div>
      ) : !query.data ? (
        <div className="flex flex-col items-center gap-2 py-10 text-sm">
          <span>未获取到可访问配置域数据</span>
          <Button variant="secondary" onClick={() => void query.refetch()}>
            重新读取
          </Button>
        </div>
      ) : (
        <>
          <div className="grid gap-3 md:grid-cols-4">
            <SummaryCard
              title="可访问域覆盖度"
              value={`${rows.length} / ${DOMAIN_COUNT}`}
              tag={`${Math.round((rows.length / DOMAIN_COUNT) * 100)}%`}
            />
            <SummaryCard
              title="具备修改权限"
              value={`${editable} 个配置域`}
              tag="读写可控"
              note="具备发布及回滚权限"
            />
            <SummaryCard
              title="仅只读权限"
              value={`${rows.length - editable} 个配置域`}
              tag="受限浏览"
              note="仅读取已发布配置"
            />
            <SummaryCard
              title="管辖配置字段"
              value={`${rows.reduce((n, r) => n + r.keyCount, 0)} 项键值`}
              tag="全域生效"
              note="包含业务、安全与治理"
            />
          </div>
          <div className="flex flex-wrap items-center gap-2">
            <div role="group" aria-label="领域筛选" className="flex flex-wrap gap-1">
              {[{ id: '', label: '全部领域' }, ...NAV_CATEGORIES].map((c) => (
                <Button
                  key={c.id}
                  size="sm"
                  variant={filter.category === c.id ? 'primary' : 'secondary'}
                  aria-pressed={filter.category === c.id}
                  onClick={() => setFilter({ ...filter, category: c.id })}
                >
                  {c.label} {byCategory.filter((r) => !c.id || r.categoryId === c.id).length}
                </Button>
              ))}
            </div>
            <input
              aria-label="搜索配置域"
              className={`h-8 w-56 px-2 text-sm ${fieldSurface} ${focusRing}`}
              placeholder="搜索领域名称或代码..."
              value={filter.search}
              onChange={(event) => setFilter({ ...filter, search: event.target.value })}
            />
            <div role="group" aria-label="权限筛选" className="flex flex-wrap gap-1">
              {(
                [
                  ['all', '全部', byPermission.length],
                  ['editable', '可修改', byPermission.filter((r) => r.editable).length],
                  ['readOnly', '仅只读', byPermission.filter((r) => !r.editable).length],
                ] as const
              ).map(([value, text, count]) => (
                <Button
                  key={value}
                  size="sm"
                  variant={filter.permission === value ? 'primary' : 'secondary'}
                  aria-pressed={filter.permission === value}
                  onClick={() => setFilter({ ...filter, permission: value })}
                >
                  {text} ({count})
                </Button>
              ))}
            </div>
            <div className="ml-auto">
              <ViewSwitch
                value={view}
                options={[
                  { value: 'cards', label: '紧凑卡片矩阵视图' },
                  { value: 'list', label: '清单明细列表' },
                ]}
                onChange={setView}
              />
            </div>
          </div>
          {shown.length === 0 ? (
            <div className="flex flex-col items-center gap-2 py-10 text-sm">
              <span>未找到匹配条件的配置域</span>
              {filterIsSet(filter) ? (
                <Button variant="secondary" onClick={() => setFilter(DEFAULT_ACCESS_FILTER)}>
                  重置所有筛选
                </Button>
              ) : null}
            </div>
          ) : view === 'cards' ? (
            <div className="grid gap-3 md:grid-cols-2 xl:grid-cols-3">
              {shown.map((row) => (
                <button
                  type="button"
                  key={row.code}
                  aria-label={row.record.name}
                  className={`flex flex-col gap-1 rounded border border-slate-200 bg-white p-3 text-left text-sm hover:border-emerald-400 dark:border-slate-700 dark:bg-slate-900 ${focusRing}`}
                  onClick={() => openDomain(row)}
                >
                  <span className="flex items-center justify-between gap-2">
                    <span className="font-medium">{row.record.name}</span>
                    <span className="rounded bg-slate-100 px-1.5 text-xs dark:bg-slate-800">
                      {row.editable ? '可改' : '只读'}
                    </span>
                  </span>
                  <span className={`font-mono text-xs ${mutedText}`}>{row.code}</span>
                  <span className={`text-xs ${mutedText}`}>{row.record.description}</span>
                  <span className="text-xs">
                    数据 v{row.record.version} · 结构 v{row.record.schemaVersion} · {row.keyCount}{' '}
                    项字段
                  </span>
                  <span className="flex items-center justify-between text-xs">
                    <span title={localDateTime(row.record.updatedAtBusiness)}>
                      {row.record.updatedByNameSnapshot || '系统初始化'}
                    </span>
                    <span className="text-emerald-700 dark:text-emerald-300">配置</span>
                  </span>
                </button>
              ))}
            </div>
          ) : (
            <table className="w-full text-sm" aria-label="可访问配置域清单">
              <thead>
                <tr className={`text-left text-xs ${mutedText}`}>
                  <th className="px-3 py-2">配置域</th>
                  <th className="px-3 py-2">所属大类</th>
                  <th className="px-3 py-2">访问权限</th>
                  <th className="px-3 py-2">版本与字段</th>
                  <th className="px-3 py-2">最近更新审计</th>
                  <th className="px-3 py-2">操作</th>
                </tr>
              </thead>
              <tbody>
                {shown.map((row) => (
                  <tr key={row.code} className="border-t border-slate-100 dark:border-slate-800">
                    <td className="px-3 py-2">
                      <div>{row.record.name}</div>
                      <div className={`font-mono text-xs ${mutedText}`}>{row.code}</div>
                    </td>
                    <td className="px-3 py-2">{row.categoryLabel}</td>
                    <td className="px-3 py-2">{row.editable ? '可修改' : '只读'}</td>
                    <td className="px-3 py-2">
                      <div>
                        数据 v{row.record.version} · 结构 v{row.record.schemaVersion}
                      </div>
                      <div className={`text-xs ${mutedText}`}>包含 {row.keyCount} 项字段</div>
                    </td>
                    <td className="px-3 py-2" title={localDateTime(row.record.updatedAtBusiness)}>
                      {row.record.updatedByNameSnapshot || '系统默认初始化'}
                    </td>
                    <td className="px-3 py-2">
                      <Button size="sm" variant="secondary" onClick={() => openDomain(row)}>
                        {row.editable ? '编辑' : '查看'}
                      </Button>
                    </td>
                  </tr>
                ))}
              </tbody>
            </table>
          )}
        </>
      )}
    </ConfigurationFrame>
  );
}
