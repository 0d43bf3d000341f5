import { useMemo, useState } from 'react';
import { useQuery, useQueryClient } from '@tanstack/react-query';
import { ArrowDown, ArrowUp, Database, FileJson, Lock, Pencil } from 'lucide-react';
import { DictionaryBadge, options, useDictionary } from '@/core/dictionaries';
import { FilterBar, usePagedList, type FilterField } from '@/core/list';
import { has, usePermissions } from '@/core/session';
import { Button, message } from '@/core/ui';
import { fieldSurface, focusRing, mutedText } from '@/core/ui/tokens';
import { ScreenHeader } from '../components/ScreenHeader';
import { dictionaryKeys, fetchDictionary, fetchDictionaryPage, reorderItems } from './api';
import { DefinitionDialog, ExtraDialog, ItemDialog, ItemStatusDialog } from './DictionaryDialogs';
import {
  applyDictionaryFilter,
  DEFAULT_DICTIONARY_FILTER,
  type DictionaryFilter,
} from './model/dictionaryFilter';
import { moveItem, reorderPayload } from './model/dictionaryRules';
import type { DictionaryDefinition, DictionaryItem } from './model/types';
import { useDictionaryCommand } from './useDictionaryCommand';

type Open =
  | { kind: 'definition'; dictionary: DictionaryDefinition | null }
  | { kind: 'item'; item: DictionaryItem | null }
  | { kind: 'status'; item: DictionaryItem }
  | { kind: 'extra'; item: DictionaryItem }
  | null;

const LIST_PAGE_SIZES = [10, 20, 50];

export default function DictionariesScreen() {
  const queryClient = useQueryClient();
  const permissions = usePermissions();
  const canManage = has(permissions, 'dictionary.manage');
  const sources = useDictionary('DICTIONARY_SOURCE');
  const statuses = useDictionary('DICTIONARY_DEFINITION_STATUS');
  const list = usePagedList({
    key: dictionaryKeys.list,
    fetch: fetchDictionaryPage,
    defaults: DEFAULT_DICTIONARY_FILTER,
    toQuery: applyDictionaryFilter,
    enabled: true,
  });
  const [selectedCode, setSelectedCode] = useState<string | null>(null);
  const [open, setOpen] = useState<Open>(null);
  const [draft, setDraft] = useState<DictionaryItem[] | null>(null);
  const [orderReason, setOrderReason] = useState('');
  const dirty = draft !== null;

  const rows = list.rows;
  const listed = rows.find((row) => row.code === selectedCode) ?? rows[0] ?? null;
  const detail = useQuery({
    queryKey: dictionaryKeys.detail(listed?.code ?? ''),
    queryFn: ({ signal }) => fetchDictionary(listed?.code ?? '', signal),
    enabled: listed !== null,
    placeholderData: listed ?? undefined,
  });
  const current = detail.data ?? listed;
  const editable = canManage && current?.mutable === true;
  const items = draft ?? current?.items ?? [];

  const fields = useMemo<readonly FilterField<DictionaryFilter>[]>(
    () => [
      { kind: 'text', key: 'keyword', label: '关键字检索', placeholder: '编码 / 名称' },
      {
        kind: 'select',
        key: 'source',
        label: '字典来源',
        options: options(sources, ['SYSTEM', 'OPEN'], [{ value: 'ALL', label: '全部来源' }]),
      },
      {
        kind: 'select',
        key: 'status',
        label: '字典状态',
        options: options(statuses, ['ENABLED', 'DISABLED'], [{ value: 'ALL', label: '全部状态' }]),
      },
    ],
    [sources, statuses],
  );

  const reloadAll = () => {
    setDraft(null);
    setOrderReason('');
  };
  const reorder = useDictionaryCommand({
    send: reorderItems,
    successText: '字典项排序已保存，版本号已同步更新',
    onSuccess: (saved) => {
      queryClient.setQueryData(dictionaryKeys.detail(saved.code), saved);
      reloadAll();
    },
    onConflict: reloadAll,
  });

  const select = (code: string) => {
    if (dirty && code !== current?.code) {
      message.warning('请先保存或撤销当前字典项排序，再切换字典');
      return;
    }
    setSelectedCode(code);
  };
  const refresh = () => {
    if (dirty) {
      message.warning('请先保存或撤销当前字典项排序，再刷新数据');
      return;
    }
    list.refresh();
    void queryClient.invalidateQueries({ queryKey: dictionaryKeys.all });
  };
  const move = (index: number, direction: -1 | 1) =>
    setDraft((before) => moveItem(before ?? current?.items ?? [], index, direction));

  const total = list.query.data?.total ?? 0;
  const pageCount = Math.max(1, list.query.data?.pageCount ?? 1);

  return (
    <div className="flex min-h-full flex-col gap-3 p-4">
      <ScreenHeader
        title="字典管理"
        tag={canManage ? null : '只读模式'}
        description="统一管理代码锁定字典（源码定义，只读）与数据库开放字典（支持版本乐观锁、审计追踪与字典项生命周期）。"
        actions={
          canManage ? (
            <Button
              variant="primary"
              aria-label="新建开放型字典"
              disabled={dirty}
              onClick={() => setOpen({ kind: 'definition', dictionary: null })}
            >
              新建字典
            </Button>
          ) : null
        }
        refresh={{
          label: '刷新字典列表与详情',
          tooltip: '刷新数据',
          busy: list.busy || detail.isFetching,
          onRefresh: refresh,
        }}
      />
      <div className="rounded border border-slate-200 dark:border-slate-700">
        <FilterBar
          list={list}
          fields={fields}
          idPrefix="dictionaries"
          disabled={dirty}
          buttonNames={{ submit: '执行查询', reset: '重置检索条件' }}
        />
      </div>
      <div className="flex min-h-0 flex-1 gap-3">
        <aside className="flex w-72 shrink-0 flex-col gap-2 rounded border border-slate-200 p-2 dark:border-slate-700">
          <div className="flex items-center justify-between text-sm font-semibold">
            <span>字典列表</span>
            <span className={`text-xs font-normal ${mutedText}`}>共 {total} 个</span>
          </div>
          <ul
            aria-label="字典导航列表"
            className="flex min-h-0 flex-1 flex-col gap-1 overflow-auto"
          >
            {!list.query.isPending && rows.length === 0 ? (
              <li className={`p-2 text-sm ${mutedText}`}>没有找到匹配的字典</li>
            ) : null}
            {rows.map((row) => {
              const active = row.code === current?.code;
              return (
                <li key={row.code}>
                  <button
                    type="button"
                    aria-current={active || undefined}
                    data-dictionary-code={row.code}
                    className={`flex w-full items-start gap-2 rounded px-2 py-1.5 text-left text-sm ${focusRing} ${
                      active
                        ? 'bg-emerald-50 dark:bg-emerald-950'
                        : 'hover:bg-slate-50 dark:hover:bg-slate-800'
                    }`}
                    onClick={() => select(row.code)}
                  >
                    {row.mutable ? (
                      <Database className="mt-0.5 h-4 w-4 text-emerald-600" aria-hidden />
                    ) : (
                      <Lock className="mt-0.5 h-4 w-4 text-slate-400" aria-hidden />
                    )}
                    <span className="min-w-0 flex-1">
                      <span className="flex items-center gap-1">
                        <span className="truncate font-medium">{row.name}</span>
                        <DictionaryBadge code="DICTIONARY_DEFINITION_STATUS" value={row.status} />
                      </span>
                      <span className={`block truncate text-xs ${mutedText}`}>
                        {row.code} · {row.items.length} 项 · v{row.version}
                      </span>
                    </span>
                  </button>
                </li>
              );
            })}
          </ul>
          <div className="flex flex-wrap items-center justify-between gap-1 text-xs">
            <label className="flex items-center gap-1">
              每页显示条数
              <select
                aria-label="每页显示条数"
                className={`h-7 px-1 ${fieldSurface}`}
                disabled={dirty}
                value={list.pageSize}
                onChange={(event) => list.changePageSize(Number(event.target.value))}
              >
                {LIST_PAGE_SIZES.map((size) => (
                  <option key={size} value={size}>
                    {size}
                  </option>
                ))}
              </select>
            </label>
            <span className="flex items-center gap-1">
              <Button
                size="sm"
                aria-label="上一页"
                disabled={dirty || list.page <= 1}
                onClick={() => list.setPage(list.page - 1)}
              >
                ‹
              </Button>
              <span className="tabular-nums">
                {list.page} / {pageCount}
              </span>
              <Button
                size="sm"
                aria-label="下一页"
                disabled={dirty || list.page >= pageCount}
                onClick={() => list.setPage(list.page + 1)}
              >
                ›
              </Button>
            </span>
          </div>
        </aside>
        <section className="flex min-w-0 flex-1 flex-col gap-3 rounded border border-slate-200 p-3 dark:border-slate-700">
          {current ? (
            <>
              {!current.mutable ? (
                <div
                  role="alert"
                  className="rounded border border-amber-300 bg-amber-50 p-2 text-sm text-amber-800 dark:border-amber-700 dark:bg-amber-950 dark:text-amber-200"
                >
                  <strong>代码锁定字典：</strong>
                  该字典由后端源码直接维护，整页为只读状态，不可修改定义、字典项或调整排序。
                </div>
              ) : null}
              <div className="flex flex-wrap items-start justify-between gap-2">
                <div className="flex flex-col gap-1">
                  <div className="flex items-center gap-2">
                    <h2 className="text-base font-semibold">{current.name}</h2>
                    <DictionaryBadge code="DICTIONARY_SOURCE" value={current.source} />
                    <DictionaryBadge code="DICTIONARY_DEFINITION_STATUS" value={current.status} />
                    <span className={`text-xs ${mutedText}`}>v{current.version}</span>
                  </div>
                  <p className={`text-sm ${mutedText}`}>
                    {current.description || '暂无字典详细描述'}
                  </p>
                  <p className="flex flex-wrap items-center gap-1 text-xs">
                    <code>{current.code}</code>
                    <span className={mutedText}>可见调用面：</span>
                    {current.audiences.map((audience) => (
                      <DictionaryBadge key={audience} code="DICTIONARY_AUDIENCE" value={audience} />
                    ))}
                  </p>
                </div>
                <div className="flex items-center gap-2">
                  {!current.mutable ? (
                    <span className="inline-flex items-center gap-1 text-xs text-slate-500">
                      <Lock className="h-3.5 w-3.5" aria-hidden />
                      只读锁定
                    </span>
                  ) : null}
                  {editable ? (
                    <>
                      <Button
                        aria-label="编辑字典定义"
                        disabled={dirty}
                        onClick={() => setOpen({ kind: 'definition', dictionary: current })}
                      >
                        编辑定义
                      </Button>
                      <Button
                        variant="primary"
                        disabled={dirty}
                        onClick={() => setOpen({ kind: 'item', item: null })}
                      >
                        新增字典项
                      </Button>
                    </>
                  ) : null}
                </div>
              </div>
              <ItemsTable
                items={items}
                editable={editable}
                dirty={dirty}
                onMove={move}
                onOpen={(kind, item) => setOpen({ kind, item })}
              />
              {dirty ? (
                <section
                  aria-label="排序变更未保存底栏"
                  className="sticky bottom-0 flex flex-col gap-2 rounded border border-amber-300 bg-amber-50 p-3 dark:border-amber-700 dark:bg-amber-950"
                >
                  <p className="text-sm font-medium">字典项顺序已调整（未保存）</p>
                  <p className={`text-xs ${mutedText}`}>
                    提交时将统一更新全部 {items.length} 项的排序值，并使变动项版本递增。
                  </p>
                  <div className="flex items-center gap-2">
                    <input
                      aria-label="排序变更原因"
                      className={`h-8 flex-1 px-2 text-sm ${fieldSurface} ${focusRing}`}
                      placeholder="填写至少 5 个字的排序原因"
                      value={orderReason}
                      onChange={(event) => setOrderReason(event.target.value)}
                    />
                    <Button
                      aria-label="放弃排序调整"
                      disabled={reorder.running}
                      onClick={reloadAll}
                    >
                      撤销
                    </Button>
                    <Button
                      variant="primary"
                      aria-label="保存字典项顺序"
                      disabled={reorder.running || [...orderReason.trim()].length < 5}
                      onClick={() =>
                        void reorder.submit({
                          code: current.code,
                          items: reorderPayload(items),
                          expectedVersion: current.version,
                          reason: orderReason.trim(),
                        })
                      }
                    >
                      保存排序
                    </Button>
                  </div>
                </section>
              ) : null}
            </>
          ) : (
            <p className={`m-auto text-sm ${mutedText}`}>请从左侧选择一个字典以查看详情</p>
          )}
        </section>
      </div>
      {current && open?.kind === 'definition' ? (
        <DefinitionDialog
          dictionary={open.dictionary}
          onClose={() => setOpen(null)}
          onSaved={(saved) => {
            queryClient.setQueryData(dictionaryKeys.detail(saved.code), saved);
            setSelectedCode(saved.code);
          }}
          onConflict={reloadAll}
        />
      ) : null}
      {!current && open?.kind === 'definition' ? (
        <DefinitionDialog
          dictionary={null}
          onClose={() => setOpen(null)}
          onSaved={(saved) => setSelectedCode(saved.code)}
          onConflict={reloadAll}
        />
      ) : null}
      {current && open?.kind === 'item' ? (
        <ItemDialog
          dictionary={current}
          item={open.item}
          onClose={() => setOpen(null)}
          onConflict={reloadAll}
        />
      ) : null}
      {current && open?.kind === 'status' ? (
        <ItemStatusDialog
          dictionary={current}
          item={open.item}
          onClose={() => setOpen(null)}
          onConflict={reloadAll}
        />
      ) : null}
      {open?.kind === 'extra' ? (
        <ExtraDialog item={open.item} onClose={() => setOpen(null)} />
      ) : null}
    </div>
  );
}

const STATUS_TONE: Record<string, string> = {
  ENABLED: 'text-emerald-700 bg-emerald-50 dark:bg-emerald-950 dark:text-emerald-300',
  DRAFT: 'text-amber-700 bg-amber-50 dark:bg-amber-950 dark:text-amber-300',
};

function ItemsTable({
  items,
  editable,
  dirty,
  onMove,
  onOpen,
}: {
  items: readonly DictionaryItem[];
  editable: boolean;
  dirty: boolean;
  onMove: (index: number, direction: -1 | 1) => void;
  onOpen: (kind: 'item' | 'status' | 'extra', item: DictionaryItem) => void;
}) {
  const statuses = useDictionary('DICTIONARY_ITEM_STATUS');
  if (items.length === 0) {
    return <p className={`py-6 text-center text-sm ${mutedText}`}>该字典暂无任何字典项配置</p>;
  }
  return (
    <table aria-label="字典项" className="w-full text-sm">
      <thead className={`text-left text-xs ${mutedText}`}>
        <tr>
          <th className="px-2 py-1">顺序</th>
          <th className="px-2 py-1">字典项</th>
          <th className="px-2 py-1">状态</th>
          <th className="px-2 py-1">展示颜色</th>
          <th className="px-2 py-1">版本</th>
          <th className="px-2 py-1">操作</th>
        </tr>
      </thead>
      <tbody className="divide-y divide-slate-100 dark:divide-slate-800">
        {items.map((item, index) => {
          const hasExtra = Object.keys(item.extra).length > 0;
          return (
            <tr key={item.value} data-item-value={item.value}>
              <td className="px-2 py-1">
                {editable ? (
                  <span className="flex gap-0.5">
                    <Button
                      size="icon"
                      variant="ghost"
                      aria-label={`上移 ${item.label}`}
                      disabled={index === 0}
                      onClick={() => onMove(index, -1)}
                    >
                      <ArrowUp className="h-3.5 w-3.5" aria-hidden />
                    </Button>
                    <Button
                      size="icon"
                      variant="ghost"
                      aria-label={`下移 ${item.label}`}
                      disabled={index === items.length - 1}
                      onClick={() => onMove(index, 1)}
                    >
                      <ArrowDown className="h-3.5 w-3.5" aria-hidden />
                    </Button>
                  </span>
                ) : (
                  <span className={`tabular-nums ${mutedText}`}>{item.sortOrder}</span>
                )}
              </td>
              <td className="px-2 py-1">
                <div className="flex items-center gap-1">
                  <span className="font-medium">{item.label}</span>
                  <code className="rounded bg-slate-100 px-1 text-xs dark:bg-slate-800">
                    {item.value}
                  </code>
                </div>
                {item.description ? (
                  <p className={`text-xs ${mutedText}`}>{item.description}</p>
                ) : null}
              </td>
              <td className="px-2 py-1">
                <span
                  className={`rounded px-1.5 text-xs ${
                    STATUS_TONE[item.status] ??
                    'bg-rose-50 text-rose-700 dark:bg-rose-950 dark:text-rose-300'
                  }`}
                >
                  {options(statuses, [item.status])[0]?.label ?? item.status}
                </span>
              </td>
              <td className="px-2 py-1">
                {item.color ? (
                  <span className="inline-flex items-center gap-1 text-xs">
                    <span
                      className="h-3.5 w-3.5 rounded border border-slate-300"
                      style={{ backgroundColor: item.color }}
                      aria-hidden
                    />
                    {item.color}
                  </span>
                ) : (
                  '—'
                )}
              </td>
              <td className={`px-2 py-1 text-xs ${mutedText}`}>v{item.version}</td>
              <td className="px-2 py-1">
                <span className="flex items-center gap-1">
                  <Button
                    size="icon"
                    variant="ghost"
                    aria-label={`查看 ${item.label} 的扩展数据`}
                    title={hasExtra ? '查看扩展数据 (JSON)' : '无扩展数据'}
                    onClick={() => onOpen('extra', item)}
                  >
                    <FileJson
                      className={`h-3.5 w-3.5 ${hasExtra ? '' : 'opacity-40'}`}
                      aria-hidden
                    />
                  </Button>
                  {editable ? (
                    <>
                      <Button
                        size="icon"
                        variant="ghost"
                        aria-label={`编辑字典项 ${item.label}`}
                        disabled={dirty}
                        onClick={() => onOpen('item', item)}
                      >
                        <Pencil className="h-3.5 w-3.5" aria-hidden />
                      </Button>
                      <Button size="sm" disabled={dirty} onClick={() => onOpen('status', item)}>
                        {item.status === 'ENABLED' ? '停用' : '启用'}
                      </Button>
                    </>
                  ) : (
                    <span className={`text-xs ${mutedText}`}>只读</span>
                  )}
                </span>
              </td>
            </tr>
          );
        })}
      </tbody>
    </table>
  );
}
