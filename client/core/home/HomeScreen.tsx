import { useQuery } from '@tanstack/react-query';
import { ChevronRight, Loader2, RefreshCw } from 'lucide-react';
import { useNavigate } from 'react-router';
import { request } from '@/core/api/request';
import { HealthChip } from './health';
import { resolveRedirect } from '@/core/shell/routeTable';
import { formatDateTime } from '@/core/time';
import { readTodoReply, visibleCards } from './todos';

export { HEALTH_POLL_MS } from './health';

export default function HomeScreen() {
  const navigate = useNavigate();
  const todos = useQuery({
    queryKey: ['home', 'dashboard-todos'],
    queryFn: async ({ signal }) =>
      readTodoReply(await request('dashboardTodos', { encryption: 'auto', signal })),
    // The screen shows its own retry button instead.
    meta: { suppressGlobalError: true },
  });
  const cards = todos.data ? visibleCards(todos.data.todos) : [];

  return (
    <div className="mx-auto flex max-w-6xl flex-col gap-5 p-6">
      <section className="flex items-start justify-between gap-4">
        <div>
          <h1 className="text-lg font-semibold text-slate-900 dark:text-slate-100">运营待办</h1>
          <p className="mt-1 text-sm text-slate-500 dark:text-slate-400">
            后端按当前管理员权限返回可见待办，点击卡片进入对应工作台。
          </p>
        </div>
        <button
          type="button"
          aria-label="刷新运营待办"
          title="刷新运营待办"
          disabled={todos.isFetching}
          onClick={() => void todos.refetch()}
          className="inline-flex h-8 w-8 items-center justify-center rounded-ui border border-slate-300 text-slate-600 hover:bg-slate-50 disabled:opacity-50 dark:border-slate-600 dark:text-slate-300 dark:hover:bg-slate-800"
        >
          <RefreshCw className={`h-4 w-4 ${todos.isFetching ? 'animate-spin' : ''}`} />
        </button>
      </section>

      {todos.isPending && (
        <div role="status" className="flex items-center gap-2 text-sm text-slate-500">
          <Loader2 className="h-4 w-4 animate-spin" aria-hidden />
          正在读取运营待办…
        </div>
      )}
      {todos.isError && !todos.isFetching && (
        <button
          type="button"
          onClick={() => void todos.refetch()}
          className="self-start rounded-ui border border-red-300 bg-red-50 px-3 py-2 text-sm text-red-700 hover:bg-red-100 dark:border-red-800 dark:bg-red-950 dark:text-red-300"
        >
          待办读取失败，点击重试
        </button>
      )}

      {cards.length > 0 && (
        <ul
          className="grid grid-cols-[repeat(auto-fill,minmax(220px,1fr))] gap-3"
          aria-label="运营待办"
        >
          {cards.map(({ card, count }) => (
            <li key={card.key}>
              <button
                type="button"
                data-todo-key={card.key}
                onClick={() => navigate(resolveRedirect(card.to))}
                className="group flex w-full flex-col gap-2 rounded-ui border border-slate-200 bg-white p-4 text-left shadow-sm transition hover:border-primary hover:shadow dark:border-slate-700 dark:bg-slate-900"
              >
                <span className="flex items-center justify-between text-sm font-medium text-slate-700 dark:text-slate-200">
                  {card.label}
                  <ChevronRight className="h-4 w-4 text-slate-400 group-hover:text-primary" />
                </span>
                <span className="text-3xl font-semibold tabular-nums text-slate-900 dark:text-slate-50">
                  {count}
                </span>
                <span className="text-xs text-slate-500 dark:text-slate-400">
                  {card.description}
                </span>
              </button>
            </li>
          ))}
        </ul>
      )}

      <footer className="flex flex-wrap items-center gap-x-4 gap-y-1 border-t border-slate-200 pt-3 text-xs text-slate-500 dark:border-slate-700 dark:text-slate-400">
        <HealthChip label="Strapi 进程" />
        <span>此状态仅表示进程存活；依赖就绪请查看“配置域 → 依赖就绪状态”。</span>
        {todos.data?.generatedAt && <span>统计时间：{formatDateTime(todos.data.generatedAt)}</span>}
      </footer>
    </div>
  );
}
