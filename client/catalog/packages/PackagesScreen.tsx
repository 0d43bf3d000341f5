import { useState } from 'react';
import { Package, Plus, RefreshCw, Search, X } from 'lucide-react';
import { usePagedList } from '@/core/list';
import { has, usePermissions } from '@/core/session';
import { Button, Select } from '@/core/ui';
import { focusRing, mutedText } from '@/core/ui/tokens';
import {
  catalogKeys,
  fetchPackages,
  useGameChoices,
  usePackageOverview,
  useServiceTypeChoices,
} from '../api';
import { inputClass, StatusBadge, useStatusLabel } from '../components/controls';
import { ListFailure } from '../components/ListStates';
import { SimplePager } from '../components/SimplePager';
import type { ServicePackage } from '../model/catalogTypes';
import {
  applyPackageFilter,
  DEFAULT_PACKAGE_FILTER,
  PACKAGE_PAGE_SIZE,
} from '../model/packageFilter';
import {
  durationDisplay,
  isGeneralPurpose,
  priceDisplay,
  rateDisplay,
} from '../model/packageRules';
import { PackageCopyDialog, PackageDeleteDialog, PackageStatusDialog } from './PackageDialogs';
import { PackageEditorDialog } from './PackageEditorDialog';
import { PackageFieldsDialog } from './PackageFieldsDialog';

type Action = 'edit' | 'copy' | 'fields' | 'status' | 'delete';
type Open = { kind: 'create' } | { kind: Action; pkg: ServicePackage } | null;

export default function PackagesScreen() {
  const permissions = usePermissions();
  const canManage = has(permissions, 'catalog.manage');
  const statusLabel = useStatusLabel();
  const [open, setOpen] = useState<Open>(null);
  const overview = usePackageOverview();
  const games = useGameChoices();
  const types = useServiceTypeChoices();
  const list = usePagedList({
    key: catalogKeys.packages,
    fetch: fetchPackages,
    defaults: DEFAULT_PACKAGE_FILTER,
    toQuery: applyPackageFilter,
    enabled: true,
    pageSize: PACKAGE_PAGE_SIZE,
  });
  const { query } = list;
  const rows = list.rows;
  const filtered = Object.keys(list.applied).length > 0;
  const enabledOnPage = rows.filter((p) => p.status === 'ENABLED').length;
  const generalOnPage = rows.filter(isGeneralPurpose).length;
  const total = query.data?.total ?? 0;
  const refreshAll = () => {
    list.refresh();
    void overview.refetch();
    void games.refetch();
    void types.refetch();
  };

  return (
    <div className="flex min-h-full flex-col gap-4 p-4">
      <header className="flex flex-wrap items-start justify-between gap-3">
        <div className="flex gap-3">
          <Package className="mt-1 h-6 w-6 text-slate-400" aria-hidden />
          <div>
            <h1 className="flex items-center gap-2 text-lg font-semibold">
              商品套餐运营中心
              <span className="rounded bg-slate-100 px-1.5 text-xs font-normal dark:bg-slate-800">
                独立商品体系
              </span>
            </h1>
            <p className={`text-sm ${mutedText}`}>
              统一维护平台服务套餐定价、履约标准与适用范围；支持零绑定独立售卖，亦可多维绑定游戏、属性与服务类型。
            </p>
          </div>
        </div>
        <div className="flex gap-2">
          {canManage ? (
            <Button onClick={() => setOpen({ kind: 'create' })}>
              <Plus className="h-4 w-4" aria-hidden />
              新增套餐
            </Button>
          ) : null}
          <Button
            variant="secondary"
            aria-label="刷新套餐数据"
            title="刷新套餐数据"
            onClick={refreshAll}
          >
            <RefreshCw className={`h-4 w-4 ${list.busy ? 'animate-spin' : ''}`} aria-hidden />
          </Button>
        </div>
      </header>

      <section aria-label="套餐概览" className="grid gap-3 sm:grid-cols-4">
        <Tile title="套餐总量" value={overview.data?.all ?? total} />
        <Tile title={statusLabel('ENABLED')} value={overview.data?.enabled ?? 0} />
        <Tile title={statusLabel('DISABLED')} value={overview.data?.disabled ?? 0} />
        <Tile title="全域独立套餐" tag="无限制" value={`本页独立 ${generalOnPage} 个`} />
      </section>

      <section
        aria-label="套餐筛选"
        className="flex flex-col gap-2 rounded-lg border border-slate-200 bg-white p-3 dark:border-slate-700 dark:bg-slate-900"
      >
        <div className="flex flex-wrap items-center gap-2">
          <div className="relative">
            <Search
              className="pointer-events-none absolute left-2 top-2 h-4 w-4 text-slate-400"
              aria-hidden
            />
            <input
              aria-label="搜索套餐名称或编码..."
              placeholder="搜索套餐名称或编码..."
              className={`${inputClass} w-60 pl-7 pr-7`}
              value={list.edited.keyword}
              onChange={(event) => list.set('keyword', event.target.value)}
              onKeyDown={(event) => {
                if (event.key === 'Enter') list.submit();
              }}
            />
            {list.edited.keyword ? (
              <button
                type="button"
                aria-label="清除搜索关键字"
                className={`absolute right-1.5 top-1.5 rounded p-0.5 text-slate-400 ${focusRing}`}
                onClick={() => list.replace({ ...list.edited, keyword: '' })}
              >
                <X className="h-4 w-4" aria-hidden />
              </button>
            ) : null}
          </div>
          <Select
            aria-label="筛选状态"
            className="w-36"
            options={[
              { value: 'ALL', label: '全部状态' },
              { value: 'ENABLED', label: statusLabel('ENABLED') },
              { value: 'DISABLED', label: statusLabel('DISABLED') },
            ]}
            value={list.edited.status}
            onChange={(value) =>
              list.set('status', (value ?? 'ALL') as 'ALL' | 'ENABLED' | 'DISABLED')
            }
          />
          <Select
            aria-label="筛选服务类型"
            className="w-44"
            options={[
              { value: 'ALL', label: '全部服务类型' },
              ...(types.data?.items ?? []).map((t) => ({ value: t.documentId, label: t.name })),
            ]}
            value={list.edited.serviceTypeId}
            onChange={(value) => list.set('serviceTypeId', value ?? 'ALL')}
          />
          <Button variant="secondary" onClick={list.submit}>
            查询
          </Button>
          <Button variant="secondary" onClick={list.reset}>
            重置
          </Button>
        </div>
        <p className={`flex flex-wrap gap-x-3 text-xs ${mutedText}`}>
          <span>{total} 个套餐</span>
          <span>
            当前第 {list.page} / {Math.max(query.data?.pageCount ?? 0, 1)} 页
          </span>
          {filtered ? <span>已启用条件筛选</span> : null}
          <span>
            本页 {statusLabel('ENABLED')}
            {enabledOnPage}
          </span>
          <span>本页全域独立 {generalOnPage}</span>
        </p>
      </section>

      <section aria-label="套餐列表" aria-busy={list.busy || undefined} className="flex-1">
        {query.isPending ? (
          <div className="grid gap-3 sm:grid-cols-2 xl:grid-cols-4">
            {Array.from({ length: 8 }, (_, i) => (
              <div
                key={i}
                aria-hidden
                className="h-64 animate-pulse rounded-lg bg-slate-100 dark:bg-slate-800"
              />
            ))}
          </div>
        ) : query.isError && rows.length === 0 ? (
          <ListFailure
            error={query.error}
            title="套餐列表暂不可用，请重试读取最新数据"
            retryLabel="重试"
            onRetry={list.refresh}
          />
        ) : rows.length === 0 ? (
          <div className="flex flex-col items-center gap-2 py-16 text-center">
            {filtered ? (
              <>
                <p className="font-medium">未找到符合条件的套餐</p>
                <p className={`text-sm ${mutedText}`}>
                  没有找到符合当前筛选条件的套餐，建议尝试清空筛选条件或更换关键词。
                </p>
                <Button variant="secondary" onClick={list.reset}>
                  清空筛选
                </Button>
              </>
            ) : (
              <>
                <p className="font-medium">暂无服务套餐</p>
                <p className={`text-sm ${mutedText}`}>
                  KROV
                  支持创建无特定目录绑定的全域独立套餐。只需配置基础价格与履约标准，三类关系（游戏、属性、服务类型）均可留空，即可直接发布并开放下单。
                </p>
                {canManage ? (
                  <Button onClick={() => setOpen({ kind: 'create' })}>创建首个独立套餐</Button>
                ) : null}
              </>
            )}
          </div>
        ) : (
          <div className="grid gap-3 sm:grid-cols-2 xl:grid-cols-4">
            {rows.map((pkg) => (
              <PackageCard
                key={pkg.documentId}
                pkg={pkg}
                canManage={canManage}
                onAction={(kind) => setOpen({ kind, pkg })}
              />
            ))}
          </div>
        )}
      </section>

      <SimplePager
        totalText={`共 ${total} 个套餐 · 每页 ${PACKAGE_PAGE_SIZE} 条`}
        page={list.page}
        pageCount={query.data?.pageCount ?? 0}
        loading={list.busy}
        onPageChange={list.setPage}
      />

      {open?.kind === 'create' ? (
        <PackageEditorDialog target={null} onClose={() => setOpen(null)} />
      ) : null}
      {open?.kind === 'edit' ? (
        <PackageEditorDialog target={open.pkg} onClose={() => setOpen(null)} />
      ) : null}
      {open?.kind === 'copy' ? (
        <PackageCopyDialog pkg={open.pkg} onClose={() => setOpen(null)} />
      ) : null}
      {open?.kind === 'status' ? (
        <PackageStatusDialog pkg={open.pkg} onClose={() => setOpen(null)} />
      ) : null}
      {open?.kind === 'delete' ? (
        <PackageDeleteDialog pkg={open.pkg} onClose={() => setOpen(null)} />
      ) : null}
      {open?.kind === 'fields' ? (
        <PackageFieldsDialog pkg={open.pkg} onClose={() => setOpen(null)} />
      ) : null}
    </div>
  );
}

function Tile({ title, value, tag }: { title: string; value: number | string; tag?: string }) {
  return (
    <div className="rounded-lg border border-slate-200 bg-white p-3 dark:border-slate-700 dark:bg-slate-900">
      <p className={`flex items-center gap-1 text-xs ${mutedText}`}>
        {title}
        {tag ? <span className="rounded bg-slate-100 px-1 dark:bg-slate-800">{tag}</span> : null}
      </p>
      <p className="text-lg font-semibold tabular-nums">{value}</p>
    </div>
  );
}

function PackageCard({
  pkg,
  canManage,
  onAction,
}: {
  pkg: ServicePackage;
  canManage: boolean;
  onAction: (kind: Action) => void;
}) {
  const general = isGeneralPurpose(pkg);
  const types = pkg.serviceTypes ?? [];
  const games = pkg.games ?? [];
  const attributes = pkg.attributes ?? [];
  const scope = general
    ? '独立商品·全域通用'
    : types.length === 0
      ? '通用服务类型'
      : types
          .slice(0, 2)
          .map((t) => t.name)
          .join('、') + (types.length > 2 ? ` +${types.length - 2}` : '');
  return (
    <article
      data-package-code={pkg.packageCode}
      className="flex flex-col gap-2 rounded-lg border border-slate-200 bg-white p-4 shadow-sm dark:border-slate-700 dark:bg-slate-900"
    >
      <div className="flex h-24 items-center justify-center overflow-hidden rounded bg-slate-100 dark:bg-slate-800">
        {pkg.coverUrl ? (
          <img src={pkg.coverUrl} alt="" className="h-full w-full object-cover" />
        ) : (
          <Package className="h-8 w-8 text-slate-300" aria-hidden />
        )}
      </div>
      <div className="flex items-center gap-2 text-xs">
        <StatusBadge status={pkg.status} />
        <span className={mutedText}>v{pkg.configVersion}</span>
        <span className="ml-auto">{scope}</span>
      </div>
      <h3 className="text-sm font-semibold">{pkg.name}</h3>
      <p className="text-base font-semibold text-rose-600">{priceDisplay(pkg.priceMinor)}</p>
      <p className={`font-mono text-xs ${mutedText}`}>{pkg.packageCode}</p>
      <p className={`line-clamp-2 text-xs ${pkg.summary ? '' : mutedText}`}>
        {pkg.summary || '暂未填写套餐摘要，面向客户端的服务场景与权益说明将在编辑后展示。'}
      </p>
      <dl className="grid grid-cols-2 gap-1 text-xs">
        <dd>
          {games.length === 0
            ? '独立/全游戏'
            : games.length <= 2
              ? games.map((g) => g.name).join(', ')
              : `${games.length} 个游戏`}
        </dd>
        <dd>
          {attributes.length === 0
            ? '全属性适用'
            : attributes.length <= 2
              ? attributes.map((a) => a.name).join(', ')
              : `${attributes.length} 项属性限定`}
        </dd>
        <dd>{durationDisplay(pkg.estimatedDurationMinutes)}</dd>
        <dd>已成单 {pkg.completedOrderCount}</dd>
        <dd>扣减 {rateDisplay(pkg.costDeductionRateBps)}</dd>
        <dd>{pkg.allowDesignatedServiceProvider ? '可指定打手' : '统派打手'}</dd>
      </dl>
      <p className={`text-xs ${mutedText}`}>
        排序 {pkg.sortOrder} · 结算 {priceDisplay(pkg.defaultServiceProviderSettlementMinor)}
      </p>
      {canManage ? (
        <footer className="mt-auto flex flex-wrap gap-1 border-t border-slate-100 pt-2 dark:border-slate-800">
          <Button size="sm" variant="secondary" onClick={() => onAction('copy')}>
            复制套餐
          </Button>
          <Button size="sm" variant="secondary" onClick={() => onAction('fields')}>
            管理下单字段
          </Button>
          <Button size="sm" variant="secondary" onClick={() => onAction('edit')}>
            编辑套餐与关联
          </Button>
          <Button
            size="sm"
            variant={pkg.status === 'ENABLED' ? 'danger' : 'secondary'}
            onClick={() => onAction('status')}
          >
            {pkg.status === 'ENABLED' ? '下架套餐' : '重新上架'}
          </Button>
          <Button size="sm" variant="danger" onClick={() => onAction('delete')}>
            删除套餐
          </Button>
        </footer>
      ) : null}
    </article>
  );
}
