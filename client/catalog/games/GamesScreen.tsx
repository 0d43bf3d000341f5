import { useState } from 'react';
import { Plus, RefreshCw, Search, X } from 'lucide-react';
import { useNavigate } from 'react-router';
import { usePagedList } from '@/core/list';
import { has, usePermissions } from '@/core/session';
import { pathTo } from '@/core/shell/routeTable';
import { Button, PaginationFooter } from '@/core/ui';
import { focusRing, mutedText } from '@/core/ui/tokens';
import { catalogKeys, fetchGames } from '../api';
import { inputClass, useStatusLabel } from '../components/controls';
import { ListFailure } from '../components/ListStates';
import type { Game } from '../model/catalogTypes';
import { applyGameFilter, DEFAULT_GAME_FILTER, GAME_PAGE_SIZES } from '../model/gameFilter';
import { GameCard, type GameAction } from './GameCard';
import { GameDeleteDialog } from './GameDeleteDialog';
import { GameFormDialog } from './GameFormDialog';
import { GameStatusDialog } from './GameStatusDialog';

const STATUS_TABS = ['ALL', 'ENABLED', 'DISABLED'] as const;

type Open = { kind: 'create' } | { kind: GameAction; game: Game } | null;

export default function GamesScreen() {
  const permissions = usePermissions();
  const canManage = has(permissions, 'catalog.manage');
  const navigate = useNavigate();
  const statusLabel = useStatusLabel();
  const [open, setOpen] = useState<Open>(null);
  const list = usePagedList({
    key: catalogKeys.games,
    fetch: fetchGames,
    defaults: DEFAULT_GAME_FILTER,
    toQuery: applyGameFilter,
    enabled: true,
  });
  const { query } = list;
  const openWorkbench = (game: Game) =>
    navigate(pathTo('/product-management/games/:gameId/attributes', { gameId: game.documentId }), {
      state: { game },
    });

  return (
    <div className="flex min-h-full flex-col gap-4 p-4">
      <header className="flex flex-wrap items-start justify-between gap-3">
        <div>
          <p className={`text-xs ${mutedText}`}>商品管理</p>
          <h1 className="text-lg font-semibold">游戏服务大类</h1>
          <p className={`text-sm ${mutedText}`}>
            管理游戏一级目录，挂载专属地图与自定义属性、套餐规格及服务类型；支持客户端排序与首页推荐。
          </p>
        </div>
        <div className="flex items-center gap-2">
          {canManage ? (
            <Button onClick={() => setOpen({ kind: 'create' })}>
              <Plus className="h-4 w-4" aria-hidden />
              新增游戏商品
            </Button>
          ) : null}
          <Button
            variant="secondary"
            aria-label="刷新商品列表"
            title="刷新商品列表"
            onClick={list.refresh}
          >
            <RefreshCw className={`h-4 w-4 ${list.busy ? 'animate-spin' : ''}`} aria-hidden />
          </Button>
        </div>
      </header>

      <section
        aria-label="商品筛选与控制"
        className="flex flex-wrap items-center gap-2 rounded-lg border border-slate-200 bg-white p-3 dark:border-slate-700 dark:bg-slate-900"
      >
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
        <div className="relative">
          <Search
            className="pointer-events-none absolute left-2 top-2 h-4 w-4 text-slate-400"
            aria-hidden
          />
          <input
            aria-label="搜索游戏名称..."
            placeholder="搜索游戏名称..."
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
              aria-label="清空输入"
              className={`absolute right-1.5 top-1.5 rounded p-0.5 text-slate-400 hover:text-slate-600 ${focusRing}`}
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
      </section>

      <section aria-label="游戏商品卡片列表" aria-busy={list.busy || undefined} className="flex-1">
        {query.isPending ? (
          <div className="grid gap-3 sm:grid-cols-2 xl:grid-cols-3">
            {Array.from({ length: 6 }, (_, i) => (
              <div
                key={i}
                aria-hidden
                className="h-56 animate-pulse rounded-lg bg-slate-100 dark:bg-slate-800"
              />
            ))}
          </div>
        ) : query.isError && list.rows.length === 0 ? (
          <ListFailure
            error={query.error}
            title="商品目录暂不可用"
            text="请重试读取最新数据"
            retryLabel="重新加载"
            onRetry={list.refresh}
          />
        ) : list.rows.length === 0 ? (
          <div className="flex flex-col items-center gap-2 py-16 text-center">
            <p className="font-medium">暂无符合条件的游戏商品</p>
            <p className={`text-sm ${mutedText}`}>
              当前筛选条件下未检索到相关游戏大类，您可以调整关键词或新建游戏商品。
            </p>
            <div className="flex gap-2">
              {canManage ? (
                <Button onClick={() => setOpen({ kind: 'create' })}>新建游戏商品</Button>
              ) : null}
              <Button variant="secondary" onClick={list.reset}>
                重置筛选
              </Button>
            </div>
          </div>
        ) : (
          <div className="grid gap-3 sm:grid-cols-2 xl:grid-cols-3">
            {list.rows.map((game) => (
              <GameCard
                key={game.documentId}
                game={game}
                canManage={canManage}
                onOpen={() => openWorkbench(game)}
                onAction={(kind) => setOpen({ kind, game })}
              />
            ))}
          </div>
        )}
      </section>

      <PaginationFooter
        total={query.data?.total ?? 0}
        totalText={`共收录 ${query.data?.total ?? 0} 个游戏服务大类`}
        page={list.page}
        pageSize={list.pageSize}
        pageCount={query.data?.pageCount ?? 0}
        noun="个游戏服务大类"
        sizes={GAME_PAGE_SIZES}
        loading={list.busy}
        onPageChange={list.setPage}
        onPageSizeChange={list.changePageSize}
      />

      {open?.kind === 'create' ? (
        <GameFormDialog target={null} onClose={() => setOpen(null)} />
      ) : null}
      {open?.kind === 'edit' ? (
        <GameFormDialog target={open.game} onClose={() => setOpen(null)} />
      ) : null}
      {open?.kind === 'status' ? (
        <GameStatusDialog game={open.game} onClose={() => setOpen(null)} />
      ) : null}
      {open?.kind === 'delete' ? (
        <GameDeleteDialog game={open.game} onClose={() => setOpen(null)} />
      ) : null}
    </div>
  );
}
