import { useState } from 'react';
import * as Popover from '@radix-ui/react-popover';
import { Plus, RefreshCw, Search, Trash2, X } from 'lucide-react';
import { usePagedList } from '@/core/list';
import { has, usePermissions } from '@/core/session';
import { Button, Select } from '@/core/ui';
import { focusRing, layer, mutedText, popupSurface } from '@/core/ui/tokens';
import { catalogKeys, fetchServiceTypes, useGameChoices } from '../api';
import { ActionMenu, inputClass, StatusBadge, useStatusLabel } from '../components/controls';
import { ListFailure } from '../components/ListStates';
import { SimplePager } from '../components/SimplePager';
import type { IdName, ServiceType } from '../model/catalogTypes';
import {
  applyServiceTypeFilter,
  DEFAULT_SERVICE_TYPE_FILTER,
  SERVICE_TYPE_PAGE_SIZE,
} from '../model/serviceTypeFilter';
import { references } from '../model/serviceTypeRules';
import { ServiceTypeDeleteDialog, ServiceTypeStatusDialog } from './ServiceTypeDialogs';
import { ServiceTypeFormDialog } from './ServiceTypeFormDialog';

const STATUS_TABS = ['ALL', 'ENABLED', 'DISABLED'] as const;

type Open = { kind: 'create' } | { kind: 'edit' | 'status' | 'delete'; type: ServiceType } | null;

export default function ServiceTypesScreen() {
  const permissions = usePermissions();
  const canManage = has(permissions, 'catalog.manage');
  const statusLabel = useStatusLabel();
  const [open, setOpen] = useState<Open>(null);
  const games = useGameChoices();
  const list = usePagedList({
    key: catalogKeys.serviceTypes,
    fetch: fetchServiceTypes,
    defaults: DEFAULT_SERVICE_TYPE_FILTER,
    toQuery: applyServiceTypeFilter,
    enabled: true,
    pageSize: SERVICE_TYPE_PAGE_SIZE,
  });
  const { query } = list;
  const filtered = Object.keys(list.applied).length > 0;
  const rows = list.rows;
  const enabledCount = rows.filter((row) => row.status === 'ENABLED').length;
  const gameOptions = [
    { value: 'ALL', label: '全部关联游戏' },
    ...(games.data?.items ?? []).map((game) => ({ value: game.documentId, label: game.name })),
  ];

  return (
    <div className="flex min-h-full flex-col gap-4 p-4">
      <header className="flex flex-wrap items-start justify-between gap-3">
        <div>
          <h1 className="flex items-center gap-2 text-lg font-semibold">
            服务类型
            <span className="rounded bg-slate-100 px-1.5 text-xs font-normal text-slate-600 dark:bg-slate-800">
              独立业务目录
            </span>
          </h1>
          <p className={`text-sm ${mutedText}`}>
            平台级服务能力定义（如猛攻、陪玩、跑刀、代练、升级），可挂载至游戏和属性，也支持完全独立维护。
          </p>
        </div>
        <div className="flex items-center gap-2">
          {canManage ? (
            <Button onClick={() => setOpen({ kind: 'create' })}>
              <Plus className="h-4 w-4" aria-hidden />
              新增服务类型
            </Button>
          ) : null}
          <Button
            variant="secondary"
            aria-label="刷新服务类型列表"
            title="刷新数据"
            onClick={list.refresh}
          >
            <RefreshCw className={`h-4 w-4 ${list.busy ? 'animate-spin' : ''}`} aria-hidden />
          </Button>
        </div>
      </header>

      <section
        aria-label="服务类型筛选"
        className="flex flex-col gap-2 rounded-lg border border-slate-200 bg-white p-3 dark:border-slate-700 dark:bg-slate-900"
      >
        <div className="flex flex-wrap items-center gap-2">
          <div className="flex gap-1 rounded-md bg-slate-100 p-1 dark:bg-slate-800">
            {STATUS_TABS.map((status) => (
              <button
                key={status}
                type="button"
                aria-pressed={list.edited.status === status}
                className={`rounded px-3 py-1 text-sm aria-pressed:bg-white aria-pressed:font-medium aria-pressed:shadow-sm dark:aria-pressed:bg-slate-900 ${focusRing}`}
                onClick={() => list.replace({ ...list.edited, status })}
              >
                {status === 'ALL' ? '全部' : statusLabel(status)}
              </button>
            ))}
          </div>
          <Select
            aria-label="按游戏筛选"
            className="w-44"
            options={gameOptions}
            value={list.edited.gameId}
            onChange={(value) => list.replace({ ...list.edited, gameId: value ?? 'ALL' })}
          />
          <div className="relative">
            <Search
              className="pointer-events-none absolute left-2 top-2 h-4 w-4 text-slate-400"
              aria-hidden
            />
            <input
              aria-label="搜索服务名称或编码..."
              placeholder="搜索服务名称或编码..."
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
          <Button variant="secondary" onClick={list.submit}>
            查询
          </Button>
          <Button variant="secondary" onClick={list.reset}>
            重置
          </Button>
        </div>
        <p className={`flex flex-wrap gap-x-3 text-xs ${mutedText}`}>
          <span>当前页 {rows.length} 项</span>
          <span>
            {statusLabel('ENABLED')} {enabledCount}
          </span>
          <span>
            {statusLabel('DISABLED')} {rows.length - enabledCount}
          </span>
          <span>删除规则：被游戏、属性或套餐绑定时不可删除；打手绑定不阻止删除且会自动解绑。</span>
        </p>
      </section>

      <section aria-label="服务类型列表" aria-busy={list.busy || undefined} className="flex-1">
        {query.isPending ? (
          <div className="grid gap-3 sm:grid-cols-2 xl:grid-cols-3">
            {Array.from({ length: 6 }, (_, i) => (
              <div
                key={i}
                aria-hidden
                className="h-48 animate-pulse rounded-lg bg-slate-100 dark:bg-slate-800"
              />
            ))}
          </div>
        ) : query.isError && rows.length === 0 ? (
          <ListFailure
            error={query.error}
            title="服务类型暂不可用"
            text="请重试读取最新数据"
            retryLabel="重试"
            onRetry={list.refresh}
          />
        ) : rows.length === 0 ? (
          <div className="flex flex-col items-center gap-2 py-16 text-center">
            <p className="font-medium">暂无服务类型</p>
            <p className={`text-sm ${mutedText}`}>
              {filtered
                ? '未找到符合当前筛选条件的服务类型，请调整或重置筛选。'
                : '服务类型由 Admin 统一按业务创建（例如猛攻、陪玩、跑刀），可根据需要随时新增。'}
            </p>
            {!filtered && canManage ? (
              <Button onClick={() => setOpen({ kind: 'create' })}>新建第一个服务类型</Button>
            ) : null}
          </div>
        ) : (
          <div className="grid gap-3 sm:grid-cols-2 xl:grid-cols-3">
            {rows.map((type) => (
              <ServiceTypeCard
                key={type.documentId}
                type={type}
                canManage={canManage}
                onAction={(kind) => setOpen({ kind, type })}
              />
            ))}
          </div>
        )}
      </section>

      <SimplePager
        totalText={`共 ${query.data?.total ?? 0} 个服务类型`}
        page={list.page}
        pageCount={query.data?.pageCount ?? 0}
        loading={list.busy}
        onPageChange={list.setPage}
      />

      {open?.kind === 'create' ? (
        <ServiceTypeFormDialog target={null} onClose={() => setOpen(null)} />
      ) : null}
      {open?.kind === 'edit' ? (
        <ServiceTypeFormDialog target={open.type} onClose={() => setOpen(null)} />
      ) : null}
      {open?.kind === 'status' ? (
        <ServiceTypeStatusDialog type={open.type} onClose={() => setOpen(null)} />
      ) : null}
      {open?.kind === 'delete' ? (
        <ServiceTypeDeleteDialog type={open.type} onClose={() => setOpen(null)} />
      ) : null}
    </div>
  );
}

function ServiceTypeCard({
  type,
  canManage,
  onAction,
}: {
  type: ServiceType;
  canManage: boolean;
  onAction: (kind: 'edit' | 'status' | 'delete') => void;
}) {
  const refs = references(type);
  const enabled = type.status === 'ENABLED';
  return (
    <article
      data-service-type-code={type.code}
      className="flex flex-col gap-3 rounded-lg border border-slate-200 bg-white p-4 shadow-sm dark:border-slate-700 dark:bg-slate-900"
    >
      <header className="flex items-start justify-between gap-2">
        <div className="min-w-0">
          <h3 className="truncate text-sm font-semibold" title={type.name}>
            {type.name}
          </h3>
          <p className={`font-mono text-xs ${mutedText}`}>{type.code}</p>
        </div>
        <div className="flex items-center gap-1">
          <StatusBadge status={type.status} />
          {canManage ? (
            <ActionMenu
              actions={[
                { label: '编辑资料', onSelect: () => onAction('edit') },
                { label: enabled ? '停用类型' : '启用类型', onSelect: () => onAction('status') },
                { label: '删除类型', onSelect: () => onAction('delete'), destructive: true },
              ]}
            />
          ) : null}
        </div>
      </header>
      <p
        className={`line-clamp-2 text-xs ${type.intro ? '' : mutedText}`}
        title={type.intro || '暂无服务说明'}
      >
        {type.intro || '暂无服务说明与业务定位。'}
      </p>
      <div className="flex flex-wrap items-center gap-3 text-xs">
        <span>游戏 {refs.games}</span>
        <span>属性 {refs.attributes}</span>
        <span>套餐 {refs.packages}</span>
        <span
          className="rounded bg-slate-100 px-1 dark:bg-slate-800"
          title="打手技能绑定不阻止删除；删除此类型后系统会自动解除打手对应绑定。"
        >
          打手 随删解绑
        </span>
      </div>
      <RefRow title="关联游戏" items={type.games ?? []} emptyText="未关联游戏" />
      <RefRow title="关联属性" items={type.attributes ?? []} emptyText="未关联属性" />
      <p className="text-xs">
        {refs.total > 0 ? (
          <>
            <span className="text-amber-700">目录/套餐引用中 ({refs.total} 处)</span>{' '}
            <span className={mutedText}>删除需先解绑</span>
          </>
        ) : (
          <>
            <span className="text-emerald-700">独立无引用</span>{' '}
            <span className={mutedText}>可安全删除</span>
          </>
        )}
      </p>
      {canManage ? (
        <footer className="mt-auto flex gap-1 border-t border-slate-100 pt-2 dark:border-slate-800">
          <Button size="sm" variant="secondary" onClick={() => onAction('edit')}>
            编辑
          </Button>
          <Button size="sm" variant="secondary" onClick={() => onAction('status')}>
            {enabled ? '停用' : '启用'}
          </Button>
          <Button
            size="sm"
            variant="secondary"
            aria-label="删除服务类型"
            title={
              refs.total > 0
                ? `当前已被 ${refs.total} 处目录/套餐引用，直接删除将触发后端拦截`
                : '删除服务类型（打手绑定将自动解除）'
            }
            onClick={() => onAction('delete')}
          >
            <Trash2 className="h-4 w-4" aria-hidden />
          </Button>
        </footer>
      ) : null}
    </article>
  );
}

function RefRow({
  title,
  items,
  emptyText,
}: {
  title: string;
  items: readonly IdName[];
  emptyText: string;
}) {
  const rest = items.length - 2;
  return (
    <div className="flex items-center gap-2 text-xs">
      <span className={`w-14 shrink-0 ${mutedText}`}>{title}</span>
      {items.length === 0 ? (
        <span className={mutedText}>{emptyText}</span>
      ) : (
        <span className="flex min-w-0 flex-wrap items-center gap-1">
          {items.slice(0, 2).map((item) => (
            <span
              key={item.documentId}
              className="truncate rounded border border-slate-200 px-1 dark:border-slate-700"
            >
              {item.name}
            </span>
          ))}
          {rest > 0 ? (
            <Popover.Root>
              <Popover.Trigger
                className={`rounded px-1 hover:bg-slate-100 ${focusRing}`}
                aria-label={`查看全部 ${items.length} 个${title}`}
              >
                +{rest}
              </Popover.Trigger>
              <Popover.Portal>
                <Popover.Content
                  sideOffset={4}
                  className={`${layer.menu} w-56 p-3 text-xs ${popupSurface}`}
                >
                  <p className="mb-2 font-medium">
                    查看全部 {items.length} 个{title}
                  </p>
                  <ul className="flex flex-col gap-1">
                    {items.map((item) => (
                      <li key={item.documentId}>{item.name}</li>
                    ))}
                  </ul>
                </Popover.Content>
              </Popover.Portal>
            </Popover.Root>
          ) : null}
        </span>
      )}
    </div>
  );
}
